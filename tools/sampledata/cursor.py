"""Mouse cursor of the sample data: data/mouse/cursor.cur, a cursor file with
one 32 x 32 image of 32 bits per pixel (BGRA, alpha carried in the image)
and its 1-bit transparency mask, hotspot at the arrow's tip (0, 0).

The arrow is drawn here: a polygon filled white with a gradient to light
blue, a one-pixel dark outline, and a soft shadow down and to the right.
"""
import os
import struct

TARGET = os.path.join("data", "mouse", "cursor.cur")
SIZE = 32
HOTSPOT = (0, 0)

# Arrow outline in pixel units, tip first.
ARROW = [(0.0, 0.0), (0.0, 24.0), (6.0, 18.5), (10.0, 28.0), (14.0, 26.3), (10.2, 17.2), (18.0, 17.2)]


def inside(x, y, poly=ARROW):
    """Even-odd rule for the point (x, y)."""
    hit = False
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 > y) != (y1 > y):
            cross = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            if x < cross:
                hit = not hit
    return hit


def draw():
    """Rows top to bottom of (r, g, b, a) tuples."""
    shape = [[inside(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]

    def filled(x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE and shape[y][x]

    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if filled(x, y):
                edge = not (filled(x - 1, y) and filled(x + 1, y) and filled(x, y - 1) and filled(x, y + 1))
                if edge:
                    row.append((16, 20, 32, 255))
                else:
                    t = y / SIZE
                    row.append((int(255 - 60 * t), int(255 - 30 * t), 255, 255))
            elif filled(x - 2, y - 2):
                row.append((0, 0, 0, 96))  # shadow
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def encode(rows):
    width, height = len(rows[0]), len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    mask_stride = (width + 31) // 32 * 4
    # Both the image and the mask are stored bottom row first.
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, HOTSPOT[0], HOTSPOT[1], len(image),
                        len(directory) + 16)
    return directory + entry + image


def build(out):
    target = os.path.join(out, TARGET)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(encode(draw()))


if __name__ == "__main__":
    for row in draw():
        print("".join("#" if a == 255 and r < 100 else "o" if a == 255 else "." if a else " " for r, g, b, a in row))
