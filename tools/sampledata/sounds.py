"""The resident sound-effect bank: a PKD container of ".hqa" effects, and
the battle voice table "data/sound/voice/btl/voice_table.tbl" with the
voice files of its lines ("data/sound/voice/BTL/<character>/<line>.hqa"),
and the sample voice the options menu plays when the voice volume changes
("data/sound/voice/EVT/S100_01A_0000.hqa").

The sample bank holds no effects yet, and the voice files hold no audio;
the audio engine's decoder and the sample sounds come with it.
"""
import os
import struct

import pkd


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


def build(out):
    path = os.path.join(out, "data", "sound", "se", "system.pkd")
    pkd.write_pkd(path, [])
    sound = os.path.join(out, "data", "sound", "voice")
    write(os.path.join(sound, "btl", "voice_table.tbl"), voice_table())
    for character, lines in VOICE_LINES.items():
        for code, _, _ in lines:
            write(os.path.join(sound, "BTL", character, code + ".hqa"), b"HQA")
    write(os.path.join(sound, "EVT", "S100_01A_0000.hqa"), b"HQA")
