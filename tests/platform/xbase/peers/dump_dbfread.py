#!/usr/bin/python3
"""Prints a table as python3-dbfread reads it, in the canonical form of canon.py."""
import os
import sys

import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canon  # noqa: E402

t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict', load=True)
types = [(f.type, f.decimal_count) for f in t.fields]
rows = [(False, list(r.values())) for r in t.records] + [(True, list(r.values())) for r in t.deleted]
sys.stdout.write(''.join(line + '\n' for line in canon.lines(types, rows)))
