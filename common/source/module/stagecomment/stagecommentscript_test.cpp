// The stage talk's "System" table beyond its talk and effect functions:
// the map's sound and utility functions it shares (acting on the talk's
// own sound list, its voices named after the talk), the talk window's
// front and readiness, all called by a talk's script.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/system/sound/sound.h"
#include "native/testsupport/logcapture.h"

namespace StageComment {
namespace {

using StageCommentTest::StageTalkScreenTest;

constexpr char kScript[] = R"(
function Startup()
  local voice = System.PlayVoice(7, false, false)
  local se = System.PlaySE("sa00010", false, false, false)
  System.DebugPrint("sound " .. tostring(System.IsPlayingVoice(voice)) .. " " ..
                    tostring(System.IsReadySE(se)) .. " " .. tostring(System.IsPrepareSE(se)))
  local size = System.GetScreenSize()
  System.DebugPrint("screen " .. tostring(size.X > 0 and size.Y > 0))
  System.CheckTrophy(1)
  System.EnableCrossfade(false)
  System.DebugPrint("front " .. tostring(System.IsCloseMessageWindowFront()))
  while not System.IsReadyMessageWindow() do coroutine.yield() end
  System.DebugPrint("window " .. tostring(System.IsCloseMessageWindowFront()))
  System.StopAllVoice()
  System.StopAllSE()
  System.DebugPrint("stopped " .. tostring(System.IsPlayingVoice(voice)) .. " " ..
                    tostring(System.IsPlayingSE(se)))
end
)";

TEST_F(StageTalkScreenTest, TheTalksScriptSharesTheMapsSoundAndUtilityFunctions) {
  folder_->Write("data/stageComment/009_990/script.luac", kScript);
  Sound::Specific::GetBgm().SetCrossfade(true, 2.5f);
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9990));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return log.Contains("front "); }, [&] { Frame(); }))
      << log.Text();
  EXPECT_TRUE(log.Contains("sound true true false")) << log.Text();
  EXPECT_TRUE(log.Contains("screen true")) << log.Text();
  EXPECT_TRUE(log.Contains("front true")) << "no talk window: nothing to wait for";
  // The talk's voice 7: the talk's name with its last digit as a letter.
  bool named = false;
  for (const Sound::Channel& channel : Sound::Channels())
    named = named || std::string(channel.path) == "data/sound/voice/EVT/S009_99A_0007.hqa";
  EXPECT_TRUE(named);
  EXPECT_FALSE(Sound::Specific::GetBgm().IsCrossfade());

  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
  EXPECT_TRUE(log.Contains("window false")) << "the window's front is up";
  EXPECT_TRUE(log.Contains("stopped false false")) << log.Text();
  EXPECT_FALSE(log.Contains("lua_error")) << log.Text();
  task_->End();
  task_.reset();
  // The talk gives the music its crossfade back, with the time it had.
  EXPECT_TRUE(Sound::Specific::GetBgm().IsCrossfade());
  EXPECT_FLOAT_EQ(Sound::Specific::GetBgm().CrossfadeTime(), 2.5f);
}

}  // namespace
}  // namespace StageComment
