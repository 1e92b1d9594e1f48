#!/usr/bin/python3
"""The caves and links of the link-page check, written into the tables the program made at its first run.

    make_link_caves.py TABLEFOLDER PROGRAMFOLDER

One cave (B-10, key 5) with image, survey-data and document links, and the linked files under
PROGRAMFOLDER/LINKS: a picture linked in another letter case, a name a shell would take apart, a
file named literally "*.jpg" beside another picture, a launcher. The indexes are left stale: the
program is asked to re-index at its next start.
"""
import datetime
import os
import sys

from make_cave_table import refill  # noqa: E402  (the same folder)

DAY = datetime.date(2024, 5, 1)
ODD = 'a "b" $(touch pwned); c.jpg'
IMAGES = [ODD, 'Big.JPG', 'gone.jpg', '*.jpg']
SURVEYS = ['noext', 'cave.xyz', 'cave.dat']
DOCUMENTS = [  # (web, name or address)
    (True, 'www.example.org/a b?q=1'),
    (True, 'file:///etc/passwd'),
    (True, 'javascript:alert(1)'),
    (False, 'gone.pdf'),
    (False, 'run me.desktop'),
]


def main():
    tables, program = sys.argv[1], sys.argv[2]
    links = os.path.join(program, 'LINKS')
    os.makedirs(links, exist_ok=True)
    for name in (ODD, 'big.jpg', '*.jpg', 'keep.jpg', 'cave.dat'):
        with open(os.path.join(links, name), 'wb') as f:
            f.write(b'x')
    with open(os.path.join(links, 'run me.desktop'), 'w') as f:
        f.write('[Desktop Entry]\nType=Application\nName=run me\nExec=touch %s\n' % os.path.join(program, 'ran'))
    refill(tables, 'CAVEMAIN.DBF', [{'CAINTKEY': 5, 'CANUMBER': 'B-10', 'CANAME': 'Grotte de Han', 'CASTATUS': 'O',
                                     'CACONFID': False, 'CACYCODE': 'BE', 'CAENTDATE': DAY, 'CAMODDATE': DAY}])
    # The folder in lower case for the picture stored as Big.JPG: found all the same.
    refill(tables, 'CAVEIMAG.DBF', [{'IMINTKEY': 5, 'IMCATEG': 'PH', 'IMPATH': '..\\links\\' if n == 'Big.JPG' else
                                     '..\\LINKS\\', 'IMNAME': n, 'IMDESCR': 'image %d' % i, 'IMDATE': DAY}
                                    for i, n in enumerate(IMAGES, start=1)])
    refill(tables, 'CAVETOPO.DBF', [{'TPINTKEY': 5, 'TPPATH': '..\\LINKS\\', 'TPNAME': n, 'TPDESCR': 'survey %d' % i,
                                     'TPDATE': DAY} for i, n in enumerate(SURVEYS, start=1)])
    refill(tables, 'CAVEDOCS.DBF', [{'DCINTKEY': 5, 'DCWEBLINK': web, 'DCWEBURL': v if web else '',
                                     'DCPATH': '' if web else '..\\LINKS\\', 'DCNAME': '' if web else v,
                                     'DCDESCR': 'document %d' % i, 'DCDATE': DAY}
                                    for i, (web, v) in enumerate(DOCUMENTS, start=1)])


if __name__ == '__main__':
    main()
