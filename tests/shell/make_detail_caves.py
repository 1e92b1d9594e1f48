#!/usr/bin/python3
"""The caves of the detail-window check, written into the tables the program made at its first run.

    make_detail_caves.py TABLEFOLDER

Empties the cave table and the three link tables and fills the cave table anew (the indexes, the
full-text one too, are left stale: the program is asked to re-index at its next start). Keys are
not positions: the highest is 41, so a new cave must get 42. Luxembourg is deactivated in the
country table, and one cave keeps it. What the check expects afterwards it reads from the tables
itself (detail_outside.py).
"""
import datetime
import sys

import dbf

from make_cave_table import find, refill  # noqa: E402  (the same folder)

DAY = datetime.date(2024, 5, 1)
CAVES = [
    # key, number, name, country, place, status, depth, partial depth, more
    (5, 'B-10', 'Grotte de Han', 'BE', 'Han-sur-Lesse', 'X', 120.5, 80.0,
     {'CANAMESYN': 'Trou de Han', 'CAAUTHOR': 'A. Martel', 'CACORSYS': 'LAMB93-KM', 'CAXCOORD': 906.5,
      'CAYCOORD': 6443.25, 'CADESCRIP': 'First line\r\nSecond line with é and ß'}),
    (17, 'L-01', 'Grotte de Moestroff', 'LU', 'Moestroff', 'O', 8.0, 8.0, {'CACORSYS': 'WGS84'}),
    (41, 'F-77', 'Gouffre Berger', 'FR', 'Engins', '/', 1122.0, 1122.0,
     {'CACORSYS': 'LAMB93-KM', 'CAXCOORD': 900.125, 'CAYCOORD': 6447.5,
      # Longer than their boxes and two lines each: page 1 shows texts from their beginning.
      'CAMASSIF': 'Vercors, plateau de Sornin, Sassenage', 'CAAREA': 'Isère, Engins et Sassenage',
      'CAAUTHOR': 'Spéléo-club de Grenoble, 1956-67',
      'CAMETINF': 'Length surveyed in 1956 to 1967\r\nmoyenne de 20 mesures',
      'CAMETINF2': 'Depth from the top entrance\r\nto the final sump'}),
]


def main():
    folder = sys.argv[1]
    rows = []
    for key, number, name, country, place, status, depth, depth2, more in CAVES:
        row = {'CAINTKEY': key, 'CANUMBER': number, 'CANAME': name, 'CACYCODE': country, 'CALOCAL': place,
               'CASTATUS': status, 'CADEPTH': depth, 'CADEPTH2': depth2, 'CACONFID': False,
               'CAENTDATE': DAY, 'CAMODDATE': DAY}
        row.update(more)
        rows.append(row)
    refill(folder, 'CAVEMAIN.DBF', rows)
    for name in ('CAVEIMAG.DBF', 'CAVETOPO.DBF', 'CAVEDOCS.DBF'):
        refill(folder, name, [])
    countries = dbf.Table(find(folder, 'COUNTRIES.DBF'), codepage='cp1252')
    countries.open(dbf.READ_WRITE)
    found = False
    for record in countries:
        if record.cycode.strip() == 'LU':
            with record:
                record.cydeact = True
            found = True
    countries.close()
    if not found:
        raise SystemExit('no LU in the country table')


if __name__ == '__main__':
    main()
