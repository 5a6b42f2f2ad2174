"""Image sequence packages (".sra") of the battle scenes: zip archives of
numbered TGA frames whose entry names carry each frame's placement
("<frame>_<x>_<y>_<width>x<height>_<scale>.tga", missing numbers 0).

"data/battle/effects/sequence/sample_flash.sra" is a flash that swells and
fades over eight 32x32 frames, run-length coded with straight alpha (the
package premultiplies it); frame i is offset (i, -i), and the last frame is
drawn at 48x48 and 150 percent. A scene's image sequence names a frame file inside
the package's folder ("data/battle/effects/sequence/sample_flash/0000.tga").
"""
import math
import os
import struct

import icons

SIZE = 32
FRAMES = 8
SAMPLE_FLASH = "data/battle/effects/sequence/sample_flash.sra"


def rle_tga(pixels, width, height):
    """A 32-bit run-length TGA (image type 10), rows stored bottom-up."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 32, 8)
    out = bytearray(header)
    for y in reversed(range(height)):
        row = pixels[y * width:(y + 1) * width]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and row[x + run] == row[x]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += bytes(row[x])
                x += run
                continue
            raw = 1
            while x + raw < width and raw < 128 and (x + raw + 1 >= width or row[x + raw] != row[x + raw + 1]):
                raw += 1
            out.append(raw - 1)
            for pixel in row[x:x + raw]:
                out += bytes(pixel)
            x += raw
    return bytes(out)


def flash_frame(i):
    """A soft disc growing with i and fading in its last frames (B, G, R, A)."""
    radius = 4 + 1.5 * i
    fade = 1.0 if i < FRAMES - 3 else (FRAMES - i) / 4.0
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
            a = int(255 * fade * max(0.0, min(1.0, (radius - d) / 3.0)))
            pixels.append((200, 230, 255, a) if a else (0, 0, 0, 0))
    return rle_tga(pixels, SIZE, SIZE)


def frame_name(i):
    if i == FRAMES - 1:
        return "%04d_%d_%d_48x48_150.tga" % (i, i, -i)
    return "%04d_%d_%d.tga" % (i, i, -i)


def build(out):
    # A package is a zip archive like a texture dictionary.
    icons.write_dictionary(os.path.join(out, SAMPLE_FLASH),
                           [(frame_name(i), flash_frame(i)) for i in range(FRAMES)])
