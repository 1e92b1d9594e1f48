#!/usr/bin/python3
"""The link pages of the running program as a screen reader reads them, and on a screenshot.

    links_outside.py grid TITLE OUT.json             the grid of the page on show in the window
                                                     titled TITLE: captions and rows (as cavetable_atspi)
    links_outside.py captions GRID.json              the captions, one a line
    links_outside.py column GRID.json CAPTION        the cells of that column, one a line
    links_outside.py cell GRID.json CAPTION VALUE    the middle of that cell of the row whose cell
                                                     under CAPTION reads VALUE: X Y
    links_outside.py red SHOT.png GRID.json CAPTION VALUE
                                                     exit 0 when that row's cell is red, 1 when not
    links_outside.py centre TITLE ROLE NAME          the middle of the object so named on show: X Y
    links_outside.py live TABLEFOLDER TABLE FIELD... the FIELDs of every live record, "|" between them
                                                     (python3-dbfread)
    links_outside.py thumbs CACHE TABLEFOLDER
                                                     every CDP<size><recno>.JPG in CACHE: its size, the
                                                     colour of its middle, the link it notes, and whether
                                                     it is the picture of its record's file at that size
                                                     (the record at that place in CAVEIMAG); exit 1 when
                                                     one is not

Exit status 1 when the object never came or a value is not there.
"""
import json
import os
import re
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cavetable_atspi as base  # noqa: E402
import cavetable_screen as screen  # noqa: E402
import filters_atspi as spi  # noqa: E402


def showing_table(title):
    w = spi.window(title)
    if w is None:
        return None
    for a in base.walk(w):
        try:
            if a.getRole() == base.pyatspi.ROLE_TABLE and a.getState().contains(base.pyatspi.STATE_SHOWING):
                return a
        except Exception:
            pass
    return None


def showing(title, role, name):
    """The object of that role and name on show in the window (the other pages' twins are not)."""
    return spi.inside(title, lambda a: a.getRoleName() == role and a.name.strip() == name.strip() and
                      a.getState().contains(base.pyatspi.STATE_SHOWING))


def grid_state(title):
    grid = showing_table(title)
    if grid is None:
        return None
    table = grid.queryTable()
    captions = []
    for c in range(table.nColumns):
        header = table.getColumnHeader(c)
        captions.append({'name': header.name if header else '', 'extents': base.extents(header) if header else None})
    rows = []
    for r in range(table.nRows):
        rows.append([{'name': table.getAccessibleAt(r, c).name, 'extents': base.extents(table.getAccessibleAt(r, c))}
                     for c in range(table.nColumns)])
    return {'captions': captions, 'rows': rows}


def column_of(g, caption):
    return [c['name'].strip() for c in g['captions']].index(caption)


def row_of(g, caption, value):
    n = column_of(g, caption)
    return next(r for r in g['rows'] if r[n]['name'].strip() == value)


def table_path(folder, table):
    return next(os.path.join(folder, n) for n in os.listdir(folder) if n.upper() == table.upper())


def records_by_place(path):
    """{record number: record} of the live records: dbfread reads them, the header gives their places."""
    import dbfread
    with open(path, 'rb') as f:
        head = f.read(32)
        count, header, width = struct.unpack('<IHH', head[4:12])
        flags = []
        for n in range(count):
            f.seek(header + n * width)
            flags.append(f.read(1))
    places = [n + 1 for n, flag in enumerate(flags) if flag != b'*']
    live = list(dbfread.DBF(path, encoding='cp1252', load=True).records)
    assert len(places) == len(live), (places, len(live))
    return dict(zip(places, live))


def resolve(base, stored):
    """A stored Windows path relative to base, each part found in any letter case; None when missing."""
    at = base
    for part in stored.replace('\\', '/').split('/'):
        if part in ('', '.'):
            continue
        if part == '..':
            at = os.path.dirname(at.rstrip('/'))
            continue
        names = os.listdir(at) if os.path.isdir(at) else []
        match = next((n for n in names if n == part), None) or next((n for n in names if n.lower() == part.lower()),
                                                                     None)
        if match is None:
            return None
        at = os.path.join(at, match)
    return at if os.path.isfile(at) else None


def jpeg_comment(path):
    data = open(path, 'rb').read()
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        kind, size = data[at + 1], struct.unpack('>H', data[at + 2:at + 4])[0]
        if kind == 0xFE:
            return data[at + 4:at + 2 + size].decode('latin-1')
        if kind == 0xDA:
            break
        at += 2 + size
    return ''


def picture(path):
    """(width, height, dominant colour of the middle) through ImageMagick's identify."""
    out = subprocess.run(['identify', '-format', '%w %h', path + '[0]'], capture_output=True, text=True,
                         check=True).stdout.split()
    w, h = int(out[0]), int(out[1])
    at = 'p{%d,%d}' % (w // 2, h // 2)
    mid = subprocess.run(['identify', '-format', ' '.join('%[fx:' + at + '.' + c + ']' for c in 'rgb'), path + '[0]'],
                         capture_output=True, text=True, check=True)
    rgb = [float(v) for v in mid.stdout.split()]
    return w, h, 'rgb'[rgb.index(max(rgb))] if max(rgb) - min(rgb) > 0.3 else 'grey'


def thumbs(cache, tables):
    links = records_by_place(table_path(tables, 'CAVEIMAG.DBF'))
    bad = 0
    for name in sorted(os.listdir(cache)):
        m = re.fullmatch(r'CDP(100|150|200)(\d+)\.JPG', name)
        if not m:
            continue
        size, recno = int(m.group(1)), int(m.group(2))
        w, h, colour = picture(os.path.join(cache, name))
        line = '%s %dx%d %s "%s"' % (name, w, h, colour, jpeg_comment(os.path.join(cache, name)))
        r = links.get(recno)
        why = 'no live record %d' % recno if r is None else ''
        if r is not None:
            found = resolve(tables, r['IMPATH'].strip() + r['IMNAME'].strip())
            if found is None:
                why = 'record %d links a missing file' % recno
            else:
                fw, fh, fcolour = picture(found)
                want = (size, int(fh * size / fw + 0.5)) if fw >= fh else (int(fw * size / fh + 0.5), size)
                if (w, h) != want or colour != fcolour:
                    why = 'record %d is %s, %dx%d %s: wants %dx%d %s' % (recno, r['IMNAME'].strip(), fw, fh, fcolour,
                                                                        want[0], want[1], fcolour)
        print(line + (' WRONG: ' + why if why else ' ok'))
        bad += bool(why)
    return 1 if bad else 0


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'grid':
        end = time.monotonic() + 10
        state = grid_state(args[0])
        while (state is None or not state['captions']) and time.monotonic() < end:
            time.sleep(0.2)
            state = grid_state(args[0])
        if state is None:
            return 1
        with open(args[1], 'w', encoding='utf-8') as f:
            json.dump(state, f, ensure_ascii=False)
        return 0
    if command == 'live':
        import dbfread
        for r in dbfread.DBF(table_path(args[0], args[1]), encoding='cp1252', load=True).records:
            print('|'.join(str(r[f]).strip() for f in args[2:]))
        return 0
    if command == 'thumbs':
        return thumbs(*args)
    if command == 'red':
        shot = screen.Shot(args[0])
        g = json.load(open(args[1], encoding='utf-8'))
        e = row_of(g, args[2], args[3])[column_of(g, 'Description')]['extents']
        bg = shot.background(e)
        print('%d %d %d' % bg)
        return 0 if bg == (255, 0, 0) else 1
    if command == 'centre':
        acc = showing(args[0], args[1], args[2])
        if acc is None:
            return 1
        e = base.extents(acc)
        print(e[0] + e[2] // 2, e[1] + e[3] // 2)
        return 0
    g = json.load(open(args[0], encoding='utf-8'))
    if command == 'captions':
        for c in g['captions']:
            print(c['name'].strip())
        return 0
    if command == 'column':
        n = column_of(g, args[1])
        for r in g['rows']:
            print(r[n]['name'].strip())
        return 0
    if command == 'cell':
        try:
            e = row_of(g, args[1], args[2])[column_of(g, args[1])]['extents']
        except (StopIteration, ValueError):
            return 1
        print(e[0] + e[2] // 2, e[1] + e[3] // 2)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
