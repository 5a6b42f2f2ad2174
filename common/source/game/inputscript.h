#pragma once
// The input script of a replayed run: a readable text of the player's
// inputs, one event a line, each at the frame number it is given in.
//
//   # a comment (also after an event)
//   120 key down Return      a key pressed, by name (Return, Escape, Up, A, F1...)
//   121 key up Return        and released
//   300 pad down A           a pad button (A B X Y Back Guide Start L3
//   301 pad up A             R3 L1 R1 Up Down Left Right)
//   400 move 960 540         the pointer onto a point of the 1920 x 1080 screen
//   410 click 960 540        a left click there: move, press a frame later,
//                            release the frame after
//   500 press 960 540        the left button pressed at a point (a drag's
//   530 release 1200 540     start) and released
//   900 quit                 the run ends before this frame
//   700 checkpoint top-menu scene 5 funds 50000 units 4 save 1a2b3c4d
//                            a checkpoint: the run stops there to look at
//                            what a player sees and keeps (scriptedrun.h),
//                            each value after the name an expectation it
//                            must meet: the scene running (its number),
//                            the campaign's funds, the units on its roster,
//                            and the main save's checksum ("save none":
//                            no main save yet). A name (letters, digits,
//                            '-' and '_', up to 48) is given once a script.
//
// Frames count from 0, the first frame of the run, and never go back from
// one line to the next. Names are matched without regard to case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Game {

struct ScriptEvent {
  enum Kind : uint8_t {
    kKeyDown,
    kKeyUp,
    kPadDown,
    kPadUp,
    kPointerMove,
    kClick,
    kQuit,
    kPress,
    kRelease,
    kCheckpoint
  };
  uint64_t frame = 0;
  Kind kind = kQuit;
  // The key's scancode (native/scancode.h numbering) or the pad button
  // (numbered as the pad reader's game-controller buttons); a checkpoint's
  // index among the script's checkpoints.
  uint32_t code = 0;
  // A point of the 1920 x 1080 design screen.
  float x = 0.0f;
  float y = 0.0f;
  int line = 0;
  bool operator==(const ScriptEvent&) const = default;
};

// A checkpoint line's name and expectations (unset: not looked at).
struct ScriptCheckpoint {
  std::string name;
  std::optional<int32_t> scene;
  std::optional<int64_t> funds;
  std::optional<int32_t> units;
  // Eight lower-case hex digits, or "none".
  std::optional<std::string> save;
  bool operator==(const ScriptCheckpoint&) const = default;
};
inline constexpr size_t kMaxCheckpointName = 48;

// The largest script read, and the largest frame number.
inline constexpr size_t kMaxInputScriptBytes = 1u << 20;
inline constexpr uint64_t kMaxScriptFrame = 100000000;

// Reads a script. On a damaged line, false with `error` naming the line
// ("line 7: unknown key \"Retrun\""), and nothing in `events` or
// `checkpoints`. A checkpoint line is an event of kind kCheckpoint whose
// code indexes `checkpoints` (when given).
bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* error,
                      std::vector<ScriptCheckpoint>* checkpoints = nullptr);
// Reads a script file; a file that cannot be read or is larger than
// kMaxInputScriptBytes is an error too. The error names the file.
bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>* events, std::string* error,
                     std::vector<ScriptCheckpoint>* checkpoints = nullptr);

// The name a script gives a key's scancode or a pad button; null when the
// script has none for it.
const char* ScriptKeyName(uint32_t scancode);
const char* ScriptPadButtonName(uint32_t button);
// The script text of `events` (in frame order), one line each, which
// ParseInputScript reads back to the same events. A move followed by a
// press a frame later and a release the frame after, at its point, is
// written as the click it replays the same as. Checkpoint events are
// written from `checkpoints`.
std::string FormatInputScript(const std::vector<ScriptEvent>& events,
                              const std::vector<ScriptCheckpoint>& checkpoints = {});

}  // namespace Game
