#!/usr/bin/env python3
"""Generates vector_font_data.cpp: the selector's built-in stroke font.

Glyphs are drawn as centre lines with a round pen on the 132-row design grid (row 0 at
the bottom, baseline on row 30) and stored as column runs:
  b n   (b < 128)  ink rows b .. b+n-1 in the current column pattern
  0x80|c           emit the pattern as c columns and blank it (0xC0|c: last byte)
Run: tools/fontgen.py > vector_font_data.cpp   (add --preview for an ASCII view)
"""
import math
import sys

R = 3.6            # pen radius: strokes about 7 design units thick
BASE = 30          # baseline (bottom of caps and digits)
CAP = 120          # top of caps, digits and ascenders
XH = 82            # top of lowercase
DESC = 8           # bottom of descenders
B0, C1, X1, D0 = BASE + R, CAP - R, XH - R, DESC + R

def arc(cx, cy, rx, ry, a0, a1, steps=None):
    """Elliptic arc from a0 to a1 degrees (counter-clockwise, 0 = right)."""
    n = steps or max(6, int(abs(a1 - a0) / 8))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]

def ring(cx, cy, rx, ry):
    return arc(cx, cy, rx, ry, 0, 360, 48)

G = {}   # char -> (width, [polylines]) or raw bytes

def glyph(ch, width, *strokes):
    G[ch] = (width, [list(s) for s in strokes])

def P(*pts):
    return [(pts[i], pts[i + 1]) for i in range(0, len(pts), 2)]

# ---- capitals (ink from x = lsb to width - rsb) ----------------------------------------
def box(width, lsb=4, rsb=5):
    return lsb + R, width - rsb - R

w = 56; a, b = box(w); m = (a + b) / 2
glyph('A', w, P(a, B0, m, C1, b, B0), P(a + 8, 62, b - 8, 62))
w = 47; a, b = box(w)
glyph('B', w, P(a, B0, a, C1, b - 12, C1) + arc(b - 12, 96.5, 10.5, 19.5, 90, -90)[1:] +
      P(a, 77) , P(b - 10, 77) + arc(b - 10, 55, 10, 21.5, 90, -90)[1:] + P(a, B0))
glyph('C', 47, arc(25, 75, 18, 41.5, 40, 320))
a, b = box(47)
glyph('D', 47, P(a, B0, a, C1, b - 18, C1) + arc(b - 18, 75, 18, 41.5, 90, -90)[1:] + P(a, B0))
a, b = box(42)
glyph('E', 42, P(b, C1, a, C1, a, B0, b, B0), P(a, 77, b - 5, 77))
glyph('F', 42, P(b, C1, a, C1, a, B0), P(a, 77, b - 5, 77))
glyph('G', 50, arc(26, 75, 19, 41.5, 40, 345) + P(44, 72, 30, 72))
a, b = box(47)
glyph('H', 47, P(a, B0, a, C1), P(b, B0, b, C1), P(a, 77, b, 77))
glyph('I', 16, P(7.5, B0, 7.5, C1))
glyph('J', 36, P(27, C1, 27, 52) + arc(17, 52, 10, 18.5, 0, -180)[1:])
a, b = box(47)
glyph('K', 47, P(a, B0, a, C1), P(b, C1, a + 2, 68), P(a + 12, 80, b, B0))
a, b = box(40)
glyph('L', 40, P(a, C1, a, B0, b, B0))
a, b = box(55)
glyph('M', 55, P(a, B0, a, C1, (a + b) / 2, 58, b, C1, b, B0))
a, b = box(47)
glyph('N', 47, P(a, B0, a, C1, b, B0, b, C1))
glyph('O', 52, ring(25.5, 75, 18.5, 41.5))
a, b = box(46)
glyph('P', 46, P(a, B0, a, C1, b - 12, C1) + arc(b - 12, 95, 12, 21.5, 90, -90)[1:] + P(a, 73.5))
glyph('Q', 52, ring(25.5, 75, 18.5, 41.5), P(28, 52, 43, B0 - 2))
a, b = box(47)
glyph('R', 47, P(a, B0, a, C1, b - 12, C1) + arc(b - 12, 96.5, 12, 19.5, 90, -90)[1:] + P(a, 77),
      P(b - 14, 77, b, B0))
glyph('S', 47, arc(22.5, 96.5, 15, 19.5, 25, 270) + arc(22.5, 54, 16, 20.5, 90, -155)[1:])
a, b = box(44, 3, 4)
glyph('T', 44, P(a, C1, b, C1), P((a + b) / 2, C1, (a + b) / 2, B0))
a, b = box(47)
glyph('U', 47, P(a, C1, a, 56) + arc((a + b) / 2, 56, (b - a) / 2, 22.5, 180, 360)[1:] + P(b, C1))
a, b = box(52)
glyph('V', 52, P(a, C1, (a + b) / 2, B0, b, C1))
a, b = box(63, 3, 4)
glyph('W', 63, P(a, C1, a + 12, B0, (a + b) / 2, 100, b - 12, B0, b, C1))
a, b = box(48)
glyph('X', 48, P(a, C1, b, B0), P(b, C1, a, B0))
glyph('Y', 48, P(a, C1, (a + b) / 2, 74, b, C1), P((a + b) / 2, 74, (a + b) / 2, B0))
a, b = box(44)
glyph('Z', 44, P(a, C1, b, C1, a, B0, b, B0))

# ---- small letters ---------------------------------------------------------------------
def bowl(cx, rx):
    return ring(cx, (B0 + X1) / 2, rx, (X1 - B0) / 2)

glyph('a', 30, bowl(14.5, 10.5), P(25, X1, 25, B0))
glyph('b', 32, P(7, C1, 7, B0), bowl(16.5, 10))
glyph('c', 28, arc(15, (B0 + X1) / 2, 11, (X1 - B0) / 2, 45, 315))
glyph('d', 32, P(25, C1, 25, B0), bowl(15, 10))
glyph('e', 30, P(5, 56, 25, 56) + arc(15, 56, 10, X1 - 56, 0, 180)[1:] +
      arc(15, 56, 10, 56 - B0, 180, 310)[1:])
glyph('f', 20, P(8.5, B0, 8.5, 108) + arc(16, 108, 7.5, 12, 180, 60)[1:], P(3, X1, 16, X1))
glyph('g', 30, bowl(14.5, 10.5), P(25, X1, 25, 22) + arc(15, 22, 10, 11, 0, -160)[1:])
glyph('h', 30, P(6.5, C1, 6.5, B0), P(6.5, 66) + arc(15.75, 66, 9.25, 12.5, 180, 0)[1:] +
      P(25, B0))
glyph('i', 14, P(7, B0, 7, X1), P(7, 100, 7, 103))
glyph('j', 16, P(9, X1, 9, 20) + arc(4, 20, 5, 9, 0, -110)[1:], P(9, 100, 9, 103))
glyph('k', 30, P(6.5, C1, 6.5, B0), P(24, X1, 8, 54), P(13, 60, 25, B0))
glyph('l', 14, P(7, C1, 7, B0))
glyph('m', 48, P(6.5, X1, 6.5, B0), P(6.5, 66) + arc(14.5, 66, 8, 12.5, 180, 0)[1:] +
      P(22.5, B0), P(22.5, 66) + arc(30.75, 66, 8.25, 12.5, 180, 0)[1:] + P(39, B0))
glyph('n', 30, P(6.5, X1, 6.5, B0), P(6.5, 66) + arc(15.75, 66, 9.25, 12.5, 180, 0)[1:] +
      P(25, B0))
glyph('o', 30, bowl(15, 10.5))
glyph('p', 32, P(7, X1, 7, D0), bowl(16.5, 10))
glyph('q', 32, P(25, X1, 25, D0), bowl(15, 10))
glyph('r', 22, P(6.5, X1, 6.5, B0), P(6.5, 62) + arc(15, 62, 8.5, 16.5, 180, 60)[1:])
glyph('s', 28, arc(14, 66, 9.5, 12.5, 30, 270) + arc(14, 46.5, 9.5, 13, 90, -150)[1:])
glyph('t', 24, P(9, 110, 9, 42) + arc(15.5, 42, 6.5, 8.5, 180, 300)[1:], P(3, X1, 18.5, X1))
glyph('u', 30, P(6.5, X1, 6.5, 46) + arc(15.75, 46, 9.25, 12.5, 180, 360)[1:], P(25, X1, 25, B0))
glyph('v', 30, P(5, X1, 15, B0, 25, X1))
glyph('w', 44, P(4.5, X1, 13, B0, 22, 68, 31, B0, 39.5, X1))
glyph('x', 30, P(5.5, X1, 24.5, B0), P(24.5, X1, 5.5, B0))
glyph('y', 30, P(5, X1, 15.5, B0 + 2), P(25, X1, 12, D0, 6, D0))
glyph('z', 28, P(5.5, X1, 22.5, X1, 5.5, B0, 23, B0))

# ---- digits (all 40 wide) ----------------------------------------------------------------
glyph('0', 40, ring(19.5, 75, 14.5, 41.5))
glyph('1', 40, P(12, 100, 23, C1, 23, B0))
glyph('2', 40, arc(19.5, 96, 14.5, 20.5, 160, -10) + P(34, 90, 6, B0, 34, B0))
glyph('3', 40, arc(19.5, 97.5, 13.5, 19, 155, -90)[:-1] + P(15, 78.5) +
      arc(19.5, 55, 15, 21.5, 90, -150)[1:])
glyph('4', 40, P(27, B0, 27, C1, 5, 56, 36, 56))
glyph('5', 40, P(33, C1, 10, C1, 8, 82) + arc(19.5, 61, 15, 25, 130, -150)[1:])
glyph('6', 40, arc(21, 93, 14, 23.5, 75, 180)[:-1] + arc(20, 60, 14.5, 26.5, 180, 540)[1:])
glyph('7', 40, P(5, C1, 34, C1, 15, B0))
glyph('8', 40, ring(19.5, 98.5, 12.5, 18), ring(19.5, 56, 14.5, 22.5))
glyph('9', 40, arc(19, 57, 14, 23.5, 255, 360)[:-1] + arc(20, 90, 14.5, 26.5, 0, 360)[1:])

# ---- punctuation -------------------------------------------------------------------------
glyph('!', 14, P(7, C1, 7, 54), P(7, B0 + 1, 7, B0 + 3))
glyph('"', 24, P(7, C1, 7, 98), P(17, C1, 17, 98))
glyph('#', 44, P(16, C1 - 6, 12, B0 + 4), P(32, C1 - 6, 28, B0 + 4), P(5, 91, 39, 91),
      P(4, 61, 38, 61))
glyph('$', 40, arc(20, 92, 13, 15, 25, 270) + arc(20, 60, 13, 17, 90, -155)[1:],
      P(20, C1 + 4, 20, B0 - 6))
glyph('%', 52, ring(13, 100, 8.5, 15), ring(37, 50, 8.5, 15), P(40, C1, 12, B0))
glyph('&', 46, P(41, B0, 15, 86) + arc(21, 101, 9, 15.5, 200, -20)[1:] +
      P(12, 64) + arc(22, 52, 14, 18.5, 150, 290)[1:] + P(41, 70))
glyph("'", 12, P(6, C1, 6, 98))
glyph('(', 20, arc(22, 72, 12, 52, 120, 240))
glyph(')', 20, arc(-2, 72, 12, 52, 60, -60))
glyph('*', 32, P(15.5, 112, 15.5, 74), P(6, 103, 25, 83), P(25, 103, 6, 83))
glyph('+', 40, P(19.5, 96, 19.5, 46), P(5, 71, 34, 71))
glyph(',', 14, P(7, B0 + 6, 7, B0 + 2, 4, 20))
glyph('.', 12, P(6, B0 + 1.5, 6, B0 + 3))
glyph('/', 28, P(22, C1, 5, B0))
glyph(':', 14, P(7, B0 + 1.5, 7, B0 + 3), P(7, 72, 7, 74))
glyph(';', 14, P(7, B0 + 6, 7, B0 + 2, 4, 20), P(7, 72, 7, 74))
glyph('=', 40, P(5, 83, 34, 83), P(5, 59, 34, 59))
glyph('?', 36, arc(17.5, 98, 12, 18.5, 160, -60) + P(17.5, 68, 17.5, 58), P(17.5, B0 + 1, 17.5, B0 + 3))
glyph('@', 58, arc(29, 75, 24, 41.5, -20, -330)[::-1], ring(27, 74, 8.5, 14),
      P(36, 90, 36, 64) + arc(42.5, 64, 6.5, 10, 180, 360)[1:] + P(49, 64) +
      arc(29, 75, 24, 41.5, -20, 0)[::-1][:-1])

RAW = {' ': bytes([0xE3]), '-': bytes([60, 4, 0x98, 0xC1])}
SHARED = {'`': '"'}

def dist_seg(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    L = dx * dx + dy * dy
    t = 0 if L == 0 else max(0, min(1, ((px - x1) * dx + (py - y1) * dy) / L))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))

def raster(width, strokes):
    cols = []
    for j in range(width):
        col = []
        for k in range(132):
            px, py = j + 0.5, k + 0.5
            ink = False
            for s in strokes:
                for i in range(len(s) - 1 if len(s) > 1 else 1):
                    x1, y1 = s[i]
                    x2, y2 = s[i + 1] if len(s) > 1 else s[i]
                    if dist_seg(px, py, x1, y1, x2, y2) <= R:
                        ink = True
                        break
                if ink:
                    break
            col.append(ink)
        cols.append(tuple(col))
    return cols

def encode(cols):
    out = bytearray()
    i = 0
    while i < len(cols):
        n = 1
        while i + n < len(cols) and cols[i + n] == cols[i] and n < 63:
            n += 1
        col = cols[i]
        k = 0
        while k < 132:
            if col[k]:
                e = k
                while e < 132 and col[e]:
                    e += 1
                out += bytes([k, e - k])
                k = e
            else:
                k += 1
        last = i + n == len(cols)
        out.append((0xC0 if last else 0x80) | n)
        i += n
    return bytes(out)

def decode(data):
    cols, pat = [], set()
    for_ = iter(range(len(data)))
    i = 0
    while i < len(data):
        b = data[i]
        if b < 128:
            pat |= set(range(b, b + data[i + 1]))
            i += 2
            continue
        cols += [frozenset(pat)] * (b & 63)
        pat = set()
        i += 1
        if b > 192:
            break
    return cols

def main():
    chars = (' 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@`'
             '!"#$%&\'()*+,-./:;=?')
    stream = bytearray()
    offsets = [0] * 128
    glyph_data = {}
    for ch in chars:
        if ch in SHARED:
            continue
        data = RAW[ch] if ch in RAW else encode(raster(*G[ch]))
        glyph_data[ch] = data
    # the stream begins with a blank byte so that no glyph sits at offset 0
    stream.append(0xC1)
    for ch in chars:
        if ch in SHARED:
            continue
        offsets[ord(ch)] = len(stream)
        stream += glyph_data[ch]
    for ch, src in SHARED.items():
        offsets[ord(ch)] = offsets[ord(src)]
    assert len(stream) <= 9272, len(stream)
    assert sum(1 for o in offsets if o) == 84, sum(1 for o in offsets if o)
    if '--preview' in sys.argv:
        for ch in sys.argv[sys.argv.index('--preview') + 1]:
            cols = decode(glyph_data[ch])
            print(ch, len(cols))
            for k in range(131, -1, -2):
                print(''.join('#' if (k in c or k - 1 in c) else '.' for c in cols))
        print('stream', len(stream), file=sys.stderr)
        return
    w = sys.stdout.write
    w('// Generated by tools/fontgen.py; edit the generator, not this file.\n')
    w('#include "vector_font.h"\n\nnamespace zsel {\n\n')
    w('const unsigned int kFontOffsets[128] = {\n')
    for i in range(0, 128, 8):
        w('    ' + ', '.join('%d' % o for o in offsets[i:i + 8]) + ',\n')
    w('};\n\n')
    w('const unsigned char kFontStream[%d] = {\n' % len(stream))
    for i in range(0, len(stream), 16):
        w('    ' + ', '.join('%d' % b for b in stream[i:i + 16]) + ',\n')
    w('};\n\nconst int kFontStreamSize = %d;\n\n} // namespace zsel\n' % len(stream))
    widths = {ch: len(decode(glyph_data[ch])) for ch in glyph_data}
    print('stream %d bytes' % len(stream), file=sys.stderr)

if __name__ == '__main__':
    main()
