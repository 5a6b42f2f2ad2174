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
- every slate scene but the action scene also plays a unit's own action
  scene: an action scene node of the unit SCENE_UNITS names (1 by default)
  whose code UNIT_SCENE_CODE selects
  the unit's action code UNIT_ACTION_CODE (battletables gives it to every
  sample machine), so the node plays UNIT_ACTION_SCENES for the unit and its
  motion folder: a burner under the unit, whose trigger shows its start
  sparks (BURNER_START), then the debris of its attach model (BURNER_MAIN)
  and its end sparks (BURNER_END); and a switching effect whose package
  only the unit's first effect code names (battletables gives every machine
  UNIT_EFFECT_CODE, the debris), which plays from the hit on;
- BACKGROUND_SCENE, an endless background sub-scene: a background node
  (bomb number 1) over the cube model; the same scene is written for every
  battle background of the master data under the background's name, for
  the battle-asset loader to preload;
- the cut-ins: the attack scene b100_01_001 carries the four cut-in
  templates (CUTIN_TEMPLATES: the special and the character cut-in, the
  general and the cross cut-in) and a cut-in trigger of slot 0 at frame
  CUTIN_TRIGGER_FRAME; CHARA_CUTIN_SCENE is the character cut-in the sample
  pilot's cut-in table entry names (cut-in "c01" of G1300C00100): a scene
  whose portrait (the cube) holds from its stop-in to its stop-out
  trigger, in front of the pilot's cockpit background and cockpit pictures
  (COCKPIT_BG_PICTURE, COCKPIT_PICTURE) with the pilot's lip-synced face
  (the sprite animation of the cut-in's lip-sync package, which
  tools/modelsample writes) speaking the pilot's voice line;
  CROSS_CUTIN_SYSTEM is the cross
  cut-in's system scene: four portraits (general cut-ins) and four voices
  that the cross cut-in fills and plays back to back;
- the three battle scene tables, each one serialized message of the same
  package (BombData.proto, FilterData.proto, CockpitBgData.proto):
  BOMB_TABLE (one bullet family, letter a, group 1, effect 0, with a bomb
  effect for bomb number 1 and none for 2; its prefix "23_01_000_" and the
  effect number name the file as the battle's effect folders name their
  packages: "23_01_000_01.fgv" is entry "000.fgv" of the package
  "data/battle/effects/23/23_01_01.zip", which tools/effectwriter writes),
  FILTER_TABLE (filter 1: cool
  looking up, neutral level, warm looking down) and COCKPIT_BG_TABLE
  (cockpit AB_012 on background cb_001, and every battle background of
  the master data on cb_001).

Python's protobuf package is not needed: the few messages are written by the
small proto2 encoder below (fields in number order, as protobuf writes them).
"""
import io
import json
import os
import struct
import zipfile

import battletables
import icons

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
# The scenes that show the sample pilot's cut-in, its trigger's frame,
# and the cut-in scenes.
CUTIN_SCENES = ("b100_01_001",)
CUTIN_TRIGGER_FRAME = 30
CHARA_CUTIN_SCENE = "data/battle/cutin/scene_chara/c01_G1300C00100/c01_G1300C00100.asp"
CROSS_CUTIN_SYSTEM = "data/battle/cutin/system/cross_cutin_system.asp"
# The character cut-in's face: the folder of its lip-sync package (below
# "data/", without ".zip"), animation id 1 of the sample EXS block.
CHARA_CUTIN_FACE = "battle/cutin/scene_chara/c01_G1300C00100/c01_G1300C00100_lip"
# The cockpit pictures the cut-in names: the sample pilot's cockpit name
# from the information table, cut to the record's six characters, with the
# suffix of the face's lip-sync kind ("_x": its animation name ends in x);
# the cockpit background every sample battle background gives.
COCKPIT_ID = battletables.TEXTS[1][:6]
COCKPIT_PICTURE = "data/battle/cutin/tex_cp/%s/%s_x.dds" % (COCKPIT_ID, COCKPIT_ID)
COCKPIT_BG_NAME = "cb_001"
COCKPIT_BG_PICTURE = "data/battle/cutin/tex_bg/%s.dds" % COCKPIT_BG_NAME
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
# The unit's own action scene, by the unit (%s) and its motion folder (%s:
# "motion" and "motion" with the motion suffix of the ground, "_g"): the
# file the action code names.
UNIT_ACTION_CODE = "t001"
UNIT_ACTION_SCENES = "data/battle/action_scene/target/ms/%s/%s/" + UNIT_ACTION_CODE + ".asp"
UNIT_MOTION_FOLDERS = ("motion", "motion_g")
# The code the slate scenes' action scene node carries: the first table's
# cell 2, which holds the unit's action code 1.
UNIT_SCENE_CODE = "t02"
# The unit number of the unit whose own scene a slate scene plays: the
# acting unit (1) by default; the target scene and the shared destruction
# (the enemy's) show the unit struck, unit 11, where the battle puts a
# mobile target.
SCENE_UNITS = {"t100_01_001": 11, "destroy_samplea": 11, "destroy_sampleb": 11}
# The burner's three effects: sparks (the sample bomb's package) before and
# after the debris.
BURNER_START = BURNER_END = "battle/effects/23/23_01_000_01.fgv"
BURNER_MAIN = DEBRIS_PATH
# The unit effect: a switching effect of type 1 whose other numbers the
# unit's effect code 0 gives, battletables.UNIT_EFFECT_CODE: group 7, number
# 1, variation 0, the debris package (DEBRIS_PATH).
UNIT_EFFECT_CODE = battletables.UNIT_EFFECT_CODE
# Every motion kind (bits 1 to 12 of the variation mask).
EVERY_MOTION_KIND = 0xFFF << 1

# Node types (the field number of each kind message in its parent).
ROOT, COMPOSITION_BASE, COMPOSITION, NULL = 1, 2, 3, 8
NULL_CAMERA, NULL_LIGHT, CAMERA, CAMERA_MANAGER = 9, 10, 11, 12
MODEL, ATTACH_MODEL, BG, FILE_HOLDER = 14, 15, 49, 93
EXTERNAL, BG_EXTERNAL = 44, 50
WEAK_EXTERNAL, ACTION_SCENE_BASE, MS_ACTION_SCENE = 48, 100, 75
TRI_EFFECT_SOURCE, BURNER_SOURCE, NORMAL_BURNER_SOURCE = 101, 104, 70
TRI_EFFECT_TRIGGER, BURNER_TRIGGER, NORMAL_BURNER_TRIGGER = 102, 103, 71
OFFSCREEN_EXTERNAL, OFFSCREEN_2D, SINGLE_CUTIN_BASE, CROSS_CUTIN_BASE = 45, 46, 107, 108
GENERAL_CUTIN, CROSS_CUTIN, CHARA_CUTIN = 77, 78, 79
CUTIN_TRIGGER_BASE, CUTIN_TRIGGER, STOP_TRIGGER_BASE, STOP_IN, STOP_OUT = 105, 88, 106, 90, 91
WAVE_HOLDER, VOICE, CROSS_CUTIN_VOICE = 99, 35, 42
EFFECT_BASE, EFFECT, SWITCHING_EFFECT = 5, 6, 68
BULLET_ACTION, BULLET_TRIGGER = 66, 67
END_CHAPTER, RESULT_CHAPTER, UI_TRIGGER = 83, 84, 86
# The UI trigger kind that shows the battle display ("On").
UI_ON = 0
POST_EFFECT, GAUSSIAN_BLUR, BLOOM, FILTER = 95, 57, 62, 65
SRA_BASE, SRA = 24, 25
DIRECTORY_HOLDER, SSA_BASE, SSA_2D = 92, 20, 22
TEXTURE_HOLDER, SPRITE_2D, COCKPIT, COCKPIT_BG = 94, 27, 81, 82
# The shot scene's image sequence: four frames of a spark in the package
# beside the frames' folder.
SPARK_FOLDER = "battle/sequence/spark"
SPARK_PACKAGE = "data/" + SPARK_FOLDER + ".sra"
SCREEN_EFFECT, LETTER_BOX = 96, 98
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


def cube(children=(), unit_index=0, frames=90, attach=False, name="cube", position=None):
    """The cube model node; with `attach`, an attach model node (drawn
    only by the effect node above it); at `position` (x, y, z) when given,
    else at its parent's origin."""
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
    if position is not None:
        fields[2200] = nested(2200, vector_timeline((0.0, position, (0.0, 0.0, 0.0))))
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


def unit_scene(unit, frames=90):
    """The action scene node of the unit number: the unit's own scene of
    its code."""
    code = nested(ACTION_SCENE_BASE, nested(MS_ACTION_SCENE, text(1100, UNIT_SCENE_CODE)))
    kinds = nested(FILE_HOLDER, nested(EXTERNAL, nested(WEAK_EXTERNAL, code)))
    return node(kinds, MS_ACTION_SCENE, "unit", frames=frames, fields={7200: integer(7200, unit)})


def burner_source(frames=90):
    """A normal burner under the unit: start, main and end effects, the
    main one throwing copies of its attach model."""
    tri = (nested(BURNER_SOURCE, nested(NORMAL_BURNER_SOURCE, b"")) + text(1000, BURNER_START) +
           text(1100, BURNER_END))
    kinds = nested(FILE_HOLDER, nested(EFFECT_BASE, nested(EFFECT, nested(TRI_EFFECT_SOURCE, tri))) +
                   text(1000, BURNER_MAIN))
    model = cube(attach=True, name="burner model", frames=frames)
    place = {2200: nested(2200, vector_timeline((0.0, (0.0, -45.0, 0.0), (0.0, 0.0, 0.0))))}
    return node(kinds, NORMAL_BURNER_SOURCE, "burner", [model], frames=frames, fields=place)


def burner_trigger(duration=50):
    """Drives the action scene's normal burners for `duration` frames, with
    their start and end effects."""
    kinds = nested(TRI_EFFECT_TRIGGER, nested(BURNER_TRIGGER, nested(NORMAL_BURNER_TRIGGER, b"")) +
                   boolean(1000, True) + boolean(1100, True))
    return node(kinds, NORMAL_BURNER_TRIGGER, "burner trigger", frames=duration)


def unit_action_scene(frames=90):
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root",
                [burner_source(frames), burner_trigger()], frames=frames)
    return text(1000, UNIT_ACTION_CODE) + nested(1100, root)


def unit_effect(unit, start=20, frames=50):
    """A switching effect of type 1 with no code of its own: the unit's
    first effect code names its package; its attach model is the cube."""
    switching = integer(1250, 0) + integer(1400, 1)
    kinds = nested(FILE_HOLDER, nested(EFFECT_BASE, nested(EFFECT, nested(SWITCHING_EFFECT,
                                                                        switching))))
    model = cube(attach=True, name="unit effect model", frames=frames)
    place = {2200: nested(2200, vector_timeline((0.0, (0.0, 40.0, 0.0), (0.0, 0.0, 0.0)))),
             7200: integer(7200, unit)}
    return node(kinds, SWITCHING_EFFECT, "unit effect", [model], start=start, frames=frames,
                fields=place)


def ui_trigger(kind, start=0):
    return node(nested(UI_TRIGGER, integer(1000, kind)), UI_TRIGGER, "ui trigger", start=start,
                frames=1)


def chapter(start, result=False):
    """An end chapter at `start`; a result chapter, which asks for the
    battle's result first, with `result`."""
    if result:
        return node(nested(END_CHAPTER, nested(RESULT_CHAPTER, b"")), RESULT_CHAPTER,
                    "result chapter", start=start, frames=1)
    return node(nested(END_CHAPTER, b""), END_CHAPTER, "end chapter", start=start, frames=1)


def screen_effects(frames=90):
    """Black letter-box bars of 40 pixels on the 2-D layer, the sample
    filter (1) of the filter table and a bloom."""
    bars = nested(1000, constant(40.0)) + nested(1100, constant(40.0))
    box = node(nested(SCREEN_EFFECT, nested(LETTER_BOX, bars)), LETTER_BOX, "letter box",
               frames=frames, fields={1400: integer(1400, 1), 3200: nested(3200, constant(1.0))})
    tint = node(nested(FILTER, integer(1000, 1)), FILTER, "filter", frames=frames)
    bloom_kind = nested(POST_EFFECT, nested(GAUSSIAN_BLUR, nested(BLOOM, nested(1000, constant(0.8))) +
                                           nested(1000, constant(8.0))))
    bloom = node(bloom_kind, BLOOM, "bloom", frames=frames)
    sequence_kind = nested(FILE_HOLDER, nested(SRA_BASE, nested(SRA, b"")) +
                           text(1000, SPARK_FOLDER + "/0000.tga"))
    sequence = node(sequence_kind, SRA, "spark", start=20, frames=8,
                    fields={3200: nested(3200, constant(1.0))})
    return [box, tint, bloom, sequence]


def tga(width, height, bgra):
    """A run-length true-colour TGA of one colour."""
    header = bytes([0, 0, 10] + [0] * 9) + bytes([width & 0xFF, width >> 8,
                                                 height & 0xFF, height >> 8, 32, 8])
    out = bytearray(header)
    left = width * height
    while left > 0:
        run = min(left, 128)
        out += bytes([0x80 | (run - 1)]) + bytes(bgra)
        left -= run
    return bytes(out)


def spark_package():
    """Frames 0 to 3 ("<number>_<x>_<y>.tga"), growing and fading."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for n in range(4):
            info = zipfile.ZipInfo("%04d_%d_%d.tga" % (n, -8 * (n + 1), 8 * (n + 1)),
                                   date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            size = 16 * (n + 1)
            archive.writestr(info, tga(size, size, (0x80, 0xE0, 0xFF, 255 - 60 * n)))
    return out.getvalue()


def action_scene(name="t_sample", frames=90, shots=True, with_background=False,
                 tables=HIT_BULLETS, slate=False, result=False,
                 cutins=False, effects=False, voice=False):
    """The action scene, `frames` long; with `shots`, its bullet (of the
    shot `tables`) hits; with `with_background`, a background node shows the
    battle background and an action scene node the unit's own scene. A
    scene of the slate (`slate`) turns the battle display on at its start
    and ends at its last frame with an end chapter (a result chapter with
    `result`); the units' own action scenes play inside those and carry
    neither. With `effects`, the screen effects above play; with `voice`,
    the unit's pilot speaks."""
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
        children.append(unit_scene(SCENE_UNITS.get(name, 1), frames))
        if shots:
            children.append(unit_effect(SCENE_UNITS.get(name, 1)))
    if slate:
        children.append(ui_trigger(UI_ON))
        children.append(chapter(frames, result))
    if cutins:
        children.append(cutin_trigger())
    if effects:
        children.extend(screen_effects(frames))
    if voice:
        children.append(pilot_voice())
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root", children, frames=frames)
    return (text(1000, name) + nested(1100, root) +
            (nested(1300, CUTIN_TEMPLATES) if cutins else b""))


def cutin_trigger(slot=0, start=CUTIN_TRIGGER_FRAME):
    kinds = nested(CUTIN_TRIGGER_BASE, nested(CUTIN_TRIGGER, integer(1000, slot)))
    return node(kinds, CUTIN_TRIGGER, "cutin trigger", start=start, frames=1,
                fields={1400: integer(1400, 1)})


def single_cutin_fields():
    """A single cut-in shows its inset's image as a 2-D sprite from the
    screen's top left, at unit scale, white at full alpha."""
    return {
        1400: integer(1400, 1),
        2450: nested(2450, vector_timeline((0.0, (1.0, 1.0, 0.0), (0.0, 0.0, 0.0)))),
        3100: nested(3100, vector_timeline((0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)))),
        3200: nested(3200, constant(1.0)),
        3900: boolean(3900, True),
    }


def single_cutin_template(node_type):
    """A template of a character or general cut-in: an inset scene whose
    path the cut-in manager computes."""
    kinds = nested(FILE_HOLDER, nested(EXTERNAL, nested(OFFSCREEN_EXTERNAL, nested(
        OFFSCREEN_2D, nested(SINGLE_CUTIN_BASE, nested(node_type, b""))))))
    return node(kinds, node_type, "cutin", frames=1000, fields=single_cutin_fields())


def cross_cutin_template():
    kinds = nested(FILE_HOLDER, nested(EXTERNAL, nested(CROSS_CUTIN_BASE,
                                                        nested(CROSS_CUTIN, b""))))
    return node(kinds, CROSS_CUTIN, "cross cutin", frames=1000)


# The cut-in manager message (SceneManager field 1300): the special, the
# character, the general and the cross cut-in templates.
CUTIN_TEMPLATES = (nested(1000, single_cutin_template(CHARA_CUTIN)) +
                   nested(1100, single_cutin_template(CHARA_CUTIN)) +
                   nested(1200, single_cutin_template(GENERAL_CUTIN)) +
                   nested(1300, cross_cutin_template()))


def stop_trigger(node_type, start):
    kinds = nested(STOP_TRIGGER_BASE, nested(node_type, b""))
    return node(kinds, node_type, "stop in" if node_type == STOP_IN else "stop out", start=start,
                frames=1)


def flat_fields(x, y, scale=1.0):
    """A 2-D node at (x, y) of the inset's design area, white at full
    alpha."""
    return {
        1400: integer(1400, 1),
        2250: nested(2250, vector_timeline((0.0, (x, y, 0.0), (0.0, 0.0, 0.0)))),
        2450: nested(2450, vector_timeline((0.0, (scale, scale, 0.0), (0.0, 0.0, 0.0)))),
        3100: nested(3100, vector_timeline((0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)))),
        3200: nested(3200, constant(1.0)),
    }


def cockpit_picture(node_type, name, frames, x, y, scale):
    """A cockpit (81) or cockpit background (82) picture: a 2-D sprite whose
    picture the cut-in names."""
    kinds = nested(FILE_HOLDER, nested(TEXTURE_HOLDER, nested(SPRITE_2D, nested(node_type, b""))))
    return node(kinds, node_type, name, frames=frames, fields=flat_fields(x, y, scale))


def chara_face(frames):
    """The pilot's lip-synced face: a 2-D sprite animation of the lip-sync
    package."""
    kinds = nested(DIRECTORY_HOLDER, nested(SSA_BASE, nested(SSA_2D, b"") +
                                            nested(1000, int_timeline(1))) +
                   text(1000, CHARA_CUTIN_FACE))
    return node(kinds, SSA_2D, "face", frames=frames, fields=flat_fields(240.0, -160.0, 2.0))


def chara_cutin_scene(frames=45, stop_in=10, stop_out=30):
    """The sample pilot's portrait, the cube, holding from frame `stop_in`
    to `stop_out`, in front of the cockpit pictures, with the pilot's face
    speaking the pilot's line from frame 2. The inset is drawn on a 2-D
    design area whose origin is the screen's top left (y up), so the cube
    stands inside it."""
    portrait = cube(frames=frames, name="portrait", position=(200.0, -200.0, 0.0))
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root",
                [cockpit_picture(COCKPIT_BG, "cockpit bg", frames, 0.0, 0.0, 16.0),
                 cockpit_picture(COCKPIT, "cockpit", frames, 160.0, -120.0, 8.0),
                 chara_face(frames), portrait, pilot_voice(start=2),
                 stop_trigger(STOP_IN, stop_in), stop_trigger(STOP_OUT, stop_out)],
                frames=frames)
    return text(1000, "c01_G1300C00100") + nested(1100, root)


def cross_cutin_system(frames=20):
    """Four portraits entering five frames before their voice ends, four
    voices of a second each; the cross cut-in fills and retimes them."""
    portraits = []
    for j in range(4):
        kinds = nested(FILE_HOLDER, nested(EXTERNAL, nested(OFFSCREEN_EXTERNAL, nested(
            OFFSCREEN_2D, nested(SINGLE_CUTIN_BASE, nested(GENERAL_CUTIN, b""))))))
        portraits.append(node(kinds, GENERAL_CUTIN, "portrait %d" % j, start=5, frames=60,
                              fields=single_cutin_fields()))
    voices = []
    for j in range(4):
        kinds = nested(FILE_HOLDER, nested(WAVE_HOLDER, nested(VOICE, nested(
            CROSS_CUTIN_VOICE, b""))))
        voices.append(node(kinds, CROSS_CUTIN_VOICE, "voice %d" % j, start=0 if j == 0 else 2,
                           frames=30))
    root = node(nested(ROOT, nested(1000, constant(1.0))), ROOT, "root", portraits + voices,
                frames=frames)
    return text(1000, "cross_cutin_system") + nested(1100, root)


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
    rows = [("AB_012", "cb_001")] + [(name, COCKPIT_BG_NAME) for name in background_names()]
    return b"".join(nested(1000, text(1, key) + text(2, value)) for key, value in rows)


def cockpit_pictures():
    """The cockpit picture (a grey frame round a dark window) and the
    cockpit background (a blue gradient), 16 x 16 each."""
    cockpit = [[(90, 90, 100, 255) if x in (0, 15) or y in (0, 15) else (20, 30, 40, 160)
                for x in range(16)] for y in range(16)]
    background = [[(30, 60 + 8 * y, 140 + 6 * y, 255) for _ in range(16)] for y in range(16)]
    return icons.encode_dds(cockpit), icons.encode_dds(background)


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
        result = name.startswith("result_")
        if name in SHORT_SCENES:
            write(out, path, action_scene(name, frames=15, shots=False, with_background=True,
                                          slate=True))
        elif name in TARGET_SCENES:
            write(out, path, action_scene(name, with_background=True,
                                          tables=HIT_BULLETS | MISS_BULLETS, slate=True))
        else:
            write(out, path, action_scene(name, with_background=True, slate=True, result=result,
                                          cutins=name in CUTIN_SCENES,
                                          effects=name == "b100_01_001", voice=True))
    unit = unit_action_scene()
    for machine in battletables.SAMPLE_MACHINES:
        for folder in UNIT_MOTION_FOLDERS:
            write(out, UNIT_ACTION_SCENES % (machine, folder), unit)
    write(out, CHARA_CUTIN_SCENE, chara_cutin_scene())
    write(out, CROSS_CUTIN_SYSTEM, cross_cutin_system())
    background = background_scene()
    write(out, BACKGROUND_SCENE, background)
    for name in background_names():
        write(out, "data/battle/bg/scene/%s.asp" % name, background)
    write(out, BOMB_TABLE, bomb_table())
    write(out, FILTER_TABLE, filter_table())
    write(out, COCKPIT_BG_TABLE, cockpit_bg_table())
    cockpit, cockpit_bg = cockpit_pictures()
    write(out, COCKPIT_PICTURE, cockpit)
    write(out, COCKPIT_BG_PICTURE, cockpit_bg)
    write(out, SPARK_PACKAGE, spark_package())
