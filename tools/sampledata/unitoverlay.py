"""The unit information overlay's pictures and label fonts in the sample
data: textures of the map's common dictionary TMapCommon.txd and font
scripts of its common scripts TMapCommonLua.zip.

Textures (premultiplied RGBA rows, top row first):
  "E_mark" 32 x 32        the action-done mark: a grey tag with an "E"
  "E_mark_SFS" 32 x 32    the same for a carrier platform, in teal
  "kinshi" 32 x 32        the sealed mark: a red ring with a bar
  "bikkuri" 32 x 32       the attention mark: a yellow "!"
  "star" 32 x 32          the star mark: a yellow five-pointed star
  "HP_bar", "EN_bar", "MP_bar" 256 x 32  upper half the frame, lower half
      the fill;
      the fill's first 48 texels stay clear (a bar shows 48 + 100 x
      value / maximum texels), its gauge runs over texels 48..147
  "chance_step" 256 x 256 the step sheet: remaining counts 0..9 in 44 x 48
      cells from (4, 4) (five to a row, 48 apart, second row at 56), full
      counts 0..9 in 36 x 44 cells from (4, 108) (40 apart, second row at
      156), the "/" between them at 202,108-240,152 and the unlimited
      icon at 136,204-200,252
  "hit_rate" 256 x 128    the hit-rate digits 0..9 in 40 x 44 cells from
      (4, 4) (five to a row, 44 apart, second row at 52) and the percent
      sign at 224,4-252,36
  "group_target" 520 x 240  a group attack's target numbers: 1..9 in
      104 x 120 cells, five to a row (cell 0 stays clear), a white digit
      on an orange disc

Font scripts (Lua source; the text effector's keys): "HP.luac", "EN.luac",
"step.luac" and "MP.luac" (the changing-gauge's MP label) name the
messages LABEL_IDS (messagestring id + 100000).
"""
import math

# The label messages' ids (the string tables hold id + 100000).
LABEL_IDS = {"HP.luac": 951, "EN.luac": 952, "step.luac": 953, "MP.luac": 954}

# 3 x 5 digit glyphs, rows top first.
DIGITS = [
    ["111", "101", "101", "101", "111"],
    ["010", "110", "010", "010", "111"],
    ["111", "001", "111", "100", "111"],
    ["111", "001", "111", "001", "111"],
    ["101", "101", "111", "001", "001"],
    ["111", "100", "111", "001", "111"],
    ["111", "100", "111", "101", "111"],
    ["111", "001", "010", "010", "010"],
    ["111", "101", "111", "101", "111"],
    ["111", "101", "111", "001", "111"],
]
LETTER_E = ["111", "100", "110", "100", "111"]
CLEAR = (0, 0, 0, 0)


def premultiplied(colour):
    r, g, b, a = colour
    return (r * a // 255, g * a // 255, b * a // 255, a)


def blank(width, height):
    return [[CLEAR] * width for _ in range(height)]


def fill_rect(rows, x0, y0, x1, y1, colour):
    value = premultiplied(colour)
    for y in range(max(0, y0), min(len(rows), y1)):
        for x in range(max(0, x0), min(len(rows[0]), x1)):
            rows[y][x] = value


def glyph(rows, pattern, x0, y0, cell, colour):
    """A glyph of 3 x 5 blocks of `cell` texels at (x0, y0)."""
    for j, line in enumerate(pattern):
        for i, bit in enumerate(line):
            if bit == "1":
                fill_rect(rows, x0 + i * cell, y0 + j * cell, x0 + (i + 1) * cell,
                          y0 + (j + 1) * cell, colour)


def tag(colour):
    rows = blank(32, 32)
    fill_rect(rows, 4, 4, 28, 28, (20, 20, 20, 255))
    fill_rect(rows, 6, 6, 26, 26, colour)
    glyph(rows, LETTER_E, 10, 8, 4, (255, 255, 255, 255))
    return rows


def kinshi():
    rows = blank(32, 32)
    red = premultiplied((230, 40, 40, 255))
    for y in range(32):
        for x in range(32):
            u, v = x - 15.5, y - 15.5
            d = math.hypot(u, v)
            if 10 <= d <= 14 or (d < 12 and abs(u - v) < 3):
                rows[y][x] = red
    return rows


def bikkuri():
    rows = blank(32, 32)
    fill_rect(rows, 12, 2, 20, 22, (255, 220, 40, 255))
    fill_rect(rows, 12, 25, 20, 31, (255, 220, 40, 255))
    return rows


def star():
    rows = blank(32, 32)
    yellow = premultiplied((255, 230, 80, 255))
    points = []
    for k in range(10):
        radius = 15 if k % 2 == 0 else 6
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((15.5 + radius * math.cos(angle), 15.5 + radius * math.sin(angle)))
    for y in range(32):
        for x in range(32):
            # Even-odd crossing test of the texel centre.
            inside = False
            px, py = x + 0.5, y + 0.5
            for i in range(10):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % 10]
                if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            if inside:
                rows[y][x] = yellow
    return rows


def bar(colour):
    rows = blank(256, 32)
    # The frame: a dark box with a light rim round the gauge.
    fill_rect(rows, 44, 1, 152, 15, (230, 230, 230, 255))
    fill_rect(rows, 46, 3, 150, 13, (16, 16, 24, 220))
    # The fill: the gauge in the lower half.
    fill_rect(rows, 48, 19, 148, 29, colour)
    return rows


def chance_step():
    rows = blank(256, 256)
    white = (255, 255, 255, 255)
    for v in range(10):
        x, y = 48 * (v % 5) + 4, 4 if v < 5 else 56
        fill_rect(rows, x, y, x + 44, y + 48, (40, 80, 160, 200))
        glyph(rows, DIGITS[v], x + 10, y + 4, 8, white)
        x, y = 40 * (v % 5) + 4, 108 if v < 5 else 156
        glyph(rows, DIGITS[v], x + 6, y + 2, 8, (200, 220, 255, 255))
    for k in range(36):
        fill_rect(rows, 232 - k, 110 + k, 236 - k, 113 + k, white)
    # The unlimited icon: two rings side by side.
    gold = premultiplied((255, 210, 60, 255))
    for y in range(204, 252):
        for x in range(136, 200):
            for cx in (152, 184):
                if 9 <= math.hypot(x + 0.5 - cx, y + 0.5 - 228) <= 14:
                    rows[y][x] = gold
    return rows


def hit_rate():
    rows = blank(256, 128)
    yellow = (255, 230, 90, 255)
    for v in range(10):
        x, y = 44 * (v % 5) + 4, 48 * (v // 5) + 4
        glyph(rows, DIGITS[v], x + 8, y + 2, 8, yellow)
    # The percent sign: two dots and a slash.
    fill_rect(rows, 226, 6, 232, 12, yellow)
    fill_rect(rows, 244, 28, 250, 34, yellow)
    for k in range(26):
        fill_rect(rows, 248 - k, 6 + k, 251 - k, 8 + k, yellow)
    return rows


def group_target():
    rows = blank(520, 240)
    for n in range(1, 10):
        x, y = 104 * (n % 5), 120 * (n // 5)
        for py in range(y + 10, y + 110):
            for px in range(x + 2, x + 102):
                if math.hypot(px + 0.5 - (x + 52), py + 0.5 - (y + 60)) <= 46:
                    rows[py][px] = premultiplied((235, 120, 40, 220))
        glyph(rows, DIGITS[n], x + 34, y + 30, 12, (255, 255, 255, 255))
    return rows


def textures():
    """(name, rows) of the overlay's textures."""
    return [
        ("E_mark", tag((110, 110, 120, 255))),
        ("E_mark_SFS", tag((40, 150, 150, 255))),
        ("kinshi", kinshi()),
        ("bikkuri", bikkuri()),
        ("star", star()),
        ("HP_bar", bar((80, 220, 90, 255))),
        ("EN_bar", bar((70, 150, 255, 255))),
        ("MP_bar", bar((230, 120, 230, 255))),
        ("chance_step", chance_step()),
        ("hit_rate", hit_rate()),
        ("group_target", group_target()),
    ]


def font_script(name):
    return ("""-- The overlay's "%s" label: white with a dark outline.
StringTableId = %d
FontType = 1
FontColor = {{255, 255, 255, 255}}
OutLineColor = {{16, 16, 16, 255}, {16, 16, 16, 255}}
OutLineWidth = 2
""" % (name.split(".")[0], LABEL_IDS[name])).encode("ascii")


def font_scripts():
    """(entry name, Lua source) of the label fonts."""
    return [(name, font_script(name)) for name in LABEL_IDS]
