"""The title music list of the sample data: data/resident/TitleBgmList.cdb.

Little-endian 32-bit words: word 0 unused, word 1 the default music, then
records of a title number, a count and that many words (music numbers at
the odd positions), ended by 0xFFFFFFFF. The sample stages carry no title
number, so the title plays the default music; the one record shows the
layout for title number 10 (music 2 and 3).
"""
import os
import struct

TARGET = os.path.join("data", "resident", "TitleBgmList.cdb")
DEFAULT_MUSIC = 1
RECORDS = [(10, [0, 2, 0, 3])]
END = 0xFFFFFFFF


def words():
    out = [0, DEFAULT_MUSIC]
    for title, values in RECORDS:
        out += [title, len(values)] + values
    return out + [END]


def build(out):
    path = os.path.join(out, TARGET)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = words()
    with open(path, "wb") as f:
        f.write(struct.pack("<%dI" % len(data), *data))
