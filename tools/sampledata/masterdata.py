"""The master data of the sample data set: the resident packages and
tables of data/resident/ and the string tables that name their entries,
written from the readable source master/masterdata.json.

Every table is a blob that begins with its four-letter magic (stored as a
little-endian word, so the bytes read the code backwards) and its version;
'MCGR' and 'GUTL' store the version first. Keyed record arrays are written
sorted on their key, as the game bisects them. Records refer to their names
by index into the list's string table; the same text goes to every language
folder unless the source gives one per folder.

Files:
  CellAttributeList.pkd     CATL BTBG
  MachineSpecList.pkd       RNGL MCGR WPSL MCSL MCNV PMCL MDEV MDSI
  CharacterSpecList_ps.pkd  CHSL CHGR SAQL MCHC
  StageList.pkd             STGL QETL GUTL
  AbilitySpecList.cdb       ABLL
  SpecProfileList.cdb       SPPL
  MiscData.pkd              CALC SERL GPSL TUTO
  CharacterConversionList.cdb, GalleryMovieList.cdb, SeriesProfileList.cdb
  (read on demand)
String tables: MachineSpecList, CharacterSpecList_ps, AbilitySpecList,
StageList, SpecProfileList, MiscData, SeriesProfileList.
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402
from languages import LANGUAGE_FOLDERS  # noqa: E402

PKD_MAGIC = 0x504B4420
PKD_VERSION = 0x00030100
STAT_NAMES = ["Shot", "Martial", "Defense", "Response", "Awake", "Command", "Assistance",
              "Communication", "Steering", "Maintenance", "Charm"]
GROWTH_LEVELS = 99


def magic(code):
    return int.from_bytes(code.encode("ascii"), "big")


def spec_id(text):
    """(series word, second word) of an 11-character spec id."""
    if len(text) != 11 or not text[1:5].isdigit() or not text[6:11].isdigit():
        raise ValueError("bad spec id %r" % text)
    series = ord(text[0]) << 16 | int(text[1:5])
    second = int(text[6:9]) << 16 | int(text[9:11]) << 8 | ord(text[5])
    return series, second


def ring_cells(nearest, farthest):
    """The cells a weapon of that minimum and maximum range reaches, nearest
    first. The game reads a weapon's minimum range from the first cell of
    its shape and its maximum from the last one on an axis, so each ring
    opens with its cell straight up and the farthest ends with its cell
    straight down."""
    cells = []
    for d in range(nearest, farthest + 1):
        others = sorted(((x, y) for y in range(-d + 1, d) for x in (-(d - abs(y)), d - abs(y))),
                        key=lambda c: (c[1], c[0]))
        cells += [(0, -d)] + others + [(0, d)]
    return cells


def with_ring_cells(shape):
    """A range shape of the master source: either its own cell list or a
    "ring" [minimum, maximum] that stands for the ring_cells of it."""
    if "ring" not in shape:
        return shape
    return dict(shape, cells=ring_cells(*shape["ring"]))


def series_word(code):
    return ord(code[0]) << 16 | int(code[1:5])


class Blob:
    """A table image written at byte offsets; grows as needed."""

    def __init__(self, code, version, version_first=False, size=8):
        self.data = bytearray(size)
        words = (version, magic(code)) if version_first else (magic(code), version)
        struct.pack_into("<II", self.data, 0, *words)

    def put(self, offset, fmt, *values):
        end = offset + struct.calcsize(fmt)
        if len(self.data) < end:
            self.data.extend(bytes(end - len(self.data)))
        struct.pack_into(fmt, self.data, offset, *values)

    def id(self, offset, text):
        self.put(offset, "<II", *spec_id(text))

    def grow(self, size):
        if len(self.data) < size:
            self.data.extend(bytes(size - len(self.data)))

    def end(self):
        return len(self.data)


class Texts:
    """One string table: entries added in order, found by index."""

    def __init__(self, name):
        self.name = name
        self.entries = []

    def add(self, text):
        self.entries.append(text)
        return len(self.entries) - 1


def pkd(blobs):
    """A PKD image; blobs follow each other without padding, so they may sit
    at any alignment."""
    names = b"".join(b"blob%d\0" % i for i in range(len(blobs)))
    table = bytearray()
    offset = 20 + 12 * len(blobs) + len(names)
    name_offset = 12 * len(blobs)
    for i, blob in enumerate(blobs):
        table += struct.pack("<III", offset, len(blob), name_offset)
        offset += len(blob)
        name_offset += len(b"blob%d\0" % i)
    image = struct.pack("<IIIII", PKD_MAGIC, PKD_VERSION, len(blobs), 0, 0) + bytes(table) + names
    return image + b"".join(bytes(b) for b in blobs)


# The named fields of a 132-byte description: 16-bit ability values and
# bytes by offset; lists fill consecutive fields (reductions and barriers
# per weapon kind 1..7, terrain changes per layer 0..4).
DESCRIPTION_INT16 = {
    "hp": 2, "en": 4, "attack": 6, "defense": 8, "mobility": 10,
    "shooting_power": 12, "melee_power": 14, "power_12": 16, "power_34": 18, "map_power": 20,
    "crew_attack": 22, "side_attack": 24, "tension_gain": 48, "hp_recovery": 50,
    "threshold": 52, "experience": 54, "reward": 56, "damage_up": 88, "damage_down": 90,
    "value": 92, "second_value": 94, "en_use": 96, "menu_bits": 98,
    # A skill used from the map: the visual effect it plays on each target.
    "skill_effect": 58,
}
DESCRIPTION_INT16_LISTS = {"reductions": 60, "barriers": 74}
DESCRIPTION_BYTES = {
    "move": 100, "range_shooting": 106, "range_melee": 107, "range_12": 108, "range_34": 109,
    "range_map": 110, "hit_shooting": 111, "hit_melee": 112, "hit_12": 113, "hit_34": 114,
    "hit_map": 115, "amount_percent": 117, "critical_shooting": 118, "critical_melee": 119,
    "critical_12": 120, "critical_34": 121, "accuracy": 123, "evasion": 124, "per_turn": 126,
    "command": 127, "range": 129, "condition": 130,
    # A skill used from the map: whom it reaches (target kind and side),
    # whether it grants its code as an extra ability, and whether its
    # effect plays the alternate set.
    "skill_target_kind": 116, "skill_target_side": 122, "skill_grants": 125,
    "skill_effect_alternate": 131,
}


def description(source, texts):
    """A 132-byte description record."""
    d = bytearray(132)
    struct.pack_into("<H", d, 0, texts.add(source.get("text", "")))
    for key, offset in DESCRIPTION_INT16.items():
        struct.pack_into("<h", d, offset, source.get(key, 0))
    for key, offset in DESCRIPTION_INT16_LISTS.items():
        for i, value in enumerate(source.get(key, [])[:7]):
            struct.pack_into("<h", d, offset + 2 * i, value)
    for name, value in source.get("stats", {}).items():
        struct.pack_into("<h", d, 26 + 2 * STAT_NAMES.index(name), value)
    for i, value in enumerate(source.get("terrain", [])[:5]):
        struct.pack_into("<b", d, 101 + i, value)
    for key, offset in DESCRIPTION_BYTES.items():
        value = source.get(key, 0)
        struct.pack_into("<b" if value < 0 else "<B", d, offset, value)
    return bytes(d)


class MasterData:
    def __init__(self, source):
        self.s = source
        self.texts = {name: Texts(name) for name in (
            "MachineSpecList", "CharacterSpecList_ps", "AbilitySpecList", "StageList",
            "SpecProfileList", "MiscData", "SeriesProfileList")}
        self.build_abilities()

    # The ability list: machine abilities, abilities and parts, effects,
    # skills, and the descriptions they point at.
    def build_abilities(self):
        s = self.s
        texts = self.texts["AbilitySpecList"]
        descriptions = []

        def describe(entry):
            descriptions.append(description(entry.get("description", {}), texts))
            return len(descriptions) - 1

        machine = sorted(s["machine_abilities"], key=lambda e: e["id"])
        abilities = sorted(s["abilities"], key=lambda e: e["id"])
        effects = sorted(s["effects"], key=lambda e: e["code"])
        skills = sorted(s["skills"], key=lambda e: e["code"])
        self.machine_ability_index = {e["id"]: i for i, e in enumerate(machine)}
        self.effect_index = {e["code"]: i for i, e in enumerate(effects)}
        self.skill_index = {e["code"]: i for i, e in enumerate(skills)}

        b = Blob("ABLL", 0x010C0001, size=48)
        at = 48
        for e in machine:
            name = texts.add(e["name"])
            flags = (1 if e.get("always") else 0) | (4 if e.get("chain_end") else 0)
            b.put(at, "<HHHBB", e["id"], name, describe(e), flags, 0)
            at += 8
        ability_at = at
        for e in abilities:
            name = texts.add(e["name"])
            b.put(at, "<HHHBB", e["id"], name, describe(e), 1 if e.get("always") else 0, 0)
            b.put(at + 8, "<H", e.get("price", 0))
            b.put(at + 10, "<H", e.get("pack", 0))
            b.put(at + 36, "<H", e.get("category", 0) << 6 | e.get("kind", 0) << 3 | e.get("placement", 3))
            # How many of the part the player may own (0: no limit).
            b.put(at + 38, "<B", e.get("own_limit", 0))
            b.grow(at + 40)
            at += 40
        effect_at = at
        for e in effects:
            name = texts.add(e["name"])
            b.put(at, "<HHH", e["code"], name, describe(e))
            b.put(at + 9, "<BB", e.get("text_class", 0), e.get("use_note", 255))
            # The stock list's price in hundreds and kind byte.
            b.put(at + 18, "<hB", e.get("price", 0), e.get("kind", 0))
            b.put(at + 31, "<b", e.get("stock_max", 0))
            b.put(at + 33, "<B", e.get("group", 0))
            at += 34
        skill_at = at
        for e in skills:
            b.put(at, "<HHH", e["code"], 0, describe(e))
            # The map's extra-ability bytes: flag (bit 0 carrier platforms
            # may take it), group, kind and rank.
            b.put(at + 6, "<BBBB", e.get("flag", 0), e.get("group", 0), e.get("kind", 0),
                  e.get("rank", 0))
            b.put(at + 10, "<BB", e.get("use_kind", 1), e.get("text_kind", 0))
            b.grow(at + 14)
            at += 14
        description_at = at
        for d in descriptions:
            b.put(at, "132s", d)
            at += 132
        b.put(8, "<iiiiii", len(machine), len(abilities), len(effects), len(skills),
              len(descriptions), len(abilities))
        b.put(32, "<iiii", ability_at, effect_at, skill_at, description_at)
        self.ability_list = b

    def machine_tables(self):
        s = self.s
        texts = self.texts["MachineSpecList"]
        # Weapons: each machine's ordinary and map weapons lie one after
        # another, in the machine order.
        ordinary, maps = [], []
        units = sorted(s["units"], key=lambda m: spec_id(m["id"]))
        warships = sorted(s["warships"], key=lambda m: spec_id(m["id"]))
        first = {}
        for m in units + warships:
            first[m["id"]] = (len(ordinary), len(maps))
            ordinary += [s["weapons"][w] for w in m.get("weapons", [])]
            maps += [s["weapons"][w] for w in m.get("map_weapons", [])]

        def weapon(blob, at, w):
            terrain = sum(v << (2 * n) for n, v in enumerate(w["terrain"]))
            blob.put(at + 8, "<HHhhhH", texts.add(w["name"]), w["shape"], w["power"], w["en"],
                     w.get("mp", 0), terrain)
            # Byte 25 of a map weapon: the area a shape without cells
            # stands for (1 the whole map, 2 the user's own cells).
            blob.put(at + 20, "<BBBBBB", w["number"], w["kind"], w["icon"], w["attribute"], w["tension"],
                     w.get("area_kind", 0))
            # The layers the weapon can be fired from (bit n: terrain layer
            # n). Unless a weapon lists them, a weapon fires from every layer
            # it can also reach.
            layers = w.get("fired_from", [n for n, v in enumerate(w["terrain"]) if v > 0])
            blob.put(at + 26, "<B", sum(1 << n for n in layers))
            if w["kind"] == 7:
                # The impact shape round an aim point, whether the player
                # turns the user first, the aim mode (0 fixed area, 1 aim
                # point, 2 charge, 3 line), the target kind and its count.
                blob.put(at + 28, "<HBBBB", w["area"], w.get("directional", 0), w.get("aim", 0),
                         w["map_type"], w["map_subtype"])
            else:
                blob.put(at + 28, "<BBBBB", w["min"], w["max"], w["hit"], w["critical"], w["count"])
            blob.grow(at + 36)

        wpsl = Blob("WPSL", 0x01000000, size=28)
        at = 28
        for w in ordinary:
            weapon(wpsl, at, w)
            at += 36
        map_at = at
        for w in maps:
            weapon(wpsl, at, w)
            at += 36
        kinds_at = at
        wpsl.put(at, "<i", len(s["weapon_kind_names"]))
        at += 4
        for kind, name in s["weapon_kind_names"]:
            wpsl.put(at, "<HBB", texts.add(name), kind, 0)
            at += 4
        attributes_at = at
        wpsl.put(at, "<i", len(s["weapon_attribute_texts"]))
        at += 4
        for attribute, a, b in s["weapon_attribute_texts"]:
            wpsl.put(at, "<HHBB", texts.add(a), texts.add(b), attribute, 0)
            at += 6
        wpsl.put(8, "<iiiii", len(ordinary), len(maps), map_at, kinds_at, attributes_at)

        flag106 = {"sfs_capable": 1, "sfs": 2, "exchangeable": 4, "follows_pilot": 8, "second_extra_action": 16}
        flag100 = {"extra_action": 1, "second_unit_flag": 2}

        def machine(blob, at, m, warship):
            blob.id(at, m["id"])
            blob.id(at + 8, m["id"])
            blob.id(at + 16, m.get("product", m["id"]))
            blob.put(at + 24, "<i", m["hp"])
            blob.put(at + 30, "<HH", m.get("pack", 0), texts.add(m["name"]))
            for language in range(6):
                blob.put(at + 38 + 2 * language, "<H", m["sort"])
            aptitudes = sum(v << (3 * n) for n, v in enumerate(m["aptitudes"]))
            blob.put(at + 60, "<hhhhhhHhHH", m["price"], m["en"], m["attack"], m["defense"], m["mobility"],
                     m["exp_base"], m["exp_value"], m["growth_rate"], aptitudes, m["footprint"])
            abilities = [self.machine_ability_index[a] for a in m["abilities"]]
            abilities += [0xFFFF] * (5 - len(abilities))
            blob.put(at + 80, "<5H", *abilities)
            o, p = first[m["id"]]
            blob.put(at + 90, "<HHBBBBBB", o, p, m["move"], m["size"], 7, len(m.get("weapons", [])),
                     len(m.get("map_weapons", [])), 255)
            blob.put(at + 100, "<B", sum(flag100[f] for f in m.get("flags100", [])))
            if warship:
                # The share of the terrain cost a warship pays moving ahead,
                # sideways and astern, in percent.
                blob.put(at + 101, "<BBB", *m.get("move_percent", [100, 100, 100]))
                blob.put(at + 104, "<H", m["capacity"])
            else:
                blob.put(at + 104, "<HB", m.get("traits", 0), sum(flag106[f] for f in m.get("flags106", [])))
            blob.grow(at + 108)

        mcsl = Blob("MCSL", 0x02050003, size=32)
        at = 32
        for m in units:
            machine(mcsl, at, m, False)
            at += 108
        warship_at = at
        for m in warships:
            machine(mcsl, at, m, True)
            at += 108
        capacity_at = at
        mcsl.put(at, "<i", len(s["carrying_capacities"]))
        for i, (teams, slots) in enumerate(s["carrying_capacities"]):
            mcsl.put(at + 4 + 2 * i, "<BB", teams, slots)
        mcsl.grow(at + 4 + 2 * len(s["carrying_capacities"]))
        mcsl.put(8, "<iiiiii", len(units), len(warships), len(units), len(warships), warship_at, capacity_at)

        rngl = Blob("RNGL", 0x01000001, size=16)
        shapes = [with_ring_cells(shape) for shape in s["range_shapes"]]
        cells_at = 16 + 8 * len(shapes)
        for i, shape in enumerate(shapes):
            at = 16 + 8 * i
            # Flag bits: 2 the shape is tested by the weapon's minimum and
            # maximum range instead of cell by cell; 4 the last of a chain.
            shape_flags = (2 if shape.get("by_range") else 0) | (4 if shape.get("chain_end") else 0)
            rngl.put(at, "<iHBB", cells_at - at, len(shape["cells"]), shape_flags, 0)
            for x, y in shape["cells"]:
                rngl.put(cells_at, "<bb", x, y)
                cells_at += 2
        rngl.put(8, "<ii", len(shapes), 16)

        g = s["machine_growth"]
        mcgr = Blob("MCGR", 0x01010000, version_first=True, size=28)
        at = 28
        for hp, code, en, attack, defense, mobility in g["rows"]:
            mcgr.put(at, "<hBbBBBB", hp, code, en, attack, defense, mobility, 0)
            at += 8
        points_at = at
        for level in range(2, GROWTH_LEVELS + 1):
            mcgr.put(at, "<hH", min(10000, g["points_per_level"] + 50 * (level - 2)), 0)
            at += 4
        bonus_at = at
        for threshold, value in g["level_bonuses"]:
            mcgr.put(at, "<hBB", threshold, value, 0)
            at += 4
        mcgr.put(8, "<iiiii", len(g["rows"]), 0, len(g["level_bonuses"]), points_at, bonus_at)

        def simple(code, version, records, size):
            blob = Blob(code, version, size=12)
            blob.put(8, "<i", len(records))
            for i, write in enumerate(records):
                write(blob, 12 + size * i)
            blob.grow(12 + size * len(records))
            return blob

        conversions = sorted(s["machine_conversions"], key=lambda c: (spec_id(c[0]), c[2]))
        mcnv = simple("MCNV", 0x01020000, [
            (lambda b, at, c=c: (b.id(at, c[0]), b.id(at + 8, c[1]), b.put(at + 16, "<I", c[2])))
            for c in conversions], 20)
        pilots = sorted(s["pilot_machines"], key=lambda p: (spec_id(p[0]), spec_id(p[1])))
        pmcl = simple("PMCL", 0x01000000, [
            (lambda b, at, p=p: (b.id(at, p[0]), b.id(at + 8, p[1]), b.id(at + 16, p[2]))) for p in pilots], 24)
        development = sorted(s["machine_development"], key=lambda d: spec_id(d["id"]))
        mdev = simple("MDEV", 0x01020000, [], 16)
        mdev.put(8, "<i", len(development))
        entries_at = 12 + 16 * len(development)
        for i, d in enumerate(development):
            at = 12 + 16 * i
            mdev.id(at, d["id"])
            mdev.put(at + 8, "<iBBbB", entries_at - at, 0, 0, len(d["leads_to"]), 0)
            for target in d["leads_to"]:
                # A target is its id, or [id, required level].
                target, level = (target, 1) if isinstance(target, str) else target
                mdev.id(entries_at, target)
                mdev.grow(entries_at + 12)
                mdev.put(entries_at + 8, "<b", level)
                entries_at += 12
        designs = sorted(s["machine_designs"], key=lambda d: (spec_id(d[0]), spec_id(d[1])))
        mdsi = simple("MDSI", 0x01020000, [
            (lambda b, at, d=d: (b.id(at, d[0]), b.id(at + 8, d[1]), d[2:] and b.id(at + 16, d[2])))
            for d in designs], 28)
        return pkd([rngl.data, mcgr.data, wpsl.data, mcsl.data, mcnv.data, pmcl.data, mdev.data, mdsi.data])

    def character_tables(self):
        s = self.s
        texts = self.texts["CharacterSpecList_ps"]
        characters = sorted(s["characters"], key=lambda c: spec_id(c["id"]))
        generics = sorted(s["generic_characters"], key=lambda c: spec_id(c["id"]))
        flags = {"gallery": 1, "preset": 2}

        def common(blob, at, c):
            blob.id(at, c["id"])
            blob.id(at + 8, c.get("profile", c["id"]))
            blob.id(at + 16, c.get("picture", c["id"]))
            blob.put(at + 26, "<HH", c.get("pack", 0), texts.add(c["name"]))
            blob.put(at + 32, "<11h", *c["stats"])
            skills = [self.effect_index[code] for code in c["skills"]]
            skills += [0xFFFF] * (3 - len(skills))
            blob.put(at + 54, "<hHH3Hhh", c["exp_base"], c["exp_value"], c["growth_type"], *skills,
                     c["music"], c["music2"])
            blob.put(at + 70, "<B", c["tension"])
            blob.grow(at + 72)

        chsl = Blob("CHSL", 0x02070000, size=28)
        at = 28
        for c in characters:
            common(chsl, at, c)
            if "linked" in c:
                chsl.id(at + 72, c["linked"])
            chsl.put(at + 80, "<H", texts.add(c["long_name"]))
            for language in range(6):
                chsl.put(at + 82 + 2 * language, "<H", c["sort"])
            chsl.put(at + 104, "<hHB", c["cost"], c["saq"], sum(flags[f] for f in c["flags"]))
            chsl.grow(at + 112)
            at += 112
        generic_at = at
        for c in generics:
            common(chsl, at, c)
            at += 72
        tension_at = at
        chsl.put(at, "<i", len(s["tension_tables"]))
        for i, t in enumerate(s["tension_tables"]):
            chsl.put(at + 4 + 4 * i, "<4B", t["key"], *t["bands"])
        ids = [c["id"] for c in characters]
        preset = [ids.index(p) for p in s["preset_characters"]]
        if preset != list(range(preset[0], preset[0] + len(preset))):
            raise ValueError("the preset characters must follow each other")
        chsl.put(8, "<iiiihh", len(characters), len(generics), generic_at, tension_at, preset[0], len(preset))

        g = s["character_growth"]
        chgr = Blob("CHGR", 0x01000000, size=20)
        at = 20
        for row in g["types"]:
            for level in range(1, GROWTH_LEVELS + 1):
                chgr.put(at, "<H", 0 if level == 1 else row)
                at += 2
        rows_at = at
        for row in g["rows"]:
            chgr.put(at, "<11b", *row)
            at += 11
        chgr.put(8, "<iii", len(g["types"]), len(g["rows"]), rows_at)

        saql = Blob("SAQL", 0x01000000, size=12)
        saql.put(8, "<i", len(s["skill_acquisition"]))
        for i, record in enumerate(s["skill_acquisition"]):
            at = 12 + 36 * i
            for e in range(9):
                skill, level = record[e] if e < len(record) else (None, 0)
                saql.put(at + 4 * e, "<Hh", self.skill_index[skill] if skill is not None else 0xFFFF, level)

        p = s["my_chara_parts"]
        mchc = Blob("MCHC", 0x01020001, size=40)
        at = 40
        for name in p["first"]:
            mchc.put(at + 10, "<H", texts.add(name))
            mchc.grow(at + 16)
            at += 16
        second_at = at
        for name in p["second"]:
            mchc.put(at + 10, "<H", texts.add(name))
            mchc.grow(at + 16)
            at += 16
        names_at = at
        for i, (name, group) in enumerate(p["names"]):
            mchc.put(at, "<HHBB", i, texts.add(name), group, 0)
            at += 6
        parts_at = at
        # A part entry is also a music track (its key the track number):
        # the series of its logo (none without), the start time of its
        # highlight and its flags.
        part_flags = {"settings": 1, "unlisted": 2}
        for part in p["parts"]:
            if "series" in part:
                mchc.put(at + 4, "<I", series_word(part["series"]))
            mchc.put(at + 8, "<fhHHB", part.get("start", 0.0), part["key"], 0, texts.add(part["name"]),
                     sum(part_flags[f] for f in part.get("flags", [])))
            mchc.grow(at + 20)
            at += 20
        # Each track's number label ("No.005" unless the part names its
        # own) after the entries; an entry's first word is the distance
        # from the entry to its label.
        labels_at = at
        for i, part in enumerate(p["parts"]):
            entry = parts_at + 20 * i
            label = part.get("label", "No.%03d" % part["key"]).encode("utf-8") + b"\0"
            mchc.put(entry, "<I", labels_at - entry)
            mchc.put(labels_at, "%ds" % len(label), label)
            labels_at += len(label)
        mchc.put(8, "<iiiiiiii", len(p["first"]), len(p["second"]), len(p["names"]), len(p["parts"]), 0,
                 second_at, names_at, parts_at)
        return pkd([chsl.data, chgr.data, saql.data, mchc.data])

    def stage_tables(self):
        s = self.s
        texts = self.texts["StageList"]
        stages = sorted(s["stages"], key=lambda st: st["id"])
        stgl = Blob("STGL", 0x010B0000, size=12)
        stgl.put(8, "<i", len(stages))
        units_at = 12 + 104 * len(stages)
        for i, st in enumerate(stages):
            at = 12 + 104 * i
            # Word 1 is the stage's series key: the word of its series.
            stgl.put(at, "<iI", st["id"],
                     series_word(st["series"]) if "series" in st else st["group"])
            # The stage start's base bonus and terrain aptitude bits (0..4).
            # The series number (its logo and title-call jingle) and the
            # delay of the title voice in hundredths of a second.
            stgl.put(at + 8, "<hH", int(st["series"][1:]) if "series" in st else 0,
                     st.get("title_voice_delay", 0))
            stgl.put(at + 20, "<i", st.get("bonus", 0))
            # The bonuses a stage script announces: opening event battle, other stages.
            stgl.put(at + 12, "<hh", *st.get("announce_bonus", [0, 0]))
            stgl.put(at + 44, "<B", sum(1 << a for a in st.get("aptitudes", [])))
            stgl.put(at + 16, "<i", st["next"])
            stgl.put(at + 24, "<3i", *st["levels"])
            stgl.put(at + 36, "<ii", len(st["units"]), units_at - at)
            stgl.put(at + 46, "<H", texts.add(st["title"]))
            stgl.put(at + 52, "<4h4h5h4h4h", *st["music_a"], *st["music_b"], *st["phase_music"],
                     *st["phase_values"], *st["phase_values_other"])
            stgl.put(at + 96, "<3b", *st["level_bytes"])
            stgl.put(at + 99, "<BB", sum(1 << f for f in st["flags"]), 0)
            stgl.grow(at + 104)
            for spec, value in st["units"]:
                stgl.id(units_at, spec)
                stgl.put(units_at + 8, "<BBBB", value, 0, 0, 0)
                units_at += 12

        quests = sorted(s["quests"], key=lambda q: q["id"])
        qetl = Blob("QETL", 0x01020000, size=12)
        qetl.put(8, "<i", len(quests))
        lists_at = 12 + 108 * len(quests)
        for i, q in enumerate(quests):
            at = 12 + 108 * i
            qetl.grow(at + 108)
            for offset, key in ((0, "id_list1"), (8, "id_list2"), (16, "id_list3"), (64, "id_list4"),
                                (72, "id_list5")):
                ids = q.get(key, [])
                qetl.put(at + offset, "<ii", lists_at - at if ids else 0, len(ids))
                for spec in ids:
                    qetl.id(lists_at, spec)
                    lists_at += 8
            # Numbers are stage ids, or series codes for the series kinds.
            numbers = [series_word(n) if isinstance(n, str) else n for n in q.get("numbers", [])]
            qetl.put(at + 28, "<ii", lists_at - at if numbers else 0, len(numbers))
            for n in numbers:
                qetl.put(lists_at, "<I" if n > 0x7FFFFFFF else "<i", n)
                lists_at += 4
            # Option-part rewards (ids above 3) or part categories (0 to 3).
            rewards = q.get("rewards", [])
            qetl.put(at + 56, "<ii", lists_at - at if rewards else 0, len(rewards))
            for r in rewards:
                qetl.put(lists_at, "<H", r)
                lists_at += 2
            # The count the condition needs (clears, battles, destroyed units).
            qetl.put(at + 24, "<i", q.get("count", 0))
            qetl.put(at + 88, "<i", q.get("after_stage", 0))
            qetl.put(at + 105, "<B", q.get("items", 0))
            qetl.put(at + 38, "<B", q["kind"])
            if "target" in q:
                qetl.id(at + 40, q["target"])
            qetl.put(at + 52, "<I", series_word(q["series"]) if "series" in q else 0)
            qetl.put(at + 92, "<HH", q["id"], q.get("pack", 0))
            # The quest list's name and reward texts, the condition text,
            # and the hidden flag (2: masked until cleared).
            qetl.put(at + 96, "<HH", texts.add(q.get("name", "")), texts.add(q.get("reward_text", "")))
            qetl.put(at + 100, "<HH", texts.add(q["text"]), q.get("value102", 0))
            qetl.put(at + 104, "<B", q.get("hidden", 0))

        guests = sorted(s["guest_units"], key=lambda g: spec_id(g[0]))
        gutl = Blob("GUTL", 0x01000000, version_first=True, size=12)
        gutl.put(8, "<i", len(guests))
        for i, (spec, index) in enumerate(guests):
            gutl.id(12 + 12 * i, spec)
            gutl.put(20 + 12 * i, "<i", index)
        return pkd([stgl.data, qetl.data, gutl.data])

    def profiles(self):
        p = self.s["profiles"]
        texts = self.texts["SpecProfileList"]
        runs = [sorted(p[kind], key=lambda e: spec_id(e[0])) for kind in ("units", "warships", "characters")]
        sppl = Blob("SPPL", 0x01030000, size=20)
        sppl.put(8, "<iii", *(len(run) for run in runs))
        at = 20
        for run in runs:
            # An optional sixth field is the flag byte (bit 0: a status page).
            for spec, text, stage, quest, mission, *flags in run:
                sppl.id(at, spec)
                sppl.id(at + 8, spec)
                sppl.put(at + 20, "<iHHHHHBB", stage, 0, 0, texts.add(text), quest, mission,
                         flags[0] if flags else 0, 0)
                at += 36
        return sppl.data

    def misc_data(self):
        s = self.s
        texts = self.texts["MiscData"]
        calc = Blob("CALC", 0x01060000, size=124)
        formats = {0: "<hhBB", 3: "<hh", 4: "<hh", 5: "<BB", 6: "<bBB", 7: "<BB", 8: "<hH", 9: "<hh",
                   10: "<h6B", 11: "<7B", 12: "<3B", 13: "<hh", 14: "<BB", 15: "<hh", 16: "<hBB"}
        at = 124
        for table in [0] + list(range(3, 17)):
            rows = s["calc"][str(table)]
            if table == 0:
                calc.put(8, "<i", len(rows))
            else:
                calc.put(12 + 4 * (table - 3), "<i", len(rows))
                calc.put(68 + 4 * (table - 3), "<i", at)
            for row in rows:
                values = row + [0] * (len(formats[table]) - 1 - len(row)) if table in (0, 16) else row
                calc.put(at, formats[table], *values)
                at += struct.calcsize(formats[table])

        series = sorted(s["series"], key=lambda e: series_word(e["word"]))
        serl = Blob("SERL", 0x01020001, size=12)
        serl.put(8, "<i", len(series))
        for i, e in enumerate(series):
            # Byte 10: the series group the achievements count together.
            # Byte 11 bit 0: the gallery lists the series in the base game.
            serl.put(12 + 12 * i, "<IiHBB", series_word(e["word"]), 0, texts.add(e["name"]),
                     e.get("group", 0), 1 if e.get("gallery", True) else 0)

        gpsl = self.missions(texts)

        tutorials = sorted(s["tutorials"], key=lambda t: t["id"])
        tuto = Blob("TUTO", 0x01010000, size=12)
        tuto.put(8, "<i", len(tutorials))
        for i, t in enumerate(tutorials):
            tuto.put(12 + 16 * i, "<iiiHH", t["id"], t["text"], t["next"], t["sort"], 1 if t["available"] else 0)
        return pkd([calc.data, serl.data, gpsl.data, tuto.data])

    def missions(self, texts):
        """'GPSL': 92-byte records, then every record's lists; list offsets
        (and the offsets of the requirement values) count from the record."""
        missions = sorted(self.s["missions"], key=lambda m: m["id"])
        gpsl = Blob("GPSL", 0x01070000, size=12)
        gpsl.put(8, "<i", len(missions))
        end = 12 + 92 * len(missions)
        gpsl.grow(end)
        for i, m in enumerate(missions):
            at = 12 + 92 * i
            gpsl.put(at, "<ii", m.get("difficulty", 1000), m.get("reference", 0))
            gpsl.put(at + 16, "<i", m.get("money", 0))
            gpsl.put(at + 68, "<HHHHH", 0, m["id"], m["category"], texts.add(m["name"]), texts.add(m["text"]))
            gpsl.put(at + 78, "<H", m.get("minutes", 0))
            gpsl.put(at + 80, "<h", m.get("share", 0))
            gpsl.put(at + 86, "<B", m.get("kind", 0))
            gpsl.put(at + 87, "<Bbb", m["terrain"], m.get("extra_rolls", 0), m.get("extra_reduction", 0))

            def pair(offset, count):
                gpsl.put(at + offset, "<ii", end - at, count)

            requirements = m.get("requirements", [])
            pair(8, len(requirements))
            entries = end
            end += 16 * len(requirements)
            for r, req in enumerate(requirements):
                kind = req["kind"]
                kind = ord(kind) if isinstance(kind, str) else kind
                gpsl.put(entries + 16 * r, "<iiiB3x", end - at, len(req["values"]), req["bonus"], kind)
                for value in req["values"]:
                    gpsl.put(end, "<i", value)
                    end += 4
            restrictions = m.get("restrictions", [])
            pair(20, len(restrictions))
            for r in restrictions:
                if r["type"] == 1:
                    gpsl.id(end, r["id"])
                else:
                    gpsl.put(end, "<ii", 0, r["id"])
                gpsl.put(end + 8, "<BBH", r["level"], r["type"], texts.add(r["text"]) if "text" in r else 0)
                end += 12
            units = m.get("unit_rewards", [])
            pair(28, len(units))
            for u in units:
                gpsl.id(end, u["id"])
                gpsl.put(end + 8, "<bbxx", u["reduction"], u["rolls"])
                end += 12
            for offset, key in ((36, "skill_rewards"), (44, "ability_rewards")):
                items = m.get(key, [])
                pair(offset, len(items))
                for item in items:
                    gpsl.put(end, "<Hbb", item["id"], item["reduction"], item["rolls"])
                    end += 4
            data = m.get("bytes", [])
            pair(52, len(data))
            for b in data:
                gpsl.put(end, "<B", b)
                end += 1
        return gpsl

    def cell_attributes(self):
        s = self.s
        cells = sorted(s["cell_attributes"], key=lambda c: c["id"])
        catl = Blob("CATL", 0x01030000, size=12)
        catl.put(8, "<i", len(cells))
        for i, c in enumerate(cells):
            at = 12 + 24 * i
            catl.put(at + 4, "<HHH", c["id"], *c["backgrounds"])
            # Three terrain tables of four bytes, one per movement kind
            # (layer 1, layer 3, any other layer): the cost of entering the
            # cell, in tenths of a move, for a machine's aptitude from 4-5
            # (first byte) down to 1 (last byte); 0: the standard 10, 255:
            # impassable.
            tables = c.get("terrain_tables", [[0, 0, 0, 0]] * 3)
            for k, table in enumerate(tables):
                catl.put(at + 10 + 4 * k, "<4B", *table)
            # The layer flags and the terrain value the map's windows show.
            catl.put(at + 22, "<BB", c["flags"], c.get("value", 0))
        backgrounds = s["battle_backgrounds"]
        btbg = Blob("BTBG", 0x01000000, size=12)
        btbg.put(8, "<i", len(backgrounds))
        names_at = 12 + 16 * len(backgrounds)
        for i, bg in enumerate(backgrounds):
            at = 12 + 16 * i
            name = bg["name"].encode("ascii") + b"\0"
            # The data: the map wipe's name, then the background-change
            # wipe's (tools/effectwriter writes both packages).
            wipes = (bg["map_wipe"] + "\0" + bg["bg_change_wipe"] + "\0").encode("ascii")
            data_at = names_at + len(name)
            btbg.put(at, "<iiiHH", names_at - at, names_at - at, data_at - at, bg["flags"], 0)
            btbg.put(names_at, "%ds" % len(name), name)
            btbg.put(data_at, "%ds" % len(wipes), wipes)
            names_at = data_at + len(wipes)
        return pkd([catl.data, btbg.data])

    def on_demand(self):
        s = self.s
        conversions = sorted(s["character_conversions"], key=lambda c: (spec_id(c[0]), c[2]))
        ccvl = Blob("CCVL", 0x01000000, size=12)
        ccvl.put(8, "<i", len(conversions))
        for i, (a, b, kind) in enumerate(conversions):
            ccvl.id(12 + 20 * i, a)
            ccvl.id(20 + 20 * i, b)
            ccvl.put(28 + 20 * i, "<I", kind)

        groups = s["gallery_movies"]
        gmvl = Blob("GMVL", 0x01000000, size=12)
        gmvl.put(8, "<i", len(groups))
        at = 12 + 16 * len(groups)
        for i, g in enumerate(groups):
            record = 12 + 16 * i
            gmvl.put(record, "<Iii", series_word(g["series"]), len(g["movies"]), at - record)
            offsets_at = at
            at += 4 * len(g["movies"])
            for m, name in enumerate(g["movies"]):
                entry = offsets_at + 4 * m
                gmvl.put(entry, "<i", at - entry)
                data = name.encode("ascii") + b"\0"
                gmvl.put(at, "%ds" % len(data), data)
                at += len(data)

        texts = self.texts["SeriesProfileList"]
        profiles = sorted(s["series_profiles"], key=lambda p: series_word(p[0]))
        srpl = Blob("SRPL", 0x01010000, size=12)
        srpl.put(8, "<i", len(profiles))
        for i, (code, text) in enumerate(profiles):
            srpl.put(12 + 8 * i, "<IHH", series_word(code), texts.add(text), 0)
        return ccvl.data, gmvl.data, srpl.data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(bytes(data))


def build(out):
    with open(os.path.join(HERE, "master", "masterdata.json"), encoding="utf-8") as f:
        source = json.load(f)
    m = MasterData(source)
    resident = os.path.join(out, "data", "resident")
    write(os.path.join(resident, "CellAttributeList.pkd"), m.cell_attributes())
    write(os.path.join(resident, "MachineSpecList.pkd"), m.machine_tables())
    write(os.path.join(resident, "CharacterSpecList_ps.pkd"), m.character_tables())
    write(os.path.join(resident, "StageList.pkd"), m.stage_tables())
    write(os.path.join(resident, "AbilitySpecList.cdb"), m.ability_list.data)
    write(os.path.join(resident, "SpecProfileList.cdb"), m.profiles())
    write(os.path.join(resident, "MiscData.pkd"), m.misc_data())
    ccvl, gmvl, srpl = m.on_demand()
    write(os.path.join(resident, "CharacterConversionList.cdb"), ccvl)
    write(os.path.join(resident, "GalleryMovieList.cdb"), gmvl)
    write(os.path.join(resident, "SeriesProfileList.cdb"), srpl)
    for language in LANGUAGE_FOLDERS:
        for texts in m.texts.values():
            entries = [(i + 1, text) for i, text in enumerate(texts.entries)]
            write(os.path.join(out, "data", "language", language, texts.name + ".tbl"),
                  stringtable.build_string_table(entries))
