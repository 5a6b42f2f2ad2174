"""PKD containers of named blobs, as the game's packages are laid out."""
import os
import struct

PKD_MAGIC = 0x504B4420
PKD_VERSION = 0x00030100


def write_pkd(path, blobs):
    """Writes a PKD image: header, entry table, names, then the blobs."""
    header_size = 20
    table_size = 12 * len(blobs)
    names = b""
    name_offsets = []
    for name, _ in blobs:
        name_offsets.append(table_size + len(names))  # counted from byte 20
        names += name.encode("ascii") + b"\0"
    data_start = header_size + table_size + len(names)
    data_start = (data_start + 15) & ~15
    table = b""
    body = b""
    for (name, blob), name_offset in zip(blobs, name_offsets):
        offset = data_start + len(body)
        table += struct.pack("<III", offset, len(blob), name_offset)
        body += blob
        body += b"\0" * ((-len(body)) % 16)
    image = struct.pack("<IIIII", PKD_MAGIC, PKD_VERSION, len(blobs), 0, 0) + table + names
    image += b"\0" * (data_start - len(image))
    image += body
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(image)
