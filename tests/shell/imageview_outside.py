#!/usr/bin/python3
"""The image link editor's check from outside: its picture, and that picture found again.

    imageview_outside.py picture OUT W H DPI      a PNG of W x H pixels, all magenta (255 0 255),
                                                  recording DPI dots per inch
    imageview_outside.py ink SHOT.png             the box around the magenta pixels: X Y W H
    imageview_outside.py pdfink PAGE.png          the box around the dark pixels of poppler's raster:
                                                  X Y W H, then the page's W H

Exits 1 when there is no such pixel.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cavetable_screen import Shot  # noqa: E402


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def picture(out, w, h, dpi):
    rows = b''.join(b'\0' + b'\xff\x00\xff' * w for _ in range(h))
    per_metre = round(dpi / 0.0254)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
           chunk(b'pHYs', struct.pack('>IIB', per_metre, per_metre, 1)) +
           chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
    with open(out, 'wb') as f:
        f.write(png)


def box(shot, wanted):
    xs, ys = [], []
    for y in range(shot.height):
        for x in range(shot.width):
            if wanted(shot.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def main():
    what = sys.argv[1]
    if what == 'picture':
        picture(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
        return 0
    shot = Shot(sys.argv[2])
    if what == 'ink':
        found = box(shot, lambda p: p[0] > 240 and p[1] < 16 and p[2] > 240)
    else:
        found = box(shot, lambda p: sum(p) < 3 * 200)
    if found is None:
        return 1
    print(*found, *((shot.width, shot.height) if what == 'pdfink' else ()))
    return 0


if __name__ == '__main__':
    sys.exit(main())
