"""The consent screens' message tables of the sample data, one per language
folder: data/qa_melo/game_analytics/<language folder>/game_analytics_message.tbl.

Layout (little-endian): u32 signature 0x47414D54 (the bytes "TMAG"), u32
version 0x00010000, five u32 entry indices into the string block (decline
answer, accept answer, consent dialog heading, option page heading, option
page sending explanation), u32 reserved, then a string table (the writer
in tools/stringtable.py) whose offsets count from its own start."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402
from languages import LANGUAGE_FOLDERS, write  # noqa: E402

SIGNATURE = 0x47414D54
VERSION = 0x00010000

# Texts in header order: no, yes, heading, option heading, option explanation.
TEXTS = {
    "japanese": ["いいえ", "はい", "プレイデータの送信について",
                 "プレイデータの送信",
                 "ゲームの改善のため、プレイの記録を匿名で送信します。"],
    "tchinese/tw": ["否", "是", "關於傳送遊玩資料", "傳送遊玩資料",
                    "為了改善遊戲，將以匿名方式傳送遊玩記錄。"],
    "tchinese/hk": ["否", "是", "關於傳送遊玩資料", "傳送遊玩資料",
                    "為了改善遊戲，將以匿名方式傳送遊玩記錄。"],
    "schinese": ["否", "是", "关于发送游玩数据", "发送游玩数据",
                 "为了改善游戏，将以匿名方式发送游玩记录。"],
    "korean": ["아니요", "예", "플레이 데이터 전송에 대하여", "플레이 데이터 전송",
               "게임 개선을 위해 플레이 기록을 익명으로 전송합니다."],
    "english": ["No", "Yes", "About sending play data", "Send play data",
                "To improve the game, a record of your play is sent anonymously."],
}

# Entry ids of the string block; the header names entries by position.
FIRST_ID = 300100


def build_table(texts):
    entries = [(FIRST_ID + i, text) for i, text in enumerate(texts)]
    header = struct.pack("<II5II", SIGNATURE, VERSION, 0, 1, 2, 3, 4, 0)
    return header + stringtable.build_string_table(entries)


def build(out):
    for language in LANGUAGE_FOLDERS:
        path = os.path.join(out, "data", "qa_melo", "game_analytics", language,
                            "game_analytics_message.tbl")
        write(path, build_table(TEXTS[language]))
