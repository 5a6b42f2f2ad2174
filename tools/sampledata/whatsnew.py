"""The group dispatch what's-new tables of the sample data, one per language
folder: data/group_dispatch/whats_new/news/<language folder>/whats_new.tbl.

Layout (little-endian): u32 signature 0x4E455753 (the bytes "SWEN"), u32
version 0x00020000, u32 entry count n, u32 unused, n entries of {i32
version in hundredths, i32 value for the page's layout, i32 text index
(an entry position of the string table)}, then a string table (the writer
in tools/stringtable.py) whose offsets count from its own start.

Every article shows a picture between its paragraphs: the line
img_src="news01" names data/images/group_dispatch/whats_new/news01.txd,
written here too. The articles are longer than the page's clip area, so
that the page scrolls."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import menuimages  # noqa: E402
import stringtable  # noqa: E402
from languages import LANGUAGE_FOLDERS, write  # noqa: E402

SIGNATURE = 0x4E455753
VERSION = 0x00020000

# One article: version 1.02, layout value 0.
ARTICLES = [(102, 0)]

PICTURE = "news01"
# Taller than the clip area with the text around it.
PICTURE_SIZE = (320, 240)

# Each language: the lines before the picture, the lines after it.
PARAGRAPHS = {
    "japanese": (["派遣任務が追加されました。", "部隊を派遣して報酬を受け取りましょう。"],
                 ["時短アイテムで帰還を早められます。", "帰還した部隊の結果は一覧で確認できます。",
                  "達成度に応じて報酬が増えます。", "捕獲したユニットは上限を超えると解放を選べます。"]),
    "tchinese/tw": (["已新增派遣任務。", "派遣部隊並領取報酬吧。"],
                    ["使用縮時道具可提早歸來。", "歸來部隊的結果可在列表中確認。",
                     "報酬隨達成度增加。", "捕獲的單位超過上限時可選擇釋放。"]),
    "tchinese/hk": (["已新增派遣任務。", "派遣部隊並領取報酬吧。"],
                    ["使用縮時道具可提早歸來。", "歸來部隊的結果可在列表中確認。",
                     "報酬隨達成度增加。", "捕獲的單位超過上限時可選擇釋放。"]),
    "schinese": (["已新增派遣任务。", "派遣部队并领取奖励吧。"],
                 ["使用缩时道具可提早归来。", "归来部队的结果可在列表中确认。",
                  "奖励随达成度增加。", "捕获的单位超过上限时可选择释放。"]),
    "korean": (["파견 임무가 추가되었습니다.", "부대를 파견하고 보상을 받으세요."],
               ["시간 단축 아이템으로 귀환을 앞당길 수 있습니다.",
                "귀환한 부대의 결과는 목록에서 확인합니다.",
                "달성도에 따라 보상이 늘어납니다.", "포획한 유닛이 한도를 넘으면 해방할 유닛을 고릅니다."]),
    "english": (["New dispatch missions have arrived.",
                 "Send out a group and collect the rewards."],
                ["Time-shortening items bring a group back sooner.",
                 "The results of returned groups are listed one by one.",
                 "The rewards grow with a mission's achievement.",
                 "Captured units beyond the roster limit can be released."]),
}


def article(language):
    before, after = PARAGRAPHS[language]
    return "\n".join(before + ['img_src="%s"' % PICTURE] + after)


TEXTS = {language: [article(language)] for language in PARAGRAPHS}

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
    menuimages.write_one(out, os.path.join("group_dispatch", "whats_new"), PICTURE, *PICTURE_SIZE)
