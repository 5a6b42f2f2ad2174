"""The range marks' pictures in the sample data: textures of the map's
common dictionary TMapCommon.txd that the command ranges draw (premultiplied
RGBA rows, top row first).

  "outlineH" 64 x 64   a white band across rows 28..35 whose opacity falls
                       off from its middle; the horizontal outlines use
                       (2, 28)-(62, 36)
  "outlineV" 64 x 64   the same band down columns 28..35
  "ripple"   512 x 512 a soft white ring, radius 216..232 (the rings are drawn
                       at the texture's size times their growth, so the
                       picture's size sets how far they spread)
  "edge"     48 x 48   a white frame, 12 texels wide from texel 10, brightest
                       at its middle line; the map edges use (25, 10)-(37, 22)
                       and (10, 25)-(22, 37)
"""
import math

CLEAR = (0, 0, 0, 0)


def white(alpha):
    a = max(0, min(255, int(alpha)))
    return (a, a, a, a)


def band(horizontal):
    rows = [[CLEAR] * 64 for _ in range(64)]
    for y in range(64):
        for x in range(64):
            across = y if horizontal else x
            if 28 <= across < 36:
                rows[y][x] = white(255 * (1 - abs(across + 0.5 - 32) / 4.5))
    return rows


def ripple():
    size, middle, half_width = 512, 224, 8
    rows = [[CLEAR] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
            if abs(d - middle) < half_width:
                rows[y][x] = white(255 * (1 - abs(d - middle) / half_width))
    return rows


def edge():
    rows = [[CLEAR] * 48 for _ in range(48)]
    for y in range(48):
        for x in range(48):
            # Distance into the frame from its outer line at texel 10.
            inner = min(x, y, 47 - x, 47 - y) - 10
            if 0 <= inner < 12:
                rows[y][x] = white(255 * (1 - abs(inner + 0.5 - 6) / 6.5))
    return rows


def textures():
    """(name, rows) of the range marks' textures."""
    return [("outlineH", band(True)), ("outlineV", band(False)), ("ripple", ripple()),
            ("edge", edge())]
