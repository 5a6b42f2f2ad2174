#include "common/source/game/scriptedrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/source/system/core/appflags.h"
#include "engine/platform/asyncwork.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace {

// Work that never ends does not hold a replayed run: after the wait limit
// the run ends with one diagnostic naming what was outstanding, is marked
// failed and asks the game to quit; the frames after it wait no more.
TEST(ScriptedRunWait, WorkThatNeverEndsEndsTheRunWithOneDiagnostic) {
  Game::ResetAppFlagsForTest();
  native::testing::LogCapture log;
  ScriptedRun run({{5, Game::ScriptEvent::kQuit, 0, 0, 0, 1}}, 50);
  dav::BeginAsyncWork();
  run.BeforeUpdate();
  run.BeforeUpdate();
  dav::EndAsyncWork();
  EXPECT_TRUE(run.Failed());
  EXPECT_TRUE(Game::IsQuitFlagSet());
  EXPECT_EQ(run.GetFrame(), 0u) << "a frame ran past the failed wait";
  const auto messages = log.Messages();
  const auto count = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find("work still outstanding") != std::string::npos;
  });
  EXPECT_EQ(count, 1) << log.Text();
  EXPECT_NE(log.Text().find("worker jobs 1"), std::string::npos) << log.Text();
  Game::ResetAppFlagsForTest();
}

// A checkpoint is looked at before its frame: the value unlike its
// expectation fails the run at once, one diagnostic naming the checkpoint
// and what differed, and the run ends; a screen that keeps one colour
// (here: no renderer, no picture) fails once the frames of a fade-in have
// been rendered. Rendering only at checkpoints renders just those frames.
TEST(ScriptedRunCheckpoint, AnExpectationNotMetOrAScreenOfOneColourFailsTheRunByName) {
  using Game::ScriptEvent;
  testsupport::TempDataHome home;
  struct Case {
    std::optional<int32_t> scene;
    int frames;  // rendered for the checkpoint before it fails
    const char* said;
  };
  const Case cases[] = {
      {5, 1, "checkpoint top-menu failed: scene 0 where 5 was expected; the run ends"},
      {0, ScriptedRun::kCheckpointFrames,
       "checkpoint top-menu failed: the screen shows one colour; the run ends"},
  };
  for (const Case& c : cases) {
    Game::ResetAppFlagsForTest();
    native::testing::LogCapture log;
    ScriptedRun run(
        {{2, ScriptEvent::kCheckpoint, 0, 0, 0, 1}, {1000, ScriptEvent::kQuit, 0, 0, 0, 2}});
    run.SetCheckpoints({{"top-menu", c.scene, std::nullopt, std::nullopt, "none"}});
    run.SetRenderedOnlyAtCheckpoints(true);
    int rendered = 0;
    for (int frame = 0; frame < 400 && !Game::IsQuitFlagSet(); ++frame) {
      run.BeforeUpdate();
      rendered += run.RendersFrame();
      run.AfterDraw();
    }
    EXPECT_TRUE(run.Failed()) << log.Text();
    EXPECT_TRUE(Game::IsQuitFlagSet());
    EXPECT_EQ(rendered, c.frames);
    EXPECT_NE(log.Text().find("[Replay] frame 2: checkpoint top-menu scene 0 funds "),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find(c.said), std::string::npos) << log.Text();
  }
  Game::ResetAppFlagsForTest();
}

}  // namespace
