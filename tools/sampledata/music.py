"""The sample music: "data/sound/bgm/RO2ROV<nnn>.hqa" (three digits) for
every music number the game plays on the sample data, and the jingles of
the all-clear bonus, "data/sound/jingle/QZ2JIN023.hqa", and of the map's
phase banners, "data/sound/jingle/QZ2JIN020.hqa", of the stage-start
banners, "data/sound/jingle/QZ2JIN027.hqa" (an ordinary stage) and
"QZ2JIN025.hqa" (a stage's opening event), of a cleared stage,
"data/sound/jingle/QZ2JIN028.hqa", and of the group dispatch cut-ins,
"data/sound/jingle/QZ2JIN022.hqa" (departure) and "QZ2JIN021.hqa" (return).

The numbers come from two places: the ones the game's code plays by
default (the menus' and scenes' own music), listed here, and the ones the
sample tables name, read from their generators (the title music list, the
staff roll's music list, the stages' and characters' music and the listed
own-character parts' tracks in the master data), so that a number added to
a table gets its music.

The music is synthesised: a few short arpeggio pieces, stereo 48 kHz (the
music players' format), one per role, shared by the numbers of that role,
and encoded by the HQA encoder (tools/hqaenc, its program's path in
TAVIS_HQAENC). Music loops over the whole piece (the header's loop), as the
game plays it until it changes it; the staff roll's tracks that play "until
they end" and the jingle play once.
"""
import json
import math
import os
from array import array

import credits
import memo
import sounds
import titlemusic

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
CHANNELS = 2
# Bytes per block of 1,024 frames for both channels (120 kbit/s) with the
# lowest 64 of the 128 spectral lines coded (up to 12 kHz, above the
# pieces' harmonics): the whole set stays near 2 MB.
BLOCK_SIZE = 320
BANDS = 64

MUSIC_PATH = os.path.join("data", "sound", "bgm", "RO2ROV%03d.hqa")
JINGLE_PATH = os.path.join("data", "sound", "jingle", "QZ2JIN023.hqa")
PHASE_JINGLE_PATH = os.path.join("data", "sound", "jingle", "QZ2JIN020.hqa")
CLEAR_JINGLE_PATH = os.path.join("data", "sound", "jingle", "QZ2JIN028.hqa")
STAGE_START_JINGLE_PATHS = [os.path.join("data", "sound", "jingle", name + ".hqa")
                            for name in ("QZ2JIN027", "QZ2JIN025")]
DISPATCH_JINGLE_PATHS = [os.path.join("data", "sound", "jingle", name + ".hqa")
                         for name in ("QZ2JIN022", "QZ2JIN021")]

# The numbers the game's code plays by default, by role: the top menu, the
# series select without series, group dispatch and the gallery; the eight
# scene defaults and the map's sortie music (14); the game-over screen's
# (27) and the stage results' (29); the thirteen menu-slot defaults.
CODE_MUSIC = [
    ("menu", [4, 9, 6, 8]),
    ("scene", [5, 14, 15, 16, 17, 18, 19, 20, 25]),
    ("scene", [27, 29]),
    ("menu", [51, 73, 93, 107, 123, 143, 149, 168, 182, 217, 206, 242, 272]),
]

# Note names to semitones from C.
NOTES = {"C": 0, "C#": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "Ab": 8, "A": 9,
         "Bb": 10, "B": 11}
CHORDS = {"maj": [0, 4, 7, 12], "min": [0, 3, 7, 12], "maj7": [0, 4, 7, 11], "min7": [0, 3, 7, 10],
          "dom7": [0, 4, 7, 10], "sus4": [0, 5, 7, 12]}

# A piece: chords (root, kind) of one bar each, bar seconds, arpeggio notes
# per bar, the pattern over the chord's four tones (index into the chord,
# +4 an octave up), the octave of the arpeggio, and the tone's brightness
# (weight of the upper harmonics).
PIECES = {
    "title": dict(chords=[("C", "maj7"), ("A", "min7"), ("F", "maj7"), ("G", "dom7")],
                  bar=1.25, steps=8, pattern=[0, 1, 2, 3, 4, 3, 2, 1], octave=5, bright=0.5),
    "menu": dict(chords=[("D", "min7"), ("G", "dom7"), ("C", "maj7"), ("A", "min")],
                 bar=1.0, steps=8, pattern=[0, 2, 1, 3, 2, 4, 3, 1], octave=5, bright=0.3),
    "scene": dict(chords=[("E", "min"), ("C", "maj"), ("G", "maj"), ("D", "sus4")],
                  bar=1.0, steps=8, pattern=[0, 1, 2, 1, 3, 2, 4, 2], octave=5, bright=0.4),
    "stage": dict(chords=[("A", "min"), ("F", "maj"), ("G", "maj"), ("E", "maj")],
                  bar=0.8, steps=16, pattern=[0, 1, 2, 3, 4, 3, 2, 1], octave=4, bright=0.7),
    "roll": dict(chords=[("F", "maj7"), ("D", "min7"), ("Bb", "maj7"), ("C", "sus4")],
                 bar=1.5, steps=6, pattern=[0, 1, 2, 3, 2, 1], octave=5, bright=0.25),
    "roll end": dict(chords=[("G", "maj"), ("E", "min7"), ("C", "maj7"), ("D", "dom7"),
                             ("G", "maj")],
                     bar=1.0, steps=8, pattern=[0, 1, 2, 3, 4, 3, 2, 1], octave=5, bright=0.3,
                     final=True),
    "jingle": dict(chords=[("C", "maj"), ("F", "maj"), ("G", "maj"), ("C", "maj")],
                   bar=0.4, steps=4, pattern=[0, 1, 2, 4], octave=5, bright=0.6, final=True),
}

# A wavetable of one period, for speed: the fundamental and a few
# harmonics at the piece's brightness.
TABLE = 2048


def wavetable(bright):
    out = array("f", [0.0]) * TABLE
    for h, weight in ((1, 1.0), (2, bright), (3, bright * 0.5), (4, bright * 0.25)):
        for i in range(TABLE):
            out[i] += weight * math.sin(2 * math.pi * h * i / TABLE)
    peak = max(abs(v) for v in out)
    for i in range(TABLE):
        out[i] /= peak
    return out


def frequency(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def add_note(left, right, table, start, length, midi, level, pan, decay):
    """A plucked tone: a short attack and an exponential decay, faded out at
    its end so that nothing rings past it (the loop seam stays clean)."""
    step = frequency(midi) * TABLE / RATE
    phase = 0.0
    gain = level
    fall = math.exp(-1.0 / (decay * RATE))
    attack = 240
    fade = min(960, length // 4)
    lgain, rgain = math.cos(pan * math.pi / 2), math.sin(pan * math.pi / 2)
    end = min(start + length, len(left))
    for i in range(start, end):
        n = i - start
        v = table[int(phase) % TABLE] * gain
        if n < attack:
            v *= n / attack
        elif end - i < fade:
            v *= (end - i) / fade
        left[i] += v * lgain
        right[i] += v * rgain
        phase += step
        gain *= fall


def piece(name):
    """The piece's stereo frames (interleaved, -1..1)."""
    p = PIECES[name]
    bar = int(p["bar"] * RATE)
    bars = len(p["chords"])
    total = bar * bars
    final = p.get("final", False)
    if final:
        total += bar  # the last chord rings
    left = array("f", [0.0]) * total
    right = array("f", [0.0]) * total
    table = wavetable(p["bright"])
    pad = wavetable(0.1)
    step = bar // p["steps"]
    for b, (root, kind) in enumerate(p["chords"]):
        base = 12 * (p["octave"] + 1) + NOTES[root]
        tones = CHORDS[kind]
        last = final and b == bars - 1
        # The bass: the chord's root two octaves down, held for the bar.
        add_note(left, right, pad, b * bar, bar * (2 if last else 1), base - 24, 0.3, 0.5, 1.2)
        if last:
            for k, t in enumerate(tones):
                add_note(left, right, table, b * bar, 2 * bar, base + t, 0.16, 0.2 + 0.2 * k, 0.6)
            continue
        for s in range(p["steps"]):
            index = p["pattern"][s % len(p["pattern"])]
            midi = base + tones[index % 4] + 12 * (index // 4)
            pan = 0.3 if s % 2 == 0 else 0.7
            add_note(left, right, table, b * bar + s * step, step * 2, midi, 0.28, pan, 0.25)
    out = array("f", [0.0]) * (2 * total)
    out[0::2] = left
    out[1::2] = right
    return out


@memo.cached
def piece_pcm(name):
    """The piece's interleaved stereo frames as little-endian 16-bit PCM."""
    return sounds.pcm16(piece(name))


def encode(pcm, loop):
    """The HQA file of interleaved stereo 16-bit PCM (piece_pcm), looping
    over all of it when `loop`."""
    options = ["--rate", str(RATE), "--channels", str(CHANNELS), "--block-size", str(BLOCK_SIZE),
               "--bands", str(BANDS)]
    if loop:
        options += ["--loop", "0", str(len(pcm) // (2 * CHANNELS))]
    return sounds.encode_hqa(pcm, options)


def table_music():
    """(role, numbers, loops) of the numbers the sample tables name."""
    with open(os.path.join(HERE, "master", "masterdata.json"), encoding="utf-8") as f:
        master = json.load(f)
    title = [titlemusic.DEFAULT_MUSIC]
    for _, values in titlemusic.RECORDS:
        title += values[1::2]
    stages = []
    for stage in master["stages"]:
        stages += stage["music_a"] + stage["music_b"] + stage["phase_music"]
    characters = []
    for character in master["characters"] + master["generic_characters"]:
        characters += [character["music"], character["music2"]]
    # The staff roll plays a track for its play time (looping if it is
    # shorter) or, with none, until it ends; kind 0 is not played.
    rolled, ending = [], []
    for _, _, kind, play, _, path in credits.TRACKS:
        name = os.path.basename(path)
        if kind == 0:
            continue
        if not (name.startswith("RO2ROV") and name.endswith(".hqa")):
            raise SystemExit("music.py: staff roll track %s is not a music number" % path)
        (rolled if play > 0 else ending).append(int(name[6:9]))
    # The own-character parts' tracks that the music editor lists (from the
    # start or from their start time) can be assigned to battles.
    parts = [part["key"] for part in master["my_chara_parts"]["parts"]
             if "unlisted" not in part.get("flags", [])]
    # The characters' music plays in battle, as the stages' does.
    return [("title", title, True), ("roll", rolled, True), ("roll end", ending, False),
            ("stage", stages + characters + parts, True)]


def music_numbers():
    """number -> (role, loops); the first role naming a number gives its
    piece. A number that must loop in one place and end in another is an
    error of the tables."""
    numbers = {}
    listed = table_music() + [(role, values, True) for role, values in CODE_MUSIC]
    for role, values, loops in listed:
        for number in values:
            if number <= 0:
                continue  # none
            if number > 999:
                raise SystemExit("music.py: music number %d has more than three digits" % number)
            if number in numbers and numbers[number][1] != loops:
                raise SystemExit("music.py: music %d both loops and ends" % number)
            numbers.setdefault(number, (role, loops))
    # The map plays a stage's music table as it stands: a phase without an
    # entry of its own (0) plays number 0.
    with open(os.path.join(HERE, "master", "masterdata.json"), encoding="utf-8") as f:
        stages = json.load(f)["stages"]
    if any(0 in stage["music_a"] + stage["music_b"] for stage in stages):
        numbers.setdefault(0, ("stage", True))
    return numbers


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build(out):
    encoded = {}
    for number, (role, loops) in sorted(music_numbers().items()):
        if (role, loops) not in encoded:
            encoded[(role, loops)] = encode(piece_pcm(role), loops)
        write(os.path.join(out, MUSIC_PATH % number), encoded[(role, loops)])
    jingle = encode(piece_pcm("jingle"), False)
    write(os.path.join(out, JINGLE_PATH), jingle)
    write(os.path.join(out, PHASE_JINGLE_PATH), jingle)
    write(os.path.join(out, CLEAR_JINGLE_PATH), jingle)
    for path in DISPATCH_JINGLE_PATHS + STAGE_START_JINGLE_PATHS:
        write(os.path.join(out, path), jingle)
