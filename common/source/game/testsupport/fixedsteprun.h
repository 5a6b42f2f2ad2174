#pragma once
// A play test run on the fixed frame step of a replayed run, without a
// script: a ScriptedRun with no events is installed before the start-up,
// so the session gets the replayed run's fixed seed, its held loads and
// waits for the work begun, and a clock that moves one frame of 1/59.94 s
// per frame. What the game times by its clock (a screen's wait, a group
// dispatch's server time) then passes in frames, not in the machine's
// seconds. Frames are rendered only where the test reads a picture, and
// follow each other as fast as they can.
//
// The fixture makes one before its StartGame (as a member) and calls
// Release first in its TearDown (the scripted input goes before the
// window does).

#include <vector>

#include "common/source/game/scriptedrun.h"
#include "engine/platform/clock.h"

namespace GameTest {

class FixedStepRun {
 public:
  FixedStepRun() : run_(std::vector<Game::ScriptEvent>{}) {
    run_.SetRenderedOnlyAtCheckpoints(true);
    SetScriptedRun(&run_);
    dav::SetFixedStep(true);
  }
  ~FixedStepRun() {
    run_.ReleaseInput();
    SetScriptedRun(nullptr);
    dav::SetFixedStep(false);
  }
  FixedStepRun(const FixedStepRun&) = delete;
  FixedStepRun& operator=(const FixedStepRun&) = delete;

  // The holds let go before the game shuts down.
  void Release() { run_.ReleaseInput(); }
  ScriptedRun& Run() { return run_; }

 private:
  ScriptedRun run_;
};

}  // namespace GameTest
