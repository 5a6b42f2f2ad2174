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
  "cursor03a" 64 x 64  the lock-on marker's inner frame: a white line 3
                       texels wide, 4 in from the edge, cut to its corners
  "cursor03b" 64 x 64  the lock-on marker's outer frame: corner brackets 6
                       texels wide along the edge, 20 long
  "sq_attack" 24 x 24  the top-left quarter of a unit's square (drawn
                       mirrored): a 3-texel white border and a fill of
                       opacity 96 (of 255)
  "sq_capture" 24 x 24 the same quarter with a dashed border (a unit that
                       may be captured)
  "ewac"     32 x 32   the early-warning mark: a white ring, radius 11..14
  "noise"    64 x 64   grey speckles from a fixed sequence (the scatter area
                       tiles it one texel per world unit)
  "gridLine" 64 x 64   one cell of the map's grid: a white line 1 texel
                       wide along its left and top edges, repeated along a
                       run (each border of the grid gets one line)
  "gridOutlineH" 128 x 128, "gridOutlineV" 128 x 128  the map's outline:
                       a white band over rows (columns) 63..66
  "target_spot" 64 x 64  the free-placement area's nine-patch frame: a white
                       border 6 texels wide round a faint fill (opacity 48)
  "target spot_01" 64 x 64  the goal area's nine-patch, also the frame a
                       script blinks around a unit (its top-left quarter
                       drawn mirrored): a white border 4 texels wide round a
                       fill of opacity 128
  "sunthrel_beam" 64 x 64  the energy beam between two units, laid along
                       its rows: a pale blue glow across the rows whose
                       opacity falls off from the middle (rows 31 and 32)
                       to nothing at the edges
  "lucent_01".."_05", "noise_01".."_10", "recovery_01".."_07",
  "sunthrel_01".."_20"  16 x 16 frames of the area animations: a tinted
                       disc whose radius grows with the frame number
"""
import math

CLEAR = (0, 0, 0, 0)
# The squares' fill opacity (of 255) inside their border.
SQUARE_FILL = 96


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


def lock_frame(inset, width, corner_length):
    rows = [[CLEAR] * 64 for _ in range(64)]
    for y in range(64):
        for x in range(64):
            across = min(x, y, 63 - x, 63 - y) - inset
            along = min(max(min(x, 63 - x), min(y, 63 - y)), 64)
            if 0 <= across < width and along < corner_length:
                rows[y][x] = white(255)
    return rows


def spot(border, fill):
    rows = [[white(fill)] * 64 for _ in range(64)]
    for y in range(64):
        for x in range(64):
            if min(x, y, 63 - x, 63 - y) < border:
                rows[y][x] = white(255)
    return rows


def square(dashed):
    rows = [[white(SQUARE_FILL)] * 24 for _ in range(24)]
    for y in range(24):
        for x in range(24):
            edge_distance = min(x, y)
            along = max(x, y)
            if edge_distance < 3 and (not dashed or (along // 4) % 2 == 0):
                rows[y][x] = white(230)
    return rows


# The area animations' kinds: name, frames, tint (red, green, blue).
AREA_ANIMATIONS = (("lucent", 5, (0.6, 0.9, 1.0)), ("noise", 10, (0.8, 0.8, 0.8)),
                   ("recovery", 7, (0.4, 1.0, 0.5)), ("sunthrel", 20, (1.0, 0.85, 0.3)))
AREA_FRAME_SIZE = 16


def tinted(tint, alpha):
    a = max(0, min(255, int(alpha)))
    return tuple(int(c * a) for c in tint) + (a,)


def ring(size, inner, outer):
    rows = [[CLEAR] * size for _ in range(size)]
    centre = size / 2
    for y in range(size):
        for x in range(size):
            if inner <= math.hypot(x + 0.5 - centre, y + 0.5 - centre) < outer:
                rows[y][x] = white(220)
    return rows


def speckles(size):
    rows = [[CLEAR] * size for _ in range(size)]
    state = 12345
    for y in range(size):
        for x in range(size):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            rows[y][x] = white((state >> 16) % 200)
    return rows


def area_frame(tint, frame, frames):
    size = AREA_FRAME_SIZE
    radius = 2 + (size / 2 - 2) * (frame + 1) / frames
    rows = [[CLEAR] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) < radius:
                rows[y][x] = tinted(tint, 150)
    return rows


def area_textures():
    out = [("ewac", ring(32, 11, 14)), ("noise", speckles(64))]
    for name, frames, tint in AREA_ANIMATIONS:
        out += [("%s_%02d" % (name, f + 1), area_frame(tint, f, frames)) for f in range(frames)]
    return out


def beam():
    rows = []
    for y in range(64):
        a = max(0.0, 1 - abs(y + 0.5 - 32) / 32) ** 1.5
        rows.append([(int(150 * a), int(220 * a), int(255 * a), int(255 * a))] * 64)
    return rows


def grid_cell():
    rows = [[CLEAR] * 64 for _ in range(64)]
    for y in range(64):
        for x in range(64):
            if x == 0 or y == 0:
                rows[y][x] = white(255)
    return rows


def grid_outline(horizontal):
    rows = [[CLEAR] * 128 for _ in range(128)]
    for y in range(128):
        for x in range(128):
            if 63 <= (y if horizontal else x) <= 66:
                rows[y][x] = white(255)
    return rows


def textures():
    """(name, rows) of the range marks' and the grid's textures."""
    return [("gridLine", grid_cell()), ("gridOutlineH", grid_outline(True)),
            ("gridOutlineV", grid_outline(False)), ("outlineH", band(True)), ("outlineV", band(False)), ("ripple", ripple()),
            ("edge", edge()), ("cursor03a", lock_frame(4, 3, 64)),
            ("cursor03b", lock_frame(0, 6, 20)), ("sq_attack", square(False)),
            ("sq_capture", square(True)), ("target_spot", spot(6, 48)),
            ("target spot_01", spot(4, 128)), ("sunthrel_beam", beam())] + area_textures()
