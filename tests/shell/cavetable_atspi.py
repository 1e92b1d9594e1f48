#!/usr/bin/python3
"""What a screen reader sees of the running program, for the cave table check (AT-SPI).

    cavetable_atspi.py grid OUT.json         the cave table window's grid: captions and rows
    cavetable_atspi.py press ROLE NAME       the default action of the first ROLE named NAME
    cavetable_atspi.py focus ROLE NAME       gives it the keyboard focus
    cavetable_atspi.py focused ROLE          waits until an object of that role has the focus
    cavetable_atspi.py extents ROLE NAME     its place on the screen: X Y WIDTH HEIGHT
    cavetable_atspi.py texts TITLE           the names of the labels of the window titled TITLE

Every lookup waits up to ten seconds for its object; the exit status is 1 when it never came.
"""
import json
import os
import sys
import time

import pyatspi

APP = 'Korvella'
WAIT = 10.0


def application():
    # With two programs running, KV_SPI_PID names the one meant.
    pid = int(os.environ.get('KV_SPI_PID') or 0)
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.name == APP and (not pid or app.get_process_id() == pid):
                return app
        except Exception:
            pass
    return None


def walk(acc, depth=0):
    if acc is None or depth > 40:
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    # A table's cells are reached through its table interface, not by walking.
    if acc.getRole() == pyatspi.ROLE_TABLE:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(test):
    end = time.monotonic() + WAIT
    while True:
        app = application()
        if app is not None:
            for acc in walk(app):
                try:
                    if test(acc):
                        return acc
                except Exception:
                    pass
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def by_role_name(role, name):
    return lambda a: a.getRoleName() == role and a.name == name


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [e.x, e.y, e.width, e.height]


def cave_table():
    """The grid of the cave table window (the table inside the frame titled "Cave Table ...")."""
    frame = find(lambda a: a.getRoleName() == 'frame' and a.name.strip() == 'Cave Table')
    if frame is None:
        return None, None
    for acc in walk(frame):
        if acc.getRole() == pyatspi.ROLE_TABLE:
            return frame, acc
    return frame, None


def grid_state():
    frame, grid = cave_table()
    if grid is None:
        return None
    table = grid.queryTable()
    captions = []
    for c in range(table.nColumns):
        header = table.getColumnHeader(c)
        captions.append({'name': header.name if header else '', 'extents': extents(header) if header else None})
    rows = []
    for r in range(table.nRows):
        cells = []
        for c in range(table.nColumns):
            cell = table.getAccessibleAt(r, c)
            states = cell.getState()
            cells.append({
                'name': cell.name,
                'extents': extents(cell),
                'selected': states.contains(pyatspi.STATE_SELECTED),
                'focused': states.contains(pyatspi.STATE_FOCUSED),
            })
        rows.append(cells)
    # The title line: the grid's own name or description, or a label of the window.
    titles = [grid.name, grid.description]
    for acc in walk(frame):
        if acc.getRoleName() == 'label':
            titles.append(acc.name)
    return {
        'window': frame.name,
        'titles': [t for t in titles if t],
        'extents': extents(grid),
        'captions': captions,
        'rows': rows,
        'selected_rows': table.nSelectedRows,
    }


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'grid':
        end = time.monotonic() + WAIT
        state = grid_state()
        while state is None and time.monotonic() < end:
            time.sleep(0.1)
            state = grid_state()
        if state is None:
            print('no cave table window with a grid', file=sys.stderr)
            return 1
        with open(args[0], 'w', encoding='utf-8') as f:
            json.dump(state, f, ensure_ascii=False)
        return 0
    if command in ('press', 'focus', 'extents'):
        acc = find(by_role_name(args[0], args[1]))
        if acc is None:
            print('no %s named %r' % (args[0], args[1]), file=sys.stderr)
            return 1
        if command == 'press':
            action = acc.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            index = next((i for i, n in enumerate(names) if n in ('press', 'Press', 'click', 'activate')), 0)
            return 0 if action.doAction(index) else 1
        if command == 'focus':
            return 0 if acc.queryComponent().grabFocus() else 1
        print(' '.join(str(v) for v in extents(acc)))
        return 0
    if command == 'focused':
        acc = find(lambda a: a.getRoleName() == args[0] and a.getState().contains(pyatspi.STATE_FOCUSED))
        if acc is None:
            print('no %s has the focus' % args[0], file=sys.stderr)
            return 1
        return 0
    if command == 'texts':
        window = find(lambda a: a.getRoleName() in ('dialog', 'frame', 'alert') and a.name == args[0])
        if window is None:
            print('no window titled %r' % args[0], file=sys.stderr)
            return 1
        for acc in walk(window):
            if acc.getRoleName() == 'label' and acc.name:
                print(acc.name)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
