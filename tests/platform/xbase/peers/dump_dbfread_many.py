#!/usr/bin/python3
"""Prints several tables as python3-dbfread reads them, each after a line "== PATH", in the
canonical form of canon.py (one interpreter start for many tables)."""
import os
import sys

import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canon  # noqa: E402

for path in sys.argv[1:]:
    t = dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict', load=True)
    types = [(f.type, f.decimal_count) for f in t.fields]
    rows = [(False, list(r.values())) for r in t.records] + [(True, list(r.values())) for r in t.deleted]
    sys.stdout.write('== %s\n' % path)
    sys.stdout.write(''.join(line + '\n' for line in canon.lines(types, rows)))
