"""The group dispatch what's-new tables of the sample data, one per language
folder: data/group_dispatch/whats_new/news/<language folder>/whats_new.tbl.

Layout (little-endian): u32 signature 0x4E455753 (the bytes "SWEN"), u32
version 0x00020000, u32 entry count n, u32 unused, n entries of {i32
version in hundredths, i32 value for the page's layout, i32 text index
(an entry position of the string table)}, then a string table (the writer
in tools/stringtable.py) whose offsets count from its own start."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402
from languages import LANGUAGE_FOLDERS, write  # noqa: E402

SIGNATURE = 0x4E455753
VERSION = 0x00020000

# One article: version 1.02, layout value 0.
ARTICLES = [(102, 0)]

TEXTS = {
    "japanese": ["派遣任務が追加されました。部隊を派遣して報酬を受け取りましょう。"],
    "tchinese/tw": ["已新增派遣任務。派遣部隊並領取報酬吧。"],
    "tchinese/hk": ["已新增派遣任務。派遣部隊並領取報酬吧。"],
    "schinese": ["已新增派遣任务。派遣部队并领取奖励吧。"],
    "korean": ["파견 임무가 추가되었습니다. 부대를 파견하고 보상을 받으세요."],
    "english": ["New dispatch missions have arrived. Send out a group and collect the rewards."],
}

# Entry ids of the string block; the entries name texts by position.
FIRST_ID = 1


def build_table(texts):
    header = struct.pack("<IIII", SIGNATURE, VERSION, len(ARTICLES), 0)
    entries = b"".join(struct.pack("<iii", version, value, i)
                       for i, (version, value) in enumerate(ARTICLES))
    strings = stringtable.build_string_table([(FIRST_ID + i, t) for i, t in enumerate(texts)])
    return header + entries + strings


def build(out):
    for language in LANGUAGE_FOLDERS:
        path = os.path.join(out, "data", "group_dispatch", "whats_new", "news", language,
                            "whats_new.tbl")
        write(path, build_table(TEXTS[language]))
