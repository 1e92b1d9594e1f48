#!/usr/bin/env python3
"""What the restore check reads and writes outside the program (tables read by python3-dbfread).

  same LIVE SAVE NN        every file of the eight tables in LIVE equals its copy NN<name> in SAVE (any case)
  sums DIR                 a line per table or memo file of DIR: name and SHA-256
  names DBF                the cave names of the table, one a line, in record order
  fields DBF               the field names, one a line
  make XBTOOL LIVE SAVE    generations 01..14 of the live files, each cave table with one more cave
                           "Generation NN"; 01 the oldest by date, 14 the newest
  old XBTOOL LIVE SAVE NN  generation NN as an older version wrote it: no CAAUTHOR in its cave table
  newest SAVE NN           generation NN's files dated now, so it is the newest row
"""
import filecmp
import hashlib
import os
import subprocess
import sys
import time

import dbfread

STEMS = ['CaveMain', 'CaveImag', 'CaveTopo', 'CaveDocs', 'Countries', 'Perspect', 'TypeEntr', 'Corsys']
EXTS = ('.DBF', '.FPT', '.CDX', '.IA')


def table_files(folder):
    """The files of the eight tables a generation holds."""
    stems = [s.upper() for s in STEMS]
    return sorted(f for f in os.listdir(folder)
                  if os.path.splitext(f)[1].upper() in EXTS and os.path.splitext(f)[0].upper() in stems)


def find(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower():
            return os.path.join(folder, f)
    return None


def same(live, save, nn):
    bad, n = [], 0
    for f in table_files(live):
        copy = find(save, nn + f)
        if copy is None or not filecmp.cmp(os.path.join(live, f), copy, shallow=False):
            bad.append(f)
        n += 1
    if bad or n < 8:
        print('differ: %s (%d files)' % (' '.join(bad), n), file=sys.stderr)
        return 1
    return 0


def sums(folder):
    for f in table_files(folder):
        if os.path.splitext(f)[1].upper() in ('.DBF', '.FPT'):
            with open(os.path.join(folder, f), 'rb') as h:
                print(f, hashlib.sha256(h.read()).hexdigest())
    return 0


def read(path):
    return dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict', load=True)


def copy_generation(live, save, nn):
    for stem in STEMS:
        for ext in EXTS:
            src = find(live, stem + ext)
            if src:
                dst = os.path.join(save, nn + stem + ext)
                with open(src, 'rb') as a, open(dst, 'wb') as b:
                    b.write(a.read())


def date(save, nn, minutes_ago):
    at = time.time() - 60 * minutes_ago
    for f in os.listdir(save):
        if f.startswith(nn):
            os.utime(os.path.join(save, f), (at, at))


def make(xbtool, live, save):
    os.makedirs(save, exist_ok=True)
    for n in range(1, 15):
        nn = '%02d' % n
        copy_generation(live, save, nn)
        subprocess.run([xbtool, 'append', os.path.join(save, nn + 'CaveMain.DBF')],
                       input=('\tGeneration %s\n' % nn).encode(), check=True)
        date(save, nn, 60 * (15 - n))
    return 0


def old(xbtool, live, save, nn):
    copy_generation(live, save, nn)
    target = os.path.join(save, nn + 'CaveMain.DBF')
    current = read(target)
    keep = [f for f in current.fields if f.name != 'CAAUTHOR']
    spec = ','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) if f.type == 'N'
                    else '%s:%s:%d' % (f.name, f.type, f.length) if f.type == 'C'
                    else '%s:%s' % (f.name, f.type) for f in keep)
    dump = subprocess.run([xbtool, 'dump', target], capture_output=True, check=True).stdout.decode()
    lines = dump.rstrip('\n').split('\n')
    names = lines[0].split('\t')
    out = []
    for line in lines[1:]:
        cols = line.split('\t')[2:]
        out.append('\t'.join(v for name, v in zip(names, cols) if name != 'CAAUTHOR'))
    for ext in ('.DBF', '.FPT', '.CDX', '.IA'):
        path = find(save, nn + 'CaveMain' + ext)
        if path:
            os.remove(path)
    subprocess.run([xbtool, 'create', target, spec], check=True)
    subprocess.run([xbtool, 'append', target], input=('\n'.join(out) + '\n').encode(), check=True)
    if 'CAAUTHOR' in [f.name for f in read(target).fields]:
        print('CAAUTHOR is still there', file=sys.stderr)
        return 1
    return 0


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == 'same':
        return same(*args)
    if cmd == 'sums':
        return sums(*args)
    if cmd == 'names':
        for r in read(args[0]).records:
            print(r['CANAME'].strip())
        return 0
    if cmd == 'fields':
        for f in read(args[0]).fields:
            print(f.name)
        return 0
    if cmd == 'make':
        return make(*args)
    if cmd == 'old':
        return old(*args)
    if cmd == 'newest':
        date(args[0], args[1], 0)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
