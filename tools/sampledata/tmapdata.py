"""Data of the tactical map in the sample data set: under
data/tmap/resident/ MapTypes.cdb, the map types table, and the resident
map lists effectList.dat, mapWeaponList.dat, movieList.dat,
powerUpList.dat and scoutMessageId.dat and ActAbilityEffectList.cdb; under
data/tmap/stage/ the stage clear acquisition table StageClearGetList.cdb
(see stage_clear_get_list_image); under data/tmap/stage/%03d_%03d/ each stage's stage file stage.dat, its script
script.luac (see stage_image), the first variant's conditions
stageConditions.dat (see stage_conditions_image), its minimap dictionary miniMap.txd and its
string table stringTable/<language>/TMapStringTable.tbl and its voice
table VoiceTable.tbl (second variants: TMapStringTable2.tbl,
VoiceTable2.tbl); the scout lines' table
data/tmap/stage/scoutMessage/<language>/ScoutMessageTable.tbl; and the
stage talk's tables the map loads under data/stageComment/%03d_%03d/ (the
stage number's remainder rounded down to tens): StageCommentVoiceTable.tbl
and stringTable/<language>/StageCommentStringTable.tbl.

ActAbilityEffectList.cdb (little-endian): magic 'AAEL' (the bytes "LEAA"),
version 0x01010000, record count, then per character sorted by spec id its
two id words and the effect ids of the ability's two variants.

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
      "multi_lock", the unit "shadow", the minimap's frame "edge_mini",
      "simple_damage" (a sheet of the
      digits 0 to 9 in cells of 48 x 52 texels, five to a row, from (2, 2);
      the raid replacement numbers the cells of a raid point with them, and
      the sortie points show large cells only when it is there) and the unit information overlay's
      pictures (see unitoverlay.py) and the range marks "outlineH",
      "outlineV", "ripple", "edge", the lock-on frames "cursor03a" and
      "cursor03b", the units' squares "sq_attack" and "sq_capture" and the
      grid's "gridLine", "gridOutlineH" and "gridOutlineV" (see
      rangemarks.py)
  data/tmap/txds/TMapCommonLua.zip   common scripts: "lock.luac", the
      lock-on text settings (message 100955, "LOCK ON"), the
      low-HP warning's "alert.luac" (message 100956), and the
      overlay's label fonts "HP.luac", "EN.luac" and
      "step.luac"
  data/layout/map/tmapLayout.pkd     map layout packages: written by the
      layout sample tool (tools/layoutsample), which builds the layouts
  data/tmap/resident/tmapEffect.pkd  map effect packages (none yet: a valid
      package without entries)

The pictures stage events show: data/tmap/txds/bg/<name>.txd, one RGBA
texture each ("ev_dawn", "ev_ridge": a sky over a ridge), shown by the
stage script's opening and the opening talks' slide show.

Terrain layers: 0 space, 1 air, 2 ground, 3 water surface, 4 under water.
Flags: bits 0..4 per-layer piece flags, bits 5..12 optional piece parts
(bit 9 no layer distinction, bit 10 class-1 text for units passing the
battle set-up's machine test).
"""
import json
import math
import os
import struct
import sys
import zipfile

import icons
import masterdata
import menuimages
import pkd
import rangemarks
import stagetalk
import unitoverlay

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import stringtable  # noqa: E402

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
# effects), ascending by number. 3, the explosion, is a particle effect on
# the map that the effect writer writes (data/effect/tmap_explode.zip). 10015, the status marker over a unit, and
# 10016, the sparks on a damaged unit, are packages the model sample tool
# writes (data/effect/tmap_status_marker.zip, tmap_spark.zip). 10021, the held-ability mark the unit information
# overlay loads at every map start, is the package the model sample tool
# writes as data/effect/tmap_ability_hold.zip (tools/modelsample).
# 50007..50010 are the phase banners (frame, the phase left, the phase
# entered, flash), and 50001 and 50002 the stage-start banners (an ordinary
# stage, a stage's opening event), loose packages under data/effect/ that
# tools/modelsample writes as well; a cleared stage's effect (50005) plays the banners' flash. 10034 and 10036 (a turn start's losses and gains) and
# 40088 and 40089 (the support-skill marks) share its four-animation
# recovery spark, data/effect/tmap_recovery.zip, as do a unit's and a
# warship's appearance (10022, 10023) and an escape from destruction
# (10041), the scatter field's effect on its unit (10044), a held
# ability's flight to its unit (10053), the energy beam's sending and
# receiving effects (10054, 10055), and so do a
# machine's and a character's level-up effects (10007, 10008), a fallen
# leader's effect on the units of the SECRET army (10012), and the
# ability acquisition banner's flash, text flash and ball (50015, 50016,
# 50019).
EFFECTS = [(1, "tmap_hit_s"), (2, "tmap_hit_m"), (3, "tmap_explode"), (10, "tmap_levelup"),
           (10007, "tmap_recovery"), (10008, "tmap_recovery"), (10012, "tmap_recovery"),
           (10015, "tmap_status_marker"), (10016, "tmap_spark"), (10021, "tmap_ability_hold"),
           (10022, "tmap_recovery"), (10023, "tmap_recovery"), (10034, "tmap_recovery"),
           (10036, "tmap_recovery"), (10041, "tmap_recovery"), (10044, "tmap_recovery"),
           (10053, "tmap_recovery"), (10054, "tmap_recovery"), (10055, "tmap_recovery"),
           (40088, "tmap_recovery"),
           (40089, "tmap_recovery"),
           (50001, "tmap_stage_start"), (50002, "tmap_event_start"),
           (50005, "tmap_phase_flash"), (50007, "tmap_phase_frame"), (50008, "tmap_phase_from"),
           (50009, "tmap_phase_to"), (50010, "tmap_phase_flash"), (50015, "tmap_recovery"),
           (50016, "tmap_recovery"), (50019, "tmap_recovery")]
# The on-map battle's effects (attacker marks, hits, shakes, criticals,
# statuses, the abilities' marks, the weapons' hit effects and the
# explosion) play the same four-animation spark: the hit shake of a sealing
# weapon uses animation 1. A map weapon's hits and marks (40001, 40004,
# 40058, 40059, 40080 beside the battle's own) play it too.
ON_MAP_BATTLE_EFFECTS = [40001, 40002, 40003, 40004, 40005, 40006, 40008, 40009, 40010, 40011,
                         40012, 40013, 40015, 40018, 40019, 40020, 40021, 40022, 40023, 40025,
                         40026, 40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035,
                         40036, 40037, 40038, 40039, 40040, 40043, 40052, 40053, 40054, 40055,
                         40056, 40057, 40058, 40059, 40063, 40064, 40065, 40066, 40067, 40068,
                         40069, 40070, 40071, 40072, 40074, 40079, 40080, 40085, 40086, 40090,
                         40091, 40092]
# The sortie phase: the markers of the sortie points (10001 and 10003 a
# point, 10002 a raid point's further cell, 10045 and 10047 a large unit's
# cell) loop the eight-animation package the model sample tool writes as
# data/effect/tmap_sortie_marker.zip; the phase's opening effect (50003)
# plays the banners' flash. The stage's standing effects (10049 and 10051
# the cursor's map-weapon looks, 10050 the enemy warship's selection) loop
# the same package.
SORTIE_EFFECTS = [(10001, "tmap_sortie_marker"), (10002, "tmap_sortie_marker"),
                  (10003, "tmap_sortie_marker"), (10045, "tmap_sortie_marker"),
                  (10047, "tmap_sortie_marker"), (10049, "tmap_sortie_marker"),
                  (10050, "tmap_sortie_marker"), (10051, "tmap_sortie_marker"),
                  (50003, "tmap_phase_flash")]
# A pilot's tension change plays the recovery spark too: the rise, the
# fall and the top level reached (10010, 10009, 10013), the level left
# (10006 the lowest, 10004 the high, 10005 the top), and the abilities the
# new level wakes (10035 and 40081 awakening, 10079 and 40084 conversion).
TENSION_EFFECTS = [10004, 10005, 10006, 10009, 10010, 10013, 10035, 10079, 40081, 40084]
# The player's commands: a pilot skill's activation (10029), the capture
# and salvage flash (10011), and the form changes' effects (40045 with
# 10028 beside it, 40044, 10028 alone, 40024) play the recovery spark too.
COMMAND_EFFECTS = [10011, 10028, 10029, 40024, 40044, 40045]
# The warp flashes: the player's warp move (70003) and the computer's
# (70008, a berserk unit's move) play the recovery spark on both cells.
WARP_EFFECTS = [70003, 70008]
EFFECTS = sorted(EFFECTS + SORTIE_EFFECTS +
                 [(number, "tmap_recovery")
                  for number in ON_MAP_BATTLE_EFFECTS + TENSION_EFFECTS + COMMAND_EFFECTS +
                  WARP_EFFECTS])
# Effects by script id. The stage talks open with the screen flash of the
# phase banners (110), a screen effect the talk scene can show.
STAGE_TALK_FLASH = 110
SSA_EFFECTS = [(100, "ssa_appear"), (101, "ssa_warp"), (STAGE_TALK_FLASH, "tmap_phase_flash")]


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


# The machine whose map weapon makes the camera track its hits (kind 3):
# its "<effect>_camera" package, with the "Null_camera" part the camera
# follows, is written by the model sample tool (tools/modelsample,
# kTrackingEffectPath).
TRACKING_MAP_WEAPON_UNIT = "G1300U01000"
TRACKING_KIND = 3


def map_weapons(master):
    """(unit key, effect name, piece animation, kind, offset y, offset x) for
    the warships of the master data and the tracking unit: every key is a
    machine that exists."""
    ships = [w["id"] for w in master["warships"]]
    entries = [(ship, "mw_%s" % ship.lower(), index == 0, 1 + index, 1, 2)
               for index, ship in enumerate(ships)]
    unit = next(u["id"] for u in master["units"] if u["id"] == TRACKING_MAP_WEAPON_UNIT)
    entries.append((unit, "mw_%s" % unit.lower(), False, TRACKING_KIND, 0, 0))
    return entries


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
    first of each stage also naming a character and the ability it brings.
    Every record gives its unit that ability to hold (a stage names the same
    machine more than once, and the first unit with the key takes each of
    its records): a pilot who destroys it acquires the ability."""
    characters = [c["id"] for c in master["characters"]]
    # The ability the named character brings: the first ability effect the
    # ability stock takes (a guest pilot's acquisitions all go there).
    ability = next(e["code"] for e in master["effects"] if e.get("stock_max", 0) > 0)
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
                out += struct.pack("<BBBBHH", (10, 20, 30)[level], 0, 0, 0, ability, 0)
                count += 1
    return magic("PULD") + struct.pack("<I", count) + out


ACT_ABILITY_MAGIC = 0x4141454C
ACT_ABILITY_VERSION = 0x01010000


def act_ability_effect_list_image(master):
    """Each sample character's ability effects: 20000 + 10 x its place in
    the list for the first variant, one more for the second."""
    ids = sorted(masterdata.spec_id(c["id"]) for c in master["characters"])
    out = struct.pack("<III", ACT_ABILITY_MAGIC, ACT_ABILITY_VERSION, len(ids))
    for index, (series, second) in enumerate(ids):
        out += struct.pack("<IIII", series, second, 20000 + 10 * index, 20001 + 10 * index)
    return out


def scout_keys(master):
    """The characters with a scout line: every sample character."""
    return [c["id"] for c in master["characters"]]


def scout_message_id_image(master):
    """'TMSM', the entry count, then per character its key and the
    expressions of the variants 2, 1 and 0."""
    keys = scout_keys(master)
    out = magic("TMSM") + struct.pack("<H", len(keys))
    for key in keys:
        out += text(key) + bytes([3, 2, 1])
    return out


def scout_lines(master):
    """ScoutMessageTable: entry i's line of variant v has the id i x 10 + v."""
    return [(i * 10 + v, "%s joins us (%d)" % (key, v))
            for i, key in enumerate(scout_keys(master)) for v in range(3)]


CONDITION_VERSION = 100
LANGUAGE_COUNT = 11
# Condition header bits: the slot index in bits 0-3, bit 5 the
# event/challenge group, bit 6 the defeat group, bit 7 the normal set.
CONDITION_DEFEAT = 0x40
CONDITION_NORMAL_SET = 0x80
# Condition types: 2 a named unit (list B) is destroyed; 5 destroy a
# count of enemy units; 9 a named unit falls.
CONDITION_TYPE_DESTROY_UNIT = 2
CONDITION_TYPE_ENEMY_COUNT = 5
CONDITION_TYPE_LOSE_UNIT = 9
# The event/challenge group's header bit: the event is its slot 0, the
# challenge its slot 1.
CONDITION_EVENT = 0x20
CONDITION_CHALLENGE = CONDITION_EVENT | 1
# Types 101..120: the types 1..20 with a turn limit.
CONDITION_TURN_LIMITED = 100
CHALLENGE_TURNS = 5
# The enemy group of every sample map (unit_block).
ENEMY_UNITS = 3


def condition_record(header, texts, kind, turn_limit, names_a, target, short, names_b=()):
    out = struct.pack("<H", header)
    out += b"".join(text(t) for t in texts)
    out += struct.pack("<BB", kind, turn_limit)
    for names in (names_a, names_b):
        out += struct.pack("<B", len(names)) + b"".join(text(n) for n in names)
    out += bytes(2)  # list C and the goal areas: empty
    out += struct.pack("<B", target)
    out += b"".join(text(short) for _ in texts)  # the short texts
    return out


def stage_conditions_image(master, stage):
    """stageConditions.dat: in both sets a victory (destroy the three units
    of the enemy group, see unit_block), a defeat (the friendly warship
    falls), an event (the enemy group's warship is destroyed) and a
    challenge (the same victory within a few turns); each with a short
    text for the map's conditions panel. An ordinary stage's conditions
    windows and its expanded panel always show the event's line, so every
    stage carries one."""
    ships = [u for u, _ in stage["units"] if u in {w["id"] for w in master["warships"]}]
    ship = ships[0] if ships else master["warships"][0]["id"]
    friend_ship = next(w["id"] for w in master["warships"] if w["id"] != ship)
    out = magic("TMSC") + struct.pack("<H", CONDITION_VERSION)
    # The later stages' fleets stand a fourth unit (see unit_block); their
    # texts say how many of the fleet the count asks for.
    fleet = ENEMY_UNITS if stage is master["stages"][0] else ENEMY_UNITS + 1
    enemies = "the %d enemy units" % ENEMY_UNITS if fleet == ENEMY_UNITS else \
        "%d of the %d enemy units" % (ENEMY_UNITS, fleet)
    for normal in (0, CONDITION_NORMAL_SET):
        victory = ["Destroy %s" % enemies] * LANGUAGE_COUNT
        defeat = ["The friendly warship falls"] * LANGUAGE_COUNT
        out += condition_record(normal, victory, CONDITION_TYPE_ENEMY_COUNT, 0, [], ENEMY_UNITS,
                                "Destroy %d enemies" % ENEMY_UNITS)
        out += condition_record(normal | CONDITION_DEFEAT, defeat, CONDITION_TYPE_LOSE_UNIT, 0,
                                [friend_ship], 0, "Warship lost")
        event = ["Destroy the enemy warship"] * LANGUAGE_COUNT
        out += condition_record(normal | CONDITION_EVENT, event, CONDITION_TYPE_DESTROY_UNIT, 0, [],
                                0, "Enemy warship", names_b=[ship])
        challenge = ["Destroy %s within %d turns" % (enemies, CHALLENGE_TURNS)] * LANGUAGE_COUNT
        out += condition_record(normal | CONDITION_CHALLENGE, challenge,
                                CONDITION_TYPE_ENEMY_COUNT + CONDITION_TURN_LIMITED,
                                CHALLENGE_TURNS, [], ENEMY_UNITS,
                                "%d enemies in %d turns" % (ENEMY_UNITS, CHALLENGE_TURNS))
    return out


LANGUAGE_FOLDERS = ["japanese", "tchinese/tw", "tchinese/hk", "schinese", "korean", "english"]


# The opening talk of the sample stages (its stage script shows it before
# the opening movie): (message id, speaker, voice entry, text by language).
# The voice entry is "voice[,expression[,colour kind[,keep front]]]"; the
# talk window reads it from the voice table under the same id. The texts
# use the formatter's escapes: "$c" colours, "$s" slows the typing.
STAGE_TALK = [
    (10, "G1300C00100", "S100_01A_0010,0,1",
     {"japanese": "全機、配置についたか？\n$cFFD040敵艦隊$d$cFFFFFFが接近している……",
      "*": "All units, in position?\n$cFFD040The enemy fleet$d is closing in..."}),
    (11, "G1400C00100", "S100_01A_0011,1,2",
     {"japanese": "こちら準備完了。$s080いつでも行ける。",
      "*": "Ready here. $s080We can go any time."}),
]
# The captions after the opening talk: one block of two lines (the first
# entry chains the next message into the block; each line ends with its
# line feed; no voice line).
STAGE_CAPTIONS = [
    (20, ",0,0,1", {"japanese": "作戦開始。", "*": "Operation start."}),
    (21, ",0,0,0", {"japanese": "敵艦隊を撃破せよ。", "*": "Destroy the enemy fleet."}),
]
STAGE_TALK_VOICES = [(voice.split(",")[0], 1.0 + 0.4 * i) for i, (_, _, voice, _) in enumerate(STAGE_TALK)]


def talk_text(texts, language):
    return texts.get(language, texts["*"])


def stage_string_table(stage_number, language="english"):
    """The map's lines of a stage: its name line for the dialogue log, the
    lines of its opening talk and its captions."""
    return stringtable.build_string_table(
        [(1, "Stage %d" % stage_number)]
        + [(number, talk_text(texts, language)) for number, _, _, texts in STAGE_TALK]
        + [(number, talk_text(texts, language)) for number, _, texts in STAGE_CAPTIONS])


def stage_voice_table():
    """The voice table of a stage: each talk line's and caption's voice
    entry."""
    return stringtable.build_string_table(
        [(1, "")] + [(number, voice) for number, _, voice, _ in STAGE_TALK]
        + [(number, entry) for number, entry, _ in STAGE_CAPTIONS])


def talk_faces(out, master):
    """Each character's talk faces, data/tmap/txds/talkChara/<picture>.txd:
    two expressions "<picture>_00_win" and "<picture>_01_win" (the second in
    a colour of its own)."""
    folder = os.path.join(out, "data", "tmap", "txds", "talkChara")
    for record in master["characters"]:
        picture = record.get("picture", record["id"])
        # Entry names carry a four-letter extension, which the map drops.
        entries = [(name + ".raw", data) for name, data in
                   (menuimages.entry_of(picture + "_%02d_win" % expression, 128, 128)
                    for expression in range(2))]
        icons.write_dictionary(os.path.join(folder, picture + ".txd"), entries)


# The pictures stage events show over the screen (data/tmap/txds/bg/):
# name, sky colours at the top and at the horizon, and the ridge's colour.
EVENT_PICTURES = [
    ("ev_dawn", (40, 48, 110), (250, 170, 90), (30, 28, 40)),
    ("ev_ridge", (20, 30, 60), (90, 120, 170), (24, 40, 30)),
]
EVENT_PICTURE_SIZE = (256, 144)


def event_picture_rows(top, horizon, ridge, width, height):
    """A sky fading from `top` to `horizon` over a dark ridge line."""
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        sky = tuple(round(a + (b - a) * t) for a, b in zip(top, horizon)) + (255,)
        row = []
        for x in range(width):
            line = height * (0.62 + 0.08 * math.sin(x / width * 7.0) + 0.04 * math.sin(x / 9.0))
            row.append(ridge + (255,) if y >= line else sky)
        rows.append(row)
    return rows


def event_pictures(out):
    """Each event picture's dictionary: one texture, the picture."""
    folder = os.path.join(out, "data", "tmap", "txds", "bg")
    width, height = EVENT_PICTURE_SIZE
    for name, top, horizon, ridge in EVENT_PICTURES:
        rows = event_picture_rows(top, horizon, ridge, width, height)
        icons.write_dictionary(os.path.join(folder, name + ".txd"),
                               [(name + ".raw", icons.encode_raw_direct(rows, icons.RAW_RGBA))])


STAGE_MAGIC = 0x544D5349  # 'TMSI'
STAGE_VERSION = 303
# The layer flags of the sample maps' type 2: bit 1 air, bit 2 ground.
SAMPLE_MAP_LAYER_FLAGS = 0x06


def u8s(*values):
    return bytes(v & 0xFF for v in values)


# The name of the boarding areas' command: a row of the pop-up command
# table (language/commandmenu.json names it).
BOARD_COMMAND_NAME = 104550
# The name of the same-position link's command (the vertical move to the
# other map), another row of that table.
LINK_COMMAND_NAME = 104560


def map_record(map_index, map_count, width, height, cell_ids):
    """The map's own record: type 2, the grid of cell attribute ids of the
    master data, the background of the second map, and for a stage of two maps a link to the other map (open
    to every layer: any unit may cross to the corresponding cell) and a
    boarding area leading there."""
    # The second map of a stage of two lies over the sample background
    # (data/tmap/bg/sample_field.zip, written by tools/modelsample), lit by
    # its first light; the first map has none.
    background = "sample_field" if map_index == 1 else ""
    out = u8s(2, height, width) + text("map%d" % map_index) + text(background)
    out += struct.pack("<Hhhh", 100, 0, 0, 0) + struct.pack("<III", 1000, 0, 0)
    out += u8s(*([255, 255, 255, 255] * 4))
    for y in range(height):
        for x in range(width):
            out += struct.pack("<HBB", cell_ids[(x + y) % len(cell_ids)], 0, 0)
    out += u8s(0)  # exempt specs
    for light in range(3):
        if background and light == 0:
            out += u8s(1) + struct.pack("<hhh", 50, 30, 0) + u8s(255, 250, 235, 255)
        else:
            out += u8s(0) + struct.pack("<hhh", 0, 0, 0) + u8s(255, 255, 255, 255)
    settings = []
    if map_count > 1:
        # The same-position link, then a boarding area of three by three
        # cells (round the guest's warship on the first map) that leads to
        # the area of the other map.
        gate = (6, 6) if map_index == 0 else (2, 2)
        settings.append(u8s(1) + struct.pack("<I", LINK_COMMAND_NAME) + u8s(0, 1 - map_index))
        settings.append(u8s(2) + struct.pack("<I", BOARD_COMMAND_NAME) +
                        u8s(gate[0], gate[1], 3, 3, 0) + u8s(80, 160, 255, 96) +
                        text("gate%d" % map_index) + u8s(1 - map_index) +
                        text("gate%d" % (1 - map_index)))
    if map_index == 1:
        settings += background_effects()
        # The clouds floating over the background (tools/modelsample writes
        # data/tmap/bg/sample_clouds.zip), shown from the start.
        settings.append(u8s(6) + text(FLOATING_OBJECT) + u8s(1))
    out += u8s(len(settings)) + b"".join(settings)
    return out


# The second map's background effects (the first map, where the stage
# opens, stays plain): ambient sparks (kind 3) that keep appearing round
# the map, and a placed one (kind 4) the script knows as "beacon"; all
# loop the sortie markers' package.
BACKGROUND_EFFECT = "tmap_sortie_marker"
FLOATING_OBJECT = "sample_clouds"
PLACED_EFFECT_NAME = "beacon"


def ambient_definition(count, scale_min, scale_max, fixed_rotation, height_min, height_max,
                       front, speed, heading, wanders, animation):
    """A kind-3 record: scale limits in hundredths, the count, a fixed
    rotation, the package, the height limits, in front, the drift speed
    and heading, two values the map does not read, wandering and the
    wandering animation."""
    return (u8s(3) + struct.pack("<hh", round(scale_min * 100), round(scale_max * 100)) +
            u8s(count, fixed_rotation) + text(BACKGROUND_EFFECT) +
            struct.pack("<hh", height_min, height_max) + u8s(front) +
            struct.pack("<Hhhh", speed, heading, 0, 0) + u8s(wanders, animation))


def placed_effect(x, z, height, scale):
    """A kind-4 record: x and z in hundredths of a cell, the height (an
    f32), the scale in tenths, a value the map does not read, the package
    and the name."""
    return (u8s(4) + struct.pack("<hhfHH", x, z, height, scale, 0) + text(BACKGROUND_EFFECT) +
            text(PLACED_EFFECT_NAME))


def background_effects():
    return [ambient_definition(3, 0.8, 1.4, 0, 40, 120, 0, 60, 45, 1, 2),
            ambient_definition(2, 1.0, 1.0, 1, 30, 30, 1, 0, 0, 0, 0),
            placed_effect(350, 450, 10.0, 15)]


def areas(width, height):
    """A hidden strip along the right edge, a goal area, three sortie
    positions and a named position."""
    out = u8s(0, width - 2, 0, 2, height) + text("edge")
    out += u8s(1) + struct.pack("<H", 2) + u8s(1, 1, 2, 1) + struct.pack("<h", -2)
    out += u8s(255, 200, 0, 128) + text("goal") + u8s(0)
    for x, slot in ((1, 1), (2, 2), (3, 0)):
        out += u8s(2, x, height - 1, 0, slot, 0)
    out += u8s(3, 4, 4, 0, 0) + text("entry")
    return u8s(0, 6) + out  # no-bonus flag, area count


def crew(spec, level=0, generic=0):
    return text(spec) + u8s(level) + struct.pack("<7H", 100, 100, 100, 100, 100, 100, 100) + u8s(generic, 0)


# The computer player's settings of a unit record: its stay (AI flag bit
# 0) with the release rule and turns, a patrol route of (map, x, y)
# points with its lap limit (255 reads as -1: endless), and the guard
# range that a release by an opponent looks within.
AI_STAY = 0x01


def unit_record(army, head, new_team, machine, crews, slots, cell, label, flags, level, group="",
                stay_release=0, stay_turns=0, route=(), laps=0, ai_flags=0, guard=0,
                hp_percent=100):
    out = u8s(army - 1, 1 if head else 0, 1 if new_team else 0) + text(machine)
    for c in crews:
        out += c
    for slot in slots:
        out += text(slot)
    out += u8s(cell[0], cell[1]) + text(group) + text(label) + struct.pack("<HHH", 0, 0, 0)
    out += u8s(0, 0, 0, 0xFF) + struct.pack("<IIH", 0, 0, flags)
    out += u8s(2, 0) + struct.pack("<H", 0) + u8s(level, hp_percent, 100)
    out += struct.pack("<5H", 100, 100, 100, 100, 100)
    out += u8s(0, 0) + struct.pack("<H", 0) + u8s(0, 0, 0) + struct.pack("<H", 0) + u8s(0, 0)
    out += (u8s(0) + struct.pack("<H", 0) + u8s(0) + struct.pack("<H", 0)) * 3
    out += u8s(0, guard, 0, stay_release) + struct.pack("<HH", stay_turns, 0)
    points = list(route) + [(0, 0, 0)] * (9 - len(route))
    out += b"".join(u8s(*point) for point in points) + u8s(laps, 0)
    out += struct.pack("<H", 0) + u8s(0) + struct.pack("<HH", 0, 0) + u8s(6, 6, 6, 6, 6)
    out += u8s(ai_flags, 0, 0, 0) + struct.pack("<H", 0) + (u8s(0) + struct.pack("<H", 0) + u8s(0)) * 5
    return out


def unit_block(master, stage, map_index):
    """An enemy group ("EnemyFleet", the identifier scripts find it by) led
    by the stage's warship with its pilot and a slot unit, a master and a team member with a generic pilot of a random
    class, then a friendly group (another warship and a generic soldier)
    and a guest's warship with a team member (the guests move in the
    player's phase, so that the phases come back to the player): every spec
    the block names is in the master data. On the stages after the first
    the fleet has a second team member, so that its warship can lead a
    group attack (three members beside it).

    The first stage opens with a short event battle that the guests win in
    a phase or two: its fleet stands on the first map only (the second
    map's stays off the map, a reserve no script brings in) and opens with
    a hundredth of its machines' HP (the script brings it back so into the
    stage's main part)."""
    units = [u for u, _ in stage["units"] if u in {m["id"] for m in master["units"]}]
    ships = [u for u, _ in stage["units"] if u in {w["id"] for w in master["warships"]}]
    ship = ships[0] if ships else master["warships"][0]["id"]
    friend_ship = next(w["id"] for w in master["warships"] if w["id"] != ship)
    unit = units[0] if units else master["units"][0]["id"]
    pilots = [c["id"] for c in master["characters"]]
    generic = master["generic_characters"][0]["id"]
    flags_placed = 0x80
    first = stage is master["stages"][0]
    fleet_placed = 0 if first and map_index else flags_placed
    fleet_hp = 1 if first else 100
    # On the first stage's first map the fleet stands two or three cells
    # from the guests, within their ordinary weapons' reach from where they
    # start, so that its event battle is fought without a move.
    near = first and not map_index
    ws_cell, master_cell, ms_cell = ((9, 4), (8, 5), (7, 5)) if near else (
        (5, 1 + map_index), (5, 3), (6, 3))
    records = [
        unit_record(3, True, False, ship, [crew(pilots[-1], 2)] + [crew("")] * 5,
                    ["", unit] + [""] * 6, ws_cell, "EnemyWS", fleet_placed, 3,
                    "EnemyFleet", hp_percent=fleet_hp),
        unit_record(3, False, True, unit, [crew(pilots[-2], 1)], [], master_cell, "EnemyMaster",
                    fleet_placed | 0x2, 2, "EnemyFleet", hp_percent=fleet_hp),
        # On the second map it holds its cell for two turns unless a foe
        # comes within three (on the first map it fights at once).
        unit_record(3, False, False, unit, [crew(generic, 0, 10)], [], ms_cell, "EnemyMS",
                    fleet_placed, 1, "EnemyFleet", stay_release=3 if map_index else 0,
                    stay_turns=2 if map_index else 0, ai_flags=AI_STAY if map_index else 0,
                    guard=3 if map_index else 0, hp_percent=fleet_hp),
    ] + ([
        # A team of its own: the first team's other seat holds the
        # warship's slot unit.
        unit_record(3, False, True, unit, [crew(generic, 0, 10)], [], (4, 3), "EnemyMS2",
                    flags_placed, 1, "EnemyFleet"),
    ] if stage is not master["stages"][0] else []) + [
        unit_record(2, True, False, friend_ship, [crew(pilots[0], 0)] + [crew("")] * 5,
                    [""] * 8, (2, 6), "FriendWS", flags_placed, 0),
        unit_record(2, False, True, unit, [crew(generic, 0, 1)], [], (2, 5), "FriendMS",
                    flags_placed, 0),
        # Its last crew seat holds a character with a skill used from
        # the map (the seat's stat counts only for the crew attack).
        unit_record(1, True, False, friend_ship,
                    [crew(generic, 0, 1)] + [crew("")] * 4 + [crew(pilots[2], 1)],
                    [""] * 8, (7, 7), "GuestWS", flags_placed, 0),
        # The guest warship's team, beside it: with it the warship's menu
        # offers the group attack once an enemy stands within its captain's
        # reach. On the second map it stands a row lower, so that the first
        # map's member finds its own cell free there (the maps' link).
        unit_record(1, False, True, unit, [crew(generic, 0, 1)], [], (8, 7 + map_index),
                    "GuestMS", flags_placed, 0),
    ]
    return text("block%d" % map_index) + struct.pack("<H", len(records)) + b"".join(records)


def stage_image(master, stage):
    """stage.dat of a stage: 'TMSI', version 303, the maps (two for the
    first stage, one for the others), base level bonus 1, each map's
    record and areas, then each map's unit block."""
    map_count = 2 if stage is master["stages"][0] else 1
    # The maps are of type 2 (air and ground): only the cell attributes
    # that allow one of those layers, so every cell can be entered.
    cell_ids = [c["id"] for c in master["cell_attributes"] if c["flags"] & SAMPLE_MAP_LAYER_FLAGS]
    width, height = 12, 10
    out = struct.pack("<III", STAGE_MAGIC, STAGE_VERSION, map_count) + u8s(1)
    for m in range(map_count):
        out += map_record(m, map_count, width, height, cell_ids) + areas(width, height)
    for m in range(map_count):
        out += unit_block(master, stage, m)
    return out


# The sample stage's script: scripts/stage.lua, read as source text.
STAGE_SCRIPT_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                   "scripts", "stage.lua")


def stage_script(number=None):
    """The script text; with a stage number, headed by the constant
    kStageNumber, through which the one script tells its stages apart."""
    with open(STAGE_SCRIPT_SOURCE, "rb") as f:
        source = f.read()
    if number is None:
        return source
    return b"local kStageNumber = %d\n" % number + source


def stage_folder(number):
    return "%03d_%03d" % (number // 1000, number % 1000)


def minimap_rows(map_index, width=12, height=10, scale=12):
    """The minimap picture of a sample map (the minimap shows it at 12
    texels to a cell from the map's origin): one scale x scale block per
    cell, the cells shaded in a checker, the hidden right edge dark; the
    second map is tinted apart from the first."""
    tint = (70, 150, 90) if map_index == 0 else (90, 110, 170)
    rows = []
    for y in range(height * scale):
        row = []
        for x in range(width * scale):
            cx, cy = x // scale, y // scale
            if cx >= width - 2:
                row.append((20, 20, 30, 255))
            else:
                k = 30 if (cx + cy) % 2 else 0
                row.append((tint[0] + k, tint[1] + k, tint[2] + k, 255))
        rows.append(row)
    return rows


def build_stages(out, master):
    """The stage file lives in the first variant's folder (number / 10 x 10
    + 1); each variant's folder holds a script and the stage's minimap
    dictionary miniMap.txd (one picture per map, named like the map)."""
    for stage in master["stages"]:
        first = stage["id"] // 10 * 10 + 1
        map_count = 2 if stage is master["stages"][0] else 1
        for variant in (first, first + 1):
            folder = os.path.join(out, "data", "tmap", "stage", stage_folder(variant))
            os.makedirs(folder, exist_ok=True)
            if variant == first:
                with open(os.path.join(folder, "stage.dat"), "wb") as f:
                    f.write(stage_image(master, stage))
                with open(os.path.join(folder, "stageConditions.dat"), "wb") as f:
                    f.write(stage_conditions_image(master, stage))
            with open(os.path.join(folder, "script.luac"), "wb") as f:
                f.write(stage_script(variant))
            name = "TMapStringTable.tbl" if variant == first else "TMapStringTable2.tbl"
            voices = "VoiceTable.tbl" if variant == first else "VoiceTable2.tbl"
            with open(os.path.join(folder, voices), "wb") as f:
                f.write(stage_voice_table())
            for language in LANGUAGE_FOLDERS:
                strings = os.path.join(folder, "stringTable", language)
                os.makedirs(strings, exist_ok=True)
                with open(os.path.join(strings, name), "wb") as f:
                    f.write(stage_string_table(variant, language))
            icons.write_dictionary(os.path.join(folder, "miniMap.txd"),
                                   [("map%d.dds" % m, icons.encode_dds(minimap_rows(m)))
                                    for m in range(map_count)])


# The cursor's frame quad is drawn from 34 world units before its cell at
# GridSize / 68 x 0.5 world units per texel: with the sample's GridSize 64 a
# cell spans texels 72..208 of each 256-texel half.
CURSOR_HALF = 256
CURSOR_CELL = (72, 208)


def cursor_rows():
    """512 x 256: the square frame over one cell on the left half, its soft
    glow around the same square on the right half (premultiplied)."""
    lo, hi = CURSOR_CELL
    rows = []
    for y in range(CURSOR_HALF):
        row = []
        for x in range(2 * CURSOR_HALF):
            u = x % CURSOR_HALF
            # Distance to the cell square's border, inside or outside.
            border = abs(max(lo - u, u - hi, lo - y, y - hi))
            if x < CURSOR_HALF:
                row.append((255, 230, 90, 255) if border < 6 else (0, 0, 0, 0))
            else:
                # Premultiplied, as the renderer blends: drawn additively,
                # a texel adds its colour whatever its alpha.
                glow = max(0, 220 - 18 * border) if border < 12 else 0
                row.append((255 * glow // 255, 240 * glow // 255, 160 * glow // 255, glow))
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
        # The sortie point markers show the cells of raid points and large
        # units only when the dictionary holds this picture.
        ("simple_damage.dds", icons.encode_dds(digit_sheet(), icons.DDS_RGBA)),
        ("edge_mini.dds", icons.encode_dds(minimap_frame(), icons.DDS_RGBA)),
    ] + [(name + ".dds", icons.encode_dds(rows, icons.DDS_RGBA))
         for name, rows in unitoverlay.textures() + rangemarks.textures()]


def minimap_frame():
    """The minimap's frame: within (24, 24)-(104, 104) a dark plate with a
    light border 3 texels wide at its edge (the minimap stretches the
    texel row and column 40 texels in from that rectangle's corner)."""
    rows = unitoverlay.blank(128, 128)
    unitoverlay.fill_rect(rows, 24, 24, 104, 104, (200, 220, 255, 255))
    unitoverlay.fill_rect(rows, 27, 27, 101, 101, (16, 24, 40, 230))
    return rows


def digit_sheet():
    """The digits 0 to 9 in cells of 48 x 52 texels from (2, 2), five to a
    row: white blocks on an amber plate."""
    rows = unitoverlay.blank(256, 128)
    for n in range(10):
        x = (n % 5) * 48 + 2
        y = (n // 5) * 52 + 2
        unitoverlay.fill_rect(rows, x + 2, y + 2, x + 46, y + 50, (255, 200, 80, 200))
        unitoverlay.glyph(rows, unitoverlay.DIGITS[n], x + 12, y + 6, 8, (255, 255, 255, 255))
    return rows


# The cursor's lock-on text beside the count of a multi-target attack
# (messagestring id + 100000).
LOCK_TEXT_ID = 955
LOCK_SCRIPT = ("""-- Lock-on text settings of the map cursor: red with a dark outline.
StringTableId = %d
FontType = 1
FontColor = {{255, 90, 70, 255}}
OutLineColor = {{24, 8, 8, 255}, {24, 8, 8, 255}}
OutLineWidth = 2
""" % LOCK_TEXT_ID).encode("ascii")

ALERT_TEXT_ID = 956
ALERT_SCRIPT = ("""-- The low-HP warning's text settings: yellow with a red outline.
StringTableId = %d
FontType = 1
FontColor = {{255, 230, 60, 255}}
OutLineColor = {{150, 20, 20, 255}, {150, 20, 20, 255}}
OutLineWidth = 3
""" % ALERT_TEXT_ID).encode("ascii")


def build_packages(out):
    icons.write_dictionary(os.path.join(out, "data", "tmap", "txds", "TMapCommon.txd"),
                           common_textures())
    # A texture dictionary is a plain zip: the same writer serves the scripts.
    icons.write_dictionary(os.path.join(out, "data", "tmap", "txds", "TMapCommonLua.zip"),
                           [("lock.luac", LOCK_SCRIPT), ("alert.luac", ALERT_SCRIPT)] +
                           unitoverlay.font_scripts())
    pkd.write_pkd(os.path.join(out, "data", "tmap", "resident", "tmapEffect.pkd"), [])


def build_talk_tables(out, master):
    """The scout lines' table and the stage talk tables the map loads."""
    table = stringtable.build_string_table([(1, "")])
    scout = stringtable.build_string_table(scout_lines(master))
    for language in LANGUAGE_FOLDERS:
        folder = os.path.join(out, "data", "tmap", "stage", "scoutMessage", language)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "ScoutMessageTable.tbl"), "wb") as f:
            f.write(scout)
    for stage in master["stages"]:
        number = stage["id"] // 10 * 10 + 1
        talk = os.path.join(out, "data", "stageComment",
                            "%03d_%03d" % (number // 1000, number % 1000 // 10 * 10))
        os.makedirs(talk, exist_ok=True)
        with open(os.path.join(talk, "StageCommentVoiceTable.tbl"), "wb") as f:
            f.write(table)
        for language in LANGUAGE_FOLDERS:
            strings = os.path.join(talk, "stringTable", language)
            os.makedirs(strings, exist_ok=True)
            with open(os.path.join(strings, "StageCommentStringTable.tbl"), "wb") as f:
                f.write(stringtable.build_string_table([(1, "Stage %d" % number)] +
                                                       stagetalk.opening_strings()))
    stagetalk.build(out, master)


# StageClearGetList.cdb (little-endian): magic 'STGC' (the bytes "CGTS"),
# version 0x01000000, record count, 12-byte records sorted by stage base id
# (key, entry count, offset of the first entry from the record), then the
# 8-byte spec ids. Each stage's clear makes the units of its unit list
# obtainable, once each.
STAGE_CLEAR_MAGIC = 0x53544743
STAGE_CLEAR_VERSION = 0x01000000


def stage_clear_get_list_image(master):
    records = []
    for stage in master["stages"]:
        items = []
        for spec, _ in stage["units"]:
            if spec not in items:
                items.append(spec)
        records.append((stage["id"] // 10 * 10, items))
    records.sort(key=lambda r: r[0])
    head = struct.pack("<III", STAGE_CLEAR_MAGIC, STAGE_CLEAR_VERSION, len(records))
    table = b""
    entries = b""
    first = 12 + 12 * len(records)
    for i, (key, items) in enumerate(records):
        at = 12 + 12 * i
        table += struct.pack("<iII", key, len(items), first + len(entries) - at)
        for spec in items:
            entries += struct.pack("<II", *masterdata.spec_id(spec))
    return head + table + entries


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
        "scoutMessageId.dat": scout_message_id_image(master),
        "ActAbilityEffectList.cdb": act_ability_effect_list_image(master),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    build_stages(out, master)
    with open(os.path.join(out, "data", "tmap", "stage", "StageClearGetList.cdb"), "wb") as f:
        f.write(stage_clear_get_list_image(master))
    build_talk_tables(out, master)
    build_packages(out)
    talk_faces(out, master)
    event_pictures(out)
