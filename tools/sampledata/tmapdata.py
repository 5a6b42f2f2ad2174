"""Resident data of the tactical map in the sample data set, under
data/tmap/resident/: MapTypes.cdb, the map types table, and the resident
map lists effectList.dat, mapWeaponList.dat, movieList.dat and
powerUpList.dat.

MapTypes.cdb (little-endian) stores its version first and its magic
'MTYP' second (the bytes "PYTM"), then the record count and 12-byte
records: layer classes (five 2-bit classes, layer k in bits 2k and 2k+1),
the offsets of the class-1, -2 and -3 battle terrain texts counted from the
start of the record, flags, the map type id and a zero byte. The texts
follow the records, NUL-terminated.

The resident packages the map start asks for:
  data/tmap/txds/TMapCommon.txd      common textures (uncompressed DDS):
      "cursor" (left half the frame, right half its glow), the markers
      "marker_N"/"marker_NL", "marker_A"/"marker_AL", "marker_T"/"marker_TL",
      "multi_lock" and the unit "shadow"
  data/tmap/txds/TMapCommonLua.zip   common scripts: "lock.luac", the
      lock-on text settings (none set: the text effector keeps its defaults)
  data/layout/map/tmapLayout.pkd     map layout packages (none yet: a valid
      package without entries)
  data/tmap/resident/tmapEffect.pkd  map effect packages (none yet: a valid
      package without entries)

Terrain layers: 0 space, 1 air, 2 ground, 3 water surface, 4 under water.
Flags: bits 0..4 per-layer piece flags, bits 5..12 optional piece parts
(bit 9 no layer distinction, bit 10 class-1 text for units passing the
battle set-up's machine test).
"""
import json
import os
import struct
import zipfile

import icons
import pkd

MASTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")

MAGIC = 0x4D545950
VERSION = 0x01050002

# id, {layer: class}, (class-1, class-2, class-3 texts), flags
MAP_TYPES = [
    (0, {0: 1}, ("space", "", ""), 0x0001 | 0x1860),
    (1, {1: 1, 2: 2}, ("air", "ground", ""), 0x0004 | 0x1860 | 0x0400),
    (2, {1: 1, 2: 2}, ("air", "city", ""), 0x0004 | 0x1860),
    (3, {0: 1}, ("colony", "", ""), 0x0200 | 0x1860),
    (4, {1: 1, 3: 2, 4: 3}, ("air", "sea", "undersea"), 0x0008 | 0x1860),
    (5, {1: 1, 3: 2, 4: 3}, ("air", "ocean", "deepsea"), 0x0018 | 0x1860),
    (6, {2: 2}, ("", "fortress", ""), 0x0000),
]


def map_types_image():
    records = b""
    texts = b""
    count = len(MAP_TYPES)
    text_base = 12 + 12 * count
    text_offsets = {}
    for index, (type_id, classes, names, flags) in enumerate(MAP_TYPES):
        word = 0
        for layer, layer_class in classes.items():
            word |= layer_class << (2 * layer)
        record_at = 12 + 12 * index
        offsets = []
        for name in names:
            if name not in text_offsets:
                text_offsets[name] = text_base + len(texts)
                texts += name.encode("ascii") + b"\0"
            offsets.append(text_offsets[name] - record_at)
        records += struct.pack("<HHHHHBB", word, *offsets, flags, type_id, 0)
    return struct.pack("<IIi", VERSION, MAGIC, count) + records + texts


# The lists' magics as the files store them: the four letters reversed.
def magic(letters):
    return letters[::-1].encode("ascii")


def text(value):
    data = value.encode("ascii")
    assert len(data) < 256
    return struct.pack("<B", len(data)) + data


# Effect numbers and their effect packages (map effects, then SSA
# effects), ascending by number.
EFFECTS = [(1, "tmap_hit_s"), (2, "tmap_hit_m"), (3, "tmap_explode"), (10, "tmap_levelup")]
SSA_EFFECTS = [(100, "ssa_appear"), (101, "ssa_warp")]


def effect_list_image():
    out = magic("TMEL")
    for table in (EFFECTS, SSA_EFFECTS):
        out += struct.pack("<I", len(table))
        for number, name in table:
            out += struct.pack("<I", number) + text(name)
    return out


def master_data():
    with open(MASTER, encoding="utf-8") as f:
        return json.load(f)


def map_weapons(master):
    """(unit key, effect name, piece animation, kind, offset y, offset x) for
    the warships of the master data: every key is a machine that exists."""
    ships = [w["id"] for w in master["warships"]]
    return [(ship, "mw_%s" % ship.lower(), index == 0, 1 + index, 1, 2)
            for index, ship in enumerate(ships)]


def map_weapon_list_image(master):
    entries = map_weapons(master)
    out = magic("TMMW") + struct.pack("<I", len(entries))
    for key, name, _, _, _, _ in entries:
        out += text(key) + text(name)
    out += bytes(1 if anime else 0 for _, _, anime, _, _, _ in entries)
    for _, _, _, kind, y, x in entries:
        out += struct.pack("<BBB", kind, y, x)
    return out


# (fade flag, movie id, value) of the first and the second table.
MOVIES_FIRST = [(1, 1, 0), (0, 2, 0)]
MOVIES_SECOND = [(1, 1, 0), (1, 3, 0)]


def movie_list_image():
    out = magic("TMML")
    for table in (MOVIES_FIRST, MOVIES_SECOND):
        out += struct.pack("<H", len(table))
        for fade, movie, value in table:
            out += struct.pack("<BBH", fade, movie, value)
    return out


def power_up_list_image(master):
    """One record per enemy machine of each stage and difficulty level, the
    first of each stage also naming a character whose ability is won."""
    characters = [c["id"] for c in master["characters"]]
    out = b""
    count = 0
    for stage_index, stage in enumerate(master["stages"]):
        for level in range(3):
            for unit_index, (unit, _) in enumerate(stage["units"]):
                spec = characters[stage_index % len(characters)] if unit_index == 0 else ""
                out += struct.pack("<IB", stage["id"], level) + text(spec)
                out += struct.pack("<I", 0) + text(unit)
                out += struct.pack("<IH", 500 * (level + 1), 10 * level)
                out += struct.pack("<5H", *[5 * level] * 5) + bytes(5)
                out += struct.pack("<BBBBHH", (10, 20, 30)[level], 0, 0, 0, 0, 0)
                count += 1
    return magic("PULD") + struct.pack("<I", count) + out


def cursor_rows():
    """64 x 32: a square frame on the left, its wider soft glow on the right."""
    rows = []
    for y in range(32):
        row = []
        for x in range(64):
            u, v = x % 32, y
            edge = min(u, v, 31 - u, 31 - v)
            if x < 32:
                row.append((255, 230, 90, 255) if edge < 2 else (0, 0, 0, 0))
            else:
                row.append((255, 240, 160, max(0, 200 - 50 * edge)) if edge < 4 else (0, 0, 0, 0))
        rows.append(row)
    return rows


def shadow_rows():
    """32 x 32: a soft dark ellipse."""
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            u, v = (x + 0.5) / 16 - 1, ((y + 0.5) / 16 - 1) * 2
            d = u * u + v * v
            row.append((0, 0, 0, int(160 * (1 - d))) if d < 1 else (0, 0, 0, 0))
        rows.append(row)
    return rows


def common_textures():
    """(entry name, DDS image) of the common dictionary, in three layouts."""
    marker = lambda shape, colour: icons.draw_rgba(shape, colour)
    return [
        ("cursor.dds", icons.encode_dds(cursor_rows(), icons.DDS_BGRA)),
        ("marker_N.dds", icons.encode_dds(marker("square", (90, 160, 255, 160)))),
        ("marker_NL.dds", icons.encode_dds(marker("ring", (160, 210, 255, 255)))),
        ("marker_A.dds", icons.encode_dds(marker("square", (255, 80, 60, 160)), icons.DDS_RGBA)),
        ("marker_AL.dds", icons.encode_dds(marker("cross", (255, 150, 120, 255)), icons.DDS_RGBA)),
        ("marker_T.dds", icons.encode_dds(marker("square", (90, 230, 120, 160)))),
        ("marker_TL.dds", icons.encode_dds(marker("diamond", (170, 255, 190, 255)))),
        ("multi_lock.dds", icons.encode_dds(marker("ring", (255, 60, 60, 255)), icons.DDS_BGR)),
        ("shadow.dds", icons.encode_dds(shadow_rows(), icons.DDS_BGRA)),
    ]


LOCK_SCRIPT = b"""-- Lock-on text settings of the map cursor. No setting is given: the
-- text effector keeps its defaults.
"""


def build_packages(out):
    icons.write_dictionary(os.path.join(out, "data", "tmap", "txds", "TMapCommon.txd"),
                           common_textures())
    # A texture dictionary is a plain zip: the same writer serves the scripts.
    icons.write_dictionary(os.path.join(out, "data", "tmap", "txds", "TMapCommonLua.zip"),
                           [("lock.luac", LOCK_SCRIPT)])
    pkd.write_pkd(os.path.join(out, "data", "layout", "map", "tmapLayout.pkd"), [])
    pkd.write_pkd(os.path.join(out, "data", "tmap", "resident", "tmapEffect.pkd"), [])


def build(out):
    folder = os.path.join(out, "data", "tmap", "resident")
    os.makedirs(folder, exist_ok=True)
    master = master_data()
    files = {
        "MapTypes.cdb": map_types_image(),
        "effectList.dat": effect_list_image(),
        "mapWeaponList.dat": map_weapon_list_image(master),
        "movieList.dat": movie_list_image(),
        "powerUpList.dat": power_up_list_image(master),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    build_packages(out)
