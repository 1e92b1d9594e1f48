#!/usr/bin/python3
"""The text conversion check's files and what a screen reader sees of its grids, outside the program.

    textimport_outside.py texts FOLDER             writes caves.txt (UTF-8, "é", a header line, zones in the
                                                   order Number|Name|Locality|Depth) and omega.txt (the same
                                                   with an "Ω" on its line 3)
    textimport_outside.py table DBF TEXT FIELD...  python3-dbfread reads DBF: its fields are FIELD... and its
                                                   records the data lines of TEXT, zone by zone, as this
                                                   script derives them from the text itself
    textimport_outside.py grid TITLE NAME          the rows of the grid named NAME in the window TITLE, one a
                                                   line: the cells' names joined by "|" (a check box's is
                                                   .T. or .F.)
    textimport_outside.py cell TITLE NAME ROW COL  the middle of that cell (counted from 0): X Y
    textimport_outside.py field TITLE ROLE NAME    an edit's text and whether it can be edited:
                                                   TEXT|editable or not editable|enabled or disabled
"""
import os
import sys
import time

import dbfread
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cavetable_atspi as base  # noqa: E402
import filters_atspi as spi  # noqa: E402

HEADER = 'Number|Name|Locality|Depth'
CAVES = ['P1|Grotte d\u2019\u00e9t\u00e9|Vallon d\'Arc|12.5',
         'P2| Trou du Vent |Les Cailloux|104',
         'P3|Aven "Noir"|Bois de Pa\u00efolive|7.5']
# The cave table's definitions of the zones' fields.
WIDTHS = {'CANUMBER': ('C', 10, 0), 'CANAME': ('C', 50, 0), 'CALOCAL': ('C', 50, 0), 'CADEPTH': ('N', 7, 1)}


def write_texts(folder):
    good = [HEADER] + CAVES
    # U+2019 is in Windows-1252 (0x92); U+03A9 is not.
    bad = [HEADER, CAVES[0], 'P2|Gouffre \u03a9|Causse|30']
    for name, lines in (('caves.txt', good), ('omega.txt', bad)):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(('\r\n'.join(lines) + '\r\n').encode('utf-8'))


def zone(text):
    # Blanks round it trimmed, double quotes removed, "$$" a line break.
    return text.strip(' ').replace('"', '').replace('$$', '\r\n')


def derived(text, fields):
    with open(text, 'rb') as f:
        lines = f.read().decode('utf-8').split('\r\n')
    rows = []
    for line in lines[1:]:  # the header line is skipped
        if not line:
            continue
        zones = line.split('|')
        assert len(zones) == len(fields), line
        row = {}
        for name, value in zip(fields, zones):
            kind, width, decimals = WIDTHS[name]
            value = zone(value)
            row[name] = round(float(value), decimals) if kind == 'N' else value[:width]
        rows.append(row)
    return rows


def check_table(path, text, fields):
    table = dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict')
    names = [f.name for f in table.fields]
    if names != fields:
        sys.exit(f'the table has the fields {names}, not {fields}')
    for f in table.fields:
        kind, width, decimals = WIDTHS[f.name]
        if (f.type, f.length, f.decimal_count) != (kind, width, decimals):
            sys.exit(f'{f.name} is {f.type} {f.length}.{f.decimal_count}, not {kind} {width}.{decimals}')
    got = [{k: (v.rstrip(' ') if isinstance(v, str) else v) for k, v in r.items()} for r in table]
    want = derived(text, fields)
    if got != want:
        sys.exit(f'python3-dbfread reads\n  {got}\ninstead of\n  {want}')
    raw = open(path, 'rb').read()
    if b'\xc3\xa9' in raw or 'été'.encode('cp1252') not in raw:
        sys.exit('"é" is not stored as Windows-1252')
    print(f'{len(got)} records: ' + ' / '.join('|'.join(str(r[k]) for k in fields) for r in got))


def grid(title, name):
    end = time.monotonic() + spi.WAIT
    while True:
        table = spi.inside(title, lambda a: a.getRole() == pyatspi.ROLE_TABLE and a.name.strip() == name.strip() and
                           a.getState().contains(pyatspi.STATE_SHOWING))
        if table is not None or time.monotonic() > end:
            return table
        time.sleep(0.1)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'texts':
        write_texts(args[0])
        return 0
    if command == 'table':
        check_table(args[0], args[1], args[2:])
        return 0
    if command in ('grid', 'cell'):
        g = grid(args[0], args[1])
        if g is None:
            print(f'no grid {args[1]!r} showing in {args[0]!r}', file=sys.stderr)
            return 1
        t = g.queryTable()
        if command == 'grid':
            for r in range(t.nRows):
                print('|'.join(t.getAccessibleAt(r, c).name.strip() for c in range(t.nColumns)))
            return 0
        x, y, w, h = base.extents(t.getAccessibleAt(int(args[2]), int(args[3])))
        print(x + w // 2, y + h // 2)
        return 0
    if command == 'field':
        acc = spi.inside(args[0], spi.named(args[1], args[2]))
        if acc is None:
            print(f'no {args[1]} {args[2]!r} in {args[0]!r}', file=sys.stderr)
            return 1
        t = acc.queryText()
        states = acc.getState()
        # Qt marks every line edit editable; a locked one is read only as well.
        editable = states.contains(pyatspi.STATE_EDITABLE) and not states.contains(pyatspi.STATE_READ_ONLY)
        print('|'.join([t.getText(0, t.characterCount), 'editable' if editable else 'not editable',
                        'enabled' if states.contains(pyatspi.STATE_ENABLED) else 'disabled']))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
