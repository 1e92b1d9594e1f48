#!/usr/bin/python3
"""Pixel checks of the cave table window on a screenshot, at the cells a screen reader placed.

    cavetable_screen.py rows SHOT.png GRID.json EXPECT.json
        a finished cave's row green, a confidential cave's Name cell red, a status icon in the ST
        cell of every cave with one of the five status codes and none for a blank status, a tick
        under I, T and D exactly for the caves with links of that kind
    cavetable_screen.py selected SHOT.png GRID.json BEFORE.png
        every row drawn selected: all rows share one background, and it is not the plain one
        that most rows had on BEFORE.png

GRID.json is what cavetable_atspi.py grid wrote; the screenshots are read through ImageMagick.
Prints what is wrong and exits 1; exits 0 when all is as it should be.
"""
import collections
import json
import subprocess
import sys


class Shot:
    def __init__(self, path):
        ppm = subprocess.run(['convert', path, '-depth', '8', 'ppm:-'], check=True, capture_output=True).stdout
        # P6 <w> <h> <max>\n then the pixels
        parts = ppm.split(maxsplit=4)
        self.width, self.height = int(parts[1]), int(parts[2])
        self.data = parts[4]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def inside(self, extents, margin=2):
        """The pixels of a cell less its grid lines."""
        x, y, w, h = extents
        for yy in range(max(0, y + margin), min(self.height, y + h - margin)):
            for xx in range(max(0, x + margin), min(self.width, x + w - margin)):
                yield self.pixel(xx, yy)

    def background(self, extents):
        return collections.Counter(self.inside(extents)).most_common(1)[0][0]

    def share(self, extents, colour):
        pixels = list(self.inside(extents))
        return sum(1 for p in pixels if p == colour) / max(1, len(pixels))

    def marks(self, extents):
        """How many pixels differ clearly from the cell's background (an icon, a tick)."""
        bg = self.background(extents)
        return sum(1 for p in self.inside(extents) if sum(abs(a - b) for a, b in zip(p, bg)) > 90)


GREEN, RED = (0, 255, 0), (255, 0, 0)


def columns(grid):
    return {c['name'].strip(): i for i, c in enumerate(grid['captions'])}


def check_rows(shot, grid, expect):
    bad = []
    col = columns(grid)
    for row in grid['rows']:
        number = row[col['Number']]['name'].strip()
        cave = expect['caves'].get(number)
        if cave is None:
            bad.append('a row of cave %r, which the table does not hold' % number)
            continue
        zone = row[col['CdeZone']]['extents']  # an empty cell: the row's background alone
        finished = shot.share(zone, GREEN) > 0.6
        if finished != (cave['status'] == 'X'):
            bad.append('cave %s (status %r): its row is %sgreen' % (number, cave['status'], '' if finished else 'not '))
        red = shot.share(row[col['Name']]['extents'], RED) > 0.5
        if red != cave['confidential']:
            bad.append('cave %s: Name cell %sred, confidential %s' % (number, '' if red else 'not ', cave['confidential']))
        icon = shot.marks(row[col['ST']]['extents']) >= 12
        if icon != (cave['status'] in ('X', 'O', '*', '/', '?')):
            bad.append('cave %s (status %r): %s status icon' % (number, cave['status'], 'a' if icon else 'no'))
        for caption, links in zip(('I', 'T', 'D'), cave['links']):
            tick = shot.marks(row[col[caption]]['extents']) >= 12
            if tick != (links > 0):
                bad.append('cave %s: %s tick under %s, %d links' % (number, 'a' if tick else 'no', caption, links))
    return bad


def check_selected(shot, grid, before):
    """Every row on one background, the selection's: not the plain background of the rows before
    (a row selected already, the current one, may keep its colour)."""
    bad = []
    col = columns(grid)
    now = {}
    was = collections.Counter()
    for row in grid['rows']:
        number = row[col['Number']]['name'].strip()
        zone = row[col['CdeZone']]['extents']
        now[number] = shot.background(zone)
        was[before.background(zone)] += 1
    plain = was.most_common(1)[0][0]
    colours = set(now.values())
    if len(colours) > 1:
        bad.append('the rows do not share one background: %s' % now)
    elif plain in colours:
        bad.append('the rows keep the plain background %s' % (plain,))
    return bad


def main():
    command = sys.argv[1]
    shot = Shot(sys.argv[2])
    with open(sys.argv[3], encoding='utf-8') as f:
        grid = json.load(f)
    if command == 'rows':
        with open(sys.argv[4], encoding='utf-8') as f:
            bad = check_rows(shot, grid, json.load(f))
    elif command == 'selected':
        bad = check_selected(shot, grid, Shot(sys.argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for b in bad:
        print('  ' + b, file=sys.stderr)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
