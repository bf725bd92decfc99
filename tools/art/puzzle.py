# SPDX-License-Identifier: GPL-3.0-or-later
"""The six jigsaw pieces of the 650 x 650 puzzle picture: three columns, two rows.

Every inner edge is made once, as a list of path segments, and each of the two pieces
that share it uses exactly those segments (one forwards, the other reversed), so the
pieces meet along identical curves: together they cover the square with no gap and no
overlap.
"""

SIZE = 650.0
COLS, ROWS = 3, 2
KNOB = 56.0  # size of a knob; it stands out 1.1 x KNOB from its edge

# A knob in edge units: t along the edge from the knob's centre, n away from the edge
# towards the side it bulges to, both in units of KNOB. Cubic segments after the start.
_KNOB = [
    ((-0.5, 0.0), (-0.2, 0.1), (-0.25, 0.3)),
    ((-0.3, 0.45), (-0.5, 0.55), (-0.5, 0.75)),
    ((-0.5, 0.95), (-0.28, 1.1), (0.0, 1.1)),
    ((0.28, 1.1), (0.5, 0.95), (0.5, 0.75)),
    ((0.5, 0.55), (0.3, 0.45), (0.25, 0.3)),
    ((0.2, 0.1), (0.5, 0.0), (1.1, 0.0)),
]
_KNOB_START = -1.1

# Knob directions: +1 bulges towards +x (vertical edges) or +y (horizontal edges).
# VERTICAL[row][k] is the edge between column k and k + 1; HORIZONTAL[col] the edge
# between the rows. The offsets move knobs a little off centre so that no two pieces
# look alike.
VERTICAL = [[+1, +1], [-1, -1]]
VERTICAL_SHIFT = [[-14, 10], [12, -8]]
HORIZONTAL = [-1, +1, +1]
HORIZONTAL_SHIFT = [8, -6, 10]

# Piece names by (row, column). Piece3, the top-middle piece, is the one the main menu
# shows; it has a knob out to the right and at the bottom.
NAMES = {(0, 0): "Piece1", (1, 0): "Piece2", (0, 1): "Piece3", (1, 1): "Piece4", (0, 2): "Piece5", (1, 2): "Piece6"}


def _col_x(c):
    return SIZE * c / COLS


def _row_y(r):
    return SIZE * r / ROWS


def _edge(start, end, sign, shift):
    """Segments from start to end (axis-aligned) with a knob in the middle. Each segment
    is ("L", p) or ("C", c1, c2, p)."""
    (x0, y0), (x1, y1) = start, end
    horizontal = y0 == y1
    length = (x1 - x0) if horizontal else (y1 - y0)
    mid = length / 2 + shift

    def at(t, n):  # t, n in knob units around the knob centre
        along = mid + t * KNOB
        off = sign * n * KNOB
        return (x0 + along, y0 + off) if horizontal else (x0 + off, y0 + along)

    segs = [("L", at(_KNOB_START, 0))]
    for c1, c2, p in _KNOB:
        segs.append(("C", at(*c1), at(*c2), at(*p)))
    segs.append(("L", end))
    return segs


def _reverse(start, segs):
    points = [start] + [s[-1] for s in segs]
    out = []
    for k in range(len(segs) - 1, -1, -1):
        s = segs[k]
        dest = points[k]
        out.append(("L", dest) if s[0] == "L" else ("C", s[2], s[1], dest))
    return out


def _straight(end):
    return [("L", end)]


def _fmt(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def _pt(p):
    return "%s,%s" % (_fmt(p[0]), _fmt(p[1]))


def _vertical(r, k):  # edge at x of column k + 1, top to bottom, in row r
    x = _col_x(k + 1)
    start, end = (x, _row_y(r)), (x, _row_y(r + 1))
    return start, _edge(start, end, VERTICAL[r][k], VERTICAL_SHIFT[r][k])


def _horizontal(c):  # edge between the rows, left to right, in column c
    y = _row_y(1)
    start, end = (_col_x(c), y), (_col_x(c + 1), y)
    return start, _edge(start, end, HORIZONTAL[c], HORIZONTAL_SHIFT[c])


def piece_segments(r, c):
    """The closed outline of the piece in row r, column c, clockwise from its top-left
    corner: (start point, segments)."""
    tl = (_col_x(c), _row_y(r))
    tr = (_col_x(c + 1), _row_y(r))
    br = (_col_x(c + 1), _row_y(r + 1))
    bl = (_col_x(c), _row_y(r + 1))
    segs = []
    # top, left to right
    if r == 0:
        segs += _straight(tr)
    else:
        segs += _horizontal(c)[1]
    # right, top to bottom
    if c == COLS - 1:
        segs += _straight(br)
    else:
        segs += _vertical(r, c)[1]
    # bottom, right to left
    if r == ROWS - 1:
        segs += _straight(bl)
    else:
        start, fwd = _horizontal(c)
        segs += _reverse(start, fwd)
    # left, bottom to top
    if c == 0:
        segs += _straight(tl)
    else:
        start, fwd = _vertical(r, c - 1)
        segs += _reverse(start, fwd)
    return tl, segs


def to_path(start, segs, close=True):
    d = "M" + _pt(start)
    for s in segs:
        d += (" L" + _pt(s[1])) if s[0] == "L" else (" C%s %s %s" % (_pt(s[1]), _pt(s[2]), _pt(s[3])))
    return d + (" Z" if close else "")


def _bezier(p0, c1, c2, p1, t):
    u = 1 - t
    return tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                 for a, b, c, d in zip(p0, c1, c2, p1))


def bounds(start, segs):
    xs, ys = [start[0]], [start[1]]
    cur = start
    for s in segs:
        if s[0] == "L":
            cur = s[1]
            xs.append(cur[0])
            ys.append(cur[1])
        else:
            for i in range(1, 65):
                p = _bezier(cur, s[1], s[2], s[3], i / 64)
                xs.append(p[0])
                ys.append(p[1])
            cur = s[3]
    return min(xs), min(ys), max(xs), max(ys)


def pieces():
    """(name, path data, bounds) of the six pieces, Piece1 first."""
    out = []
    for (r, c), name in sorted(NAMES.items(), key=lambda kv: kv[1]):
        start, segs = piece_segments(r, c)
        out.append((name, to_path(start, segs), bounds(start, segs)))
    return out


def cut_lines():
    """Path data of the inner cut lines (each shared edge once), for the frame."""
    d = []
    for r in range(ROWS):
        for k in range(COLS - 1):
            start, segs = _vertical(r, k)
            d.append(to_path(start, segs, close=False))
    for c in range(COLS):
        start, segs = _horizontal(c)
        d.append(to_path(start, segs, close=False))
    return " ".join(d)
