"""The resident icon dictionary of the sample data: data/images/schips.txd,
and the battle HUD's warship chips beside it in data/images/ws_btl/.

A texture dictionary is a zip archive whose entries are texture images,
named by the icon they hold without folders or extension: "sk%04d" skill
icons, "op%04d" option-part icons, "wp%02d" weapon-category icons, and
the 11-character spec id of a master-data record (series letter, four
digits, kind letter, five digits) for its portrait or machine icon.

Every icon here is a 32 x 32 drawing of simple coloured shapes, written
either as PNG or in the program's raw texture format (encode_dds writes
uncompressed DDS images for the other dictionaries):

  offset 0  " XET" magic          offset 4  version 0x00020100 (LE)
  offset 8  pixel format code     offset 12 width (u16 LE), 14 height
  offset 20 pixel data size       offset 32 pixel data
  code 0 ARGB_8888 and 1 RGBA_8888: each pixel's four bytes stored
  reversed; code 2 RGB_888: first and third byte exchanged; code 3:
  one palette index per pixel, followed by a 256-entry palette of
  4-byte ARGB entries (a, r, g, b).

Entries are deflated, with their sizes in the local headers (the reader
needs them there), and carry a fixed time stamp so the file is the same
on every build.
"""
import itertools
import json
import math
import os
import struct
import zipfile
import zlib

SIZE = 32
DICTIONARY = os.path.join("data", "images", "schips.txd")

RAW_MAGIC = b" XET"
RAW_VERSION = 0x00020100
RAW_ARGB, RAW_RGBA, RAW_RGB, RAW_INDEXED = 0, 1, 2, 3


# --- drawing --------------------------------------------------------------

def inside(shape, x, y):
    """Whether the pixel centre (x, y) lies in the shape (unit square
    coordinates, -1..1 across the icon)."""
    u = (x + 0.5) / SIZE * 2.0 - 1.0
    v = (y + 0.5) / SIZE * 2.0 - 1.0
    if shape == "circle":
        return u * u + v * v <= 0.8 * 0.8
    if shape == "square":
        return abs(u) <= 0.7 and abs(v) <= 0.7
    if shape == "diamond":
        return abs(u) + abs(v) <= 0.85
    if shape == "triangle":
        return v >= -0.75 and v <= 0.75 and abs(u) <= (v + 0.75) / 1.5 * 0.8
    if shape == "ring":
        r = math.sqrt(u * u + v * v)
        return 0.45 <= r <= 0.85
    if shape == "cross":
        return (abs(u) <= 0.25 and abs(v) <= 0.8) or (abs(v) <= 0.25 and abs(u) <= 0.8)
    raise ValueError(shape)


def draw_rgba(shape, colour, background=(0, 0, 0, 0)):
    """Rows of (r, g, b, a) tuples, top row first: the shape in colour on
    the background, with a one-pixel darker rim around the icon."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if inside(shape, x, y):
                row.append(colour)
            elif x in (0, SIZE - 1) or y in (0, SIZE - 1):
                row.append((32, 32, 32, 255))
            else:
                row.append(background)
        rows.append(row)
    return rows


# --- PNG ------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(rows):
    """8-bit RGBA PNG (colour type 6), filter 0 on every row."""
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


# --- uncompressed DDS -----------------------------------------------------

DDS_BGRA, DDS_RGBA, DDS_BGR = "bgra", "rgba", "bgr"

# bit count, red/green/blue/alpha masks and pixel-format flags (0x40 RGB,
# 0x1 alpha) of each layout, and the byte order of one stored pixel.
DDS_LAYOUTS = {
    DDS_BGRA: (32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x41, (2, 1, 0, 3)),
    DDS_RGBA: (32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0x41, (0, 1, 2, 3)),
    DDS_BGR: (24, (0xFF0000, 0xFF00, 0xFF, 0), 0x40, (2, 1, 0)),
}


def reordered(rows, order):
    """The rows' pixels packed, pixel by pixel, as the channels `order`
    lists (indexes into each pixel, all of one length)."""
    flat = bytes(itertools.chain.from_iterable(itertools.chain.from_iterable(rows)))
    count = sum(len(row) for row in rows)
    size = len(flat) // count if count else 0
    if size * count != len(flat):
        raise ValueError("pixels of differing lengths")
    out = bytearray(count * len(order))
    for place, channel in enumerate(order):
        out[place::len(order)] = flat[channel::size]
    return bytes(out)


def encode_dds(rows, layout=DDS_BGRA):
    """An uncompressed DDS image of the (r, g, b, a) rows: the 128-byte
    header (size 124, flags caps|height|width|pixel format|pitch, the row
    pitch, one level, the 32-byte pixel format) then packed rows, top row
    first."""
    bits, masks, flags, order = DDS_LAYOUTS[layout]
    width, height = len(rows[0]), len(rows)
    pitch = width * bits // 8
    header = b"DDS " + struct.pack("<7I", 124, 0x100F, height, width, pitch, 0, 1) + bytes(44)
    header += struct.pack("<4I", 32, flags, 0, bits) + struct.pack("<4I", *masks)
    header += struct.pack("<I", 0x1000) + bytes(16)
    return header + reordered(rows, order)


# --- raw texture format ---------------------------------------------------

def raw_header(code, width, height, data_size):
    header = bytearray(32)
    header[0:4] = RAW_MAGIC
    struct.pack_into("<I", header, 4, RAW_VERSION)
    header[8] = code
    struct.pack_into("<HH", header, 12, width, height)
    struct.pack_into("<I", header, 20, data_size)
    return bytes(header)


def encode_raw_direct(rows, code):
    """ARGB_8888, RGBA_8888 or RGB_888 pixels, stored as the loader expects
    them before it reverses (or exchanges) the bytes of every pixel."""
    orders = {
        RAW_ARGB: (2, 1, 0, 3),  # device bytes a r g b, stored reversed
        RAW_RGBA: (3, 2, 1, 0),  # device bytes r g b a, stored reversed
        RAW_RGB: (2, 1, 0),      # device bytes r g b, first and third exchanged
    }
    if code not in orders:
        raise ValueError(code)
    if any(len(pixel) != 4 for row in rows for pixel in row):
        raise ValueError("pixels must be (r, g, b, a)")
    data = reordered(rows, orders[code])
    return raw_header(code, len(rows[0]), len(rows), len(data)) + data


def encode_raw_indexed(indexes, palette):
    """One palette index per pixel, then 256 ARGB palette entries."""
    data = bytes(i for row in indexes for i in row)
    entries = bytearray()
    for i in range(256):
        a, r, g, b = palette[i] if i < len(palette) else (0, 0, 0, 0)
        entries += bytes((a, r, g, b))
    return raw_header(RAW_INDEXED, len(indexes[0]), len(indexes), len(data)) + data + bytes(entries)


def indexed_shape(shape, levels):
    """Palette indexes: 0 outside the shape, rising 1..levels from the
    top of the icon to the bottom inside it."""
    rows = []
    for y in range(SIZE):
        level = 1 + y * levels // SIZE
        rows.append([level if inside(shape, x, y) else 0 for x in range(SIZE)])
    return rows


def gradient_palette(start, end, levels):
    """Entry 0 transparent, entries 1..levels from start to end colour."""
    palette = [(0, 0, 0, 0)]
    for i in range(levels):
        t = i / max(1, levels - 1)
        colour = tuple(round(s + (e - s) * t) for s, e in zip(start, end))
        palette.append((255,) + colour)
    return palette


# --- the dictionary -------------------------------------------------------

def icons():
    """(entry name, image bytes) of every icon, in archive order."""
    out = []
    # Skill icons: PNG.
    skills = [("circle", (220, 60, 60, 255)), ("square", (60, 160, 220, 255)),
              ("diamond", (240, 200, 40, 255)), ("triangle", (80, 200, 90, 255))]
    for number, (shape, colour) in enumerate(skills, start=1):
        out.append(("sk%04d" % number, encode_png(draw_rgba(shape, colour))))
    # Option-part icons: indexed raw textures with a gradient palette.
    parts = [("ring", (255, 120, 0), (120, 0, 60)), ("cross", (200, 200, 255), (20, 20, 120)),
             ("circle", (180, 255, 180), (0, 90, 40))]
    for number, (shape, start, end) in enumerate(parts, start=1):
        out.append(("op%04d" % number, encode_raw_indexed(indexed_shape(shape, 16),
                                                          gradient_palette(start, end, 16))))
    # Weapon-category icons: direct raw textures.
    weapons = [("triangle", (200, 200, 200, 255), RAW_ARGB), ("cross", (255, 80, 80, 255), RAW_ARGB),
               ("diamond", (80, 80, 255, 255), RAW_RGBA), ("square", (255, 255, 255, 255), RAW_RGB)]
    for number, (shape, colour, code) in enumerate(weapons):
        background = (40, 40, 40, 255) if code == RAW_RGB else (0, 0, 0, 0)
        out.append(("wp%02d" % number, encode_raw_direct(draw_rgba(shape, colour, background), code)))
    # Record icons by spec id: the sample character's portrait and a unit.
    out.append(("T0001C00001", encode_png(draw_rgba("circle", (250, 210, 170, 255), (70, 90, 140, 255)))))
    out.append(("T0001U00001", encode_raw_direct(draw_rgba("diamond", (150, 150, 160, 255)), RAW_RGBA)))
    out.extend(master_chips())
    out.extend(master_skill_icons())
    return out


# The chip of every machine and character of the sample master data, so
# that the lists and panels that show a unit or a pilot by its chip show
# one: units as diamonds, warships as squares, characters as circles, each
# record in a colour of its own.
CHIP_KINDS = (("units", "diamond"), ("warships", "square"), ("characters", "circle"),
              ("generic_characters", "circle"))
CHIP_COLOURS = ((230, 120, 90, 255), (110, 190, 240, 255), (240, 220, 90, 255),
                (140, 220, 140, 255), (210, 140, 230, 255), (250, 170, 60, 255))


def master_chips():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")
    with open(path, encoding="utf-8") as f:
        source = json.load(f)
    chips = []
    for kind, shape in CHIP_KINDS:
        for n, record in enumerate(source.get(kind, [])):
            colour = CHIP_COLOURS[n % len(CHIP_COLOURS)]
            chips.append((record["id"], encode_png(draw_rgba(shape, colour, (40, 50, 80, 255)))))
    return chips


# The icon of every skill and ability of the sample master data ("sk" and
# its four-digit code), so that the skill and ability lists show one:
# skills as triangles, abilities as diamonds. Codes the drawings above
# already have keep theirs.
def master_skill_icons():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")
    with open(path, encoding="utf-8") as f:
        source = json.load(f)
    taken = {1, 2, 3, 4}
    out = []
    for kind, shape in (("skills", "triangle"), ("effects", "diamond")):
        for n, record in enumerate(source.get(kind, [])):
            code = record.get("code")
            if code is None:
                continue
            if code in taken:
                continue
            taken.add(code)
            colour = CHIP_COLOURS[n % len(CHIP_COLOURS)]
            out.append(("sk%04d" % code, encode_png(draw_rgba(shape, colour, (30, 30, 40, 255)))))
    return out


# The battle HUD's unit chip of each warship of the sample master data: an
# uncompressed DDS image named by the warship's spec id, without extension,
# in the square of its dictionary chip.
WARSHIP_BATTLE_CHIPS = os.path.join("data", "images", "ws_btl")


def warship_battle_chips():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")
    with open(path, encoding="utf-8") as f:
        warships = json.load(f)["warships"]
    return [(record["id"], encode_dds(draw_rgba("square", CHIP_COLOURS[n % len(CHIP_COLOURS)],
                                                (40, 50, 80, 255))))
            for n, record in enumerate(warships)]


def write_dictionary(path, entries):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def build(out):
    write_dictionary(os.path.join(out, DICTIONARY), icons())
    folder = os.path.join(out, WARSHIP_BATTLE_CHIPS)
    os.makedirs(folder, exist_ok=True)
    for name, data in warship_battle_chips():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
