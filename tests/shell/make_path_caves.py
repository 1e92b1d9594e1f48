#!/usr/bin/python3
"""The links of the path conversion check, written into the tables the program made at its first run.

    make_path_caves.py TABLEFOLDER

One cave (P-1, key 5) whose image, survey-data and document links lie in folders typed by hand
under d:\\Photos\\Old\\, one of them elsewhere, and a web link whose folder field holds the same
text. The indexes are left stale: the program is asked to re-index at its next start.
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cave_table import refill  # noqa: E402

DAY = datetime.date(2024, 5, 1)


def main():
    tables = sys.argv[1]
    refill(tables, 'CAVEMAIN.DBF', [{'CAINTKEY': 5, 'CANUMBER': 'P-1', 'CANAME': 'Grotte des Chemins', 'CASTATUS': 'O',
                                     'CACONFID': False, 'CACYCODE': 'BE', 'CAENTDATE': DAY, 'CAMODDATE': DAY}])
    refill(tables, 'CAVEIMAG.DBF', [{'IMINTKEY': 5, 'IMCATEG': 'PH', 'IMPATH': p, 'IMNAME': 'i%d.jpg' % i,
                                     'IMDATE': DAY} for i, p in enumerate(
                                         ['d:\\Photos\\Old\\Vercors\\', 'D:\\PHOTOS\\OLD\\', 'c:\\Elsewhere\\'])])
    refill(tables, 'CAVETOPO.DBF', [{'TPINTKEY': 5, 'TPPATH': 'd:\\photos\\old\\topo\\', 'TPNAME': 'cave.dat',
                                     'TPDATE': DAY}])
    refill(tables, 'CAVEDOCS.DBF', [
        {'DCINTKEY': 5, 'DCWEBLINK': True, 'DCWEBURL': 'www.example.org/cave', 'DCPATH': 'd:\\Photos\\Old\\web\\',
         'DCNAME': '', 'DCDATE': DAY},
        {'DCINTKEY': 5, 'DCWEBLINK': False, 'DCWEBURL': '', 'DCPATH': 'd:\\Photos\\Old\\docs\\', 'DCNAME': 'plan.pdf',
         'DCDATE': DAY},
    ])


if __name__ == '__main__':
    main()
