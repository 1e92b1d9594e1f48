#!/usr/bin/python3
"""What a screen reader sees of the filter, favourites and search windows (AT-SPI).

Objects are looked up inside the window whose title (blanks trimmed) is TITLE, by role and by
their name, or by their description (a tool tip) when NAME is ~DESCRIPTION; a combo box's name is its current text; a DESCRIPTION @ENTRY names the combo box holding ENTRY.

    filters_atspi.py grid OUT.json                 the cave table window's grid (as cavetable_atspi)
    filters_atspi.py items TITLE DESCRIPTION       the combo box's entries, one a line
    filters_atspi.py current TITLE DESCRIPTION     the combo box's current text
    filters_atspi.py choose TITLE DESCRIPTION ITEM opens the combo box and takes by the keyboard its
                                                   first entry that begins with ITEM (one choice,
                                                   no entry on the way is taken); a fourth
                                                   argument: not waiting until it shows the entry
    filters_atspi.py text TITLE ROLE NAME          the text an edit holds
    filters_atspi.py focus TITLE ROLE NAME         gives it the keyboard focus
    filters_atspi.py centre TITLE ROLE NAME        the middle of it on the screen: X Y
    filters_atspi.py showing TITLE ROLE NAME       exit 0 when it is on the screen, 1 when not
    filters_atspi.py window TITLE                  exit 0 when the window is there (ten seconds)
    filters_atspi.py texts TITLE                   the names of the window's labels, one a line
    filters_atspi.py focused ROLE                  waits until an object of that role has the focus
    filters_atspi.py dump TITLE                    every object of the window: role, name, description

Every lookup waits up to ten seconds for its object; the exit status is 1 when it never came.
"""
import json
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cavetable_atspi as base  # noqa: E402

WAIT = 10.0
WINDOW_ROLES = ('dialog', 'frame', 'alert', 'window')


def titled(a, title):
    try:
        return a.getRoleName() in WINDOW_ROLES and a.name.strip() == title.strip()
    except Exception:
        return False


def window(title):
    """The window titled exactly TITLE, else one whose title is TITLE with blanks round it; a box
    and the window it belongs to may differ only so."""
    end = time.monotonic() + WAIT
    while True:
        app = base.application()
        if app is not None:
            tops = [app.getChildAtIndex(i) for i in range(app.childCount)]
            found = [w for w in tops if w is not None and titled(w, title)]
            if found:
                return next((w for w in found if w.name == title), found[0])
            # a window inside the main window (the cave table window)
            inner = next((a for a in base.walk(app) if titled(a, title)), None)
            if inner is not None:
                return inner
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def inside(title, test):
    end = time.monotonic() + WAIT
    while True:
        w = window(title)
        if w is not None:
            for acc in base.walk(w):
                try:
                    if test(acc):
                        return acc
                except Exception:
                    pass
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def named(role, name):
    # ~TEXT: by the description (a tool tip) rather than the name
    if name.startswith('~'):
        return lambda a: a.getRoleName() == role and a.description.strip() == name[1:].strip()
    return lambda a: a.getRoleName() == role and a.name.strip() == name.strip()


def combo(title, description):
    if description.startswith('@'):
        # the combo box that holds such an entry
        return inside(title, lambda a: a.getRoleName() == 'combo box' and
                      any(n.startswith(description[1:]) for n in entries(a)))
    return inside(title, lambda a: a.getRoleName() == 'combo box' and
                  description.strip() in (a.description.strip(), a.name.strip()))


def entries(box):
    return [a.name for a in base.walk(box) if a is not box and a.getRoleName() == 'list item']


def xdo(*keys):
    subprocess.run(['xdotool', 'key', '--delay', '40'] + list(keys), check=True)


def choose(box, item, wait=True):
    names = entries(box)
    index = next((i for i, n in enumerate(names) if n.strip().startswith(item)), None)
    if index is None:
        print('no entry %r in %r' % (item, names), file=sys.stderr)
        return 1
    # A click opens the list, the choice moves in it by the keyboard, Return takes it: only that
    # entry is chosen.
    x, y, w, h = base.extents(box)
    subprocess.run(['xdotool', 'mousemove', str(x + w // 2), str(y + h // 2), 'click', '1'], check=True)
    end = time.monotonic() + WAIT
    while not any(a.getRoleName() == 'list' and a.getState().contains(pyatspi.STATE_SHOWING) for a in base.walk(box)):
        if time.monotonic() > end:
            print('the combo box did not open its list', file=sys.stderr)
            return 1
        time.sleep(0.05)
    time.sleep(0.2)
    xdo('Home', *(['Down'] * index))
    time.sleep(0.2)
    xdo('Return')
    end = time.monotonic() + WAIT
    while wait and box.name.strip() != names[index].strip():
        if time.monotonic() > end:
            print('the combo box shows %r, not %r' % (box.name, names[index]), file=sys.stderr)
            return 1
        time.sleep(0.05)
    return 0


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'grid':
        end = time.monotonic() + WAIT
        state = base.grid_state()
        while state is None and time.monotonic() < end:
            time.sleep(0.1)
            state = base.grid_state()
        if state is None:
            print('no cave table window with a grid', file=sys.stderr)
            return 1
        with open(args[0], 'w', encoding='utf-8') as f:
            json.dump(state, f, ensure_ascii=False)
        return 0
    if command == 'window':
        return 0 if window(args[0]) is not None else 1
    if command == 'texts':
        w = window(args[0])
        if w is None:
            return 1
        for a in base.walk(w):
            if a.getRoleName() == 'label' and a.name:
                print(a.name)
        return 0
    if command == 'focused':
        acc = base.find(lambda a: a.getRoleName() == args[0] and a.getState().contains(pyatspi.STATE_FOCUSED))
        return 0 if acc is not None else 1
    if command == 'dump':
        w = window(args[0])
        if w is None:
            return 1
        for a in base.walk(w):
            try:
                print('%s | %r | %r | %s' % (a.getRoleName(), a.name, a.description,
                                             'showing' if a.getState().contains(pyatspi.STATE_SHOWING) else ''))
            except Exception:
                pass
        return 0
    if command in ('items', 'current', 'choose'):
        box = combo(args[0], args[1])
        if box is None:
            print('no combo box %r in %r' % (args[1], args[0]), file=sys.stderr)
            return 1
        if command == 'items':
            for n in entries(box):
                print(n)
            return 0
        if command == 'current':
            print(box.name)
            return 0
        return choose(box, args[2], len(args) < 4)
    if command in ('text', 'focus', 'centre', 'showing'):
        acc = inside(args[0], named(args[1], args[2])) if command != 'showing' else None
        if command == 'showing':
            w = window(args[0])
            if w is None:
                return 1
            for a in base.walk(w):
                try:
                    if named(args[1], args[2])(a) and a.getState().contains(pyatspi.STATE_SHOWING):
                        return 0
                except Exception:
                    pass
            return 1
        if acc is None:
            print('no %s %r in %r' % (args[1], args[2], args[0]), file=sys.stderr)
            return 1
        if command == 'text':
            t = acc.queryText()
            print(t.getText(0, t.characterCount))
            return 0
        if command == 'focus':
            return 0 if acc.queryComponent().grabFocus() else 1
        x, y, w, h = base.extents(acc)
        print('%d %d' % (x + w // 2, y + h // 2))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
