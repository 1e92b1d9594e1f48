#!/usr/bin/python3
"""Writes an exchange set with python3-dbf: KVCaveMain.DBF (with its memo file) and KVCaveImag.DBF
in the folder given, from field specs and rows passed as JSON on stdin:
{"caves": {"spec": "...", "rows": [[...], ...]}, "images": {...}}. Dates come as "YYYYMMDD"; an optional
"codepage" (python3-dbf's name, "cp1252" when none) is the code page of both tables."""
import datetime
import json
import os
import sys

import dbf

folder = sys.argv[1]
data = json.load(sys.stdin)
for name, key in (('KVCaveMain.DBF', 'caves'), ('KVCaveImag.DBF', 'images')):
    if key not in data:
        continue
    spec = data[key]['spec']
    types = [f.split()[1][0] for f in spec.split('; ')]
    # A table without memo fields is a plain dBASE III one (0x03), as FoxPro writes it too.
    kind = 'fp' if 'M' in types else 'db3'
    extra = {'memo_size': 33} if kind == 'fp' else {}
    t = dbf.Table(os.path.join(folder, name), spec, dbf_type=kind, codepage=data.get('codepage', 'cp1252'), **extra)
    t.open(dbf.READ_WRITE)
    for row in data[key]['rows']:
        vals = []
        for ty, v in zip(types, row):
            if v is None:
                vals.append(None)
            elif ty == 'D':
                vals.append(datetime.date(int(v[:4]), int(v[4:6]), int(v[6:])))
            else:
                vals.append(v)
        t.append(tuple(vals))
    t.close()
