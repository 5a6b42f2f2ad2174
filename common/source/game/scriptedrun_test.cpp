#include "common/source/game/scriptedrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/source/system/core/appflags.h"
#include "engine/platform/asyncwork.h"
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

}  // namespace
