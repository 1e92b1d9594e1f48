#!/usr/bin/python3
"""The caves of the cave table check, written into the tables the program made at its first run.

    make_cave_table.py TABLEFOLDER EXPECT.json

Empties the cave table and the three link tables and fills them anew; the indexes are left stale,
so the program has to be asked to re-index at its next start. EXPECT.json tells the check what it
must find: the caves in number, name and Z order, and per number the status, the confidential
flag and which links the cave has.
"""
import datetime
import json
import os
import sys

import dbf

# number, name, status, confidential, Z, image / survey-data / document links
CAVES = [
    ('05', 'Aven Blanc', 'O', False, 410.0, (1, 0, 0)),
    ('12', 'Gouffre Noir', '/', True, 120.5, (0, 1, 0)),
    ('120', 'Trou du Vent', '?', False, 980.0, (0, 0, 1)),
    ('12A', 'Zebra Pot', '*', False, 35.0, (2, 1, 1)),
    ('30', 'Marble Arch', 'X', False, 655.25, (0, 0, 0)),
    ('44', 'Cueva Larga', ' ', False, 1500.0, (0, 0, 0)),
]


def find(folder, name):
    for f in os.listdir(folder):
        if f.upper() == name.upper():
            return os.path.join(folder, f)
    raise SystemExit('no %s in %s' % (name, folder))


def refill(folder, name, rows):
    t = dbf.Table(find(folder, name), codepage='cp1252')
    t.open(dbf.READ_WRITE)
    t.zap()
    for row in rows:
        t.append({k.lower(): v for k, v in row.items()})
    t.close()


def main():
    folder, expect_path = sys.argv[1], sys.argv[2]
    day = datetime.date(2024, 5, 1)
    caves, images, surveys, documents = [], [], [], []
    for key, (number, name, status, confidential, z, links) in enumerate(CAVES, start=1):
        caves.append({
            'CAINTKEY': key, 'CANUMBER': number, 'CANAME': name, 'CASTATUS': status,
            'CACONFID': confidential, 'CAZCOORD': z, 'CAXCOORD': 1000.0 + key, 'CAYCOORD': 2000.0 + key,
            'CACYCODE': 'BE', 'CAZONE': '', 'CAMAP': 'M-%d' % key, 'CAENTDATE': day, 'CAMODDATE': day,
        })
        for i in range(links[0]):
            images.append({'IMINTKEY': key, 'IMCATEG': 'PH', 'IMNAME': 'cave%d_%d.jpg' % (key, i), 'IMDATE': day})
        for i in range(links[1]):
            surveys.append({'TPINTKEY': key, 'TPNAME': 'cave%d_%d.svx' % (key, i), 'TPDATE': day})
        for i in range(links[2]):
            documents.append({'DCINTKEY': key, 'DCNAME': 'cave%d_%d.pdf' % (key, i), 'DCDATE': day,
                              'DCWEBLINK': False})
    refill(folder, 'CAVEMAIN.DBF', caves)
    refill(folder, 'CAVEIMAG.DBF', images)
    refill(folder, 'CAVETOPO.DBF', surveys)
    refill(folder, 'CAVEDOCS.DBF', documents)

    by_number = sorted(CAVES, key=lambda c: (c[0].upper().ljust(10), c[1].upper()))
    expect = {
        'count': len(CAVES),
        'by_number': [c[0] for c in by_number],
        'by_name': [c[0] for c in sorted(CAVES, key=lambda c: c[1].upper())],
        'by_z_down': [c[0] for c in sorted(CAVES, key=lambda c: -c[4])],
        'caves': {c[0]: {'name': c[1], 'status': c[2], 'confidential': c[3], 'links': list(c[5])} for c in CAVES},
    }
    with open(expect_path, 'w', encoding='utf-8') as f:
        json.dump(expect, f, indent=1)


if __name__ == '__main__':
    main()
