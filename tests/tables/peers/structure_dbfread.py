#!/usr/bin/python3
"""Prints a table's structure as python3-dbfread reads it: version byte, header length and record
length on the first line, then one line per field: name, type, width, decimals (tab-separated)."""
import sys

import dbfread

t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=False)
h = t.header
print('%d\t%d\t%d' % (h.dbversion, h.headerlen, h.recordlen))
for f in t.fields:
    print('%s\t%s\t%d\t%d' % (f.name, f.type, f.length, f.decimal_count))
