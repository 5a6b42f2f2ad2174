"""The sound-effect banks: the resident "data/sound/se/system.pkd" with
every effect the screens play, and "data/sound/se/battle.pkd" with the
effects of the battle's display; the battle voice table
"data/sound/voice/BTL/voice_table.tbl" with the voice files of its lines
("data/sound/voice/BTL/<character>/<line>.hqa": the tables name the folder
"btl", the voice player "BTL"; the data keeps the one folder "BTL", which
the table reader also looks in); the sample voice the
options menu plays when the voice volume changes
("data/sound/voice/EVT/S100_01A_0000.hqa"); and the event-movie voice
lines ("data/sound/voice/EVM/<character>/<voice id>.hqa", their captions
in the voice text tables written by languages.py).

The sounds are synthesised here and encoded by the HQA encoder
(tools/hqaenc, its program's path in TAVIS_HQAENC): the menu effects of the
bank (decide, cancel, refused, cursor) are short tone blips, the voice lines
voiced sweeps with a few formant-like harmonics, all mono 48 kHz.
"""
import math
import os
import random
import struct

import memo
import menuimages
import pkd
import tmapdata


# Speakers of the sample voice table: the character text and its lines
# (voice code, length in seconds, stage condition). Lines of category A
# without conditions are the ones the profile panels play.
VOICE_LINES = {
    "G1300C00100": [("A0001", 1.5, 0), ("A0002", 2.0, 0), ("B0001", 1.0, 0), ("A0100", 1.0, 1010)],
    "G1300C00200": [("A0001", 1.2, 0)],
}


def packed_spec_id(text):
    kind = {"U": 0, "W": 1, "C": 2, "N": 3}[text[5].upper()]
    return kind << 30 | int(text[1:5]) * 100000 + int(text[6:11])


def voice_code(text):
    return ord(text[0].upper()) << 16 | int(text[1:3]) << 8 | int(text[3:5])


def subtitle_ids():
    """(character, code) -> the text id of the line's subtitle in the
    voice texts (battletables.py), counting from 1 in table order."""
    ids = {}
    for character, lines in VOICE_LINES.items():
        for code, _, _ in lines:
            ids[(character, code)] = len(ids) + 1
    return ids


def voice_table():
    speakers = list(VOICE_LINES.items())
    text_ids = subtitle_ids()
    header = struct.pack("<IIIII", 0x42564F54, 0x20400, len(speakers), 0, 0)
    offsets = []
    blocks = b""
    at = len(header) + 4 * len(speakers)
    for character, lines in speakers:
        offsets.append(at + len(blocks))
        block = struct.pack("<II", packed_spec_id(character), len(lines))
        for code, length, stage in lines:
            line = struct.pack("<IfII", voice_code(code), length, stage, text_ids[(character, code)])
            block += line + b"\0" * (52 - len(line))
        blocks += block
    return header + struct.pack("<%dI" % len(offsets), *offsets) + blocks


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


RATE = 48000

# Effects of the resident bank, every name the screens play:
# (name, seconds, start Hz, end Hz).
EFFECTS = [
    ("sa00010.hqa", 0.12, 880.0, 1320.0),  # decide
    ("sa00020.hqa", 0.10, 990.0, 1480.0),
    ("sa00030.hqa", 0.15, 740.0, 990.0),
    ("sa00040.hqa", 0.12, 660.0, 440.0),  # cancel
    ("sa00050.hqa", 0.18, 520.0, 780.0),
    ("sa00060.hqa", 0.18, 780.0, 520.0),
    ("sa00070.hqa", 0.20, 220.0, 200.0),  # refused
    ("sa00080.hqa", 0.06, 1320.0, 1180.0),
    ("sa00100.hqa", 0.14, 600.0, 900.0),
    ("sa00110.hqa", 0.10, 1040.0, 1040.0),
    ("sa00120.hqa", 0.12, 700.0, 1050.0),  # the map's system menu opens
    ("sa00130.hqa", 0.08, 1500.0, 1250.0),
    ("sa00140.hqa", 0.05, 1760.0, 1760.0),  # cursor
    ("sa00150.hqa", 0.09, 1180.0, 1400.0),
    ("sa00180.hqa", 0.22, 440.0, 660.0),
    ("sa00200.hqa", 0.25, 330.0, 990.0),
    ("sa00220.hqa", 0.04, 1400.0, 1400.0),  # the results' count-up tick
    ("sa00250.hqa", 0.16, 700.0, 1050.0),  # a condition window opens
    ("sa00260.hqa", 0.20, 880.0, 660.0),
    ("sb10010.hqa", 0.30, 600.0, 1200.0),  # a unit appears (placed in the sortie, or by the script)
    ("sb10040.hqa", 0.15, 1200.0, 900.0),  # a unit blinks for the script
    ("sb10160.hqa", 0.40, 160.0, 640.0),  # an animated battle starts
    ("sb10240.hqa", 0.35, 180.0, 720.0),  # form change
    ("sf91250.hqa", 0.45, 520.0, 1560.0),  # reveal
    # A piece turns or changes form: the engine of its terrain layer
    # (pieces.py names them in the pieces' configurations).
    ("sb10301.hqa", 0.30, 900.0, 1300.0),  # space
    ("sb10302.hqa", 0.30, 500.0, 800.0),  # sky
    ("sb10303.hqa", 0.30, 150.0, 260.0),  # ground
    ("sb10304.hqa", 0.30, 300.0, 240.0),  # surface
    ("sb10305.hqa", 0.30, 120.0, 90.0),  # under water
]

# Effects of the battle's bank.
BATTLE_EFFECTS = [
    ("sb10130.hqa", 0.10, 1400.0, 1900.0),  # lock-on
    ("sb10180.hqa", 0.40, 160.0, 80.0),  # critical hit
    ("sd42735.hqa", 0.30, 600.0, 300.0),
]

# Event-movie voice lines: (voice id, seconds); the id's first 11
# characters name the speaker's folder.
MOVIE_VOICES = [("T0001C00001_B001", 1.4)]


def blip(seconds, start, end):
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / n
        phase += 2 * math.pi * (start + (end - start) * t) / RATE
        envelope = min(1.0, i / 96.0) * (1.0 - t) ** 2
        out.append(0.5 * envelope * (math.sin(phase) + 0.3 * math.sin(2 * phase)))
    return out


def voice(seconds, seed):
    """A voiced sweep: a pitch contour with vibrato, harmonics shaped by two
    moving formants, a syllable envelope and a little breath noise."""
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    base = rnd.uniform(110.0, 220.0)
    syllables = rnd.randint(3, 6)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f0 = base * (1.0 + 0.15 * math.sin(math.pi * i / n) + 0.01 * math.sin(2 * math.pi * 5.5 * t))
        phase += 2 * math.pi * f0 / RATE
        f1 = 500.0 + 300.0 * math.sin(2 * math.pi * 1.3 * t + seed)
        f2 = 1500.0 + 600.0 * math.sin(2 * math.pi * 0.9 * t)
        v = 0.0
        for h in range(1, 13):
            f = h * f0
            gain = math.exp(-((f - f1) / 250.0) ** 2) + 0.5 * math.exp(-((f - f2) / 400.0) ** 2)
            v += gain * math.sin(h * phase) / h
        syllable = abs(math.sin(math.pi * syllables * i / n)) ** 0.5
        edge = min(1.0, i / 480.0, (n - i) / 480.0)
        out.append(edge * syllable * (0.45 * v + 0.01 * rnd.uniform(-1.0, 1.0)))
    return out


def pcm16(samples):
    """Mono samples (-1..1) as little-endian 16-bit PCM."""
    return struct.pack("<%dh" % len(samples), *(max(-32768, min(32767, int(v * 32767))) for v in samples))


@memo.cached
def blip_pcm(seconds, start, end):
    return pcm16(blip(seconds, start, end))


@memo.cached
def voice_pcm(seconds, seed):
    return pcm16(voice(seconds, seed))


def encode_hqa(pcm, options):
    """The HQA file the encoder (TAVIS_HQAENC) writes of 16-bit PCM with
    its command-line `options`."""
    encoder = os.environ.get("TAVIS_HQAENC")
    if not encoder:
        raise SystemExit("sampledata: TAVIS_HQAENC must name the HQA encoder (hqaenc_tool)")
    return memo.run([encoder] + options + ["-", "/dev/stdout"], pcm)


def encode(pcm):
    """The HQA file of mono 16-bit PCM (pcm16) at RATE."""
    return encode_hqa(pcm, ["--rate", str(RATE), "--channels", "1"])


def build(out):
    se = os.path.join(out, "data", "sound", "se")
    for package, effects in (("system.pkd", EFFECTS), ("battle.pkd", BATTLE_EFFECTS)):
        pkd.write_pkd(os.path.join(se, package), [(name, encode(blip_pcm(s, a, b))) for name, s, a, b in effects])
    sound = os.path.join(out, "data", "sound", "voice")
    write(os.path.join(sound, "BTL", "voice_table.tbl"), voice_table())
    seed = 0
    for character, lines in VOICE_LINES.items():
        for code, length, _ in lines:
            seed += 1
            write(os.path.join(sound, "BTL", character, code + ".hqa"), encode(voice_pcm(length, seed)))
    write(os.path.join(sound, "EVT", "S100_01A_0000.hqa"), encode(voice_pcm(1.2, 100)))
    # The voice lines of the sample stage's opening talk.
    for seed, (name, length) in enumerate(tmapdata.STAGE_TALK_VOICES, 110):
        write(os.path.join(sound, "EVT", name + ".hqa"), encode(voice_pcm(length, seed)))
    for seed, (voice_id, length) in enumerate(MOVIE_VOICES, 200):
        write(os.path.join(sound, "EVM", voice_id[:11], voice_id + ".hqa"), encode(voice_pcm(length, seed)))
    # The title calls: a rising jingle per series (and the one of a stage
    # without a record, G0000) and the voice calling each stage's title,
    # named after the stage's group and number ("001_01" for stage 1010).
    jingle = os.path.join(out, "data", "sound", "jingle")
    master = menuimages.load_master()
    for series in ["G0000"] + [s["word"] for s in master["series"]]:
        notes = blip_pcm(0.3, 523.0, 523.0) + blip_pcm(0.3, 659.0, 659.0) + blip_pcm(0.8, 784.0, 1046.0)
        write(os.path.join(jingle, "QZ2JIN" + series + ".hqa"), encode(notes))
    for seed, stage in enumerate(master["stages"], 300):
        call = "%03d_%02d" % (stage["id"] // 1000, stage["id"] % 1000 // 10)
        write(os.path.join(jingle, "QZ2TCL" + call + ".hqa"), encode(voice_pcm(0.9, seed)))
