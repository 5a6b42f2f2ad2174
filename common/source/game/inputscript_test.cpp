#include "common/source/game/inputscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace {

using Game::ScriptEvent;

// Every kind of line, with comments, blank lines, any case and CR LF ends.
TEST(InputScript, ReadsEveryEventInFrameOrder) {
  const char* text =
      "# title to the menu\r\n"
      "\n"
      "  12 key down Return   # Confirm\r\n"
      "12 KEY UP return\n"
      "30 key down a\n"
      "31 key up F12\n"
      "40 pad down Start\n"
      "41 pad up l1\n"
      "50 move 0 1079\n"
      "60 click 1919 0\n"
      "60 key down 7\n"
      "900 quit";
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(Game::ParseInputScript(text, &events, &error)) << error;
  const std::vector<ScriptEvent> expected = {
      {12, ScriptEvent::kKeyDown, 40, 0, 0, 3},       {12, ScriptEvent::kKeyUp, 40, 0, 0, 4},
      {30, ScriptEvent::kKeyDown, 4, 0, 0, 5},        {31, ScriptEvent::kKeyUp, 69, 0, 0, 6},
      {40, ScriptEvent::kPadDown, 6, 0, 0, 7},        {41, ScriptEvent::kPadUp, 9, 0, 0, 8},
      {50, ScriptEvent::kPointerMove, 0, 0, 1079, 9}, {60, ScriptEvent::kClick, 0, 1919, 0, 10},
      {60, ScriptEvent::kKeyDown, 36, 0, 0, 11},      {900, ScriptEvent::kQuit, 0, 0, 0, 12},
  };
  EXPECT_EQ(events, expected);
}

// A recording's events written as a script read back to the same events;
// a move pressed and released at its point in the two frames after is the
// click that replays the same (and stays a move when its press comes late,
// elsewhere, or is never released).
TEST(InputScript, WrittenEventsReadBackTheSame) {
  const std::vector<ScriptEvent> written = {
      {5, ScriptEvent::kKeyDown, 40, 0, 0, 0},
      {6, ScriptEvent::kKeyUp, 82, 0, 0, 0},
      {7, ScriptEvent::kKeyDown, 4, 0, 0, 0},
      {7, ScriptEvent::kKeyUp, 39, 0, 0, 0},
      {8, ScriptEvent::kKeyDown, 69, 0, 0, 0},
      {9, ScriptEvent::kPadDown, 6, 0, 0, 0},
      {9, ScriptEvent::kPadUp, 14, 0, 0, 0},
      {10, ScriptEvent::kPointerMove, 0, 3, 1079, 0},
      {11, ScriptEvent::kPress, 0, 3, 1079, 0},
      {11, ScriptEvent::kKeyDown, 41, 0, 0, 0},
      {12, ScriptEvent::kRelease, 0, 3, 1079, 0},
      {20, ScriptEvent::kPointerMove, 0, 100, 200, 0},
      {22, ScriptEvent::kPress, 0, 100, 200, 0},
      {23, ScriptEvent::kRelease, 0, 100, 200, 0},
      {30, ScriptEvent::kPointerMove, 0, 1919, 0, 0},
      {31, ScriptEvent::kPress, 0, 1918, 0, 0},
      {32, ScriptEvent::kRelease, 0, 1918, 0, 0},
      {40, ScriptEvent::kPointerMove, 0, 7, 7, 0},
      {41, ScriptEvent::kPress, 0, 7, 7, 0},
      {90, ScriptEvent::kQuit, 0, 0, 0, 0},
  };
  const std::string text = Game::FormatInputScript(written);
  EXPECT_NE(text.find("10 click 3 1079\n11 key down Escape\n"), std::string::npos) << text;
  EXPECT_NE(text.find("20 move 100 200\n22 press 100 200\n"), std::string::npos) << text;
  EXPECT_NE(text.find("30 move 1919 0\n31 press 1918 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("40 move 7 7\n41 press 7 7\n90 quit\n"), std::string::npos) << text;
  std::vector<ScriptEvent> read;
  std::string error;
  ASSERT_TRUE(Game::ParseInputScript(text, &read, &error)) << error << "\n" << text;
  // The click stands for its move, press and release.
  std::vector<ScriptEvent> expected;
  for (const ScriptEvent& e : written) {
    if (e.frame == 11 && e.kind == ScriptEvent::kPress) continue;
    if (e.frame == 12) continue;
    expected.push_back(e);
    if (e.frame == 10) expected.back().kind = ScriptEvent::kClick;
  }
  ASSERT_EQ(read.size(), expected.size()) << text;
  for (size_t i = 0; i < read.size(); ++i) {
    read[i].line = 0;
    EXPECT_EQ(read[i], expected[i]) << "event " << i << " of\n" << text;
  }
  // Scancodes and buttons the script has no names for are named by none.
  EXPECT_EQ(Game::ScriptKeyName(55), nullptr);
  EXPECT_EQ(Game::ScriptPadButtonName(15), nullptr);
}

// A damaged line names its number and what is wrong with it, and nothing
// of the script is kept (the run does not start).
TEST(InputScript, ADamagedLineIsNamedAndNothingIsRead) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"ten key down Return", "line 3: \"ten\" is not a frame number (0 to 100000000)"},
      {"-1 key down Return", "line 3: \"-1\" is not a frame number"},
      {"100000001 quit", "line 3: \"100000001\" is not a frame number"},
      {"18446744073709551616 quit", "is not a frame number"},
      {"20", "line 3: no event after the frame number"},
      {"20 jump",
       "line 3: unknown event \"jump\" (key, pad, move, click, press, release, checkpoint or "
       "quit)"},
      {"20 key down Retrun", "line 3: unknown key \"Retrun\""},
      {"20 key down F13", "line 3: unknown key \"F13\""},
      {"20 key press Return", "line 3: \"press\" is neither down nor up"},
      {"20 key down", "line 3: \"key\" takes the form \"key down|up NAME\""},
      {"20 key down Return now", "takes the form"},
      {"20 pad down Z", "line 3: unknown pad button \"Z\""},
      {"20 pad up", "line 3: \"pad\" takes the form \"pad down|up BUTTON\""},
      {"20 move 1920 10", "line 3: the point 1920 10 is not on the 1920 x 1080 screen"},
      {"20 click 10 1080", "the point 10 1080 is not on the"},
      {"20 click 10.5 20", "is not on the"},
      {"20 move 10", "line 3: \"move\" takes the form \"move X Y\""},
      {"20 quit now", "line 3: \"quit\" takes the form \"quit\""},
      {"5 key up Return", "line 3: frame 5 comes before frame 10 of an earlier line"},
      {"20 checkpoint", "line 3: \"checkpoint\" takes the form \"checkpoint NAME [scene N]"},
      {"20 checkpoint map funds", "line 3: \"checkpoint\" takes the form"},
      {"20 checkpoint top/menu", "line 3: \"top/menu\" is not a checkpoint name"},
      {"20 checkpoint ../map", "is not a checkpoint name"},
      {"20 checkpoint map funds ten", "line 3: \"ten\" is not a value of \"funds\""},
      {"20 checkpoint map funds 2147483648", "is not a value of \"funds\""},
      {"20 checkpoint map scene -1", "is not a value of \"scene\""},
      {"20 checkpoint map save 1a2b3c4", "\"1a2b3c4\" is not a value of \"save\""},
      {"20 checkpoint map save 1a2b3c4g", "is not a value of \"save\""},
      {"20 checkpoint map units 1 units 2", "line 3: \"units\" is given twice"},
      {"20 checkpoint map colour 3",
       "line 3: unknown checkpoint value \"colour\" (scene, funds, units or save)"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("# start\n10 key down Return\n") + c.line + "\n30 quit\n";
    std::vector<ScriptEvent> events = {ScriptEvent{}};
    std::string error;
    EXPECT_FALSE(Game::ParseInputScript(text, &events, &error)) << c.line;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
    EXPECT_TRUE(events.empty()) << c.line;
  }
}

// A checkpoint line: its name and the expectations it gives (any order,
// any subset) come out beside the events, the event's code indexing them;
// written back they read the same. A name is given once a script, and one
// too long for a file name is refused.
TEST(InputScript, CheckpointLinesCarryTheirNameAndExpectations) {
  const char* text =
      "10 key down Return\n"
      "10 checkpoint title-menu scene 3 funds 50000 units 0 save none\n"
      "40 checkpoint map_1 save 0A2CA7BA funds -7   # the main save as written\n"
      "40 key up Return\n"
      "50 checkpoint bare\n"
      "60 quit\n";
  std::vector<ScriptEvent> events;
  std::vector<Game::ScriptCheckpoint> checkpoints;
  std::string error;
  ASSERT_TRUE(Game::ParseInputScript(text, &events, &error, &checkpoints)) << error;
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[1], (ScriptEvent{10, ScriptEvent::kCheckpoint, 0, 0, 0, 2}));
  EXPECT_EQ(events[2], (ScriptEvent{40, ScriptEvent::kCheckpoint, 1, 0, 0, 3}));
  EXPECT_EQ(events[4], (ScriptEvent{50, ScriptEvent::kCheckpoint, 2, 0, 0, 5}));
  ASSERT_EQ(checkpoints.size(), 3u);
  EXPECT_EQ(checkpoints[0], (Game::ScriptCheckpoint{"title-menu", 3, 50000, 0, "none"}));
  EXPECT_EQ(checkpoints[1],
            (Game::ScriptCheckpoint{"map_1", std::nullopt, -7, std::nullopt, "0a2ca7ba"}));
  EXPECT_EQ(checkpoints[2], (Game::ScriptCheckpoint{"bare", std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt}));

  const std::string written = Game::FormatInputScript(events, checkpoints);
  EXPECT_NE(written.find("10 checkpoint title-menu scene 3 funds 50000 units 0 save none\n"),
            std::string::npos)
      << written;
  std::vector<ScriptEvent> again;
  std::vector<Game::ScriptCheckpoint> againCheckpoints;
  ASSERT_TRUE(Game::ParseInputScript(written, &again, &error, &againCheckpoints)) << error << "\n"
                                                                                  << written;
  EXPECT_EQ(againCheckpoints, checkpoints);
  ASSERT_EQ(again.size(), events.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].kind, events[i].kind) << i;
    EXPECT_EQ(again[i].frame, events[i].frame) << i;
    EXPECT_EQ(again[i].code, events[i].code) << i;
  }

  checkpoints = {Game::ScriptCheckpoint{"kept", 1, 2, 3, "none"}};
  EXPECT_FALSE(Game::ParseInputScript("1 checkpoint map\n2 key down A\n3 checkpoint map\n", &events,
                                      &error, &checkpoints));
  EXPECT_EQ(error, "line 3: the checkpoint \"map\" was named on line 1 already");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(checkpoints.empty());
  const std::string longest(Game::kMaxCheckpointName, 'n');
  EXPECT_TRUE(Game::ParseInputScript("1 checkpoint " + longest + "\n", &events, &error));
  EXPECT_FALSE(Game::ParseInputScript("1 checkpoint " + longest + "n\n", &events, &error));
  EXPECT_NE(error.find("is not a checkpoint name"), std::string::npos) << error;
}

// A file: read whole, named in its errors; a missing one and one past the
// size bound are refused before any line is read.
TEST(InputScript, AFileIsNamedInItsErrorsAndBounded) {
  dav::filesystem::test::TempFolder folder;
  const std::string good = folder.Path() + "/good.txt";
  const std::string bad = folder.Path() + "/bad.txt";
  const std::string large = folder.Path() + "/large.txt";
  const auto write = [](const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  };
  write(good, "1 key down Up\n2 key up Up\n");
  write(bad, "1 key down Up\n2 key sideways Up\n");
  write(large, std::string(Game::kMaxInputScriptBytes + 1, '#'));
  std::vector<ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(Game::LoadInputScript(good, &events, &error)) << error;
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(Game::LoadInputScript(bad, &events, &error));
  EXPECT_EQ(error, bad + ": line 2: \"sideways\" is neither down nor up");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(Game::LoadInputScript(folder.Path() + "/none.txt", &events, &error));
  EXPECT_EQ(error, folder.Path() + "/none.txt: cannot be read");
  EXPECT_FALSE(Game::LoadInputScript(large, &events, &error));
  EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << error;
}

}  // namespace
