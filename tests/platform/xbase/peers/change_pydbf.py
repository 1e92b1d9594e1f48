#!/usr/bin/python3
# Changes a closed table (fields KEY, NAME, N) with python3-dbf, which keeps no index: "append"
# adds a record KEY PY NAME ADDED BY PYTHON, "delete" deletes record 2, "edit" renames record 3
# EDITED BY PYTHON.
import sys

import dbf

t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_WRITE)
if sys.argv[2] == 'append':
    t.append({'key': 'PY', 'name': 'ADDED BY PYTHON'})
elif sys.argv[2] == 'delete':
    dbf.delete(t[1])
elif sys.argv[2] == 'edit':
    dbf.write(t[2], name='EDITED BY PYTHON')
else:
    sys.exit('unknown change ' + sys.argv[2])
t.close()
