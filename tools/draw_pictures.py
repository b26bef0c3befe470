#!/usr/bin/env python3
"""Draws every picture, icon and cursor of the program into res/pictures/.

Standard library only. The pictures are drawn with a few vector shapes (polygons,
circles, strokes, gradients) on a supersampled canvas, so the same drawing serves
every size. Bitmaps are 24-bit with a magenta key colour in the top-left pixel
(the dialogs, bars and menus leave that colour out); icons and the cursor are
32-bit with alpha plus the AND mask. The output is the same byte for byte on
every run, so the generated files are kept in the repository and the build does
not need Python.

    tools/draw_pictures.py            # writes res/pictures/
    tools/draw_pictures.py OUTDIR     # writes elsewhere (to compare)
"""

import math
import os
import struct
import sys

SS = 4                      # samples per pixel side
KEY = (255, 0, 255)         # transparent colour of the bitmaps

# ---------------------------------------------------------------- palette

INK = (44, 52, 62)
OL_D = (58, 80, 22)
OL_M = (100, 136, 38)
OL_L = (156, 188, 76)
OL_XL = (212, 228, 160)
OLV_B = (60, 44, 70)
OLV_BL = (130, 104, 140)
OLV_G = (122, 152, 36)
OLV_GL = (196, 214, 104)
WOOD_D = (108, 66, 30)
WOOD_M = (170, 116, 58)
WOOD_L = (218, 170, 108)
BG_D = (66, 84, 108)
BG_M = (110, 130, 156)
BG_L = (172, 188, 208)
BG_XL = (224, 231, 240)
PAPER = (255, 255, 255)
PAPER2 = (226, 231, 238)
RED_D = (140, 24, 20)
RED = (204, 44, 34)
RED_L = (246, 118, 96)
GOLD_D = (150, 98, 10)
GOLD = (232, 174, 40)
GOLD_L = (255, 228, 124)
GRN_D = (28, 104, 30)
GRN = (52, 156, 50)
GRN_L = (136, 214, 110)
BLU_D = (26, 70, 140)
BLU = (44, 106, 190)
BLU_L = (132, 178, 236)
SKIN = (244, 202, 158)
SKIN_D = (200, 140, 96)
STONE_D = (96, 98, 100)
STONE = (160, 160, 156)
STONE_L = (214, 214, 208)
WHITE = (255, 255, 255)
XL_D = (22, 110, 56)
XL = (40, 150, 80)
WD_D = (30, 70, 150)
WD = (50, 100, 190)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def lite(c, t=0.4):
    return mix(c, WHITE, t)


def dark(c, t=0.3):
    return mix(c, (0, 0, 0), t)


def alpha(c, a):
    return (c[0], c[1], c[2], a)


# ---------------------------------------------------------------- paints

class LG:
    """Linear gradient from (x0, y0) to (x1, y1) through evenly spaced colours."""

    def __init__(self, x0, y0, x1, y1, *cols):
        self.x0, self.y0 = x0, y0
        dx, dy = x1 - x0, y1 - y0
        d2 = dx * dx + dy * dy or 1.0
        self.ux, self.uy = dx / d2, dy / d2
        self.cols = cols
        self.vertical = dx == 0

    def at(self, x, y):
        t = (x - self.x0) * self.ux + (y - self.y0) * self.uy
        t = min(1.0, max(0.0, t))
        n = len(self.cols) - 1
        i = min(int(t * n), n - 1)
        f = t * n - i
        a, b = self.cols[i], self.cols[i + 1]
        c = mix(a, b, f)
        aa = a[3] if len(a) > 3 else 1.0
        ab = b[3] if len(b) > 3 else 1.0
        return (c[0], c[1], c[2], aa + (ab - aa) * f)


class RG:
    """Radial gradient: c0 at the centre, c1 at radius r and beyond."""

    def __init__(self, cx, cy, r, c0, c1):
        self.cx, self.cy, self.r, self.c0, self.c1 = cx, cy, r, c0, c1
        self.vertical = False

    def at(self, x, y):
        t = min(1.0, math.hypot(x - self.cx, y - self.cy) / self.r)
        c = mix(self.c0, self.c1, t)
        a0 = self.c0[3] if len(self.c0) > 3 else 1.0
        a1 = self.c1[3] if len(self.c1) > 3 else 1.0
        return (c[0], c[1], c[2], a0 + (a1 - a0) * t)


def vg(y0, y1, *cols):
    return LG(0, y0, 0, y1, *cols)


def hg(x0, x1, *cols):
    return LG(x0, 0, x1, 0, *cols)


# ---------------------------------------------------------------- shapes
# A shape is a list of closed contours; filled with the non-zero rule, so
# solid contours (positive area) join and reversed ones cut holes.

def _area(pts):
    s = 0.0
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        s += x0 * y1 - x1 * y0
    return s


def _pos(pts):
    return pts if _area(pts) >= 0 else pts[::-1]


def _neg(pts):
    return pts if _area(pts) <= 0 else pts[::-1]


def hole(shape):
    return [_neg(p) for p in shape]


def P(*pts):
    return [_pos(list(pts))]


def R(x0, y0, x1, y1):
    return P((x0, y0), (x1, y0), (x1, y1), (x0, y1))


def _arcpts(cx, cy, rx, ry, a0, a1, n=None):
    if n is None:
        n = max(4, int(abs(a1 - a0) / 8))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def RR(x0, y0, x1, y1, r):
    r = max(0.0, min(r, (x1 - x0) / 2, (y1 - y0) / 2))
    if r == 0:
        return R(x0, y0, x1, y1)
    pts = (_arcpts(x1 - r, y0 + r, r, r, -90, 0, 6) + _arcpts(x1 - r, y1 - r, r, r, 0, 90, 6)
           + _arcpts(x0 + r, y1 - r, r, r, 90, 180, 6) + _arcpts(x0 + r, y0 + r, r, r, 180, 270, 6))
    return [_pos(pts)]


def E(cx, cy, rx, ry=None):
    ry = rx if ry is None else ry
    n = max(24, int(max(rx, ry) * 4))
    return [_pos(_arcpts(cx, cy, rx, ry, 0, 360, n)[:-1])]


def RING(cx, cy, ro, ri, ryo=None, ryi=None):
    return E(cx, cy, ro, ryo) + hole(E(cx, cy, ri, ryi))


def CAP(x0, y0, x1, y1, w):
    r = w / 2.0
    if x0 == x1 and y0 == y1:
        return E(x0, y0, r)
    a = math.degrees(math.atan2(y1 - y0, x1 - x0))
    pts = _arcpts(x1, y1, r, r, a - 90, a + 90, 8) + _arcpts(x0, y0, r, r, a + 90, a + 270, 8)
    return [_pos(pts)]


def PL(pts, w, closed=False):
    out = []
    n = len(pts)
    for i in range(n if closed else n - 1):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        out += CAP(x0, y0, x1, y1, w)
    return out


def ARC(cx, cy, r, a0, a1, w, ry=None):
    ry = r if ry is None else ry
    return PL(_arcpts(cx, cy, r, ry, a0, a1), w)


def rot(shape, cx, cy, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in p]
            for p in shape]


def move(shape, dx, dy, sc=1.0):
    return [[(dx + x * sc, dy + y * sc) for x, y in p] for p in shape]


def lens(x0, y0, x1, y1, w):
    """Leaf or blade: two arcs between two points, w wide at the middle."""
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy)
    nx, ny = -dy / ln, dx / ln
    pts = []
    for i in range(17):
        t = i / 16
        b = math.sin(math.pi * t) * w / 2
        pts.append((x0 + dx * t + nx * b, y0 + dy * t + ny * b))
    for i in range(15, 0, -1):
        t = i / 16
        b = math.sin(math.pi * t) * w / 2
        pts.append((x0 + dx * t - nx * b, y0 + dy * t - ny * b))
    return [_pos(pts)]


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, unit=32.0):
        self.w, self.h = w, h
        self.k = w / unit
        self.W, self.H = w * SS, h * SS
        n = self.W * self.H
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n
        self.T = [(0.0, 0.0, 1.0)]

    # placing: a drawing made for the 32-unit box can be shrunk into a corner
    def push(self, dx, dy, sc=1.0):
        tx, ty, ts = self.T[-1]
        self.T.append((tx + dx * ts, ty + dy * ts, ts * sc))

    def pop(self):
        self.T.pop()

    @property
    def px(self):
        return 1.0 / (self.k * self.T[-1][2])

    def small(self):
        return self.k * self.T[-1][2] * 32 <= 17

    def snap(self, v, vertical=False):
        tx, ty, ts = self.T[-1]
        t = ty if vertical else tx
        d = round((t + v * ts) * self.k)
        return (d / self.k - t) / ts

    def sbox(self, x0, y0, x1, y1):
        return (self.snap(x0), self.snap(y0, True), self.snap(x1), self.snap(y1, True))

    def fill(self, shape, paint):
        tx, ty, ts = self.T[-1]
        f = self.k * SS
        edges = []
        for poly in shape:
            pts = [((tx + x * ts) * f, (ty + y * ts) * f) for x, y in poly]
            n = len(pts)
            for i in range(n):
                x0, y0 = pts[i]
                x1, y1 = pts[(i + 1) % n]
                if y0 == y1:
                    continue
                d = 1 if y1 > y0 else -1
                if y0 > y1:
                    x0, y0, x1, y1 = x1, y1, x0, y0
                edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), d))
        if not edges:
            return
        ymin = min(e[0] for e in edges)
        ymax = max(e[1] for e in edges)
        j0 = max(0, math.ceil(ymin - 0.5))
        j1 = min(self.H - 1, math.ceil(ymax - 0.5) - 1)
        solid = isinstance(paint, tuple)
        if solid:
            pa = paint[3] if len(paint) > 3 else 1.0
        W = self.W
        R_, G_, B_, A_ = self.r, self.g, self.b, self.a
        for j in range(j0, j1 + 1):
            yc = j + 0.5
            xs = sorted((e[2] + (yc - e[0]) * e[3], e[4]) for e in edges if e[0] <= yc < e[1])
            wind = 0
            spans = []
            start = 0.0
            for x, d in xs:
                if wind == 0:
                    start = x
                wind += d
                if wind == 0:
                    spans.append((start, x))
            if not spans:
                continue
            base = j * W
            row_paint = None
            if not solid and paint.vertical:
                row_paint = paint.at(0.0, (yc / f - ty) / ts)
            for xa, xb in spans:
                i0 = max(0, math.ceil(xa - 0.5))
                i1 = min(W, math.ceil(xb - 0.5))
                if i1 <= i0:
                    continue
                if solid or row_paint is not None:
                    col = paint if solid else row_paint
                    ca = pa if solid else col[3]
                    if ca >= 1.0:
                        n = i1 - i0
                        R_[base + i0:base + i1] = [float(col[0])] * n
                        G_[base + i0:base + i1] = [float(col[1])] * n
                        B_[base + i0:base + i1] = [float(col[2])] * n
                        A_[base + i0:base + i1] = [1.0] * n
                        continue
                    if ca <= 0.0:
                        continue
                    cr, cg, cb = col[0] * ca, col[1] * ca, col[2] * ca
                    q = 1.0 - ca
                    for i in range(base + i0, base + i1):
                        R_[i] = cr + R_[i] * q
                        G_[i] = cg + G_[i] * q
                        B_[i] = cb + B_[i] * q
                        A_[i] = ca + A_[i] * q
                    continue
                ly = (yc / f - ty) / ts
                for i in range(i0, i1):
                    col = paint.at(((i + 0.5) / f - tx) / ts, ly)
                    ca = col[3]
                    q = 1.0 - ca
                    k = base + i
                    R_[k] = col[0] * ca + R_[k] * q
                    G_[k] = col[1] * ca + G_[k] * q
                    B_[k] = col[2] * ca + B_[k] * q
                    A_[k] = ca + A_[k] * q

    def pixels(self):
        """Rows of (r, g, b, a) with straight colour, a in 0..1."""
        out = []
        W, n = self.W, SS * SS
        for y in range(self.h):
            row = []
            for x in range(self.w):
                sr = sg = sb = sa = 0.0
                for j in range(SS):
                    k = (y * SS + j) * W + x * SS
                    for i in range(k, k + SS):
                        sr += self.r[i]
                        sg += self.g[i]
                        sb += self.b[i]
                        sa += self.a[i]
                if sa > 0:
                    row.append((sr / sa, sg / sa, sb / sa, sa / n))
                else:
                    row.append((0.0, 0.0, 0.0, 0.0))
            out.append(row)
        return out


# ---------------------------------------------------------------- drawing helpers

def framed(c, shape_out, shape_in, paint, edge=INK):
    c.fill(shape_out, edge)
    c.fill(shape_in, paint)


def box(c, x0, y0, x1, y1, paint, edge=INK, r=0.0, snap=True):
    if snap:
        x0, y0, x1, y1 = c.sbox(x0, y0, x1, y1)
    p = c.px
    framed(c, RR(x0, y0, x1, y1, r), RR(x0 + p, y0 + p, x1 - p, y1 - p, max(0.0, r - p)), paint, edge)


def disc(c, cx, cy, r, paint, edge=INK, ry=None):
    ry = r if ry is None else ry
    p = c.px
    framed(c, E(cx, cy, r, ry), E(cx, cy, r - p, ry - p), paint, edge)


def poly(c, pts, paint, edge=INK, w=None):
    c.fill(P(*pts), paint)
    c.fill(PL(list(pts), w or c.px * 1.1, closed=True), edge)


def hline(c, x0, x1, y, col, h=None):
    x0, x1 = c.snap(x0), c.snap(x1)
    y = c.snap(y, True)
    c.fill(R(x0, y, x1, y + (h or c.px)), col)


def stroke_outlined(c, shape_fat, shape_thin, col, edge):
    c.fill(shape_fat, edge)
    c.fill(shape_thin, col)


# ---------------------------------------------------------------- tiny stroke font
# Glyphs on a box 4 wide and 6 high (y down); each a list of polylines.

def _g_arc(cx, cy, rx, ry, a0, a1):
    return _arcpts(cx, cy, rx, ry, a0, a1, max(6, int(abs(a1 - a0) / 12)))


GLYPHS = {
    'A': [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    'B': [[(0, 3)] + [(0, 0), (2.4, 0)] + _g_arc(2.4, 1.5, 1.5, 1.5, -90, 90) + [(0, 3)],
          [(0, 3), (0, 6), (2.5, 6)] + _g_arc(2.5, 4.5, 1.5, 1.5, 90, -90) + [(0, 3)]],
    'C': [_g_arc(2.1, 3, 2.1, 3, -45, -315)],
    'E': [[(3.8, 0), (0, 0), (0, 6), (3.8, 6)], [(0, 3), (3, 3)]],
    'G': [_g_arc(2.1, 3, 2.1, 3, -45, -360) + [(2.4, 3)]],
    'I': [[(1, 0), (1, 6)]],
    'L': [[(0, 0), (0, 6), (3.6, 6)]],
    'N': [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    'O': [_g_arc(2, 3, 2, 3, 0, 360)],
    'R': [[(0, 6), (0, 0), (2.4, 0)] + _g_arc(2.4, 1.6, 1.6, 1.6, -90, 90) + [(0, 3.2)],
          [(2, 3.2), (4, 6)]],
    'S': [_g_arc(2, 1.55, 1.9, 1.55, -25, -270) + _g_arc(2, 4.45, 2.0, 1.55, -90, 155)],
    'T': [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    'U': [[(0, 0), (0, 4)] + _g_arc(2, 4, 2, 2, 180, 0) + [(4, 0)]],
    'V': [[(0, 0), (2, 6), (4, 0)]],
    'W': [[(0, 0), (1.25, 6), (2.5, 1.6), (3.75, 6), (5, 0)]],
    'X': [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    '0': [_g_arc(2, 3, 1.9, 3, 0, 360)],
    '1': [[(0.8, 1.2), (2.2, 0), (2.2, 6)]],
    '2': [_g_arc(2, 1.8, 1.9, 1.8, -165, 20) + [(0, 6), (4, 6)]],
    '3': [_g_arc(2, 1.5, 1.8, 1.5, -160, 90) + _g_arc(2, 4.5, 1.95, 1.5, -90, 160)],
    '.': [[(0.5, 6), (0.5, 6)]],
    '?': [_g_arc(2, 1.8, 1.9, 1.8, -170, 60) + [(2, 3.6), (2, 4.2)], [(2, 6), (2, 6)]],
    ' ': [],
}
ADVANCE = {'I': 2.0, '.': 1.0, 'W': 5.0, ' ': 2.5, '1': 3.2}


def text_width(s, cap, gap=1.6):
    sc = cap / 6.0
    return sum((ADVANCE.get(ch, 4.0) + gap) * sc for ch in s) - gap * sc


def text(c, s, x, y, cap, w, col, gap=1.6):
    """Writes s with its top-left corner at (x, y), letters cap high, strokes w wide."""
    sc = cap / 6.0
    shape = []
    for ch in s:
        for line in GLYPHS[ch]:
            shape += PL([(x + px_ * sc, y + py_ * sc) for px_, py_ in line], w)
        x += (ADVANCE.get(ch, 4.0) + gap) * sc
    c.fill(shape, col)


# ---------------------------------------------------------------- subjects (32-unit box)

def olive(c, cx, cy, r, black=True, tilt=-30):
    base, hi = (OLV_B, OLV_BL) if black else (OLV_G, OLV_GL)
    sh = rot(E(cx, cy, r * 1.2, r * 0.9), cx, cy, tilt)
    c.fill(sh, dark(base, 0.35))
    inner = rot(E(cx, cy, r * 1.2 - c.px, r * 0.9 - c.px), cx, cy, tilt)
    c.fill(inner, RG(cx - r * 0.4, cy - r * 0.4, r * 1.4, hi, base))
    if r * c.k * c.T[-1][2] >= 2.5:
        c.fill(E(cx - r * 0.45, cy - r * 0.35, r * 0.28), alpha(WHITE, 0.7))


def leaf(c, x0, y0, x1, y1, w, col=OL_M):
    c.fill(lens(x0, y0, x1, y1, w), LG(x0, y0, x1, y1, lite(col, 0.25), dark(col, 0.25)))
    c.fill(PL([(x0, y0), (x0 + (x1 - x0) * 0.85, y0 + (y1 - y0) * 0.85)], c.px * 0.8),
           alpha(OL_XL, 0.8))


def crate(c, full=True):
    """An olive bin seen from above at three quarters, heaped with olives."""
    p = c.px
    fx0, fy0, fx1, fy1 = c.sbox(2, 13, 24, 29)
    dx, dy = 6, -5
    side = [(fx1, fy0), (fx1 + dx, fy0 + dy), (fx1 + dx, fy1 + dy), (fx1, fy1)]
    top = [(fx0, fy0), (fx0 + dx, fy0 + dy), (fx1 + dx, fy0 + dy), (fx1, fy0)]
    # inside of the bin
    c.fill(P(*top), (70, 46, 22))
    c.fill(P((fx0 + 2, fy0), (fx0 + dx, fy0 + dy + 1.5), (fx1 + dx - 1.5, fy0 + dy + 1.5),
             (fx1 - 1, fy0)), (96, 62, 30))
    # side face, darker wood with slats
    c.fill(P(*side), WOOD_D)
    slat_h = (fy1 - fy0) / 3
    for i in range(3):
        y0 = fy0 + i * slat_h + (p if i else 0)
        y1 = fy0 + (i + 1) * slat_h - p
        c.fill(P((fx1, y0), (fx1 + dx, y0 + dy), (fx1 + dx, y1 + dy), (fx1, y1)),
               LG(fx1, 0, fx1 + dx, 0, (150, 98, 48), (122, 78, 36)))
    # front face
    c.fill(R(fx0, fy0, fx1, fy1), WOOD_D)
    for i in range(3):
        y0 = c.snap(fy0 + i * slat_h, True) + (p if i else 0)
        y1 = c.snap(fy0 + (i + 1) * slat_h, True) - p
        c.fill(R(fx0, y0, fx1, y1), vg(y0, y1, WOOD_L, WOOD_M))
        if not c.small():
            c.fill(R(fx0, y0, fx1, y0 + p), alpha(WHITE, 0.35))
    # corner posts
    for x0 in (fx0, fx1 - 3 * p if c.small() else fx1 - 3):
        x1 = x0 + (3 * p if c.small() else 3)
        c.fill(R(x0, fy0, x1, fy1), hg(x0, x1, (196, 140, 80), (140, 90, 42)))
    # olives heaped over the opening
    if full:
        rr = 2.3
        spots = [(6.5, 11.2, 1), (11, 11.5, 0), (15.5, 11.3, 1), (20, 11.6, 0), (24.5, 9.2, 1),
                 (9, 8.4, 0), (13.5, 8.2, 1), (18, 8.3, 0), (22.5, 7.0, 1), (27, 7.2, 0),
                 (12, 5.6, 0), (16.5, 5.0, 1), (21, 4.8, 0)]
        for x, y, blk in sorted(spots, key=lambda s: s[1]):
            olive(c, x, y + 0.8, rr, bool(blk))
    # outlines
    c.fill(PL([(fx0, fy0), (fx1, fy0), (fx1, fy1), (fx0, fy1)], p, True), INK)
    c.fill(PL(side, p, True), INK)
    c.fill(PL([(fx0, fy0), (fx0 + dx, fy0 + dy), (fx1 + dx, fy0 + dy)], p), INK)


def person(c, shirt, hat=False, hair=(92, 58, 30), tie=None):
    p = c.px
    # shoulders
    body = RR(4, 22, 28, 40, 9)
    c.fill(body, dark(shirt, 0.45))
    c.fill(RR(4 + p, 22 + p, 28 - p, 40, 9 - p), LG(4, 22, 28, 32, lite(shirt, 0.35), shirt, dark(shirt, 0.2)))
    # collar and neck
    c.fill(P((12.5, 22.5), (16, 27.5), (19.5, 22.5)), SKIN_D)
    c.fill(P((13.2, 22.5), (16, 26.4), (18.8, 22.5)), SKIN)
    if tie:
        c.fill(P((15, 24.5), (17, 24.5), (17.8, 31), (16, 32), (14.2, 31)), tie)
    c.fill(PL([(11.5, 22.8), (16, 28.2), (20.5, 22.8)], p * 1.2), dark(shirt, 0.45))
    # head
    disc(c, 16, 14, 7.2, RG(14, 11.5, 8.5, (255, 226, 190), SKIN), edge=SKIN_D)
    if hat:
        # straw hat: brim and crown with a band
        c.fill(E(16, 9.2, 12, 3.0), GOLD_D)
        c.fill(E(16, 9.2, 12 - p, 3.0 - p), LG(4, 6, 28, 12, GOLD_L, GOLD))
        c.fill(RR(9.8, 1.2, 22.2, 9.6, 4.5), GOLD_D)
        c.fill(RR(9.8 + p, 1.2 + p, 22.2 - p, 9.6, 4.5 - p), LG(10, 1, 22, 9, GOLD_L, (226, 170, 56)))
        c.fill(R(9.8 + p, 6.6, 22.2 - p, 8.6), (140, 70, 30))
    else:
        c.fill(P(*_arcpts(16, 14, 7.4, 7.4, 180, 360, 20), (22.8, 12.5), (19, 10.5), (12, 11.0), (8.8, 14)), hair)
    if not c.small():
        c.fill(E(13.4, 15.4, 0.8, 1.0), INK)
        c.fill(E(18.6, 15.4, 0.8, 1.0), INK)
        c.fill(ARC(16, 16.5, 3.0, 35, 145, p * 0.9), SKIN_D)


def key(c, x, y, ang, sc=1.0):
    """Gold key: ring at (x, y), shaft along the angle."""
    ring = RING(0, 0, 4.2, 1.8)
    shaft = R(3, -1.3, 15, 1.3) + R(10.5, 1, 12.5, 4) + R(13.2, 1, 15, 3.2)
    for sh, col in ((ring + shaft, GOLD_D),):
        c.fill(move(rot(sh, 0, 0, ang), x, y, sc), col)
    inner = RING(0, 0, 4.2 - c.px / sc, 1.8 + c.px / sc) + R(3, -1.3 + c.px / sc, 15 - c.px / sc, 1.3 - c.px / sc)
    c.fill(move(rot(inner, 0, 0, ang), x, y, sc), LG(x - 4 * sc, y - 4 * sc, x + 6 * sc, y + 6 * sc, GOLD_L, GOLD))


def gear(c, cx, cy, ro, teeth, col, hole_r=None):
    ri = ro * 0.74
    pts = []
    n = teeth * 4
    for i in range(n):
        a = 2 * math.pi * (i + 0.5) / n
        r = ro if (i % 4) in (1, 2) else ri
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    hr = hole_r if hole_r is not None else ro * 0.3
    c.fill([_pos(pts)], dark(col, 0.5))
    pts2 = []
    p = c.px
    for i in range(n):
        a = 2 * math.pi * (i + 0.5) / n
        r = (ro if (i % 4) in (1, 2) else ri) - p
        pts2.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    c.fill([_pos(pts2)] + hole(E(cx, cy, hr + p)), RG(cx - ro * 0.4, cy - ro * 0.4, ro * 1.6, lite(col, 0.5), col))
    c.fill(RING(cx, cy, ri * 0.72, ri * 0.72 - p), alpha(dark(col, 0.3), 0.6))
    c.fill(RING(cx, cy, hr + p, hr), dark(col, 0.5))


def millstone(c):
    p = c.px
    # wooden beam through the wheel
    box(c, 1, 12.5, 31, 16.5, vg(12.5, 16.5, WOOD_L, WOOD_M), edge=WOOD_D, snap=True)
    # basin
    c.fill(RR(2, 23, 30, 31, 3), STONE_D)
    c.fill(RR(2 + p, 23 + p, 30 - p, 31 - p, 3 - p), vg(23, 31, STONE, (120, 120, 118)))
    c.fill(E(16, 24, 14, 3.6), STONE_D)
    c.fill(E(16, 24, 14 - p, 3.6 - p), STONE_L)
    c.fill(E(16, 24.3, 11.6, 2.4), RG(16, 24, 12, (150, 140, 60), (96, 86, 30)))
    # stone wheel, edge on at three quarters: rim then face
    c.fill(E(18.2, 14.5, 7.6, 10.4), STONE_D)
    c.fill(E(18.2, 14.5, 7.6 - p, 10.4 - p), vg(4, 25, (150, 150, 146), (104, 104, 102)))
    c.fill(E(15.4, 14.5, 7.6, 10.4), STONE_D)
    c.fill(E(15.4, 14.5, 7.6 - p, 10.4 - p), RG(13, 10, 12, STONE_L, STONE))
    if not c.small():
        c.fill(RING(15.4, 14.5, 4.8, 4.8 - p * 0.9, 6.8, 6.8 - p * 0.9), alpha(STONE_D, 0.45))
    # hub
    disc(c, 15.4, 14.5, 2.2, RG(14.8, 13.8, 2.6, (120, 126, 134), (60, 64, 70)), edge=(30, 32, 36))
    if not c.small():
        olive(c, 6, 27.5, 1.6, True)
        olive(c, 26.5, 27.8, 1.6, False)


def sheet(c, x0, y0, x1, y1, fold=None, lines=True, paint=None, edge=BG_D, lc=None):
    x0, y0, x1, y1 = c.sbox(x0, y0, x1, y1)
    p = c.px
    fold = c.snap(x0 + (fold if fold is not None else (x1 - x0) * 0.32)) - x0
    pts = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    c.fill(P(*pts), edge)
    ins = [(x0 + p, y0 + p), (x1 - fold - p * 0.4, y0 + p), (x1 - p, y0 + fold + p * 0.4), (x1 - p, y1 - p), (x0 + p, y1 - p)]
    c.fill(P(*ins), paint or LG(x0, y0, x1, y1, PAPER, PAPER2))
    c.fill(P((x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)), edge)
    c.fill(P((x1 - fold + p, y0 + p * 2.4), (x1 - fold + p, y0 + fold - p), (x1 - p * 2.4, y0 + fold - p)),
           LG(x1 - fold, y0, x1, y0 + fold, (250, 250, 252), (196, 204, 216)))
    if lines:
        step = max(2, round(3 / p)) * p
        y = c.snap(y0 + max(fold, 3 * p) + step * 0.8, True)
        i = 0
        while y + step * 0.5 < y1 - p * 2:
            xr = x1 - max(3, 2 / 1) * p if i % 3 != 2 else x0 + (x1 - x0) * 0.6
            c.fill(R(x0 + max(2 * p, 3 * p), y, c.snap(xr), y + p), lc or BG_L)
            y += step
            i += 1
    return x0, y0, x1, y1


def printer(c):
    p = c.px
    sheet(c, 8, 2, 24, 15, fold=4)
    box(c, 2, 12, 30, 25, vg(12, 25, (236, 240, 246), (174, 186, 202), (140, 152, 170)), edge=BG_D, r=2.5)
    box(c, 5, 14, 27, 17, vg(14, 17, (80, 88, 100), (120, 130, 144)), edge=BG_D, r=0.8)
    c.fill(E(26, 20.6, 1.3), (40, 200, 60))
    c.fill(E(25.7, 20.3, 0.5), alpha(WHITE, 0.8))
    # paper out of the front slot
    x0, y0, x1, y1 = c.sbox(7, 22, 25, 31)
    c.fill(R(x0, y0, x1, y1), BG_D)
    c.fill(R(x0 + p, y0, x1 - p, y1 - p), vg(y0, y1, (246, 248, 250), WHITE))
    step = max(2, round(2.6 / p)) * p
    y = c.snap(y0 + step * 1.3, True)
    while y < y1 - 2 * p:
        c.fill(R(x0 + 2.5 * p * (1 if c.small() else 1.6), y, x1 - 3 * p * (1 if c.small() else 1.6), y + p), BG_L)
        y += step
    c.fill(R(c.snap(5), c.snap(21.5, True), c.snap(27), c.snap(21.5, True) + p), (60, 66, 76))


def envelope(c, x0=2, y0=7, x1=30, y1=26):
    x0, y0, x1, y1 = c.sbox(x0, y0, x1, y1)
    p = c.px
    box(c, x0, y0, x1, y1, vg(y0, y1, (255, 253, 240), (236, 228, 200)), edge=(120, 104, 70), snap=False)
    my = y0 + (y1 - y0) * 0.56
    mx = (x0 + x1) / 2
    c.fill(PL([(x0 + p, y1 - p), (mx - 2, my - 1)], p), alpha((150, 130, 90), 0.7))
    c.fill(PL([(x1 - p, y1 - p), (mx + 2, my - 1)], p), alpha((150, 130, 90), 0.7))
    c.fill(P((x0 + p, y0 + p), (x1 - p, y0 + p), (mx, my)), vg(y0, my, (252, 246, 226), (226, 214, 180)))
    c.fill(PL([(x0 + p * 0.5, y0 + p * 0.5), (mx, my), (x1 - p * 0.5, y0 + p * 0.5)], p * 1.1), (120, 104, 70))


def at_sign(c, cx, cy, r, col):
    w = r * 0.26
    c.fill(ARC(cx, cy, r - w / 2, 40, 340, w), col)
    c.fill(RING(cx, cy, r * 0.46, r * 0.46 - w), col)
    c.fill(PL([(cx + r * 0.46 - w / 2, cy - r * 0.45), (cx + r * 0.46 - w / 2, cy + r * 0.2),
               (cx + r * 0.75, cy + r * 0.36)], w), col)


def magnifier(c, cx=13, cy=13, r=8.5, plus=None, glass=True, handle=True):
    p = c.px
    d = r * 0.707
    if handle:
        hx0, hy0 = cx + d + 0.8, cy + d + 0.8
        c.fill(CAP(hx0, hy0, hx0 + r * 0.9, hy0 + r * 0.9, r * 0.62 + 2 * p), (30, 24, 20))
        c.fill(CAP(hx0, hy0, hx0 + r * 0.9, hy0 + r * 0.9, r * 0.62),
               LG(hx0 + 2, hy0 - 2, hx0 - 2, hy0 + 2, (160, 96, 50), (86, 46, 20)))
    rim = max(r * 0.24, 1.6 * p)
    c.fill(E(cx, cy, r + p * 0.5), INK)
    c.fill(RING(cx, cy, r - p * 0.5, r - rim), LG(cx - r, cy - r, cx + r, cy + r, (220, 226, 234), (110, 120, 136)))
    if glass:
        c.fill(E(cx, cy, r - rim), RG(cx - r * 0.3, cy - r * 0.3, r, (236, 246, 255, 0.92), (150, 196, 236, 0.85)))
        c.fill(ARC(cx, cy, r * 0.52, 190, 260, max(p, r * 0.16)), alpha(WHITE, 0.85))
        c.fill(RING(cx, cy, r - rim + p * 0.2, r - rim - p * 0.8), alpha(INK, 0.5))
    if plus:
        w = max(p * 1.5, r * 0.22)
        s = r * 0.42
        c.fill(R(cx - s, cy - w / 2, cx + s, cy + w / 2) + R(cx - w / 2, cy - s, cx + w / 2, cy + s), plus)


def pencil(c, x, y, ang, length=24, wd=6.0):
    """Pencil with its tip at (x, y), pointing back along the angle."""
    p = c.px
    h = wd / 2
    tip = 6.0
    parts = [
        (P((0, 0), (tip, -h), (tip, h)), (236, 200, 150)),
        (P((0, 0), (tip * 0.36, -h * 0.36), (tip * 0.36, h * 0.36)), (50, 50, 56)),
        (R(tip, -h, length - 5, h), None),
        (R(length - 5, -h, length - 2.6, h), (180, 184, 192)),
        (RR(length - 3, -h, length, h, 1.2), (240, 130, 140)),
    ]
    outline = P((0, 0), (tip, -h), (length - 1, -h), (length, -h + 1), (length, h - 1), (length - 1, h), (tip, h))
    c.fill(move(rot(PL(outline[0], p * 1.6, True), 0, 0, ang), x, y), INK)
    for sh, col in parts:
        if col is None:
            c.fill(move(rot(R(tip, -h, length - 5, -h / 3), 0, 0, ang), x, y), (255, 222, 90))
            c.fill(move(rot(R(tip, -h / 3, length - 5, h / 3), 0, 0, ang), x, y), (246, 190, 40))
            c.fill(move(rot(R(tip, h / 3, length - 5, h), 0, 0, ang), x, y), (214, 150, 20))
        else:
            c.fill(move(rot(sh, 0, 0, ang), x, y), col)


def xmark(c, cx, cy, s, col=RED):
    p = c.px
    w = s * 0.36
    a = s / 2 - w / 2
    fat = CAP(cx - a, cy - a, cx + a, cy + a, w + 2 * p) + CAP(cx - a, cy + a, cx + a, cy - a, w + 2 * p)
    thin = CAP(cx - a, cy - a, cx + a, cy + a, w) + CAP(cx - a, cy + a, cx + a, cy - a, w)
    c.fill(fat, dark(col, 0.45))
    c.fill(thin, LG(cx - a, cy - a, cx + a, cy + a, lite(col, 0.35), col))


def check(c, cx, cy, s, col=GRN):
    p = c.px
    pts = [(cx - s * 0.42, cy), (cx - s * 0.12, cy + s * 0.3), (cx + s * 0.44, cy - s * 0.32)]
    w = s * 0.26
    c.fill(PL(pts, w + 2 * p), dark(col, 0.45))
    c.fill(PL(pts, w), LG(cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, lite(col, 0.4), col))


def star(c, cx, cy, r, col=GOLD):
    pts = []
    for i in range(16):
        a = math.radians(i * 22.5 - 90)
        rr = r if i % 2 == 0 else r * 0.5
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    c.fill(P(*pts), RG(cx, cy, r, (255, 250, 200), col))
    c.fill(PL(pts, c.px, True), dark(col, 0.4))


def arrow(c, pts_from, pts_to, w, col, head=None):
    """Straight block arrow from one point to another."""
    (x0, y0), (x1, y1) = pts_from, pts_to
    head = head or w * 2.2
    ang = math.degrees(math.atan2(y1 - y0, x1 - x0))
    ln = math.hypot(x1 - x0, y1 - y0)
    sh = P((0, -w / 2), (ln - head, -w / 2), (ln - head, -head * 0.62), (ln, 0), (ln - head, head * 0.62),
           (ln - head, w / 2), (0, w / 2))
    sh = move(rot(sh, 0, 0, ang), x0, y0)
    c.fill(sh, LG(x0, y0 - w, x0, y0 + w, lite(col, 0.45), col, dark(col, 0.15)))
    c.fill(PL(sh[0], c.px, True), dark(col, 0.5))


def curved_arrow(c, cx, cy, r, a0, a1, w, col):
    """Arrow along an arc from angle a0 to a1 (degrees, y down), head at a1."""
    p = c.px
    step = 1 if a1 > a0 else -1
    head = w * 1.9
    # stop the band before the head
    ah = a1 - step * math.degrees(head * 0.8 / r)
    band = ARC(cx, cy, r, a0, ah, w)
    ex, ey = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    bx, by = cx + r * math.cos(math.radians(ah)), cy + r * math.sin(math.radians(ah))
    dx, dy = ex - bx, ey - by
    ln = math.hypot(dx, dy) or 1
    nx, ny = -dy / ln * head * 0.62, dx / ln * head * 0.62
    tri = P((bx + nx, by + ny), (ex + dx / ln * head * 0.35, ey + dy / ln * head * 0.35), (bx - nx, by - ny))
    c.fill(ARC(cx, cy, r, a0, ah, w + 2 * p) + P(*[(x + (x - bx) * 0 , y) for x, y in tri[0]]), dark(col, 0.5))
    c.fill(band, LG(cx - r, cy - r, cx + r, cy + r, lite(col, 0.4), col))
    c.fill(tri, col)
    c.fill(PL(tri[0], p, True), dark(col, 0.5))


def window(c, x0, y0, x1, y1, title=BLU, body=WHITE, bar=None):
    x0, y0, x1, y1 = c.sbox(x0, y0, x1, y1)
    p = c.px
    c.fill(R(x0, y0, x1, y1), BG_D)
    c.fill(R(x0 + p, y0 + p, x1 - p, y1 - p), body)
    th = bar or max(3 * p, c.snap(y0 + 3.5, True) - y0)
    c.fill(R(x0 + p, y0 + p, x1 - p, y0 + th), vg(y0, y0 + th, lite(title, 0.35), title))
    return x0, y0 + th, x1, y1


def chart(c):
    p = c.px
    box(c, 2, 3, 30, 29, vg(3, 29, WHITE, (232, 236, 226)), edge=BG_D, r=1.5)
    x0, y0, x1, y1 = c.sbox(5, 6, 27, 26)
    # grid
    step = c.snap(5, True) if not c.small() else 4 * p
    y = y1 - step
    while y > y0:
        c.fill(R(x0, y, x1, y + p), (214, 220, 206))
        y -= step
    bars = [(0.45, OL_M), (0.7, GOLD), (0.55, WOOD_M), (0.92, OL_D)]
    bw = (x1 - x0 - 2 * p) / 4
    for i, (hgt, col) in enumerate(bars):
        bx0 = c.snap(x0 + 1.5 * p + i * bw + bw * 0.14)
        bx1 = c.snap(x0 + 1.5 * p + (i + 1) * bw - bw * 0.14)
        by0 = c.snap(y1 - (y1 - y0) * hgt, True)
        box(c, bx0, by0, bx1, y1, hg(bx0, bx1, lite(col, 0.45), col, dark(col, 0.15)), edge=dark(col, 0.45), snap=False)
    c.fill(R(x0 - p, y1, x1, y1 + p), INK)
    c.fill(R(x0 - p, y0, x0, y1 + p), INK)


def book(c):
    p = c.px
    # pages edge
    box(c, 7, 3, 28, 30, vg(3, 30, WHITE, (220, 214, 196)), edge=(120, 100, 70), r=1.5)
    # cover
    box(c, 5, 2, 26, 29, LG(5, 2, 26, 29, (208, 80, 60), (150, 40, 30)), edge=RED_D, r=1.5)
    c.fill(R(c.snap(5) + p, c.snap(2, True) + p, c.snap(8.5), c.snap(29, True) - p), alpha((90, 20, 14), 0.45))
    # index tabs
    for i, col in enumerate((GOLD, OL_L, BLU_L, (240, 150, 80))):
        y = 5 + i * 5.5
        box(c, 26, y, 29.5, y + 4, col, edge=dark(col, 0.45), r=0.8)
    # label
    box(c, 11, 6, 23, 11.5, WHITE, edge=(120, 40, 30), r=0.8)
    if not c.small():
        hline(c, 12.5, 21.5, 8.6, BG_L)
    # telephone handset on the cover
    ends = []
    for a, tilt in ((205, 28), (335, -28)):
        ends.append((16 + 6.6 * math.cos(math.radians(a)), 25.6 + 6.6 * math.sin(math.radians(a)) + 1.2, tilt))
    band = _arcpts(16, 25.6, 6.6, 6.6, 205, 335, 12)
    c.fill(PL(band, 3.0 + 2 * p), (70, 18, 12))
    for ex, ey, tilt in ends:
        c.fill(move(rot(RR(-3.2, -2.0, 3.2, 2.0, 1.6), 0, 0, tilt), ex, ey), (70, 18, 12))
    c.fill(PL(band, 3.0), (250, 244, 232))
    for ex, ey, tilt in ends:
        c.fill(move(rot(RR(-3.2 + p, -2.0 + p, 3.2 - p, 2.0 - p, 1.4), 0, 0, tilt), ex, ey), (250, 244, 232))


def padlock(c, cx=16, top=3, sc=1.0):
    p = c.px
    c.push(cx - 16 * sc, top - 3 * sc, sc)
    c.fill(ARC(16, 12, 7, 180, 360, 4.2) + CAP(9, 12, 9, 16, 4.2) + CAP(23, 12, 23, 16, 4.2), (70, 76, 86))
    c.fill(ARC(16, 12, 7, 180, 360, 2.6) + CAP(9, 12, 9, 16, 2.6) + CAP(23, 12, 23, 16, 2.6),
           LG(9, 5, 23, 16, (236, 240, 246), (150, 160, 174)))
    box(c, 5, 14, 27, 30, LG(5, 14, 27, 30, GOLD_L, GOLD, (200, 140, 20)), edge=GOLD_D, r=2.2)
    c.fill(E(16, 20.5, 2.3) + P((14.6, 21), (17.4, 21), (18.2, 26.5), (13.8, 26.5)), (70, 46, 10))
    c.pop()


def database(c, x0=5, y0=3, x1=25, y1=29):
    p = c.px
    cx = (x0 + x1) / 2
    rx = (x1 - x0) / 2
    ry = 3.2
    col0, col1 = (190, 210, 232), (90, 120, 160)
    c.fill(R(x0, y0 + ry, x1, y1 - ry) + E(cx, y1 - ry, rx, ry), BG_D)
    c.fill(R(x0 + p, y0 + ry, x1 - p, y1 - ry) + E(cx, y1 - ry, rx - p, ry - p), hg(x0, x1, col0, (140, 166, 200), col1))
    for yy in (y0 + (y1 - y0) * 0.38, y0 + (y1 - y0) * 0.66):
        c.fill(ARC(cx, yy, rx - p / 2, 10, 170, p, ry), alpha(BG_D, 0.8))
    c.fill(E(cx, y0 + ry, rx, ry), BG_D)
    c.fill(E(cx, y0 + ry, rx - p, ry - p), (214, 226, 240))


def door_exit(c):
    p = c.px
    # frame and the dark opening
    box(c, 4, 2, 22, 30, (40, 40, 46), edge=WOOD_D)
    # open door leaf seen at an angle
    leaf_pts = [(c.snap(4) + p, c.snap(2, True) + p), (13, 5), (13, 31), (c.snap(4) + p, c.snap(30, True) - p)]
    c.fill(P(*leaf_pts), LG(4, 0, 13, 0, WOOD_L, WOOD_M))
    c.fill(PL(leaf_pts, p, True), WOOD_D)
    c.fill(E(11, 17, 0.9), GOLD)
    arrow(c, (15, 16), (31, 16), 4.6, GRN, head=8)


def sigma(c, x0, y0, x1, y1, col, w):
    c.fill(PL([(x1, y0 + (y1 - y0) * 0.1), (x1, y0), (x0, y0), (x0 + (x1 - x0) * 0.55, (y0 + y1) / 2), (x0, y1),
               (x1, y1), (x1, y1 - (y1 - y0) * 0.1)], w), col)


def eye(c, cx=16, cy=16, w=14):
    p = c.px
    h = w * 0.56
    c.fill(lens(cx - w, cy, cx + w, cy, h * 2 + 2 * p), INK)
    c.fill(lens(cx - w + p, cy, cx + w - p, cy, h * 2), vg(cy - h, cy + h, (236, 240, 244), WHITE))
    c.fill(E(cx, cy, h * 0.78), BLU_D)
    c.fill(E(cx, cy, h * 0.78 - p), RG(cx - 1, cy - 1, h, BLU_L, BLU))
    c.fill(E(cx, cy, h * 0.36), (16, 20, 30))
    c.fill(E(cx - h * 0.3, cy - h * 0.3, h * 0.2), alpha(WHITE, 0.9))


def funnel(c):
    p = c.px
    pts = [(3, 5), (29, 5), (19, 17), (19, 27), (13, 30), (13, 17)]
    poly(c, pts, LG(3, 0, 29, 0, (180, 200, 120), OL_M, OL_D), edge=OL_D)
    c.fill(E(16, 5.2, 13, 2.4), OL_D)
    c.fill(E(16, 5.2, 13 - p, 2.4 - p), (226, 236, 196))
    c.fill(E(16, 5.6, 10, 1.4), alpha(OL_M, 0.5))


def scissors(c):
    p = c.px
    c.fill(lens(8, 2, 21.5, 21, 5.0), (100, 108, 120))
    c.fill(lens(8.4, 2.6, 21.2, 20.6, 5.0 - 2 * p), hg(6, 22, (246, 248, 252), (170, 178, 190)))
    c.fill(lens(24, 2, 10.5, 21, 5.0), (100, 108, 120))
    c.fill(lens(23.6, 2.6, 10.8, 20.6, 5.0 - 2 * p), hg(10, 26, (246, 248, 252), (170, 178, 190)))
    c.fill(E(16, 12.6, 1.3), INK)
    for x in (9, 23):
        c.fill(RING(x, 25, 5.4, 2.6), RED_D)
        c.fill(RING(x, 25, 5.4 - p, 2.6 + p), LG(x - 4, 21, x + 4, 29, RED_L, RED))


def clipboard(c):
    p = c.px
    box(c, 4, 4, 28, 31, LG(4, 4, 28, 31, WOOD_L, WOOD_M), edge=WOOD_D, r=2)
    sheet(c, 7, 8, 25, 28.5, fold=0.01)
    box(c, 11, 2, 21, 7.5, vg(2, 7.5, (236, 240, 246), (150, 160, 174)), edge=(80, 86, 96), r=1.5)


def form_card(c):
    box(c, 3, 3, 29, 29, vg(3, 29, (246, 246, 240), (220, 224, 214)), edge=BG_D, r=1)
    p = c.px
    x0, y0, x1, y1 = c.sbox(3, 3, 29, 29)
    c.fill(R(x0 + p, y0 + p, x1 - p, c.snap(7.5, True)), vg(3, 7.5, BLU_L, BLU))
    for i in range(4):
        y = 10.5 + i * 4.5
        c.fill(R(c.snap(6), c.snap(y, True), c.snap(11), c.snap(y, True) + 2 * p), BG_M)
        box(c, 13, y - 1, 26, y + 2.6, WHITE, edge=BG_M)


def sheet_grid(c, x0, y0, x1, y1, head=XL):
    x0, y0, x1, y1 = sheet(c, x0, y0, x1, y1, fold=0.01, lines=False)
    p = c.px
    step = max(3, round(3.6 / p)) * p
    c.fill(R(x0 + p, y0 + p, x1 - p, y0 + step), alpha(head, 0.35))
    y = y0 + step
    while y < y1 - p:
        c.fill(R(x0 + p, y, x1 - p, y + p), (190, 204, 196))
        y += step
    for fx in (0.33, 0.66):
        x = c.snap(x0 + (x1 - x0) * fx)
        c.fill(R(x, y0 + p, x + p, y1 - p), (190, 204, 196))


def badge_letter(c, x0, y0, x1, y1, ch, col):
    box(c, x0, y0, x1, y1, LG(x0, y0, x1, y1, lite(col, 0.3), col, dark(col, 0.25)), edge=dark(col, 0.5), r=1.5)
    cap = (y1 - y0) * 0.58
    wdt = text_width(ch, cap)
    text(c, ch, (x0 + x1) / 2 - wdt / 2, (y0 + y1) / 2 - cap / 2, cap, max(c.px * 1.6, cap * 0.2), WHITE)


# ---------------------------------------------------------------- pictures
# Each drawing works on the 32-unit box.

def d_crate(c):
    crate(c)


def d_farmer(c):
    person(c, OL_M, hat=True)
    if not c.small():
        # olive sprig tucked in the hat band
        leaf(c, 19.5, 7.4, 26.5, 3.2, 2.6, OL_M)
        leaf(c, 19.5, 7.6, 27.5, 7.0, 2.4, OL_D)
        olive(c, 20.6, 8.2, 1.3, True)


def d_operator(c):
    person(c, BG_M, tie=RED)
    key(c, 23.5, 21.5, -50, 0.78)


def d_mill(c):
    millstone(c)


def d_chart(c):
    chart(c)


def d_book(c):
    book(c)


def d_gears(c):
    gear(c, 12.5, 12.5, 10.5, 9, (150, 164, 182))
    gear(c, 23.2, 23, 7.6, 7, (200, 160, 60))


def d_info(c):
    disc(c, 16, 16, 14.5, RG(11, 9, 22, (170, 206, 250), BLU), edge=BLU_D)
    c.fill(E(16, 8.8, 2.6), WHITE)
    c.fill(RR(13.6, 12.5, 18.4, 25, 1.2), WHITE)
    c.fill(R(12.2, 22.5, 19.8, 25), WHITE)
    c.fill(R(12.2, 12.5, 18.4, 14.6), WHITE)


def d_help(c):
    disc(c, 16, 16, 14.5, RG(11, 9, 22, (170, 206, 250), BLU), edge=BLU_D)
    text(c, '?', 11, 6.5, 19, 3.6, WHITE)


def d_summary(c):
    sheet(c, 4, 2, 26, 30)
    sigma(c, 15, 16, 27, 30, WHITE, 5.4 if not c.small() else 6)
    sigma(c, 15, 16, 27, 30, OL_D, 3.0 if not c.small() else 3.6)


def d_checklist(c):
    x0, y0, x1, y1 = sheet(c, 4, 2, 28, 30, lines=False)
    p = c.px
    n = 3 if c.small() else 4
    for i in range(n):
        y = 9 + i * (19.0 / n) + (1 if c.small() else 0)
        box(c, 7, y, 12.5, y + 5.5, WHITE, edge=BG_D)
        if i != 2:
            check(c, 10.4, y + 2.3, 7.4)
        c.fill(R(c.snap(14.5), c.snap(y + 2.5, True), c.snap(25), c.snap(y + 2.5, True) + (2 if not c.small() else 1) * p), BG_M)


def d_password(c):
    padlock(c, 13, 2, 0.9)
    c.push(0, 0, 1)
    key(c, 21, 22, -45, 0.62)
    c.pop()


def d_copies(c):
    for i, dx in enumerate((0, 3.5, 7)):
        sheet(c, 2 + dx, 2 + dx, 20 + dx, 26 + dx, lines=(i == 2))
    c.push(16, 16, 0.5)
    printer(c)
    c.pop()


def d_report(c):
    printer(c)


def d_email(c):
    envelope(c, 2, 5, 28, 23)
    disc(c, 24, 24, 7.2, RG(22, 21, 9, (170, 206, 250), BLU), edge=BLU_D)
    at_sign(c, 24, 24, 5.0, WHITE)


def d_new(c):
    sheet(c, 5, 2, 27, 30)
    star(c, 9.5, 8.5, 8.5)


def d_modify(c):
    sheet(c, 3, 2, 25, 30)
    pencil(c, 11, 27, -50, 27, 6.4)


def d_delete(c):
    sheet(c, 3, 2, 25, 30)
    xmark(c, 21, 22, 15)


def d_show(c):
    sheet(c, 3, 2, 25, 30)
    c.push(8, 9, 0.72)
    eye(c, 16, 16, 14)
    c.pop()


def d_preview(c):
    sheet(c, 3, 2, 25, 30)
    magnifier(c, 19, 18, 8.2)


def d_search(c):
    magnifier(c, 13, 13, 10.5)


def d_select(c):
    check(c, 16, 16, 28)


def d_close(c):
    door_exit(c)


def d_filter(c):
    funnel(c)


def d_privacy(c):
    sheet(c, 3, 2, 24, 30)
    padlock(c, 22, 13, 0.58)


def d_list_crate(c):
    sheet(c, 2, 2, 24, 30)
    c.push(11, 13, 0.62)
    crate(c)
    c.pop()


def d_loan(c):
    c.push(0, 9.5, 0.72)
    crate(c)
    c.pop()
    arrow(c, (13, 4), (31, 4), 3.6, GRN, head=6.5)
    arrow(c, (31, 10.5), (13, 10.5), 3.6, RED, head=6.5)


def d_return(c):
    sheet(c, 2, 2, 24, 30)
    c.push(12, 14, 0.6)
    crate(c)
    c.pop()
    curved_arrow(c, 16, 11, 7, -20, -170, 3.2, RED)


def d_lent(c):
    c.push(-3, 2, 0.8)
    person(c, OL_M, hat=True)
    c.pop()
    c.push(12, 12, 0.62)
    crate(c)
    c.pop()


def d_check_archive(c):
    database(c, 3, 2, 23, 29)
    check(c, 22, 21, 16)


def d_printer(c):
    printer(c)


def d_setup(c):
    printer(c)
    gear(c, 24.5, 24.5, 7, 8, (150, 164, 182))


def d_send(c):
    envelope(c, 2, 6, 30, 26)
    arrow(c, (16, 23), (31, 23), 3.6, GRN, head=6.5)


def d_excel(c):
    sheet_grid(c, 6, 2, 30, 29, XL)
    badge_letter(c, 1.5, 12, 17.5, 28, 'X', XL)


def d_word(c):
    sheet(c, 6, 2, 30, 29)
    badge_letter(c, 1.5, 12, 17.5, 28, 'W', WD)


def d_zoom(c):
    magnifier(c, 13, 13, 10.5, plus=BLU_D)


def d_page1(c):
    sheet(c, 7, 2, 25, 30)


def d_page2(c):
    sheet(c, 1, 4, 16, 28)
    sheet(c, 16, 4, 31, 28)


def _nav(c, dirn, bar):
    col = OL_M
    cy = 16
    if dirn < 0:
        pts = [(6, cy), (22, 5), (22, 27)]
    else:
        pts = [(26, cy), (10, 5), (10, 27)]
    if bar:
        pts = [(x + (3 if dirn < 0 else -3), y) for x, y in pts]
    poly(c, pts, LG(0, 5, 0, 27, lite(col, 0.5), col, dark(col, 0.2)), edge=OL_D)
    if bar:
        x0 = 3 if dirn < 0 else 25
        box(c, x0, 5, x0 + 4, 27, hg(x0, x0 + 4, lite(col, 0.4), col), edge=OL_D)


def d_top(c):
    _nav(c, -1, True)


def d_prev(c):
    _nav(c, -1, False)


def d_next(c):
    _nav(c, 1, False)


def d_bottom(c):
    _nav(c, 1, True)


def d_undo(c):
    curved_arrow(c, 17, 19, 9.5, -10, -200, 4.2, BLU)


def d_redo(c):
    curved_arrow(c, 15, 19, 9.5, -170, 20, 4.2, BLU)


def d_cut(c):
    scissors(c)


def d_copy(c):
    sheet(c, 2, 2, 20, 24)
    sheet(c, 12, 8, 30, 30)


def d_paste(c):
    clipboard(c)


def d_del(c):
    xmark(c, 16, 16, 24)


def d_select_all(c):
    x0, y0, x1, y1 = sheet(c, 4, 2, 28, 30, lines=False)
    p = c.px
    sx0, sy0, sx1, sy1 = c.sbox(7, 9, 25, 26)
    c.fill(R(sx0, sy0, sx1, sy1), alpha(BLU_L, 0.45))
    step = max(2, round(3 / p)) * p
    y = sy0 + step * 0.8
    while y < sy1 - p:
        c.fill(R(sx0 + 2 * p, c.snap(y, True), sx1 - 2 * p, c.snap(y, True) + p), BLU_D)
        y += step
    dash = max(2 * p, 2.0)
    x = sx0
    while x < sx1:
        c.fill(R(x, sy0, min(x + dash, sx1), sy0 + p) + R(x, sy1 - p, min(x + dash, sx1), sy1), BLU_D)
        x += dash * 2
    y = sy0
    while y < sy1:
        c.fill(R(sx0, y, sx0 + p, min(y + dash, sy1)) + R(sx1 - p, y, sx1, min(y + dash, sy1)), BLU_D)
        y += dash * 2


def d_find(c):
    magnifier(c, 13, 13, 10.5)


def d_find_next(c):
    magnifier(c, 12, 12, 9)
    arrow(c, (16, 26), (31, 26), 3.6, GRN, head=6.5)


def d_replace(c):
    text(c, 'A', 2, 2, 12, 2.8, BLU)
    text(c, 'B', 20, 18, 12, 2.8, RED)
    c.fill(CAP(5.5, 17, 5.5, 25, 3.6 + 2 * c.px), dark(GRN, 0.5))
    c.fill(CAP(5.5, 17, 5.5, 25, 3.6), GRN)
    arrow(c, (5.5, 25), (18.5, 25), 3.6, GRN, head=6.5)


def d_props(c):
    form_card(c)


def d_tile_h(c):
    window(c, 2, 3, 30, 15.5)
    window(c, 2, 16.5, 30, 29)


def d_tile_v(c):
    window(c, 2, 3, 15.5, 29)
    window(c, 16.5, 3, 30, 29)


def d_cascade(c):
    window(c, 2, 2, 20, 18, title=BG_M)
    window(c, 7, 8, 25, 24, title=BG_M)
    window(c, 12, 14, 30, 30)


def d_next_window(c):
    window(c, 2, 3, 22, 20, title=BG_M)
    window(c, 9, 11, 29, 28)
    arrow(c, (1, 25), (15, 25), 3.6, GRN, head=6.5)


def d_arrange(c):
    x0, y0, x1, y1 = c.sbox(2, 2, 30, 30)
    box(c, x0, y0, x1, y1, vg(y0, y1, (236, 240, 246), (196, 208, 224)), edge=BG_D, snap=False)
    for i in range(3):
        bx = 4 + i * 8.6
        box(c, bx, 24, bx + 7.6, 28, vg(24, 28, BLU_L, BLU), edge=BLU_D)


def d_minimize(c):
    window(c, 3, 2, 29, 21)
    arrow(c, (16, 8), (16, 22), 4.2, GRN, head=7)
    box(c, 8, 25.5, 24, 29.5, vg(25.5, 29.5, BLU_L, BLU), edge=BLU_D)


def d_close_all(c):
    window(c, 2, 2, 21, 19, title=BG_M)
    window(c, 7, 8, 27, 25)
    xmark(c, 23.5, 24, 13)


def _dock(c, side):
    x0, y0, x1, y1 = window(c, 2, 3, 30, 29)
    p = c.px
    t = c.snap(5) - c.snap(0)
    if side == 'top':
        bx = (x0 + p, y0, x1 - p, y0 + t)
    elif side == 'bottom':
        bx = (x0 + p, y1 - p - t, x1 - p, y1 - p)
    elif side == 'left':
        bx = (x0 + p, y0, x0 + p + t, y1 - p)
    elif side == 'right':
        bx = (x1 - p - t, y0, x1 - p, y1 - p)
    else:
        c.fill(R(c.snap(11), c.snap(14, True), c.snap(27), c.snap(25, True)), alpha(INK, 0.25))
        window(c, 9, 12, 25, 23, title=OL_M)
        for i in range(3):
            box(c, 11 + i * 4.5, 17, 14.5 + i * 4.5, 20.5, GOLD, edge=GOLD_D)
        return
    bx = tuple(bx)
    c.fill(R(*bx), LG(bx[0], bx[1], bx[2], bx[3], GOLD_L, GOLD))
    c.fill(PL([(bx[0], bx[1]), (bx[2], bx[1]), (bx[2], bx[3]), (bx[0], bx[3])], p * 0.9, True), GOLD_D)
    if not c.small():
        horiz = side in ('top', 'bottom')
        for i in range(3):
            if horiz:
                cx, cy = bx[0] + 3 + i * 4.5, (bx[1] + bx[3]) / 2
            else:
                cx, cy = (bx[0] + bx[2]) / 2, bx[1] + 3 + i * 4.5
            c.fill(R(c.snap(cx - 1.3), c.snap(cy - 1.3, True), c.snap(cx + 1.3), c.snap(cy + 1.3, True)), GOLD_D)


def d_dock_top(c):
    _dock(c, 'top')


def d_dock_left(c):
    _dock(c, 'left')


def d_dock_right(c):
    _dock(c, 'right')


def d_dock_bottom(c):
    _dock(c, 'bottom')


def d_dock_float(c):
    _dock(c, 'float')


def d_login(c):
    """Side panel of the login dialog: 64 x 144 units."""
    p = c.px
    c.fill(RR(2, 2, 62, 142, 6), OL_D)
    c.fill(RR(2 + p, 2 + p, 62 - p, 142 - p, 6 - p), vg(2, 142, (132, 164, 60), (84, 116, 30), (52, 74, 18)))
    c.fill(RR(4, 4, 60, 40, 5), alpha(WHITE, 0.10))
    # operator emblem
    c.fill(E(32, 40, 22), alpha(WHITE, 0.92))
    c.fill(RING(32, 40, 22, 22 - p), OL_D)
    c.push(16.5, 24.5, 0.97)
    person(c, BG_M, tie=RED)
    c.pop()
    # key under the emblem
    key(c, 18, 76, 0, 1.45)
    # olive branch at the foot
    c.fill(PL([(8, 140), (22, 120), (34, 106), (52, 96)], 2.2), WOOD_D)
    for x0, y0, x1, y1 in ((16, 128, 5, 114), (22, 121, 34, 128), (28, 112, 20, 99), (34, 107, 46, 113),
                           (42, 101, 38, 89), (47, 98, 58, 102)):
        leaf(c, x0, y0, x1, y1, 6, (160, 196, 84))
    olive(c, 26, 126, 4, True)
    olive(c, 38, 114, 4, False)
    olive(c, 50, 106, 3.6, True)


def d_logo(c):
    """About-box logo: 300 x 200 units, opaque."""
    c.fill(R(0, 0, 300, 200), vg(0, 200, (253, 251, 242), (238, 240, 222), (210, 224, 170)))
    c.fill(R(0, 164, 300, 200), vg(164, 200, (100, 136, 38), (62, 88, 22)))
    c.fill(R(0, 164, 300, 166), (176, 200, 110))
    # olive branch across the top left corner
    c.fill(PL([(-4, 56), (30, 38), (66, 26), (110, 22)], 3.2), WOOD_D)
    for x0, y0, x1, y1 in ((12, 47, 2, 24), (20, 44, 36, 62), (36, 36, 34, 12), (46, 33, 62, 50),
                           (62, 28, 66, 6), (72, 25, 90, 40), (88, 23, 100, 8), (100, 22, 118, 30)):
        leaf(c, x0, y0, x1, y1, 9, (112, 148, 44))
    for x, y, b in ((28, 52, True), (54, 42, False), (80, 34, True), (96, 36, False)):
        olive(c, x, y, 6, b)
    # bin full of olives, big
    c.push(18, 78, 3.4)
    crate(c)
    c.pop()
    # name, centred over the right part
    mid = 212
    for word, y, cap, w, col in (('GESTIONE', 58, 16, 3.8, OL_M), ('BRUVANO', 86, 26, 5.6, OL_D)):
        x = mid - text_width(word, cap) / 2
        text(c, word, x + 2, y + 2, cap, w, (204, 214, 186))
        text(c, word, x, y, cap, w, col)
    c.fill(R(134, 126, 290, 128), GOLD)
    text(c, 'RELEASE 1.2', mid - text_width('RELEASE 1.2', 12) / 2, 176, 12, 2.6, WHITE)


def d_cursor_lens(c):
    """Magnifier cursor with a white halo so it shows on any page."""
    cx, cy, r = 12, 12, 8.5
    d = r * 0.707
    c.fill(E(cx, cy, r + 1.6) + CAP(cx + d, cy + d, cx + d + 8.5, cy + d + 8.5, 6.4), WHITE)
    magnifier(c, cx, cy, r)


# ---------------------------------------------------------------- catalogue
# (resource name, kind, size, drawing). Kind: bmp (key colour transparent),
# opaque (bitmap without key colour), ico (16 and 32), cur (32, hot spot).

PICTURES = [
    # record dialogs, main bar and prompts
    ('FOR_GET', 'bmp', 48, d_farmer),
    ('BRV_GET', 'bmp', 48, d_crate),
    ('MOL_GET', 'bmp', 48, d_mill),
    ('LQVA_GET', 'bmp', 48, d_chart),
    ('OPE_GET', 'bmp', 48, d_operator),
    ('RUB_GET', 'bmp', 48, d_book),
    ('FOR_GET_28', 'bmp', 28, d_farmer),
    ('BRV_GET_28', 'bmp', 28, d_crate),
    ('MOL_GET_28', 'bmp', 28, d_mill),
    ('OPE_GET_28', 'bmp', 28, d_operator),
    ('RUB_GET_28', 'bmp', 28, d_book),
    ('FSR_GET', 'bmp', 28, d_summary),
    ('ECF_GET', 'bmp', 28, d_checklist),
    ('XCNFG_GET', 'bmp', 28, d_gears),
    ('PASSWORD', 'bmp', 48, d_password),
    ('NUMCOPIE', 'bmp', 48, d_copies),
    ('UI_REPORT', 'bmp', 32, d_report),
    ('UI_EMAIL', 'bmp', 32, d_email),
    ('LOGIN', 'bmp', (64, 144), d_login),
    ('SYSLOGO', 'opaque', (300, 200), d_logo),
    # list window bars
    ('321', 'bmp', 32, d_new),
    ('322', 'bmp', 32, d_modify),
    ('323', 'bmp', 32, d_delete),
    ('324', 'bmp', 32, d_show),
    ('325', 'bmp', 32, d_preview),
    ('326', 'bmp', 32, d_printer),
    ('INFO_BAR', 'bmp', 32, d_filter),
    ('PRCY_BAR', 'bmp', 32, d_privacy),
    ('ECF_BAR', 'bmp', 32, d_checklist),
    # list pop-up menus
    ('161', 'bmp', 24, d_new),
    ('162', 'bmp', 24, d_modify),
    ('163', 'bmp', 24, d_delete),
    ('164', 'bmp', 24, d_show),
    ('165', 'bmp', 24, d_preview),
    ('166', 'bmp', 24, d_printer),
    ('167', 'bmp', 24, d_search),
    ('168', 'bmp', 24, d_select),
    ('169', 'bmp', 24, d_close),
    # main menu
    ('FOR_MENU', 'bmp', 24, d_farmer),
    ('OPE_MENU', 'bmp', 24, d_operator),
    ('BRV_MENU', 'bmp', 24, d_loan),
    ('ELE_MENU', 'bmp', 24, d_list_crate),
    ('MOL_MENU', 'bmp', 24, d_mill),
    ('LQVA_MENU', 'bmp', 24, d_chart),
    ('FSCA_MENU', 'bmp', 24, d_return),
    ('FSR_MENU', 'bmp', 24, d_summary),
    ('CNG_MENU', 'bmp', 24, d_lent),
    ('RUB_MENU', 'bmp', 24, d_book),
    ('XINDX_MEN', 'bmp', 24, d_check_archive),
    ('XCNFG_MEN', 'bmp', 24, d_gears),
    # standard menus
    ('XWORZ_MEN', 'bmp', 24, d_tile_h),
    ('XWVRT_MEN', 'bmp', 24, d_tile_v),
    ('XWSOV_MEN', 'bmp', 24, d_cascade),
    ('XWPRO_MEN', 'bmp', 24, d_next_window),
    ('XWDIS_MEN', 'bmp', 24, d_arrange),
    ('XWRID_MEN', 'bmp', 24, d_minimize),
    ('XWCHI_MEN', 'bmp', 24, d_close_all),
    ('XINFO_MEN', 'bmp', 24, d_info),
    ('XHELP_MEN', 'bmp', 24, d_help),
    ('XUNDO_MEN', 'bmp', 24, d_undo),
    ('XREDO_MEN', 'bmp', 24, d_redo),
    ('XTAGL_MEN', 'bmp', 24, d_cut),
    ('XCOPI_MEN', 'bmp', 24, d_copy),
    ('XINCO_MEN', 'bmp', 24, d_paste),
    ('XCANC_MEN', 'bmp', 24, d_del),
    ('XSTUT_MEN', 'bmp', 24, d_select_all),
    ('XTROV_MEN', 'bmp', 24, d_find),
    ('XTSUC_MEN', 'bmp', 24, d_find_next),
    ('XSOST_MEN', 'bmp', 24, d_replace),
    ('XPROP_MEN', 'bmp', 24, d_props),
    # docking menu of the button bars
    ('UI_XBBTOP', 'bmp', 24, d_dock_top),
    ('UI_XBBSIN', 'bmp', 24, d_dock_left),
    ('UI_XBBDES', 'bmp', 24, d_dock_right),
    ('UI_XBBDOW', 'bmp', 24, d_dock_bottom),
    ('UI_XBBFLT', 'bmp', 24, d_dock_float),
    # preview bar
    ('UI_BTOP', 'bmp', 24, d_top),
    ('UI_BPREV', 'bmp', 24, d_prev),
    ('UI_BNEXT', 'bmp', 24, d_next),
    ('UI_BBOTTOM', 'bmp', 24, d_bottom),
    ('UI_BZOOM', 'bmp', 24, d_zoom),
    ('UI_BPAG1', 'bmp', 24, d_page1),
    ('UI_BPAG2', 'bmp', 24, d_page2),
    ('UI_BSETSTA', 'bmp', 24, d_setup),
    ('UI_BSTAMPA', 'bmp', 24, d_printer),
    ('UI_BEMAIL', 'bmp', 24, d_send),
    ('UI_BEXCEL', 'bmp', 24, d_excel),
    ('UI_BWORD', 'bmp', 24, d_word),
    ('UI_BCHIUDI', 'bmp', 24, d_close),
    # preview menu
    ('UI_MSTAMPA', 'bmp', 16, d_printer),
    ('UI_MEMAIL', 'bmp', 16, d_send),
    ('UI_MEXCEL', 'bmp', 16, d_excel),
    ('UI_MWORD', 'bmp', 16, d_word),
    ('UI_MSETSTA', 'bmp', 16, d_setup),
    ('UI_MCHIUDI', 'bmp', 16, d_close),
    ('UI_MTOP', 'bmp', 16, d_top),
    ('UI_MPREV', 'bmp', 16, d_prev),
    ('UI_MNEXT', 'bmp', 16, d_next),
    ('UI_MBOTTOM', 'bmp', 16, d_bottom),
    ('UI_MZOOM', 'bmp', 16, d_zoom),
    ('UI_MPAG1', 'bmp', 16, d_page1),
    ('UI_MPAG2', 'bmp', 16, d_page2),
    # icons
    ('BRV_ICO', 'ico', (16, 32, 48), d_crate),
    ('FOR_ICO', 'ico', (16, 32, 48), d_farmer),
    ('OPE_ICO', 'ico', (16, 32, 48), d_operator),
    ('MOL_ICO', 'ico', (16, 32, 48), d_mill),
    ('FSR_ICO', 'ico', (16, 32, 48), d_summary),
    ('ECF_ICO', 'ico', (16, 32, 48), d_checklist),
    ('RUB_ICO', 'ico', (16, 32, 48), d_book),
    ('XCNFG_ICO', 'ico', (16, 32, 48), d_gears),
    ('XINFO_ICO', 'ico', (16, 32, 48), d_info),
    # cursor of the page preview
    ('UI_LENTE', 'cur', 32, d_cursor_lens),
]

CURSOR_HOTSPOT = {'UI_LENTE': (12, 12)}
UNITS = {d_login: 64.0, d_logo: 300.0}


def render(draw, w, h):
    c = Canvas(w, h, UNITS.get(draw, 32.0))
    draw(c)
    return c.pixels()


# ---------------------------------------------------------------- file writers

def to_key(px):
    """Hard edges on the key colour: no pink fringe where the background shows."""
    out = []
    for row in px:
        out.append([(int(round(r)), int(round(g)), int(round(b))) if a >= 0.5 else KEY for r, g, b, a in row])
    return out


def flatten(px, bg=(255, 255, 255)):
    return [[tuple(int(round(ch * a + bgc * (1 - a))) for ch, bgc in zip((r, g, b), bg)) for r, g, b, a in row]
            for row in px]


def bmp_bytes(rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b'\0' * (stride - w * 3)
        data += line
    head = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return head + info + bytes(data)


def dib32(px):
    """Icon or cursor image: 32-bit colour with alpha, then the 1-bit AND mask."""
    h, w = len(px), len(px[0])
    xor = bytearray()
    for row in reversed(px):
        for r, g, b, a in row:
            a8 = int(round(a * 255))
            if a8 == 0:
                xor += b'\0\0\0\0'
            else:
                xor += bytes((int(round(b)), int(round(g)), int(round(r)), a8))
    mstride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(px):
        bits = bytearray(mstride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def icon_file(images, kind=1, hotspot=(0, 0)):
    n = len(images)
    out = struct.pack('<HHH', 0, kind, n)
    offset = 6 + 16 * n
    blobs = []
    for px in images:
        h, w = len(px), len(px[0])
        blob = dib32(px)
        planes, bits = (1, 32) if kind == 1 else hotspot
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, planes, bits, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def file_name(name, kind):
    ext = {'bmp': 'bmp', 'opaque': 'bmp', 'ico': 'ico', 'cur': 'cur'}[kind]
    return name.lower() + '.' + ext


def build(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, kind, size, draw in PICTURES:
        path = os.path.join(outdir, file_name(name, kind))
        if kind in ('bmp', 'opaque'):
            w, h = size if isinstance(size, tuple) else (size, size)
            px = render(draw, w, h)
            if kind == 'bmp':
                rows = to_key(px)
                if rows[0][0] != KEY:
                    raise SystemExit(name + ': the top-left pixel must be the key colour')
            else:
                rows = flatten(px)
            data = bmp_bytes(rows)
        elif kind == 'ico':
            data = icon_file([render(draw, s, s) for s in size])
        else:
            data = icon_file([render(draw, size, size)], 2, CURSOR_HOTSPOT[name])
        with open(path, 'wb') as f:
            f.write(data)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'res', 'pictures')
    build(outdir)


if __name__ == '__main__':
    main(sys.argv)
