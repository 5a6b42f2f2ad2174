#!/usr/bin/env python3
"""Writer (and dumper) of the game's language string tables and voice text
tables.

String table (".tbl"), little-endian:
    0   u32 magic 0x53545254 (the bytes "TRTS")
    4   u32 version 0x00010100
    8   i32 entry count N
    12  N entries: u32 string id, u32 offset of the string from the table start
    ... NUL-terminated UTF-8 strings

Voice text table, little-endian:
    0   u32 magic 0x454D5654 (the bytes "TVME")
    4   u32 version 0x00010100
    8   u32 record count N
    12  u32 0
    16  N records: u64 voice key, u32 entry index of text A, u32 entry index
        of text B
    ... an embedded string table (offsets count from its own start)

Usage as a tool: stringtable.py dump FILE  -- prints the entries of a table.
"""
import struct
import sys

STRING_TABLE_MAGIC = 0x53545254
VOICE_TABLE_MAGIC = 0x454D5654
VERSION = 0x00010100

KIND_CODES = {"U": 0, "W": 1, "C": 2, "N": 3}


def build_string_table(entries, version=VERSION):
    """entries: (id, text) pairs in table order; returns the image bytes."""
    header = struct.pack("<IIi", STRING_TABLE_MAGIC, version, len(entries))
    offset = 12 + 8 * len(entries)
    index = bytearray()
    strings = bytearray()
    for string_id, text in entries:
        data = text.encode("utf-8")
        if b"\0" in data:
            raise ValueError("string %d holds a NUL byte" % string_id)
        index += struct.pack("<II", string_id, offset + len(strings))
        strings += data + b"\0"
    return header + bytes(index) + bytes(strings)


def packed_spec_id(text):
    """The 32-bit packed form of an 11-character spec id, or None."""
    if len(text) < 11 or not text[1:5].isdigit() or not text[6:11].isdigit():
        return None
    kind = KIND_CODES.get(text[5].upper())
    if kind is None or not text[1:5].isascii() or not text[6:11].isascii():
        return None
    return (kind << 30) | (int(text[1:5]) * 100000 + int(text[6:11]))


def voice_key(voice_id):
    """The 64-bit key of a 16-character voice id (0 when it is invalid)."""
    if len(voice_id) != 16:
        return 0
    spec = packed_spec_id(voice_id[:11])
    if not spec:
        return 0
    flag = {"B": 0x20000000, "M": 0x40000000}.get(voice_id[12])
    number = voice_id[13:16]
    if flag is None or not (number.isascii() and number.isdigit()):
        return 0
    return (spec << 31) | flag | int(number)


def build_voice_table(records, version=VERSION):
    """records: (voice id, text A, text B) triples. Each text becomes one
    entry of the embedded table (ids count from 1); returns the image."""
    entries = []
    packed = bytearray()
    for voice_id, text_a, text_b in records:
        key = voice_key(voice_id)
        if key == 0:
            raise ValueError("invalid voice id %r" % voice_id)
        index_a = len(entries)
        entries.append((index_a + 1, text_a))
        index_b = len(entries)
        entries.append((index_b + 1, text_b))
        packed += struct.pack("<QII", key, index_a, index_b)
    header = struct.pack("<IIII", VOICE_TABLE_MAGIC, version, len(records), 0)
    return header + bytes(packed) + build_string_table(entries)


def read_string_table(data):
    """(id, text) pairs of a string-table image."""
    magic, version, count = struct.unpack_from("<IIi", data, 0)
    if magic != STRING_TABLE_MAGIC:
        raise ValueError("signature error (0x%08X)" % magic)
    if version & 0xFFFFFF00 != VERSION:
        raise ValueError("version error (%x)" % version)
    if count < 0 or 12 + 8 * count > len(data):
        raise ValueError("count error (%d)" % count)
    result = []
    for i in range(count):
        string_id, offset = struct.unpack_from("<II", data, 12 + 8 * i)
        end = data.index(b"\0", offset)
        result.append((string_id, data[offset:end].decode("utf-8")))
    return result


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "dump":
        sys.exit("usage: stringtable.py dump FILE")
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    if data[:4] == b"TVME":
        count = struct.unpack_from("<I", data, 8)[0]
        texts = read_string_table(data[16 + 16 * count:])
        for i in range(count):
            key, a, b = struct.unpack_from("<QII", data, 16 + 16 * i)
            print("%016X  A=%r  B=%r" % (key, texts[a][1], texts[b][1]))
    else:
        for string_id, text in read_string_table(data):
            print("%d\t%s" % (string_id, text))


if __name__ == "__main__":
    main()
