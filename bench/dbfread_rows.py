#!/usr/bin/python3
"""Prints a table as python3-dbfread reads it, in the canonical form of
tests/platform/xbase/peers/canon.py, one record at a time: live records, then deleted ones."""
import os
import sys

import dbfread

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'platform', 'xbase', 'peers'))
import canon  # noqa: E402

t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
types = [(f.type, f.decimal_count) for f in t.fields]
out = sys.stdout
for deleted, records in ((False, t.records), (True, t.deleted)):
    for r in records:
        out.write(canon.lines(types, [(deleted, list(r.values()))])[0] + '\n')
