#!/usr/bin/python3
"""Prints the live records of a table as pgdbf converts them, in the canonical form of canon.py."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canon  # noqa: E402

dbf = sys.argv[1]
cmd = ['pgdbf', '-s', 'cp1252']
if len(sys.argv) > 2:
    cmd += ['-m', sys.argv[2]]
out = subprocess.run(cmd + [dbf], check=True, capture_output=True).stdout.decode('utf-8')
create = re.search(r'CREATE TABLE \S+ \((.*)\);', out).group(1)
types = []
for col in re.split(r',\s*(?![^()]*\))', create):
    sqltype = col.split(' ', 1)[1]
    m = re.match(r'NUMERIC\((\d+)(?:,\s*(\d+))?\)', sqltype)
    if m:
        types.append(('N', int(m.group(2) or 0)))
    elif sqltype.startswith('VARCHAR') or sqltype.startswith('CHAR'):
        types.append(('C', 0))
    elif sqltype == 'DATE':
        types.append(('D', 0))
    elif sqltype == 'BOOLEAN':
        types.append(('L', 0))
    elif sqltype == 'TEXT':
        types.append(('M', 0))
    else:
        raise ValueError(sqltype)
body = out.split('FROM STDIN\n', 1)[1].split('\n\\.\n', 1)[0]
unesc = {'n': '\n', 'r': '\r', 't': '\t', '\\': '\\'}


def field(s):
    if s == '\\N':
        return None
    return re.sub(r'\\(.)', lambda m: unesc.get(m.group(1), m.group(1)), s)


rows = [(False, [field(v) for v in line.split('\t')]) for line in body.split('\n') if body]
sys.stdout.write(''.join(line + '\n' for line in canon.lines(types, rows)))
