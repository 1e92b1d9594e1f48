#!/usr/bin/python3
"""Prints each field as ogrinfo reports it: NAME, type, width, precision (tab-separated)."""
import re
import subprocess
import sys

out = subprocess.run(['ogrinfo', '-ro', '-al', '-so', sys.argv[1]], check=True, capture_output=True).stdout.decode()
for m in re.finditer(r'^(\w+): (\w+) \((\d+)\.(\d+)\)$', out, re.M):
    print('\t'.join(m.groups()))
