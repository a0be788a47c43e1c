#!/usr/bin/python3
"""Finds the level window of the sample level "Garden Path" at 1:1 in a
screenshot and checks what it shows. Prints "ok", or what is not there.

    level_view_pixels.py SCREENSHOT.png

The view's top row is the first row of the picture holding the sky's top
colour (nothing else on the test's desktop has it), 640 pixels long; the
level's cells are 32 pixels square from its left end. The colours are those
the sample game gives its pieces and its sky, as the view shows them (five
bits a channel, widened to eight). The compositor places the editor's Tools
palette where it likes, and it may stand over the view: cells that differ
only within two neighbouring columns (the palette's width) are taken as
covered by it.
"""
import struct
import sys
import zlib

SKY_TOP = (0x4A, 0x7B, 0xC6)
VIEW_WIDTH = 20 * 32
# (column, row) of a cell: the colour at its middle, and what it is.
CELLS = (
    [((c, 0), (0x52, 0x84, 0xC6), "the sky's second band") for c in range(20)]
    + [((c, 13), (0x94, 0x94, 0x8C), "the floor's stone") for c in range(20)]
    + [((6 + i, 2), colour, "the wall's pieces") for i, colour in enumerate(
        [(0x39, 0x39, 0x31), (0x31, 0x21, 0x10), (0x73, 0x6B, 0x52),
         (0x42, 0x29, 0x10), (0x18, 0x42, 0x18), (0x29, 0x39, 0x21)])]
    + [((c, 12), (0xF7, 0xEF, 0xDE), "a marker's label") for c in (0, 2, 14, 19)]
    + [((11, 1), (0xFF, 0xF7, 0x94), "the sun")]
)
SLACK = 6


def read_png(path):
    """Rows of (r, g, b) of an 8-bit RGB or RGBA picture without interlace."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = head
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(path + ": not an 8-bit RGB or RGBA picture without interlace")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind in (1, 3, 4):
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                if kind == 1:
                    line[i] = (line[i] + a) & 255
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                else:
                    c = prev[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


def hexed(c):
    return "#%02x%02x%02x" % c


def cells_wrong(rows, x0, y0):
    """What the cells of a view whose top-left pixel is x0, y0 show wrong,
    and their columns."""
    wrong, columns = [], set()
    for (col, row), want, what in CELLS:
        x, y = x0 + col * 32 + 16, y0 + row * 32 + 16
        got = rows[y][x] if 0 <= y < len(rows) and 0 <= x < len(rows[y]) else None
        if got is None or any(abs(g - w) > SLACK for g, w in zip(got, want)):
            wrong.append("cell %d,%d (%s) is %s, not %s" % (col, row, what, hexed(got) if got else "off the screen",
                                                              hexed(want)))
            columns.add(col)
    return wrong, columns


def check(rows):
    """ "ok", or what the picture's rows do not show."""
    y0 = next((y for y, row in enumerate(rows) if SKY_TOP in row), None)
    if y0 is None:
        return "no level view: no pixel of the sky's top colour %s" % hexed(SKY_TOP)
    sky = [x for x, c in enumerate(rows[y0]) if c == SKY_TOP]
    # A palette over one end of the top row leaves the other end where it is.
    tried = [(x,) + cells_wrong(rows, x, y0) for x in {sky[0], sky[-1] - (VIEW_WIDTH - 1)}]
    x0, wrong, columns = min(tried, key=lambda t: len(t[1]))
    if wrong and (max(columns) - min(columns) > 1 or len(wrong) * 2 > len(CELLS)):
        return "the level view at %d,%d: %s" % (x0, y0, "; ".join(wrong))
    return "ok"


if __name__ == "__main__":
    print(check(read_png(sys.argv[1])))
