"""The stage talks of the sample data: per stage of the master data its
opening talk (talk number = stage id, folder data/stageComment/%03d_%03d/)
and its closing talk, a series ending (stage id + 3). Each folder holds the
talk's script script.luac (the stage's first music under the talk, which
opens with a screen flash of the effect list and shows the event pictures
of tmapdata behind the talk as a looping slide show; the opening talk
starts with a caption that goes by itself) (Lua source text: the game refuses precompiled
chunks) and its string table, stringTable/<language>/StageCommentStringTable.tbl
for the opening talk (written with the map's talk tables by tmapdata, which
takes OPENING_LINES) and SeriesEndingStringTable.tbl for the ending, with the ending's voice
table SeriesEndingVoiceTable.tbl beside its script. Each line is spoken by
a character of the master data, whose name and talk faces the window
shows. The opening talks of the stages after the first end with a page of
the two-speaker window (both speakers at once, one above the other)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import stringtable  # noqa: E402

LANGUAGE_FOLDERS = ["japanese", "tchinese/tw", "tchinese/hk", "schinese", "korean", "english"]

# (message id, speaker's character spec id, text) of the opening talk:
# Vex and Captain Hale of the sample characters.
VEX = "G1400C00100"
HALE = "G1300C00300"
OPENING_LINES = [
    (10, VEX, "Scouts report enemy units at the ridge. We move at dawn."),
    (11, HALE, "Copy that. Your squad is cleared for launch."),
    (12, VEX, "Stay in formation and watch the flanks. Let's go!"),
]
# (upper message id, speaker, text, lower message id, speaker, text): the
# two-speaker page that ends the opening talk of every stage but the
# master data's first, after the single talk window has closed.
TWO_SPEAKER_PAGE = (13, VEX, "Hale, the ridge is quiet. Too quiet.",
                    14, HALE, "Then we hit them before they wake. Launch!")
# (message id, speaker's character spec id, text) of the caption the
# opening talk starts with, gone by itself after CAPTION_SECONDS. It names
# its speaker, so its line in the dialogue log has a name over it. A talk
# made where the map has not given it its caption functions (a talk on its
# own) goes straight to the talk.
CAPTION = (9, HALE, "Dawn over the ridge. Enemy ground lies ahead.")
CAPTION_SECONDS = 1.5
# The closing talk after the stage's clear.
CLOSING_LINES = [
    (10, HALE, "The ridge is ours. All units, return to base."),
    (11, VEX, "Good work, everyone. This war is over for now."),
]

CLOSING_OFFSET = 3
# The effect id of the flash the talks open with (the effect list's SSA
# table, written by tmapdata).
FLASH = 110

SCRIPT = """-- %(title)s
local function Talk(id, name)
  System.ShowMessageWithCharacterId(id, name)
  while not System.IsShowNextMessage() do
    coroutine.yield()
  end
end

function Startup()
  System.PlayBGM(%(music)d, 1.0)
  System.CreateSSA(%(flash)d)
  -- The stage's pictures behind the talk, cross-fading while it runs.
  System.StartSlideShow(2.5, 0.5, true, "ev_dawn", "ev_ridge")
  local wait = System.Wait(0.5)
  while System.FindProcedure(wait) do
    coroutine.yield()
  end
%(caption)s%(talk)s  System.CloseMessageWindow()
%(two)s  local pictures = System.EndSlideShow()
  while System.FindProcedure(pictures) do
    coroutine.yield()
  end
  System.StopBGM()
end
"""

TWO_SPEAKER_SCRIPT = """  local closing = System.Wait(0.5)
  while System.FindProcedure(closing) do
    coroutine.yield()
  end
  while not System.IsReadyTwoMessageWindow() do
    coroutine.yield()
  end
  System.ShowTwoMessage(%d, "%s", %d, "%s")
  while not System.IsShowNextMessage() do
    coroutine.yield()
  end
  System.CloseMessageWindow()
"""


CAPTION_SCRIPT = """  if System.ShowTelopWithoutKeyWait then
    while not System.IsReadyTelop() do
      coroutine.yield()
    end
    System.ShowTelopWithoutKeyWait(%d, %s, nil, "%s")
    while not System.IsShowNextMessage() do
      coroutine.yield()
    end
  end
"""


def script(title, lines, music, two_speakers=False, caption=False):
    talk = "".join("  Talk(%d, %r)\n" % (i, name) for i, name, _ in lines).replace("'", '"')
    upper, upper_name, _, lower, lower_name, _ = TWO_SPEAKER_PAGE
    two = TWO_SPEAKER_SCRIPT % (upper, upper_name, lower, lower_name) if two_speakers else ""
    shown = CAPTION_SCRIPT % (CAPTION[0], CAPTION_SECONDS, CAPTION[1]) if caption else ""
    return (SCRIPT % {"title": title, "talk": talk, "music": music, "two": two,
                      "flash": FLASH, "caption": shown}).encode("utf-8")


def opening_strings():
    upper, _, upper_text, lower, _, lower_text = TWO_SPEAKER_PAGE
    caption_id, _, caption_text = CAPTION
    return ([(caption_id, caption_text)] + [(i, text) for i, _, text in OPENING_LINES] +
            [(upper, upper_text), (lower, lower_text)])


def folder_of(number):
    return "%03d_%03d" % (number // 1000, number % 1000)


def build(out, master):
    for stage in master["stages"]:
        two = stage is not master["stages"][0]
        for number, lines, table, title in (
                (stage["id"], OPENING_LINES, None, "Opening talk"),
                (stage["id"] + CLOSING_OFFSET, CLOSING_LINES, "SeriesEndingStringTable",
                 "Closing talk (series ending)")):
            talk = os.path.join(out, "data", "stageComment", folder_of(number))
            os.makedirs(talk, exist_ok=True)
            with open(os.path.join(talk, "script.luac"), "wb") as f:
                f.write(script(title, lines, stage["music_a"][0], two and table is None,
                               caption=table is None))
            if table is None:
                continue
            # The ending's voice table: its lines have no voice, and the
            # faces' first expressions.
            with open(os.path.join(talk, "SeriesEndingVoiceTable.tbl"), "wb") as f:
                f.write(stringtable.build_string_table([(i, "") for i, _, _ in lines]))
            image = stringtable.build_string_table([(i, text) for i, _, text in lines])
            for language in LANGUAGE_FOLDERS:
                strings = os.path.join(talk, "stringTable", language)
                os.makedirs(strings, exist_ok=True)
                with open(os.path.join(strings, table + ".tbl"), "wb") as f:
                    f.write(image)
