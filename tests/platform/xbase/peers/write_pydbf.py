#!/usr/bin/python3
"""Writes a FoxPro table with python3-dbf (memo block size 33) into the folder given, and prints
what it wrote in the canonical form of canon.py."""
import datetime
import os
import sys

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canon  # noqa: E402

path = os.path.join(sys.argv[1], 'PEER.DBF')
spec = 'NAME C(30); KEY N(9,0); X N(12,4); WHEN D; OK L; TEXT M; NOTE M'
types = [('C', 0), ('N', 0), ('N', 4), ('D', 0), ('L', 0), ('M', 0), ('M', 0)]
rows = [
    (False, ['Gouffre \u00e9t\u00e9 \u20ac \u0153', 123456789, -45.1234, datetime.date(2015, 2, 17), True,
             'line 1\r\nline 2\r\n' + 'long ' * 60, '']),
    (False, ['', None, None, None, None, '', None]),
    (True, ['deleted row', -3, 0.5, datetime.date(1999, 12, 31), False, 'gone', 'x']),
    (False, ['tab\there', 0, 9999.9999, datetime.date(2000, 2, 29), False, 'back\\slash', 'Cr\rLf\n']),
]
t = dbf.Table(path, spec, dbf_type='fp', memo_size=33, codepage='cp1252')
t.open(dbf.READ_WRITE)
for deleted, vals in rows:
    t.append(tuple(vals))
    if deleted:
        dbf.delete(t[-1])
t.close()
sys.stdout.write(''.join(line + '\n' for line in canon.lines(types, rows)))
