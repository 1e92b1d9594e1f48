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
    links_outside.py live TABLEFOLDER TABLE FIELD    the FIELD of every live record (python3-dbfread)

Exit status 1 when the object never came or a value is not there.
"""
import json
import os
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
        path = next(os.path.join(args[0], n) for n in os.listdir(args[0]) if n.upper() == args[1].upper())
        for r in dbfread.DBF(path, encoding='cp1252', load=True).records:
            print(str(r[args[2]]).strip())
        return 0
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
