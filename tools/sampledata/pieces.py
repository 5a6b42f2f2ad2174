"""Unit pieces of the sample data: one piece package per machine of the
master data, data/tmap/koma/<spec id>.pkd.

A piece package is a PKD container holding the zip "<spec id>a.zip", the
unit's main piece. The zip holds extension-less uncompressed DDS images,
one per facing in image order (up, down, left, right: facing 0 is image 0,
facing 1 image 3, facing 2 image 1, facing 3 image 2); a warship's piece
holds its four shadows after them (image i + 4 is the shadow of image i).
Every piece has a "config.luac" (Lua source text) naming its engine sound
per terrain layer; a warship's also moves and fades the shadow.
The pieces are still images: top views of a machine pointing the way it
faces, drawn from simple shapes so that the map shows which way each unit
looks.

Beside the package, every machine has its moving piece, the loose zip
data/tmap/koma/<spec id>b.zip that the map shows while the unit travels
from cell to cell: the same facings (and shadows and configuration), the
engine lit behind the tail.
"""
import io
import math
import os
import zipfile

import icons
import memo
import pkd
import tmapdata

SIZE = 96
FOLDER = os.path.join("data", "tmap", "koma")

# Image order of the facings: up, down, left, right (the direction the
# nose points, as angles on screen with y down).
IMAGE_ANGLES = [-math.pi / 2, math.pi / 2, math.pi, 0.0]

# Body colours by the spec id's series digits.
SERIES_COLOURS = {
    "1300": (96, 132, 196),
    "1400": (196, 96, 88),
}
OTHER_COLOUR = (104, 176, 104)

# Every piece's engine sound per terrain layer, played when it turns or
# changes form (sounds.py puts them into the resident bank).
LAYER_SOUNDS = b"""SpaceSE = "sb10301"
SkySE = "sb10302"
GroundSE = "sb10303"
SurfaceSE = "sb10304"
WaterSE = "sb10305"
"""

UNIT_CONFIG = b"""-- the sample unit's piece
""" + LAYER_SOUNDS

WARSHIP_CONFIG = b"""-- the sample warship's piece: the shadow sits a little below the hull
-- and is lighter than a unit's
""" + LAYER_SOUNDS + b"""ShadowAdjustPosition = {{0, 6}, {0, 6}, {0, 6}, {0, 6}, {0, 6}, {0, 6}, {0, 6}, {0, 6}}
ShadowAlpha = {96, 96, 96, 96, 96, 96, 96, 96}
isVisibleUseMapWeapon = true
"""


def rotate(u, v, angle):
    """(u, v) in the piece's own frame (nose along +u) to the screen."""
    c, s = math.cos(angle), math.sin(angle)
    return u * c - v * s, u * s + v * c


def local(x, y, angle):
    """The piece's own coordinates (-1..1, nose along +u) of pixel (x, y)
    of an image facing `angle`."""
    px = (x + 0.5) / SIZE * 2.0 - 1.0
    py = (y + 0.5) / SIZE * 2.0 - 1.0
    return rotate(px, py, -angle)


def unit_shape(u, v, variant):
    """Which part of a unit covers (u, v): 2 nose, 1 body or wing, 0 none."""
    span = 0.55 + 0.05 * (variant % 3)
    if u > 0.25 and u < 0.8 and abs(v) < (0.8 - u) * 0.45:
        return 2
    if u * u / 0.3 + v * v / 0.09 <= 1.0:
        return 1
    if -0.35 <= u <= 0.05 and abs(v) <= span:
        return 1
    if -0.75 <= u <= -0.55 and abs(v) <= 0.3:
        return 1
    return 0


def warship_shape(u, v, variant):
    """The hull of a warship: a long pointed body with a bridge."""
    if -0.8 <= u <= 0.45 and abs(v) <= 0.28:
        if -0.3 <= u <= 0.0 and abs(v) <= 0.12:
            return 2
        return 1
    if 0.45 < u <= 0.9 and abs(v) <= (0.9 - u) * 0.62:
        return 1
    if variant % 2 == 1 and -0.7 <= u <= -0.4 and abs(v) <= 0.4:
        return 1
    return 0


# The engine flame of a moving piece, behind the tail.
FLAME = (255, 176, 64, 255)


def moving(shape):
    """The shape with its engine lit: 3 where the flame shows."""
    def lit(u, v, variant):
        part = shape(u, v, variant)
        if part == 0 and -0.98 <= u <= -0.78 and abs(v) <= 0.1 + (u + 0.98) * 0.4:
            return 3
        return part
    return lit


def piece_rows(shape, angle, colour, variant):
    light = tuple(min(255, c + 80) for c in colour)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            u, v = local(x, y, angle)
            part = shape(u, v, variant)
            if part == 3:
                row.append(FLAME)
            elif part == 2:
                row.append(light + (255,))
            elif part == 1:
                # A rim one step darker so pieces read apart on the grid.
                edge = any(shape(*local(x + dx, y + dy, angle), variant) == 0
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                c = tuple(max(0, k - 60) for k in colour) if edge else colour
                row.append(c + (255,))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def shadow_rows(shape, angle, variant):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            u, v = local(x, y, angle)
            row.append((0, 0, 0, 160) if shape(u, v, variant) else (0, 0, 0, 0))
        rows.append(row)
    return rows


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return buffer.getvalue()


def piece_entries(spec_id, warship, variant, travelling=False):
    colour = SERIES_COLOURS.get(spec_id[1:5], OTHER_COLOUR)
    hull = warship_shape if warship else unit_shape
    # The flame casts no shadow.
    shape = moving(hull) if travelling else hull
    entries = [("%s_%d" % (spec_id, i), icons.encode_dds(piece_rows(shape, a, colour, variant)))
               for i, a in enumerate(IMAGE_ANGLES)]
    if warship:
        entries += [("%s_s%d" % (spec_id, i), icons.encode_dds(shadow_rows(hull, a, variant)))
                    for i, a in enumerate(IMAGE_ANGLES)]
        entries.append(("config.luac", WARSHIP_CONFIG))
    else:
        entries.append(("config.luac", UNIT_CONFIG))
    return entries


@memo.cached
def piece_zip(spec_id, warship, variant, travelling):
    """The zip of a piece's pictures and configuration (piece_entries)."""
    return zip_bytes(piece_entries(spec_id, warship, variant, travelling))


def build(out):
    master = tmapdata.master_data()
    machines = [(u["id"], False) for u in master["units"]]
    machines += [(w["id"], True) for w in master["warships"]]
    for variant, (spec_id, warship) in enumerate(machines):
        main = piece_zip(spec_id, warship, variant, False)
        pkd.write_pkd(os.path.join(out, FOLDER, spec_id + ".pkd"), [(spec_id + "a.zip", main)])
        # The moving piece is read by name from the piece folder.
        with open(os.path.join(out, FOLDER, spec_id + "b.zip"), "wb") as f:
            f.write(piece_zip(spec_id, warship, variant, True))
