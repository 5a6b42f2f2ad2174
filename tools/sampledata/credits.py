"""The staff roll of the sample data: the credit list
data/resident/CreditList.cdb with its text table CreditList.tbl in every
language folder, and the roll's music list data/resident/CreditBgmList.cdb.
The roll's pictures (data/images/credit/*.txd) and its layout come from the
layout generator (tools/layoutsample)."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402

from languages import LANGUAGE_FOLDERS  # noqa: E402

ALL_LANGUAGES = 0x3F
VERSION = 100
PICTURES = "data/images/credit/"

# Line types and modes of a record.
NAME, CAST, PICTURE, LOGO, GAP, STOP = 1, 2, 3, 4, 5, 6
BLANK, TOGGLE, BACKGROUND = 1, 3, 6

# (type, mode, value, id, language mask, texts); a text is one string for
# every language or a dict by language folder.
RECORDS = [
    (0, BACKGROUND, 12, 1, ALL_LANGUAGES, [PICTURES + "credit_bg01.txd"]),
    (0, BLANK, 10, 2, ALL_LANGUAGES, []),
    (LOGO, 0, 0, 3, ALL_LANGUAGES, [PICTURES + "credit_logo.txd"]),
    (GAP, 0, 0, 4, ALL_LANGUAGES, []),
    (NAME, 0, 0, 5, ALL_LANGUAGES, [{"japanese": "スタッフ", "*": "STAFF"}]),
    (0, BLANK, 1, 6, ALL_LANGUAGES, []),
    (CAST, 0, 0, 7, ALL_LANGUAGES, [{"japanese": "監督", "*": "Director"}, "Aki Tanabe"]),
    (CAST, 0, 0, 8, ALL_LANGUAGES, [{"japanese": "プログラム", "*": "Programming"}, "Ren Okada"]),
    (CAST, 0, 0, 9, ALL_LANGUAGES, [{"japanese": "音楽", "*": "Music"}, "Mio Hayashi"]),
    (0, BACKGROUND, 12, 10, ALL_LANGUAGES, [PICTURES + "credit_bg02.txd"]),
    (0, BLANK, 2, 11, ALL_LANGUAGES, []),
    (PICTURE, 0, 0, 12, ALL_LANGUAGES, [PICTURES + "credit_pic01.txd", "384", "216"]),
    (NAME, 0, 0, 13, 0x01, ["日本語版スタッフ"]),
    (NAME, 0, 0, 14, 0x20, ["English edition staff"]),
    (0, BLANK, 1, 15, ALL_LANGUAGES, []),
    (NAME, 0, 0, 249, ALL_LANGUAGES, [{"japanese": "全ステージクリア 特別協力", "*": "Completion special thanks"}]),
    (NAME, 0, 0, 250, ALL_LANGUAGES, ["", "Yui Mori"]),
    (NAME, 0, 0, 251, ALL_LANGUAGES, ["", "Sora Ishida"]),
    (0, BACKGROUND, 0, 16, ALL_LANGUAGES, []),
    (0, BLANK, 4, 17, ALL_LANGUAGES, []),
    (STOP, 0, 3, 18, ALL_LANGUAGES, [{"japanese": "ご協力ありがとうございました", "*": "Thank you for playing"}]),
]

# (id, value, kind, play seconds, pause seconds, path); kind 0 is not used.
TRACKS = [
    (1, 0, 1, 40, 2, "data/sound/bgm/RO2ROV010.hqa"),
    (2, 0, 0, 0, 0, "data/sound/bgm/RO2ROV099.hqa"),
    (3, 0, 1, 0, 0, "data/sound/bgm/RO2ROV011.hqa"),
]


def text_for(value, language):
    if isinstance(value, str):
        return value
    return value.get(language, value.get("*", ""))


def credit_list():
    """The records and, per language, the text table entries."""
    texts = []  # source values, index = position in the text table
    records = bytearray(struct.pack("<II", 0, len(RECORDS)))
    for line_type, mode, value, record_id, mask, record_texts in RECORDS:
        indexes = []
        for t in range(3):
            if t < len(record_texts):
                texts.append(record_texts[t])
                indexes.append(len(texts))
            else:
                indexes.append(0)
        records += struct.pack("<HHHHiII3I", 0, VERSION, line_type, mode, value, record_id, mask, *indexes)
    return bytes(records), texts


def credit_bgm_list():
    out = bytearray(struct.pack("<I", len(TRACKS)))
    for track_id, value, kind, play, pause, path in TRACKS:
        data = path.encode("ascii")
        out += struct.pack("<IHBIIB", track_id, value, kind, play, pause, len(data)) + data
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build(out):
    data = os.path.join(out, "data")
    records, texts = credit_list()
    write(os.path.join(data, "resident", "CreditList.cdb"), records)
    write(os.path.join(data, "resident", "CreditBgmList.cdb"), credit_bgm_list())
    for language in LANGUAGE_FOLDERS:
        # Text 0 is empty, so that a record without a text shows nothing.
        entries = [(0, "")] + [(i + 1, text_for(v, language)) for i, v in enumerate(texts)]
        write(os.path.join(data, "language", language, "CreditList.tbl"), stringtable.build_string_table(entries))
