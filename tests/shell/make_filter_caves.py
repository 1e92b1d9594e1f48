#!/usr/bin/python3
"""The caves of the filters check, written into the tables the program made at its first run.

    make_filter_caves.py TABLEFOLDER FILEFOLDER

Empties the cave table and the three link tables and fills them anew (the indexes, the full-text
one too, are left stale: the program is asked to re-index at its next start). FILEFOLDER receives
the files the links name: two pictures, a document behind a web link and a folder named by a
survey link. What the program must show is computed from the tables by filters_outside.py, not
from this list.
"""
import datetime
import os
import sys

import dbf

from make_cave_table import find, refill  # noqa: E402  (the same folder)

# number, name, country, status, Z, other text fields (the full-text search reads some of them)
CAVES = [
    ('01', 'Grotte de Han', 'BE', 'X', 180.0, {}),
    ('02', 'Grotte Sainte-Anne', 'BE', 'X', 320.0, {'CADESCRIP': 'A big hall, the salle du Dome.'}),
    ('03', 'Gouffre de Belle-Roche', 'BE', 'X', 250.0, {'CASYSTEM': 'Ourthe'}),
    ('04', 'grottes du Pont', 'BE', '/', 410.0, {}),
    ('05', 'Grotta Sala', 'FR', 'X', 650.0, {}),
    ('06', 'Trou Bernard', 'BE', 'X', 510.0, {'CADESCRIP': 'Many a salamander in the stream.'}),
    ('07', 'Cueva de las Salas', 'ES', 'O', 900.0, {}),
    ('08', 'Aven Noir', 'FR', 'O', 720.0, {'CALOCAL': 'Salazac'}),
    ('09', 'Grotte Sal Amont', 'BE', 'X', 95.0, {'CAEQUIP': 'SALA rope bag'}),
    ('10', 'Chourum Clot', 'FR', '*', 1400.0, {'CAAUTHOR': 'J. Salazar'}),
    ('11', 'Puits du Vent', 'BE', '?', 300.0, {'CAREMARK': 'Near the old quarry'}),
    ('12', 'Abime de Lesse', 'BE', 'X', 140.0, {'CAMAP': 'SALA-3'}),
    ('20', 'Delete Me Plain', 'BE', 'O', 60.0, {}),
    ('21', 'Delete Me Files', 'BE', 'O', 70.0, {}),
]


def main():
    folder, files = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(files, 'survey_folder'), exist_ok=True)
    for name in ('plain.jpg', 'withfiles.jpg', 'weblinked.pdf'):
        with open(os.path.join(files, name), 'w', encoding='ascii') as f:
            f.write('linked file %s\n' % name)
    path = os.path.join(files, '')
    day = datetime.date(2024, 5, 1)
    caves = []
    for key, (number, name, country, status, z, more) in enumerate(CAVES, start=1):
        row = {
            'CAINTKEY': key, 'CANUMBER': number, 'CANAME': name, 'CASTATUS': status, 'CACONFID': False,
            'CAZCOORD': z, 'CAXCOORD': 1000.0 + key, 'CAYCOORD': 2000.0 + key, 'CACYCODE': country,
            'CAENTDATE': day, 'CAMODDATE': day,
        }
        row.update(more)
        caves.append(row)
    plain = next(i for i, c in enumerate(CAVES, start=1) if c[0] == '20')
    files_cave = next(i for i, c in enumerate(CAVES, start=1) if c[0] == '21')
    images = [
        {'IMINTKEY': plain, 'IMCATEG': 'PH', 'IMNAME': 'plain.jpg', 'IMPATH': path, 'IMDATE': day},
        {'IMINTKEY': files_cave, 'IMCATEG': 'PH', 'IMNAME': 'withfiles.jpg', 'IMPATH': path, 'IMDATE': day},
    ]
    surveys = [{'TPINTKEY': files_cave, 'TPNAME': 'survey_folder', 'TPPATH': path, 'TPDATE': day}]
    documents = [{'DCINTKEY': files_cave, 'DCNAME': 'weblinked.pdf', 'DCPATH': path, 'DCDATE': day,
                  'DCWEBLINK': True, 'DCWEBURL': 'https://example.org/weblinked.pdf'}]
    refill(folder, 'CAVEMAIN.DBF', caves)
    refill(folder, 'CAVEIMAG.DBF', images)
    refill(folder, 'CAVETOPO.DBF', surveys)
    refill(folder, 'CAVEDOCS.DBF', documents)


if __name__ == '__main__':
    main()
