"""Downloadable-content list of the sample data: data/resident/DlcList.dat,
one serialised DlcTableProto.DlcTable message encoded from the readable
text-format source dlc/DlcList.txt.

Only the subset of the text format the source needs is read: "#" comments,
"name: integer" fields and "dlc { ... }" blocks. The encoder writes what
the protobuf runtime writes: fields in number order, each varint field only
when given, int32 values as sign-extended 64-bit varints.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "dlc", "DlcList.txt")
TARGET = os.path.join("data", "resident", "DlcList.dat")

# Field numbers and kinds of the schema (DlcList.proto).
DLC_FIELDS = {"id": (1, "int32"), "value": (2, "int32"), "type": (3, "uint32")}
TABLE_FIELDS = {"value": (1, "uint32")}
TABLE_DLC = 2
CAPACITY = 128

TOKEN = re.compile(r"\s*(?:(#[^\n]*)|([A-Za-z_][A-Za-z0-9_]*)|(-?\d+)|([:{}]))")


def tokenize(text):
    pos = 0
    tokens = []
    while pos < len(text):
        if text[pos:].strip() == "":
            break
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError("unexpected text at offset %d: %r" % (pos, text[pos:pos + 20]))
        pos = m.end()
        if m.group(1):
            continue
        tokens.append(m.group(2) or m.group(3) or m.group(4))
    return tokens


def check_range(name, kind, value):
    low, high = (-2 ** 31, 2 ** 31 - 1) if kind == "int32" else (0, 2 ** 32 - 1)
    if not low <= value <= high:
        raise ValueError("%s = %d is out of range for %s" % (name, value, kind))


def parse(text):
    """Returns (table fields, list of pack field dicts)."""
    tokens = tokenize(text)
    table, packs = {}, []
    i = 0

    def field(fields, target, i):
        name = tokens[i]
        if name not in fields or tokens[i + 1] != ":":
            raise ValueError("unknown field or missing ':' at %r" % name)
        value = int(tokens[i + 2])
        check_range(name, fields[name][1], value)
        target[name] = value
        return i + 3

    while i < len(tokens):
        if tokens[i] == "dlc" and tokens[i + 1] == "{":
            pack = {}
            i += 2
            while tokens[i] != "}":
                i = field(DLC_FIELDS, pack, i)
            packs.append(pack)
            i += 1
        else:
            i = field(TABLE_FIELDS, table, i)
    return table, packs


def varint(value):
    if value < 0:
        value += 1 << 64  # int32 negatives take ten bytes
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def encode_fields(fields, values):
    out = bytearray()
    for name, (number, _) in sorted(fields.items(), key=lambda item: item[1][0]):
        if name in values:
            out += varint(number << 3) + varint(values[name])
    return bytes(out)


def encode(table, packs):
    out = bytearray(encode_fields(TABLE_FIELDS, table))
    for pack in packs:
        body = encode_fields(DLC_FIELDS, pack)
        out += varint(TABLE_DLC << 3 | 2) + varint(len(body)) + body
    return bytes(out)


def build(out):
    with open(SOURCE, encoding="utf-8") as f:
        table, packs = parse(f.read())
    if len(packs) > CAPACITY:
        raise ValueError("%d packs; the game lists at most %d" % (len(packs), CAPACITY))
    for pack in packs:
        if not 1 <= pack.get("id", 0) <= 127 or pack.get("type", 0) not in (0, 1):
            raise ValueError("pack %r: id must be 1..127 and type 0 or 1" % pack)
    target = os.path.join(out, TARGET)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(encode(table, packs))
