#!/usr/bin/python3
"""Prints the columns pgdbf makes of a table: one line per field, its name and SQL type as given in
the CREATE TABLE statement (tab-separated). Usage: structure_pgdbf.py TABLE.DBF [MEMO.FPT]"""
import re
import subprocess
import sys

cmd = ['pgdbf', '-s', 'cp1252']
if len(sys.argv) > 2:
    cmd += ['-m', sys.argv[2]]
out = subprocess.run(cmd + [sys.argv[1]], check=True, capture_output=True).stdout.decode('utf-8')
create = re.search(r'CREATE TABLE \S+ \((.*)\);', out).group(1)
for col in re.split(r',\s*(?![^()]*\))', create):
    name, sqltype = col.strip().split(' ', 1)
    print('%s\t%s' % (name, sqltype))
