"""Resident data of the tactical map in the sample data set:
data/tmap/resident/MapTypes.cdb, the map types table.

MapTypes.cdb (little-endian) stores its version first and its magic
'MTYP' second (the bytes "PYTM"), then the record count and 12-byte
records: layer classes (five 2-bit classes, layer k in bits 2k and 2k+1),
the offsets of the class-1, -2 and -3 battle terrain texts counted from the
start of the record, flags, the map type id and a zero byte. The texts
follow the records, NUL-terminated.

Terrain layers: 0 space, 1 air, 2 ground, 3 water surface, 4 under water.
Flags: bits 0..4 per-layer piece flags, bits 5..12 optional piece parts
(bit 9 no layer distinction, bit 10 class-1 text for units passing the
battle set-up's machine test).
"""
import os
import struct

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


def build(out):
    folder = os.path.join(out, "data", "tmap", "resident")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "MapTypes.cdb"), "wb") as f:
        f.write(map_types_image())
