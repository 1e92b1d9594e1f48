#!/usr/bin/python3
"""Computes the index keys of a table on its own: python3-dbfread reads the rows, a small
evaluator here computes each key expression (field names, UPPER, STR, DTOS, LEFT, +) and the
FOR condition !DELETED(), and the keys are sorted the way a compound index stores them (bytes,
then record number; numbers by value). Writes OUTDIR/TAG.txt per tag in the form of cdx_dump.pl:
character keys in hex without trailing blanks, numeric keys as %.17g, a tab, the record number.

Usage: index_keys.py TABLE.DBF SPECS OUTDIR
SPECS: one line per tag, tab-separated: name, key expression, FOR expression (may be empty).
"""
import os
import re
import struct
import sys

import dbfread


def upper1252(b):
    out = bytearray(b)
    for i, c in enumerate(out):
        if 0x61 <= c <= 0x7A or (0xE0 <= c <= 0xFE and c != 0xF7):
            out[i] = c - 0x20
        elif c in (0x9A, 0x9C, 0x9E):
            out[i] = c - 0x10
        elif c == 0xFF:
            out[i] = 0x9F
    return bytes(out)


TOKEN = re.compile(r"\s*(?:(\d+(?:\.\d*)?)|([A-Za-z_][A-Za-z0-9_]*)|(\S))")


class Evaluator:
    """Recursive descent over: expr := term { '+' term }; term := call | field | number | '(' expr ')'."""

    def __init__(self, text, fields):
        self.toks = [m.groups() for m in TOKEN.finditer(text) if any(m.groups())]
        self.fields = fields  # upper name -> (type, width, decimals)
        self.pos = 0
        self.tree = self.expr()
        if self.pos != len(self.toks):
            raise ValueError('trailing text in ' + text)

    def peek(self):
        return self.toks[self.pos] if self.pos < len(self.toks) else (None, None, None)

    def take(self, sym=None):
        t = self.peek()
        if sym is not None and t[2] != sym:
            raise ValueError('expected ' + sym)
        self.pos += 1
        return t

    def expr(self):
        node = self.term()
        while self.peek()[2] == '+':
            self.take()
            node = ('+', node, self.term())
        return node

    def term(self):
        num, name, sym = self.take()
        if num is not None:
            return ('num', float(num))
        if sym == '(':
            node = self.expr()
            self.take(')')
            return node
        if name is None:
            raise ValueError('unexpected ' + str(sym))
        if self.peek()[2] == '(':
            self.take('(')
            args = [self.expr()]
            while self.peek()[2] == ',':
                self.take()
                args.append(self.expr())
            self.take(')')
            return ('call', name.upper(), args)
        f = name.upper()[:10]
        if f not in self.fields:
            raise ValueError('no field ' + name)
        return ('field', f)

    def eval(self, node, row):
        kind = node[0]
        if kind == 'num':
            return ('N', node[1], None)
        if kind == 'field':
            ftype, width, dec = self.fields[node[1]]
            v = row[node[1]]
            if ftype == 'C':
                b = (v or '').encode('cp1252')
                return ('C', b + b' ' * (width - len(b)), None)
            if ftype == 'N':
                return ('N', float(v or 0), (width, dec))
            if ftype == 'D':
                return ('D', v, None)
            raise ValueError('field type ' + ftype)
        if kind == '+':
            a, b = self.eval(node[1], row), self.eval(node[2], row)
            if a[0] == 'C' and b[0] == 'C':
                return ('C', a[1] + b[1], None)
            raise ValueError('+ of ' + a[0] + ' and ' + b[0])
        name, args = node[1], [self.eval(a, row) for a in node[2]]
        if name == 'UPPER':
            return ('C', upper1252(args[0][1]), None)
        if name == 'LEFT':
            return ('C', args[0][1][:int(args[1][1])], None)
        if name == 'DTOS':
            d = args[0][1]
            return ('C', d.strftime('%Y%m%d').encode() if d else b' ' * 8, None)
        if name == 'STR':
            value, shape = args[0][1], args[0][2]
            width, dec = shape if shape else (10, 0)
            text = ('%*.*f' % (width, dec, value)).encode()
            return ('C', text if len(text) <= width else b'*' * width, None)
        raise ValueError('function ' + name)


def main():
    table, specs, outdir = sys.argv[1:4]
    raw = open(table, 'rb').read()
    count, hlen, rlen = struct.unpack('<IHH', raw[4:12])
    flags = [raw[hlen + i * rlen:hlen + i * rlen + 1] for i in range(count)]
    dbf = dbfread.DBF(table, encoding='cp1252', char_decode_errors='strict', load=True)
    fields = {f.name.upper(): (f.type, f.length, f.decimal_count) for f in dbf.fields}
    live, dead = iter(dbf.records), iter(dbf.deleted)
    rows = []  # (recno, deleted, row) in record order
    for i, flag in enumerate(flags):
        deleted = flag == b'*'
        rows.append((i + 1, deleted, next(dead) if deleted else next(live)))
    for line in open(specs, encoding='cp1252'):
        line = line.rstrip('\n')
        if not line:
            continue
        name, key, cond = line.split('\t')
        if cond and re.sub(r'\s', '', cond).upper() != '!DELETED()':
            raise ValueError('condition ' + cond)
        ev = Evaluator(key, fields)
        entries = []
        for recno, deleted, row in rows:
            if cond and deleted:
                continue
            t, v, _ = ev.eval(ev.tree, row)
            entries.append((v, recno, t))
        entries.sort(key=lambda e: (e[0], e[1]))
        with open(os.path.join(outdir, name + '.txt'), 'w') as out:
            for v, recno, t in entries:
                k = '%.17g' % v if t == 'N' else v.rstrip(b' ').hex()
                out.write('%s\t%d\n' % (k, recno))


main()
