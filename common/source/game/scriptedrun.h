#pragma once
// A replayed run: the game played from an input script (inputscript.h) on
// a fixed frame step, so that every run of one script sees the same frames.
// Before each frame's update the run waits until the loads and worker jobs
// begun so far have ended and the jobs they handed to the main thread have
// run (so a load always ends at the same frame), moves the game's clock by
// one step of 1/59.94 s, and gives the OS layer's input queue the events
// of the frame. The scene that runs is reported on standard output as it
// changes ("[Replay] frame 412: scene 5 TopMenu"), and so is the end.
//
// Work that has not ended after the wait limit ends the run with one
// diagnostic: the frames that would follow are no longer the script's.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/game/inputscript.h"

namespace native {
class ScriptedInput;
}

class ScriptedRun {
 public:
  static constexpr int64_t kWaitLimitMs = 60000;
  // The fixed seed of the game's random generators in a replayed run.
  static constexpr uint32_t kSeed = 0x5EED1234u;

  // `waitLimitMs` bounds each frame's wait for the work begun before it.
  explicit ScriptedRun(std::vector<Game::ScriptEvent> events, int64_t waitLimitMs = kWaitLimitMs);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  // Called by the frame loop before the update of each frame.
  void BeforeUpdate();
  // Lets go of the scripted input devices (before the window goes); the
  // loads are no longer held.
  void ReleaseInput();

  // The frames begun so far.
  uint64_t GetFrame() const { return frame_; }
  // True once a wait ran out.
  bool Failed() const { return failed_; }

 private:
  bool WaitForWork();
  // The end of the run: the quit flag, loads no longer held.
  void End();
  void Give(const Game::ScriptEvent& event);
  void ReportScene();

  std::vector<Game::ScriptEvent> events_;
  size_t next_ = 0;
  // A click's press and release, due in the frames after its move.
  std::vector<Game::ScriptEvent> pending_;
  std::unique_ptr<native::ScriptedInput> input_;
  int64_t waitLimitMs_ = kWaitLimitMs;
  uint64_t frame_ = 0;
  int scene_ = -1;
  bool failed_ = false;
  bool ended_ = false;
};

// The replayed run the frame loop serves (null: a normal run; not owned).
// Set before GameMain together with dav::SetFixedStep(true).
void SetScriptedRun(ScriptedRun* run);
ScriptedRun* GetScriptedRun();
