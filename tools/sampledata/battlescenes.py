"""Sample battle scene files (".asp"), each one serialized
SceneEditorPb.SceneManager (common/source/module/battle/scene/proto/
SceneManager.proto):

- ACTION_SCENE, an action scene of the first sample machine: a camera
  (camera id 1) that dollies along x in front of the model, looking at it,
  the camera manager selecting it, and a model node on the sample cube
  (MODEL_PATH, the battle's copy of the cube that tools/modelsample writes,
  turning with its animation library) with rim and hemisphere lighting,
  holding a null light and a null camera (id 2) named after the light and
  the camera inside the cube's file, and the first hitting bullet (shot 1,
  BULLET_CODE) hitting at frame 20, when an effect node (DEBRIS_PATH) starts
  throwing small copies of the cube, the model of its attach model child;
  MIRRORED_ACTION_SCENE is the same scene
  for the mirrored side;
- SLATE_SCENES, the scene files the battles of the sample data play, by the
  names the battle tables give them (the attack b100_01_001 every sample
  weapon's attack plays, the first sample machine's result and the two
  files of its destruction, and the destruction and result scenes the other
  machines share, and the target scene t100_01_001 every machine is struck
  in, whose bullet reads the hitting and missing shot tables), each the
  action scene under its own name (the shared destruction's files half a
  second long, without the bullet) with a
  background node that shows the battle background its record views (the
  background sub-scene the battle-asset loader preloads) and, but for the
  target scene, a voice line of unit 1 (an edit voice node: the sample
  hero's line A0001);
- BACKGROUND_SCENE, an endless background sub-scene: a background node
  (bomb number 1) over the cube model; the same scene is written for every
  battle background of the master data under the background's name, for
  the battle-asset loader to preload;
- the three battle scene tables, each one serialized message of the same
  package (BombData.proto, FilterData.proto, CockpitBgData.proto):
  BOMB_TABLE (one bullet family, letter a, group 1, effect 0, with a bomb
  effect for bomb number 1 and none for 2; its prefix "23_01_000_" and the
  effect number name the file as the battle's effect folders name their
  packages: "23_01_000_01.fgv" is entry "000.fgv" of the package
  "data/battle/effects/23/23_01_01.zip", which tools/effectwriter writes),
  FILTER_TABLE (filter 1: cool
  looking up, neutral level, warm looking down) and COCKPIT_BG_TABLE
  (cockpit AB_012 on background cb_001).

Python's protobuf package is not needed: the few messages are written by the
small proto2 encoder below (fields in number order, as protobuf writes them).
"""
import json
import os
import struct

UNIT_SPEC_ID = "G1300U00100"
ACTION_SCENE = "data/battle/action_scene/target/ms/%s/motion/t_sample.asp" % UNIT_SPEC_ID
MIRRORED_ACTION_SCENE = (
    "data/battle/action_scene/target/ms/%s_r/motion/t_sample.asp" % UNIT_SPEC_ID)
SLATE_SCENES = {
    "b100_01_001": "data/battle/scene/general/b100_01_001.asp",
    # A destruction plays two files, the record's name with "a" and "b".
    "destroy_g1300u00100a": "data/battle/scene/general/destroy_g1300u00100a.asp",
    "destroy_g1300u00100b": "data/battle/scene/general/destroy_g1300u00100b.asp",
    "result_g1300u00100_win": "data/battle/scene/custom/res/result_g1300u00100_win.asp",
    "destroy_samplea": "data/battle/scene/general/destroy_samplea.asp",
    "destroy_sampleb": "data/battle/scene/general/destroy_sampleb.asp",
    "result_sample": "data/battle/scene/custom/res/result_sample.asp",
    # The target scene every machine is struck in: the attacker's first
    # shot, hitting or missing, lands at frame 20.
    "t100_01_001": "data/battle/scene/general/t100_01_001.asp",
}
# The shared destruction's two files are half a second each and fire no
# shot.
SHORT_SCENES = ("destroy_samplea", "destroy_sampleb")
BACKGROUND_SCENE = "data/battle/bg/scene/1.asp"
BOMB_TABLE = "data/battle/table/bomb_table.atp"
# The sample bomb's file name up to its number: effect group 23 (the
# bombs' folder), number 01, type 000.
BOMB_PREFIX = "23_01_000_"
FILTER_TABLE = "data/battle/table/filter_table.atp"
COCKPIT_BG_TABLE = "data/battle/table/cockpit_bg_table.atp"
# The model and its animation library as scene data names them: relative
# to "data/". tools/modelsample writes both files.
MODEL_PATH = "battle/scene/sample/cube.pmdl"
ANIMATION_PATH = "model/sample/cube.panm"
# The light and the camera inside the cube's file.
MODEL_LIGHT, MODEL_CAMERA = "sun", "eye"
# The effect the action scenes throw debris of the cube with, as scene data
# names it; tools/effectwriter writes its package
# (data/battle/effects/07/07_01_00.zip, entry 001.fgv).
DEBRIS_PATH = "battle/effects/07/07_01_001_00.fgv"
# Every motion kind (bits 1 to 12 of the variation mask).
EVERY_MOTION_KIND = 0xFFF << 1

# Node types (the field number of each kind message in its parent).
ROOT, COMPOSITION_BASE, COMPOSITION, NULL = 1, 2, 3, 8
NULL_CAMERA, NULL_LIGHT, CAMERA, CAMERA_MANAGER = 9, 10, 11, 12
MODEL, ATTACH_MODEL, BG, FILE_HOLDER = 14, 15, 49, 93
EXTERNAL, BG_EXTERNAL = 44, 50
EFFECT_BASE, EFFECT, SWITCHING_EFFECT = 5, 6, 68
BULLET_ACTION, BULLET_TRIGGER = 66, 67
WAVE_HOLDER, VOICE_NODE, EDIT_VOICE = 99, 35, 36
# The shot tables and code letters a bullet node takes (BaseNode field
# 7000 beside the motion kinds): the hitting bullets, letter a.
HIT_BULLETS, MISS_BULLETS, LETTER_A = 1 << 13, 1 << 14, 1 << 17
# The target scenes: their bullet reads the shot tables the battle fills
# for the attacker's hitting and missing bullets.
TARGET_SCENES = ("t100_01_001",)
# The sample bullet's effect code: letter a, group 1, number 0, variation
# 0; tools/effectwriter writes its package.
BULLET_CODE = (1 << 27) | 1000000


# ---- proto2 wire format ----------------------------------------------------

def varint(value):
    value &= (1 << 64) - 1  # negative int32 values take ten bytes
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def tag(number, wire_type):
    return varint(number << 3 | wire_type)


def integer(number, value):
    return tag(number, 0) + varint(value)


def boolean(number, value):
    return integer(number, 1 if value else 0)


def real(number, value):
    return tag(number, 5) + struct.pack("<f", value)


def nested(number, body):
    return tag(number, 2) + varint(len(body)) + body


def text(number, value):
    return nested(number, value.encode("utf-8"))


# ---- Values and timelines --------------------------------------------------

def vec4(x=0.0, y=0.0, z=0.0, w=0.0):
    return real(1, x) + real(2, y) + real(3, z) + real(4, w)


def float_timeline(*keys):
    """keys: (time, (c0, c1, c2, c3)) pairs; the segment's cubic."""
    return b"".join(nested(1, real(1, time) + nested(2, vec4(*c))) for time, c in keys)


def vector_timeline(*keys):
    """keys: (time, row0, row1) with rows of three components: the
    constant and the linear term of each component."""
    out = b""
    for time, row0, row1 in keys:
        matrix = nested(1, vec4(*row0)) + nested(2, vec4(*row1))
        out += nested(1, real(1, time) + nested(2, matrix))
    return out


def constant(value):
    return float_timeline((0.0, (value,)))


def int_timeline(value):
    return float_timeline((0.0, (float(value),)))


def bool_timeline(value):
    return nested(1, real(1, 0.0) + boolean(2, value))


# ---- Nodes -----------------------------------------------------------------

def node(kinds, node_type, name, children=(), start=0, frames=0, fields=None):
    """A BaseNode: kinds is its kind chain (field bytes below 1100, already
    nested), then the common fields in number order. Every node is shown,
    at unit scale with whole rotations, in the first 3-D layer, inheriting
    its parent's orientation and scale, in every motion kind; `fields`
    (number -> encoded field) adds to or replaces those."""
    common = {
        1410: nested(1410, int_timeline(1)),
        2000: nested(2000, bool_timeline(True)),
        2100: nested(2100, bool_timeline(True)),
        2400: nested(2400, vector_timeline((0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)))),
        2500: nested(2500, vector_timeline((0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)))),
        2800: nested(2800, bool_timeline(True)),
        7000: integer(7000, EVERY_MOTION_KIND),
    }
    common.update(fields or {})
    out = kinds + integer(1100, node_type)
    for child in children:
        out += nested(1200, child)
    common[1300] = text(1300, name)
    common[1500] = integer(1500, start)
    common[1600] = integer(1600, frames)
    return out + b"".join(common[number] for number in sorted(common))


def camera(camera_id, frames=90):
    """In front of the model (cameras look along -z), a little above it,
    dollying along x."""
    kinds = nested(CAMERA, real(1000, 1.0) + real(1100, 10000.0) + real(1200, 45.0))
    place = {
        2200: nested(2200, vector_timeline((0.0, (-30.0, 20.0, 150.0), (0.5, 0.0, 0.0)))),
        2300: nested(2300, vector_timeline((0.0, (-5.0, 0.0, 0.0), (0.0, 0.0, 0.0)))),
        2600: integer(2600, camera_id),
    }
    return node(kinds, CAMERA, "camera", frames=frames, fields=place)


def camera_manager(camera_id, frames=90):
    kinds = nested(CAMERA_MANAGER, nested(1000, constant(float(camera_id))))
    return node(kinds, CAMERA_MANAGER, "camera manager", frames=frames)


def null_node(node_type, kind_body):
    return nested(COMPOSITION_BASE, nested(COMPOSITION, nested(NULL, nested(node_type, kind_body))))


def cube(children=(), unit_index=0, frames=90, attach=False, name="cube"):
    """The cube model node; with `attach`, an attach model node (drawn
    only by the effect node above it)."""
    model = ((nested(ATTACH_MODEL, b"") if attach else b"") +
             boolean(1000, True) +
             nested(1100, vector_timeline((0.0, (1.0, 0.5, 0.25), (0.0, 0.0, 0.0)))) +
             nested(1200, constant(0.8)) +
             nested(1500, constant(2.0)) +
             boolean(2000, True) +
             nested(2100, vector_timeline((0.0, (0.4, 0.5, 0.7), (0.0, 0.0, 0.0)))) +
             nested(2200, constant(1.0)) +
             nested(2300, vector_timeline((0.0, (0.2, 0.15, 0.1), (0.0, 0.0, 0.0)))) +
             nested(2400, constant(1.0)) +
             text(3100, ANIMATION_PATH))
    kinds = nested(FILE_HOLDER, nested(MODEL, model) + text(1000, MODEL_PATH))
    # Drawn as the model is: depth-tested, white at full alpha, writing
    # colour.
    fields = {
        1800: nested(1800, bool_timeline(True)),
        3100: nested(3100, vector_timeline((0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)))),
        3200: nested(3200, constant(1.0)),
        3900: boolean(3900, True),
    }
    if unit_index:
        fields[7200] = integer(7200, unit_index)
    return node(kinds, ATTACH_MODEL if attach else MODEL, name, children, frames=frames,
                fields=fields)


def debris(start=20, frames=50):
    """An effect node before the cube's face throwing small copies of the
    cube (its attach model child) and sparks, from frame `start`."""
    kinds = nested(FILE_HOLDER, nested(EFFECT_BASE, nested(EFFECT, b"")) + text(1000, DEBRIS_PATH))
    model = cube(attach=True, name="debris model", frames=frames)
    place = {2200: nested(2200, vector_timeline((0.0, (0.0, 0.0, 40.0), (0.0, 0.0, 0.0))))}
    return node(kinds, EFFECT, "debris", [model], start=start, frames=frames, fields=place)


def bullet(tables=HIT_BULLETS):
    """The first bullet of the scene (shot 1) in the shot `tables` as a
    bullet action of kind 1 with a trigger that plays its hit at frame 20,
    shifted by the effect's hit frame."""
    action = integer(1100, 0) + integer(1200, 1) + integer(1300, 1)
    switching = nested(BULLET_ACTION, action) + integer(1300, 0) + integer(1500, 0)
    kinds = nested(FILE_HOLDER, nested(EFFECT_BASE, nested(EFFECT, nested(SWITCHING_EFFECT,
                                                                        switching))))
    trigger = node(nested(BULLET_TRIGGER, boolean(1000, True)), BULLET_TRIGGER, "hit",
                   start=20, frames=20)
    fields = {7000: integer(7000, EVERY_MOTION_KIND | tables | LETTER_A),
              7100: integer(7100, 1)}
    return node(kinds, BULLET_ACTION, "bullet", [trigger], frames=90, fields=fields)


def pilot_voice(start=5):
    """A voice line as the scene file writes it (an edit voice of unit 1):
    the sample hero's line A0001, whose file the sample data holds whichever
    machine attacks, at full volume, from frame `start`."""
    voice = nested(EDIT_VOICE, b"") + text(1000, "G1300C00100") + text(1100, "A0001")
    kinds = nested(FILE_HOLDER, nested(WAVE_HOLDER, nested(VOICE_NODE, voice) +
                                       nested(1000, int_timeline(100))))
    return node(kinds, EDIT_VOICE, "pilot voice", start=start, frames=60,
                fields={7200: integer(7200, 1)})


def background_external(frames=90):
    """The battle background the record's file views, as a sub-scene."""
    kinds = nested(FILE_HOLDER, nested(EXTERNAL, nested(BG_EXTERNAL, b"")))
    return node(kinds, BG_EXTERNAL, "background", frames=frames)


def action_scene(name="t_sample", frames=90, shots=True, with_background=False,
                 tables=HIT_BULLETS, voice=False):
    """The action scene, `frames` long; with `shots`, its bullet (of the
    shot `tables`) hits; with `with_background`, a background node shows the
    battle background; with `voice`, the unit's pilot speaks."""
    lamp = node(null_node(NULL_LIGHT, b""), NULL_LIGHT, MODEL_LIGHT, frames=frames)
    viewpoint = node(null_node(NULL_CAMERA, real(1000, 1.0) + real(1100, 5000.0)),
                     NULL_CAMERA, MODEL_CAMERA, frames=frames, fields={2600: integer(2600, 2)})
    children = [camera(1, frames), camera_manager(1, frames),
                cube([lamp, viewpoint], unit_index=1, frames=frames)]
    if shots:
        children.append(bullet(tables))
        children.append(debris())
    if with_background:
        children.append(background_external(frames))
    if voice:
        children.append(pilot_voice())
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root", children, frames=frames)
    return text(1000, name) + nested(1100, root)


def background_scene():
    bg_kind = nested(COMPOSITION_BASE, nested(COMPOSITION, nested(BG, integer(1400, 1))))
    bg = node(bg_kind, BG, "bg", [cube()])
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root", [bg])
    return text(1000, "bg_1") + nested(1100, root) + boolean(1200, True)


# ---- Tables ------------------------------------------------------------------

def bomb_family(letter_index, bullet_group, effect_number):
    return letter_index * 65536 + bullet_group * 100 + effect_number


def bomb_table():
    numbers = b"".join(integer(1100, n) for n in (1, -1))  # written unpacked
    row = integer(1, bomb_family(0, 1, 0)) + nested(2, text(1000, BOMB_PREFIX) + numbers)
    return nested(1000, row)


def filter_param(angle, mode, top_left, top_right, bottom_left, bottom_right):
    return (real(1300, angle) + integer(1400, mode) + nested(1500, vec4(*top_left)) +
            nested(1600, vec4(*top_right)) + nested(1700, vec4(*bottom_left)) +
            nested(1800, vec4(*bottom_right)))


def filter_table():
    white = (1.0, 1.0, 1.0, 1.0)
    cool = (0.8, 0.9, 1.0, 1.0)
    warm = (1.0, 0.9, 0.8, 1.0)
    upper = filter_param(90.0, 1, cool, cool, white, white)
    middle = filter_param(0.0, 1, white, white, white, white)
    lower = filter_param(-90.0, 1, white, white, warm, warm)
    value = nested(1000, upper) + nested(1100, middle) + nested(1200, lower)
    return nested(1000, integer(1, 1) + nested(2, value))


def cockpit_bg_table():
    return nested(1000, text(1, "AB_012") + text(2, "cb_001"))


def write(out, path, data):
    target = os.path.join(out, *path.split("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(data)


def background_names():
    """The battle backgrounds' names in the sample master data."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master", "masterdata.json")
    with open(path, encoding="utf-8") as f:
        return [bg["name"] for bg in json.load(f)["battle_backgrounds"]]


def build(out):
    scene = action_scene()
    write(out, ACTION_SCENE, scene)
    write(out, MIRRORED_ACTION_SCENE, scene)
    for name, path in SLATE_SCENES.items():
        if name in SHORT_SCENES:
            write(out, path, action_scene(name, frames=15, shots=False, with_background=True))
        elif name in TARGET_SCENES:
            write(out, path, action_scene(name, with_background=True,
                                          tables=HIT_BULLETS | MISS_BULLETS))
        else:
            write(out, path, action_scene(name, with_background=True, voice=True))
    background = background_scene()
    write(out, BACKGROUND_SCENE, background)
    for name in background_names():
        write(out, "data/battle/bg/scene/%s.asp" % name, background)
    write(out, BOMB_TABLE, bomb_table())
    write(out, FILTER_TABLE, filter_table())
    write(out, COCKPIT_BG_TABLE, cockpit_bg_table())
