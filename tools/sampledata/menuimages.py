"""Pictures of the top menu's series select, stage select, stage start and
stage flow chart, one small texture dictionary per picture, for every
series, stage, unit, warship and character of the sample master data:

  data/images/series_logo_l/<series>_l.txd     large series logo
  data/images/series_logo_s/[<language>/]<series>_s.txd  small series logo
  data/images/stage_img/l/st_bg<stage>_l.txd   large stage picture
  data/images/stage_img/s/st_bg<stage>_s.txd   small stage picture
  data/images/ms_get/<unit>_get.txd            obtainable unit (stage start)
  data/images/ms_pick_up/<unit>_pu.txd         unit pick-up (flow chart)
  data/images/chara_pick_up/<character>_pu.txd character pick-up (power-ups)
  data/images/unit_status/<unit>_status.txd    unit status picture (quest
                                               reward cut-in, the sortie
                                               screen's raid leader;
                                               G0880U00200 is the options
                                               menu's preview)
  data/images/unit_orga/m/<unit>_m.txd         unit picture of the
                                               development panel
  data/images/ms_sortie_xl/<unit>_sortie_xl.txd    unit picture of a raid
  data/images/ms_sortie_xxl/<unit>_sortie_xxl.txd  member of two or four
                                               slots (raid placement list)
  data/images/ws_lvup/<warship>_lvup.txd       warship picture (level-up,
                                               profile, the sortie screen's
                                               group leader)
  data/images/chara_status/<character>_status.txd  character status picture
  data/images/chara_orga/m/<character>_m.txd   character picture of the
                                               gallery's pilot advice
  data/images/group_dispatch/mission_s/gd<mission>_s.txd  small mission picture
  data/images/group_dispatch/mission_l/gd<mission>_l.txd  large mission picture

and the top menu's two dictionaries of the series select, one texture per
series in each:

  data/topmenu/series_img.txd   banner strip "top_<series>a_bg"
  data/topmenu/logo_img.txd     unit pictures "top_<series>a_u", "..b_u", "..c_u"

The series code is the series letter and four digits ("G1300"); the stage
code is the stage id's thousands and tens ("001_01" for stage 1010). Each
dictionary holds one raw RGBA texture named like the file without its
extension. The drawings are plain: a two-colour gradient in a colour taken
from the name, with a lighter band and a dark rim, so that pictures of
different records look different. The machine pictures (unit status and
warship) carry a dark silhouette of their kind over it: a standing figure
for a unit, a hull with a bridge for a warship.
"""
import json
import os
import zlib

import icons

MASTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")


def stage_code(stage_id):
    """ "001_01" for stage 1010: thousands, then the tens without their last
    digit."""
    return ("%03d_%03d" % (stage_id // 1000, stage_id % 1000 // 10 * 10))[:-1]


def colour_of(name):
    """A steady mid-bright colour for a name."""
    h = zlib.crc32(name.encode())
    return tuple(70 + (h >> shift) % 150 for shift in (0, 8, 16))


def picture(name, width, height):
    """Rows of (r, g, b, a): a vertical gradient from the name's colour to a
    darker one, a diagonal band and a dark one-pixel rim."""
    r, g, b = colour_of(name)
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        base = (round(r * (1 - 0.5 * t)), round(g * (1 - 0.5 * t)), round(b * (1 - 0.5 * t)), 255)
        light = tuple(min(255, c + 60) for c in base[:3]) + (255,)
        row = []
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                row.append((24, 24, 24, 255))
            elif 0 <= (x - y * width // height) % width < width // 6:
                row.append(light)
            else:
                row.append(base)
        rows.append(row)
    return rows


def _inside_unit(u, v):
    """A standing figure in the unit square (u, v in 0..1, v down): head,
    trunk, arms and two legs."""
    head = abs(u - 0.5) < 0.08 and 0.12 < v < 0.26
    trunk = abs(u - 0.5) < 0.16 and 0.27 < v < 0.58
    arms = 0.2 < abs(u - 0.5) + 0.02 < 0.3 and 0.29 < v < 0.56
    legs = 0.03 < abs(u - 0.5) < 0.13 and 0.58 <= v < 0.9
    return head or trunk or arms or legs


def _inside_warship(u, v):
    """A warship side-on in the unit square: a hull narrowing to the bow on
    the right, a bridge tower and a mast."""
    hull = 0.55 < v < 0.75 and 0.08 < u < 0.92 - (v - 0.55) * 1.2
    bridge = 0.38 < v <= 0.55 and 0.52 < u < 0.68
    mast = 0.2 < v <= 0.38 and 0.58 < u < 0.61
    deck = 0.5 < v <= 0.55 and 0.2 < u < 0.8
    return hull or bridge or mast or deck


def machine_picture(name, width, height, warship):
    """The name's picture with the machine's silhouette in dark ink, kept
    inside the rim."""
    rows = picture(name, width, height)
    inside = _inside_warship if warship else _inside_unit
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            if inside(x / (width - 1), y / (height - 1)):
                rows[y][x] = (16, 16, 28, 255)
    return rows


def write_rows(out, folder, name, rows):
    entry = icons.encode_raw_direct(rows, icons.RAW_RGBA)
    icons.write_dictionary(os.path.join(out, "data", "images", folder, name + ".txd"),
                           [(name, entry)])


# The language folders of the small series logos.
SMALL_LOGO_FOLDERS = ["", "english", "korean", os.path.join("tchinese", "tw"),
                      os.path.join("tchinese", "hk")]


def write_one(out, folder, name, width, height):
    entry = icons.encode_raw_direct(picture(name, width, height), icons.RAW_RGBA)
    icons.write_dictionary(os.path.join(out, "data", "images", folder, name + ".txd"),
                           [(name, entry)])


def entry_of(name, width, height):
    return name, icons.encode_raw_direct(picture(name, width, height), icons.RAW_RGBA)


def load_master():
    with open(MASTER, encoding="utf-8") as f:
        return json.load(f)


def build_machine_pictures(out, master=None):
    """The status picture of every unit and warship, the development
    panel's picture of every unit, and the warship picture of every
    warship: whichever machine leads a player group on the sortie screen
    has its picture."""
    master = master if master is not None else load_master()
    for record in master["units"]:
        write_rows(out, "unit_status", record["id"] + "_status",
                   machine_picture(record["id"] + "_status", 128, 96, False))
        write_rows(out, os.path.join("unit_orga", "m"), record["id"] + "_m",
                   machine_picture(record["id"] + "_m", 128, 96, False))

    for record in master["warships"]:
        write_rows(out, "unit_status", record["id"] + "_status",
                   machine_picture(record["id"] + "_status", 128, 96, True))
        write_rows(out, "ws_lvup", record["id"] + "_lvup",
                   machine_picture(record["id"] + "_lvup", 192, 96, True))


def build_raid_pictures(out, master=None):
    """The raid placement list's pictures of its large members, for every
    unit: any unit may be a large member once its form changes."""
    master = master if master is not None else load_master()
    for record in master["units"]:
        write_rows(out, "ms_sortie_xl", record["id"] + "_sortie_xl",
                   machine_picture(record["id"] + "_sortie_xl", 96, 48, False))
        write_rows(out, "ms_sortie_xxl", record["id"] + "_sortie_xxl",
                   machine_picture(record["id"] + "_sortie_xxl", 128, 64, False))


def build(out):
    master = load_master()
    banners = []
    units = []
    for series in master["series"]:
        code = series["word"]
        write_one(out, "series_logo_l", code + "_l", 128, 48)
        # The small logo of each language's folder ("" for Japanese).
        for language in SMALL_LOGO_FOLDERS:
            write_one(out, os.path.join("series_logo_s", language), code + "_s", 64, 24)
        banners.append(entry_of("top_" + code + "a_bg", 240, 60))
        units += [entry_of("top_" + code + which + "_u", 64, 96) for which in "abc"]
    icons.write_dictionary(os.path.join(out, "data", "topmenu", "series_img.txd"), banners)
    icons.write_dictionary(os.path.join(out, "data", "topmenu", "logo_img.txd"), units)
    for stage in master["stages"]:
        code = "st_bg" + stage_code(stage["id"])
        write_one(out, os.path.join("stage_img", "l"), code + "_l", 128, 72)
        write_one(out, os.path.join("stage_img", "s"), code + "_s", 64, 36)
    for record in master["units"] + master["warships"]:
        write_one(out, "ms_get", record["id"] + "_get", 64, 32)
        write_one(out, "ms_pick_up", record["id"] + "_pu", 64, 64)
    build_machine_pictures(out, master)
    build_raid_pictures(out, master)
    for record in master["characters"]:
        write_one(out, "chara_pick_up", record["id"] + "_pu", 64, 64)
        write_one(out, "chara_status", record["id"] + "_status", 128, 96)
        write_one(out, os.path.join("chara_orga", "m"), record["id"] + "_m", 64, 64)
    write_one(out, "unit_status", "G0880U00200_status", 128, 128)
    for mission in master["missions"]:
        code = "gd%04d" % mission["id"]
        write_one(out, os.path.join("group_dispatch", "mission_s"), code + "_s", 96, 48)
        write_one(out, os.path.join("group_dispatch", "mission_l"), code + "_l", 256, 128)
