#!/usr/bin/python3
"""The EXIF check of the real program: its fixture and what its EXIF window must show.

    exif_outside.py caves TABLEFOLDER PROGRAMFOLDER   one cave (B-10, key 5) with one image link,
                                                      LINKS/camera.jpg (the picture is made by the check)
    exif_outside.py expect PICTURE                    the rows the EXIF window must show, from the
                                                      exiv2 tool's -Pk, -Pn, -Pl and -Pt lines: one a
                                                      line, "item|value|description"; group rows alone
    exif_outside.py rows GRID.json                    the rows of the window's list as read (links_outside.py grid)

Exit status 1 when the tool fails.
"""
import datetime
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cave_table import refill  # noqa: E402

DAY = datetime.date(2024, 5, 1)
# Group, the tool's keys of it, the places listed (Main: the first ten).
GROUPS = [('Main', 'Exif.Image.', 10), ('EXIF', 'Exif.Photo.', None), ('MakerNote', 'Exif.Canon', None)]


def caves(tables, program):
    os.makedirs(os.path.join(program, 'LINKS'), exist_ok=True)
    refill(tables, 'CAVEMAIN.DBF', [{'CAINTKEY': 5, 'CANUMBER': 'B-10', 'CANAME': 'Grotte de Han', 'CASTATUS': 'O',
                                     'CACONFID': False, 'CACYCODE': 'BE', 'CAENTDATE': DAY, 'CAMODDATE': DAY}])
    refill(tables, 'CAVEIMAG.DBF', [{'IMINTKEY': 5, 'IMCATEG': 'PH', 'IMPATH': '..\\LINKS\\', 'IMNAME': 'camera.jpg',
                                     'IMDESCR': 'camera', 'IMDATE': DAY}])
    refill(tables, 'CAVETOPO.DBF', [])
    refill(tables, 'CAVEDOCS.DBF', [])


def tool(picture, flag):
    out = subprocess.run(['exiv2', flag, picture], check=True, capture_output=True).stdout.decode('utf-8')
    return out.split('\n')[:-1] if out.endswith('\n') else out.split('\n')


def expect(picture):
    keys, names, labels, values = (tool(picture, f) for f in ('-PEk', '-PEn', '-PEl', '-PEt'))
    for group, prefix, places in GROUPS:
        print(group)
        tags = [(n.rstrip(' '), v, la.rstrip(' ')) for k, n, la, v in zip(keys, names, labels, values)
                if k.startswith(prefix)]
        for name, value, label in tags[:places]:
            if value.strip(' '):
                print('%s|%s|%s' % (name, value, label))


def rows(grid):
    g = json.load(open(grid, encoding='utf-8'))
    for r in g['rows']:
        cells = [c['name'] for c in r]
        print('|'.join(cells) if any(cells[1:]) else cells[0])


def main():
    command, args = sys.argv[1], sys.argv[2:]
    try:
        {'caves': caves, 'expect': expect, 'rows': rows}[command](*args)
    except subprocess.CalledProcessError as e:
        print('exiv2 failed: %s' % e.stderr.decode('utf-8', 'replace'), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
