#!/usr/bin/python3
"""Evaluates an index key text on a table's records, on its own, from the rows python3-dbfread
reads, and prints the entries of such a tag in stored order (key order, ties by record number),
one line per entry as tests/platform/xbase/peers/cdx_dump.pl prints them: the key (character keys
in hex without their trailing blanks, which compact index pages do not keep; numeric keys as
%.17g) and the record number, tab-separated. Only records not marked
deleted count, as under the condition !DELETED().

Usage: tag_keys.py TABLE.DBF KEYTEXT

The key language is the part of xBase the tags use: field names, UPPER(), STR(), DTOS(), LEFT()
and "+" joining texts; names and functions in any case, blanks anywhere."""
import re
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict', load=True)
fields = {f.name.upper(): f for f in table.fields}


def tokens(text):
    pos = 0
    while pos < len(text):
        m = re.compile(r'\s*([A-Za-z_][A-Za-z0-9_]*|\d+|[(),+])\s*').match(text, pos)
        if not m:
            raise SyntaxError('cannot read %r at %d' % (text, pos))
        yield m.group(1)
        pos = m.end()


class Parser:
    def __init__(self, text):
        self.toks = list(tokens(text))
        self.i = 0

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else None

    def take(self, want=None):
        tok = self.peek()
        if want is not None and tok != want:
            raise SyntaxError('expected %s, found %s' % (want, tok))
        self.i += 1
        return tok

    def expr(self):
        node = self.term()
        while self.peek() == '+':
            self.take('+')
            node = ('+', node, self.term())
        return node

    def term(self):
        name = self.take()
        if self.peek() == '(':
            self.take('(')
            args = [self.expr()]
            while self.peek() == ',':
                self.take(',')
                args.append(self.expr())
            self.take(')')
            return ('call', name.upper(), args)
        if name.isdigit():
            return ('num', int(name))
        return ('field', name.upper())


# Values: ('C', bytes), ('N', number, width, decimals), ('D', date or None).
def evaluate(node, rec):
    kind = node[0]
    if kind == 'num':
        return ('N', float(node[1]), 10, 0)
    if kind == 'field':
        f = fields[node[1]]
        v = rec[f.name]
        if f.type == 'C':
            return ('C', (v or '').encode('cp1252').ljust(f.length, b' '))
        if f.type == 'N':
            return ('N', float(v or 0), f.length, f.decimal_count)
        if f.type == 'D':
            return ('D', v)
        raise TypeError('field type ' + f.type)
    if kind == '+':
        a, b = evaluate(node[1], rec), evaluate(node[2], rec)
        return ('C', a[1] + b[1])
    name, args = node[1], [evaluate(a, rec) for a in node[2]]
    if name == 'UPPER':
        return ('C', args[0][1].decode('cp1252').upper().encode('cp1252'))
    if name == 'STR':
        _, v, width, dec = args[0]
        s = '%*.*f' % (width, dec, v)
        return ('C', (s if len(s) <= width else '*' * width).encode('ascii'))
    if name == 'DTOS':
        d = args[0][1]
        return ('C', d.strftime('%Y%m%d').encode('ascii') if d else b' ' * 8)
    if name == 'LEFT':
        return ('C', args[0][1][:int(args[1][1])])
    raise NameError(name)


tree = Parser(sys.argv[2]).expr()
entries = []
# Record numbers count deleted records too: walk the flags of the file in order.
live = iter(table.records)
deleted = iter(table.deleted)
flags = []
with open(sys.argv[1], 'rb') as fh:
    head = fh.read(32)
    count = int.from_bytes(head[4:8], 'little')
    hlen = int.from_bytes(head[8:10], 'little')
    rlen = int.from_bytes(head[10:12], 'little')
    for r in range(count):
        fh.seek(hlen + r * rlen)
        flags.append(fh.read(1) == b'*')
for recno, is_deleted in enumerate(flags, start=1):
    rec = next(deleted) if is_deleted else next(live)
    if is_deleted:
        continue
    value = evaluate(tree, rec)
    entries.append((value, recno))

entries.sort(key=lambda e: (e[0][1], e[1]))
if entries and entries[0][0][0] == 'N':
    out = ['%.17g\t%d' % (v[1], r) for v, r in entries]
else:
    out = ['%s\t%d' % (v[1].rstrip(b' ').hex(), r) for v, r in entries]
sys.stdout.write(''.join(line + '\n' for line in out))
