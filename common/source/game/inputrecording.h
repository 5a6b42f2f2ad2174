#pragma once
// A recorded run: every input the player gives while the game runs on the
// fixed frame step of a replayed run (scriptedrun.h) - keys, pad buttons,
// pointer moves and left-button presses - kept with the frame that takes
// it, and written at the end as an input script (inputscript.h) that plays
// the session again, ending with a quit at the frame the session ended.
// The pointer's points are the 1920 x 1080 screen's, as a script gives them.
// Inputs the script format has no words for (a key without a name, the
// middle or right button) are left out and counted in one diagnostic.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/game/inputscript.h"

namespace native {
class InputRecorder;
struct RecordedInput;
}  // namespace native

class ScriptedRun;

class InputRecording {
 public:
  // Records from now on, at the frames of `run` (not owned; it outlives
  // the recording).
  explicit InputRecording(const ScriptedRun* run);
  ~InputRecording();
  InputRecording(const InputRecording&) = delete;
  InputRecording& operator=(const InputRecording&) = delete;

  // A checkpoint line with these expectations, at the frame the run
  // begins next (read between frames, after the wait for the work begun:
  // as a replayed run reads it).
  void AddCheckpoint(Game::ScriptCheckpoint checkpoint);
  // The comment the script begins with (lines without their "# ").
  void SetHeader(std::string header) { header_ = std::move(header); }

  // Stops recording and writes the script to `path`; false with `error`
  // naming the file when it cannot be written.
  bool Write(const std::string& path, std::string* error);

  const std::vector<Game::ScriptEvent>& GetEvents() const { return events_; }
  const std::vector<Game::ScriptCheckpoint>& GetCheckpoints() const { return checkpoints_; }

 private:
  void Take(const native::RecordedInput& input);

  const ScriptedRun* run_ = nullptr;
  std::unique_ptr<native::InputRecorder> recorder_;
  std::vector<Game::ScriptEvent> events_;
  std::vector<Game::ScriptCheckpoint> checkpoints_;
  std::string header_ = "A recorded session; replay it with: tavis --input-script FILE";
  uint64_t leftOut_ = 0;
};
