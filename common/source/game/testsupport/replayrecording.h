#pragma once
// A play test recorded as the input script of a replayed run: the session
// runs as the real program's replayed run does (a ScriptedRun installed
// before the start-up, so the fixed seed, the fixed frame step, the held
// loads and the waits for the work begun are the same), the keys and
// pointer events it pushes are recorded at the frames the game takes them,
// and each checkpoint the test reaches (screenshot.h's CheckpointShot)
// becomes a checkpoint line that expects what the session saw there. With
// TAVIS_RECORD_SCRIPT=<path> set, a test that passed writes the script
// there. A session that gives the player a home folder gives the sample
// player's home the build writes (bin/playerhome), as a replayed run does.
//
// The fixture makes one before its StartGame (as a member) and calls
// Finish first in its TearDown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/source/game/inputrecording.h"
#include "common/source/game/scriptedrun.h"
#include "common/source/game/testsupport/fixedsteprun.h"
#include "common/source/game/testsupport/screenshot.h"
#include "common/source/system/core/frameservices.h"

namespace GameTest {

class ReplayRecording {
 public:
  // The session runs on the fixed step (fixedsteprun.h): it renders what
  // it reads itself, and keeps no pace.
  explicit ReplayRecording(std::string header) : recording_(&fixedStep_.Run()) {
    recording_.SetHeader(std::move(header));
    CheckpointListener() = [this](const std::string& name) { Checkpoint(name); };
  }
  ~ReplayRecording() { CheckpointListener() = nullptr; }
  ReplayRecording(const ReplayRecording&) = delete;
  ReplayRecording& operator=(const ReplayRecording&) = delete;

  // A checkpoint named `name` at the frame to begin next, expecting what
  // the session shows now (read after the work begun has ended, as the
  // replayed run reads it before that frame).
  void Checkpoint(const std::string& name) {
    Game::BegunWork left;
    Game::AwaitBegunWork(60000, &left);
    recording_.AddCheckpoint(ScriptedRun::ReadCheckpoint(name));
  }

  // The end of the session: two more frames (`frame`), so that the last
  // checkpoint's rendered frames all come before the script's end, then
  // the holds let go; with TAVIS_RECORD_SCRIPT set and `passed`, the
  // script written.
  void Finish(bool passed, const std::function<void()>& frame) {
    if (passed) {
      frame();
      frame();
    }
    fixedStep_.Release();
    const char* target = std::getenv("TAVIS_RECORD_SCRIPT");
    if (!passed || target == nullptr || *target == '\0') return;
    std::string error;
    EXPECT_TRUE(recording_.Write(target, &error)) << error;
  }

  const InputRecording& GetRecording() const { return recording_; }

 private:
  FixedStepRun fixedStep_;  // made first: the recording reads its frames
  InputRecording recording_;
};

}  // namespace GameTest
