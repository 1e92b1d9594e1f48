#!/usr/bin/python3
# Changes a closed cave table as a spreadsheet script would, with python3-dbf (which keeps no
# index): appends five caves with the next keys, deletes record 2, renames record 3 and gives
# record 4 a key above all others. Prints the highest key it leaves.
import sys

import dbf

t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_WRITE)
high = max(int(r.caintkey or 0) for r in t)
for i in range(1, 6):
    t.append({'caintkey': high + i, 'caname': 'ADDED %d' % i, 'canumber': 'P%d' % i})
dbf.delete(t[1])
dbf.write(t[2], caname='EDITED BY SCRIPT')
dbf.write(t[3], caintkey=high + 20)
t.close()
print(high + 20)
