// The stage talk's "System" table beyond its talk and effect functions:
// the map's sound, utility, picture and slide-show functions it shares
// (acting on the talk's own sound list, its voices named after the talk,
// its children), the talk window's front and readiness, all called by a
// talk's script.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/script/eventgraphics.h"
#include "common/source/system/sound/sound.h"
#include "native/testsupport/logcapture.h"

namespace StageComment {
namespace {

using StageCommentTest::kFrame;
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

// The talk's music: any number goes to the music player (0 included, which
// the map refuses); a stop with a fade time leaves that time set for the
// player's later fades, a stop without one keeps it.
constexpr char kMusicScript[] = R"(
function Startup()
  System.PlayBGM(7, 0)
  System.DebugPrint("music " .. System.GetCurrentBgmNo())
  System.PlayBGM(0, 1)
  System.DebugPrint("music " .. System.GetCurrentBgmNo())
  System.StopBGM(2.5)
  System.StopBGM()
  System.DebugPrint("stopped " .. System.GetCurrentBgmNo())
end
)";

TEST_F(StageTalkScreenTest, TheTalksMusicTakesAnyNumberAndAStopsFadeTime) {
  Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  struct Restore {
    Sound::Specific::Bgm& music;
    float fade;
    ~Restore() { music.GetParams().fadeTime = fade; }
  } restore{music, music.GetParams().fadeTime};
  music.GetParams().fadeTime = 0.5f;
  folder_->Write("data/stageComment/009_990/script.luac", kMusicScript);
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9990));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
  EXPECT_TRUE(log.Contains("music 7")) << log.Text();
  EXPECT_TRUE(log.Contains("music 0")) << log.Text();
  EXPECT_TRUE(log.Contains("stopped -1")) << log.Text();
  EXPECT_FLOAT_EQ(music.GetParams().fadeTime, 2.5f);
}

// Two waits run side by side, each for its own time on the talk's clock.
constexpr char kWaitScript[] = R"(
function Startup()
  local long = System.Wait(1.0)
  local short = System.Wait(0.25)
  System.DebugPrint("both " .. tostring(System.FindProcedure(long)) .. " " ..
                    tostring(System.FindProcedure(short)))
  while System.FindProcedure(short) do coroutine.yield() end
  System.DebugPrint("short over, long " .. tostring(System.FindProcedure(long)))
  while System.FindProcedure(long) do coroutine.yield() end
  System.DebugPrint("long over")
end
)";

TEST_F(StageTalkScreenTest, TheTalksWaitsRunSideBySide) {
  folder_->Write("data/stageComment/009_990/script.luac", kWaitScript);
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9990));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return log.Contains("both "); }, [&] { Frame(); }))
      << log.Text();
  EXPECT_TRUE(log.Contains("both true true")) << log.Text();
  int frames = 0;
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return log.Contains("short over"); },
                                          [&] {
                                            Frame();
                                            ++frames;
                                          }));
  EXPECT_TRUE(log.Contains("short over, long true")) << log.Text();
  EXPECT_NEAR(frames, 0.25f / kFrame, 2);
  frames = 0;
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return log.Contains("long over"); },
                                          [&] {
                                            Frame();
                                            ++frames;
                                          }));
  EXPECT_NEAR(frames, 0.75f / kFrame, 2);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
}

// A fill, a picture of the sample data and a slide show through the
// sample pictures, each waited for as a talk's script waits.
constexpr char kPictureScript[] = R"(
function Startup()
  local fill = System.FadeScreen(nil, true, 0.2, 0, 0, 1)
  while not System.IsCompletedFadeGraphic(fill) do coroutine.yield() end
  System.FadeScreen(fill, false, 0.2)
  while System.FindProcedure(fill) do coroutine.yield() end
  local pic = System.CreateGraphic("ev_dawn", 2)
  while not System.IsReadyGraphic(pic) do coroutine.yield() end
  System.FadeGraphic(pic, 0.2, true)
  while not System.IsCompletedFadeGraphic(pic) do coroutine.yield() end
  local move = System.MoveGraphic(pic, 30, 0, 0)
  while System.FindProcedure(move) do coroutine.yield() end
  System.FadeGraphic(pic, 0.2, false)
  while System.FindProcedure(pic) do coroutine.yield() end
  System.DebugPrint("map only " .. tostring(System.SetGraphicMaxAlpha) .. " " ..
                    tostring(System.SetGraphicRender3d) .. " " ..
                    tostring(System.FadeStartEventScreen) .. " " .. tostring(System.CameraZoom))
  System.StartSlideShow(0.2, 0.1, false, "ev_dawn", "ev_ridge")
  local shown = System.Wait(1.2)
  while System.FindProcedure(shown) do coroutine.yield() end
  local show = System.EndSlideShow()
  System.DebugPrint("show " .. tostring(show ~= nil))
  while System.FindProcedure(show) do coroutine.yield() end
end
)";

TEST_F(StageTalkScreenTest, TheTalksScriptShowsPicturesAndASlideShowAsItsChildren) {
  folder_->Write("data/stageComment/009_990/script.luac", kPictureScript);
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9990));
  // What the talk's children showed, frame by frame.
  float fillAlpha = 0.0f;
  int32_t fillPriority = -1;
  float pictureOffset = 0.0f;
  int32_t picturePriority = -1;
  std::vector<std::string> slides;
  const auto look = [&] {
    const TMap::SimpleTaskManager* tasks = task_->GetTasks();
    for (size_t i = 0; tasks != nullptr && i < tasks->GetScheduledCount(); ++i) {
      const TMap::Task* child = tasks->GetScheduled(i);
      if (const auto* picture = dynamic_cast<const TMap::EventGraphics*>(child)) {
        if (picture->GetName().empty()) {
          fillAlpha = std::max(fillAlpha, picture->GetAlpha());
          fillPriority = picture->GetLastDrawnPriority();
          EXPECT_FLOAT_EQ(picture->GetColor()[2], 1.0f);
          EXPECT_FLOAT_EQ(picture->GetColor()[0], 0.0f);
        } else if (picture->HasTexture() && picture->GetLastDrawnPriority() >= 0) {
          pictureOffset = std::max(pictureOffset, picture->GetOffset()[0]);
          if (picture->GetDrawPriority() != TMap::EventGraphics::kPictureBase)
            picturePriority = picture->GetLastDrawnPriority();
        }
      } else if (const auto* show = dynamic_cast<const TMap::SlideShowGraphics*>(child)) {
        const TMap::EventGraphics* current = show->GetCurrent();
        if (current != nullptr && (slides.empty() || slides.back() != current->GetName()))
          slides.push_back(current->GetName());
      }
    }
  };
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); },
                                          [&] {
                                            Frame();
                                            look();
                                          }))
      << log.Text();
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
  EXPECT_FALSE(log.Contains("lua_error")) << log.Text();
  // Without the map a fill lies over the talk's screen.
  EXPECT_FLOAT_EQ(fillAlpha, 1.0f);
  EXPECT_EQ(fillPriority, TMap::EventGraphics::kTalkFillBase);
  EXPECT_EQ(picturePriority, TMap::EventGraphics::kPictureBase + 2);
  EXPECT_FLOAT_EQ(pictureOffset, 30.0f);
  EXPECT_EQ(slides, (std::vector<std::string>{"ev_dawn", "ev_ridge"}));
  EXPECT_TRUE(log.Contains("map only nil nil nil nil")) << log.Text();
  EXPECT_TRUE(log.Contains("show true")) << log.Text();
  EXPECT_EQ(task_->FindChild(TMap::EventGraphics::kType), nullptr) << "every picture went";
}

}  // namespace
}  // namespace StageComment
