#!/usr/bin/python3
"""What a screen reader sees of the cave detail window (AT-SPI), beyond filters_atspi.py.

    detail_atspi.py selected TITLE                the name of the selected page tab
    detail_atspi.py enabled TITLE ROLE NAME       exit 0 when it is enabled, 1 when not
    detail_atspi.py select TITLE NAME             selects the page tab so named
    detail_atspi.py press TITLE ROLE NAME         its default action (a button pressed without a click)
    detail_atspi.py closelist TITLE NAME          Escape when the combo box's list is showing

NAME may be ~DESCRIPTION (a tool tip), as in filters_atspi.py. KV_SPI_PID names the program
when two run.
"""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import filters_atspi as spi  # noqa: E402


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'selected':
        w = spi.window(args[0])
        if w is None:
            return 1
        for a in spi.base.walk(w):
            if a.getRoleName() == 'page tab' and a.getState().contains(pyatspi.STATE_SELECTED):
                print(a.name.strip())
                return 0
        return 1
    if command == 'enabled':
        acc = spi.inside(args[0], spi.named(args[1], args[2]))
        if acc is None:
            print('no %s %r in %r' % (args[1], args[2], args[0]), file=sys.stderr)
            return 2
        return 0 if acc.getState().contains(pyatspi.STATE_ENABLED) else 1
    if command == 'select':
        w = spi.window(args[0])
        tabs = [a for a in spi.base.walk(w) if a.getRoleName() == 'page tab list'] if w is not None else []
        for bar in tabs:
            for i in range(bar.childCount):
                if bar.getChildAtIndex(i).name.strip() == args[1].strip():
                    return 0 if bar.querySelection().selectChild(i) else 1
        return 1
    if command == 'press':
        acc = spi.inside(args[0], spi.named(args[1], args[2]))
        if acc is None:
            print('no %s %r in %r' % (args[1], args[2], args[0]), file=sys.stderr)
            return 1
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        index = next((i for i, n in enumerate(names) if n in ('press', 'Press', 'click', 'activate')), 0)
        return 0 if action.doAction(index) else 1
    if command == 'closelist':
        box = spi.inside(args[0], spi.named('combo box', args[1]))
        if box is None:
            return 1

        def showing():
            return any(a.getRoleName() == 'list' and a.getState().contains(pyatspi.STATE_SHOWING)
                       for a in spi.base.walk(box))
        # The list's own state may stay "showing" after it closed: one Escape, no wait on it.
        if showing():
            spi.xdo('Escape')
            time.sleep(0.3)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
