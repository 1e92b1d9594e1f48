#!/usr/bin/python3
"""The import check's tables, outside the program.
  set FOLDER TABLES [cut|twokeys|many]: writes an exchange set with python3-dbf into FOLDER (KVCaveMain.DBF with its
      memo file, KVCaveImag.DBF), shaped as the cave table in TABLES: three caves, keys 50..52, one
      image link each; the second cave's status "x", the third without a number or a name.
      cut: the cave table ends 40 bytes early, inside its last record; twokeys: the first two caves
      share key 50; many: 300 caves, keys 100..399, each with a history of 3000 bytes, no image links.
  live TABLES: the live caves and image links as python3-dbfread reads them, one line each."""
import datetime
import os
import sys

import dbf
import dbfread


def table_path(folder, name):
    for entry in os.listdir(folder):
        if entry.upper() == name.upper():
            return os.path.join(folder, entry)
    sys.exit(f'no {name} in {folder}')


def write_set(folder, tables, fault):
    model = dbfread.DBF(table_path(tables, 'CAVEMAIN.DBF'), encoding='cp1252', load=False)
    spec = []
    for f in model.fields:
        if f.type == 'C':
            spec.append(f'{f.name} C({f.length})')
        elif f.type in 'NF':
            spec.append(f'{f.name} N({f.length},{f.decimal_count})')
        elif f.type in 'DLM':
            spec.append(f'{f.name} {f.type}')
        else:
            sys.exit(f'field {f.name} of type {f.type} is not written here')
    caves = dbf.Table(os.path.join(folder, 'KVCaveMain.DBF'), '; '.join(spec), dbf_type='fp',
                      codepage='cp1252', memo_size=33)
    caves.open(dbf.READ_WRITE)
    if fault == 'many':
        for i in range(300):
            values = {'CAINTKEY': 100 + i, 'CANUMBER': f'M{i}', 'CANAME': f'Cave {i}', 'CASTATUS': 'O',
                      'CAHISTORY': f'{i:04d} ' + 'h' * 2995}
            caves.append({k.lower(): v for k, v in values.items()})
        caves.close()
        dbf.Table(os.path.join(folder, 'KVCaveImag.DBF'), 'IMINTKEY N(9,0); IMPATH C(254); IMNAME C(100)',
                  dbf_type='db3', codepage='cp1252').close()
        return
    names = ['Gouffre \u00e9t\u00e9 \u20ac', 'Trou du Vent', '']
    for i in range(3):
        values = {'CAINTKEY': 50 if fault == 'twokeys' and i == 1 else 50 + i, 'CANUMBER': '' if i == 2 else f'P{i}', 'CANAME': names[i],
                  'CASTATUS': 'x' if i == 1 else 'O', 'CAHISTORY': 'line 1\r\nline 2 \u00e9',
                  'CADEPTH': 12.5 * (i + 1), 'CAMODDATE': datetime.date(2024, 1, 15)}
        caves.append({k.lower(): v for k, v in values.items() if k.lower() in caves.field_names})
    caves.close()
    if fault == 'cut':
        path = os.path.join(folder, 'KVCaveMain.DBF')
        os.truncate(path, os.path.getsize(path) - 40)
    images = dbf.Table(os.path.join(folder, 'KVCaveImag.DBF'), 'IMINTKEY N(9,0); IMPATH C(254); IMNAME C(100)',
                       dbf_type='db3', codepage='cp1252')
    images.open(dbf.READ_WRITE)
    for i in range(3):
        images.append((50 + i, '..\\IMG\\', f'p{i}.jpg'))
    images.close()


def live(tables):
    for r in dbfread.DBF(table_path(tables, 'CAVEMAIN.DBF'), encoding='cp1252'):
        print('cave', int(r['CAINTKEY']), r['CANUMBER'].strip(), r['CANAME'].strip(), r['CASTATUS'].strip(),
              repr(r['CAHISTORY']), r['CADEPTH'], r['CAMODDATE'], sep='|')
    for r in dbfread.DBF(table_path(tables, 'CAVEIMAG.DBF'), encoding='cp1252'):
        print('image', int(r['IMINTKEY']), r['IMPATH'].strip(), r['IMNAME'].strip(), sep='|')


if sys.argv[1] == 'set':
    write_set(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else '')
else:
    live(sys.argv[2])
