"""The battle tables besides the voice table (sounds.py writes that one):
the id sets "data/battle/table/idset.tbl" (sets 1..299) and
"data/sound/voice/BTL/idset.tbl" (sets 300..512), the unit information,
weapon, scene condition ("animation"), cut-in and cut-in alias tables of
"data/battle/table/", and the subtitles of the sample voice lines,
"data/sound/voice/BTL/text/<language folder>/text.tbl"; and the battle preset
"data/tmap/battlePreset/sample.bvp" of the sample stage's first exchange, with
"sample_group.bvp", the same exchange with three units a side.

Every machine of the sample master data can be shown in a battle: each of
its weapons (map weapons aside) has a weapon record with an attack scene,
and each machine has destruction and result scene names in every motion
class, so that any exchange on the sample stages plays its scenes.

All little-endian, each beginning with its magic and version; tables with
texts end with a language string table (tools/stringtable.py) that their
records' text ids point into.
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402

import languages  # noqa: E402
import sounds  # noqa: E402

packed = stringtable.packed_spec_id

# Subtitles of the sample voice lines (sounds.VOICE_LINES), the same in
# every language folder.
SUBTITLES = {
    ("G1300C00100", "A0001"): "ここは通さない！",
    ("G1300C00100", "A0002"): "行くぞ！",
    ("G1300C00100", "B0001"): "当たれっ！",
    ("G1300C00100", "A0100"): "この宙域は任せてくれ。",
    ("G1300C00200", "A0001"): "了解！",
}

# Texts of the tables with string tables: text id -> text.
TEXTS = {
    1: "cockpit_g1300u00100",
    2: "destroy_g1300u00100",
    3: "result_g1300u00100_win",
    4: "m01_01_01",
    5: "b100_01_001",
    # The sample pilot's character cut-in (its scene folder is
    # c01_G1300C00100).
    6: "c01",
    7: "weapon_beam_rifle",
    # The scenes every other machine shares: its destruction (files "a"
    # and "b") and its result in each state.
    8: "destroy_sample",
    9: "result_sample",
    # The target's side of an attack every machine shares: its hits land.
    10: "t100_01_001",
    # The voice line the first sample machine's pilot calls in the first
    # file of its attack scenes.
    11: "A0002",
    # The action code of every machine's own action scene (the second cell
    # of its first table; battlescenes.UNIT_ACTION_CODE).
    12: "t001",
}

# Text ids of the shared names.
SHARED_DESTRUCTION, SHARED_RESULT = 8, 9
# Scene keys of the attack scenes: the first sample machine's, the first
# enemy machine's, and the one every other machine's weapons share.
FIRST_MACHINE_ATTACK, ENEMY_ATTACK, SHARED_ATTACK = 100100, 100200, 100900
# Scene key of the target scene every machine takes its hits in.
SHARED_TARGET = 100950
# The effect code of every sample weapon's shots: letter a, group 1,
# number 0, variation 0 (battlescenes.BULLET_CODE; tools/effectwriter writes
# its package). Its letter is the weapon's bullet category.
WEAPON_EFFECT_CODE = (1 << 27) | 1000000
# Every sample machine's first effect code: group 7, number 1, variation 0.
UNIT_EFFECT_CODE = 7010000


def header(magic, version, *counts):
    return struct.pack("<II%dI" % len(counts), magic, version, *counts)


def strings():
    return stringtable.build_string_table(sorted(TEXTS.items()))


def idset_blob(a=(), b=(), c=(), d=()):
    """a, b, c: (key, sets) pairs; d: (key, [(sub-key, sets)]) entries."""
    def bits(sets):
        words = [0] * 16
        for n in sets:
            words[(n - 1) // 32] |= 1 << ((n - 1) % 32)
        return struct.pack("<16I", *words)

    out = header(0x49445354, 0x20100, len(a), len(b), len(c), len(d))
    for section in (a, b, c):
        for key, sets in section:
            out += struct.pack("<I", key) + bits(sets)
    data = b""
    for key, records in d:
        out += struct.pack("<III", key, len(records), len(data))
        for sub_key, sets in records:
            data += struct.pack("<B3x", sub_key) + bits(sets)
    return out + data


# Every machine of the sample master data has a record, so that each
# battle of the sample stages can be shown as a battle scene.
SAMPLE_MACHINES = ("G1300U00100", "G1300U00200", "G1300U00300", "G1300U01000", "G1300U03300",
                   "G1300U03301", "G1400U00100", "G1400U00200", "G5190U00100", "G1300W00100",
                   "G1400W00100")


def information():
    records = b""
    for machine in SAMPLE_MACHINES:
        record = bytearray(1472)
        struct.pack_into("<II", record, 0, packed(machine), 1)
        struct.pack_into("<f", record, 20, 10.0)
        # Action code 1 (position 1 of the first table): the machine's own
        # action scene, which the sample battle scenes play for their unit.
        struct.pack_into("<I", record, 252, 12)
        # Effect code 0: the debris the sample battle scenes' unit effect
        # plays (battlescenes.UNIT_EFFECT_CODE: group 7, number 1).
        struct.pack_into("<I", record, 60, UNIT_EFFECT_CODE)
        if machine == "G1300U00100":
            struct.pack_into("<II", record, 0, packed(machine), 1 | 2)
            struct.pack_into("<9f", record, 8, 0.0, 0.0, 0.0, 12.0, 12.0, 12.0, 4.0, 4.0, 4.0)
            struct.pack_into("<4B", record, 56, 1, 1, 2, 1)
            struct.pack_into("<ff", record, 116, 1.0, 1.0)
            struct.pack_into("<II", record, 128, 1, 1)
            struct.pack_into("<I", record, 248, 4)
        # The destruction name (140) and the result names of states 2, 1
        # and 0 (152) in each motion class: other, g and gm. The first
        # sample machine has scenes of its own.
        own = machine == "G1300U00100"
        # Every machine is struck in the shared target scene, in every
        # motion class.
        struct.pack_into("<3I", record, 44, SHARED_TARGET, SHARED_TARGET, SHARED_TARGET)
        for motion_class in range(3):
            struct.pack_into("<I", record, 140 + 4 * motion_class, 2 if own else SHARED_DESTRUCTION)
            for state in range(3):
                struct.pack_into("<I", record, 152 + 12 * motion_class + 4 * state,
                                 3 if own else SHARED_RESULT)
        records += bytes(record)
    return header(0x494E4654, 0x20400, len(SAMPLE_MACHINES)) + records + strings()


PRESET_SIZE = 7324
PRESET_MAGIC = 0x42565003
SLOT_SIZE = 352
SIDE_OFFSETS = (4, 3524)


def preset_slot(block, side, index, unit, pilot, army, hp, damage, weapon, hits, destroyed):
    at = SIDE_OFFSETS[side] + SLOT_SIZE * index
    struct.pack_into("<III", block, at, 1, packed(unit), packed(pilot))
    struct.pack_into("<I", block, at + 12, packed(pilot))
    block[at + 36:at + 36 + len(b"SP_001")] = b"SP_001"
    struct.pack_into("<IiIi", block, at + 44, weapon, hits, 1, damage if hits else 0)
    struct.pack_into("<II", block, at + 68, army, 2)
    struct.pack_into("<IIiii", block, at + 76, 1, destroyed, hp, hp, damage)
    struct.pack_into("<II", block, at + 96, 10, 10)
    struct.pack_into("<II", block, at + 104, packed(pilot), packed(pilot))


def preset():
    """The sample stage's first exchange: the player's machine against the
    first enemy machine, which it destroys."""
    block = bytearray(PRESET_SIZE)
    struct.pack_into("<I", block, 0, PRESET_MAGIC)
    preset_slot(block, 0, 0, "G1300U00100", "G1300C00100", 0, 3000, 0, 1, 2, 0)
    preset_slot(block, 1, 0, "G1400U00100", "G1300C00200", 3, 2000, 2000,
                machine_weapons("G1400U00100")[0], 0, 1)
    struct.pack_into("<i", block, 7056, 1010)
    return bytes(block)


def group_preset():
    """The same exchange with two more units on each side: they stand in
    the HUD's lists beside the two that fight; the enemy's leader is
    overkilled."""
    block = bytearray(preset())
    others = ((0, "G1300U00200", "G1300C00300", 0, 2400),
              (0, "G1300U00300", "G1300C00101", 0, 1800),
              (1, "G1400U00200", "G1400C00100", 3, 2200),
              (1, "G5190U00100", "G1400C00200", 3, 1600))
    index = [1, 1]
    for side, unit, pilot, army, hp in others:
        preset_slot(block, side, index[side], unit, pilot, army, hp, 0, machine_weapons(unit)[0], 0, 0)
        index[side] += 1
    # The enemy's leader falls to more than its HP: the result shows the
    # over kill.
    block[SIDE_OFFSETS[1] + 248] = 1
    return bytes(block)


def master_data():
    with open(os.path.join(HERE, "master", "masterdata.json"), encoding="utf-8") as f:
        return json.load(f)


def machine_weapons(machine):
    """The numbers of the machine's weapons in the master data, map
    weapons aside, in the machine's order."""
    master = master_data()
    machines = {m["id"]: m for m in master["units"] + master["warships"]}
    return [master["weapons"][name]["number"] for name in machines[machine]["weapons"]]


def weapon_record(number, scene_key):
    record = bytearray(80)
    struct.pack_into("<BBH", record, 0, number, 0, 0)
    # Its shots: the sample effect, one bullet on a hit and one on a miss,
    # no impacts.
    struct.pack_into("<I", record, 4, WEAPON_EFFECT_CODE)
    record[12] = 1
    record[14] = 1
    record[16] = 1  # may be picked when no weapon is given
    if scene_key:
        record[18] = 7  # a single attack scene
        struct.pack_into("<I", record, 20, scene_key)
    struct.pack_into("<I", record, 44, 7)
    return bytes(record)


def weapons():
    """Every sample machine's weapons. The player's machine's first weapon
    has its own attack scene and its second none (a battle may hold a
    weapon without scenes); the first enemy machine's weapons share the
    enemy's attack scene, so that its side can answer; the others share
    one attack scene fitting any machine."""
    index = b""
    records = []
    for machine in SAMPLE_MACHINES:
        numbers = machine_weapons(machine)
        index += struct.pack("<III", packed(machine), len(numbers), len(records))
        for number in numbers:
            if machine == "G1300U00100":
                key = FIRST_MACHINE_ATTACK if number == numbers[0] else 0
            elif machine == "G1400U00100":
                key = ENEMY_ATTACK
            else:
                key = SHARED_ATTACK
            records.append(weapon_record(number, key))
    return (header(0x57504E54, 0x20000, len(records), len(SAMPLE_MACHINES)) + index +
            b"".join(records) + strings())


def scene_conditions():
    records = b""
    # The shared attack scene names no unit: it fits every machine; so does
    # the shared target scene, which shows the attacker's shots (up to four
    # hitting and four missing bullets of letter a, one a unit) striking.
    keys = ((FIRST_MACHINE_ATTACK, "G1300U00100", 5), (FIRST_MACHINE_ATTACK + 1, "G1300U00100", 5),
            (ENEMY_ATTACK, "G1400U00100", 5), (SHARED_ATTACK, None, 5),
            (SHARED_TARGET, None, 10))
    for key, unit, name in keys:
        record = bytearray(316)
        struct.pack_into("<I", record, 0, key)
        struct.pack_into("<I", record, 24, name)
        if unit == "G1300U00100":
            struct.pack_into("<I", record, 48, 11)  # file 0's voice
        struct.pack_into("<I", record, 104, packed(unit) if unit else 0)
        record[124] = 100  # any target HP
        record[140] = 1
        struct.pack_into("<hh", record, 144, 9999, 9999)
        if key == SHARED_TARGET:
            record[141:143] = bytes((4, 4))  # hitting and missing bullets at most
            record[148:153] = bytes((1, 0, 4, 0, 4))  # letter a: mode, hit and miss min/max
        records += bytes(record)
    return header(0x414E4D54, 0x20500, len(keys)) + records + strings()


def cutins():
    # The pilot's character cut-in (mask 64) for every army and tension.
    record = struct.pack("<IBBBBBBHIIII", 6, 0, 0, 64, 0, 0, 0, 0, packed("G1300C00100"), 0, 0, 0)
    return header(0x43555454, 0x10100, 1) + record + strings()


def cutin_aliases():
    return header(0x4353414D, 0x10000, 1) + struct.pack("<II", packed("G1300C00101"), packed("G1300C00100"))


def subtitles():
    ids = sounds.subtitle_ids()
    return stringtable.build_string_table(sorted((ids[key], text) for key, text in SUBTITLES.items()))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build(out):
    table = os.path.join(out, "data", "battle", "table")
    voice = os.path.join(out, "data", "sound", "voice", "BTL")
    unit = packed("G1300U00100")
    write(os.path.join(table, "idset.tbl"),
          idset_blob(a=[(unit, [1])], b=[(packed("G1300C00100"), [2])], c=[(1010, [3])],
                     d=[(unit, [(1, [4])])]))
    write(os.path.join(voice, "idset.tbl"), idset_blob(a=[(unit, [300])]))
    write(os.path.join(table, "information.tbl"), information())
    write(os.path.join(table, "weapon.tbl"), weapons())
    write(os.path.join(table, "animation.tbl"), scene_conditions())
    write(os.path.join(table, "cutin.tbl"), cutins())
    write(os.path.join(table, "cutin_same.tbl"), cutin_aliases())
    for language in languages.LANGUAGE_FOLDERS:
        write(os.path.join(voice, "text", language, "text.tbl"), subtitles())
    write(os.path.join(out, "data", "tmap", "battlePreset", "sample.bvp"), preset())
    write(os.path.join(out, "data", "tmap", "battlePreset", "sample_group.bvp"), group_preset())
