#!/usr/bin/python3
"""Prints the entries a tag on one date field holds, computed on its own: python3-dbfread reads the
rows (deleted ones too: the tag has no FOR condition), sorted by date (empty dates first), then
record number. One line per entry in the form of `xbtool keys`: the record number, a tab, the date
as YYYYMMDD (nothing when empty).

Usage: date_keys.py TABLE.DBF FIELD
"""
import struct
import sys

import dbfread


def main():
    table, field = sys.argv[1:3]
    raw = open(table, 'rb').read()
    count, hlen, rlen = struct.unpack('<IHH', raw[4:12])
    flags = [raw[hlen + i * rlen:hlen + i * rlen + 1] for i in range(count)]
    dbf = dbfread.DBF(table, load=True)
    live, dead = iter(dbf.records), iter(dbf.deleted)
    entries = []
    for i, flag in enumerate(flags):
        row = next(dead) if flag == b'*' else next(live)
        d = row[field]
        entries.append((d.toordinal() if d else 0, i + 1, d.strftime('%Y%m%d') if d else ''))
    entries.sort()
    sys.stdout.write(''.join('%d\t%s\n' % (recno, text) for _, recno, text in entries))


main()
