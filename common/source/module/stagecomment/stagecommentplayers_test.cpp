// The stage talk's own effect and movie players, reached as a player
// reaches them: effects from the talk's script through its "System"
// table (effect ids of the sample effect list, packages read from the
// data folder), and an event movie the map logged, replayed from the
// closing talk's log with the keyboard. A movie source that produces
// numbered frames stands for the decoder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/stagecomment/stagecommenteffectplayer.h"
#include "common/source/module/stagecomment/stagecommentmovieplayer.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"

namespace StageComment {
namespace {

using CommonLayout::Backlog;
using StageCommentTest::StageTalkScreenTest;

// The sample effect list's script ids: the talks' screen flash, an effect
// made for the map's ground, and an id the list does not know.
constexpr int kFlashId = 110;
constexpr int kGroundId = 100;
constexpr int kUnknownId = 999;

// Starts a screen effect, waits until it is built, steers it, lets it
// loop past its length, stops it, then starts the two that cannot play
// and waits until every handle has gone.
constexpr char kEffectScript[] = R"(
function Startup()
  local fx = System.CreateSSA(110)
  System.DebugPrint("fresh " .. tostring(System.IsReadySSA(fx)))
  while not System.IsReadySSA(fx) do coroutine.yield() end
  System.LoopSSA(fx, true)
  System.SetColorSSA(fx, 1, 0.5, 0.25, 0.75)
  System.PrioritySSA(fx, 51234)
  local wait = System.Wait(1.0)
  while System.FindProcedure(wait) do coroutine.yield() end
  System.DebugPrint("looped " .. tostring(System.IsPlayingSSA(fx)) .. " " ..
                    tostring(System.CurrentTimeSSA(fx) > 0))
  System.StopSSA(fx)
  local ground = System.CreateSSA(100)
  local missing = System.CreateSSA(999)
  while System.FindProcedure(fx) or System.FindProcedure(ground) or
        System.FindProcedure(missing) do
    coroutine.yield()
  end
  System.DebugPrint("gone " .. tostring(System.IsReadySSA(ground)) .. " " ..
                    tostring(System.IsPlayingSSA(fx)) .. " " ..
                    tostring(System.RemoveLoopPoint(missing)))
end
)";

class StageTalkPlayersTest : public StageTalkScreenTest {
 protected:
  size_t Count(const native::testing::LogCapture& log, const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : log.Messages()) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(StageTalkPlayersTest, TheTalksScriptPlaysScreenEffectsAndRefusesTheOthers) {
  folder_->Write("data/stageComment/009_990/script.luac", kEffectScript);
  // Half a second of animation; the flash is a screen effect, the ground
  // effect has no configuration (the map's ground kind).
  folder_->Write("data/effect/tmap_phase_flash.zip",
                 TMapTest::MapEffectPackage(5, "EffectType = 2\n"));
  folder_->Write("data/effect/ssa_appear.zip", TMapTest::MapEffectPackage(5, ""));
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9990));

  // Built and steered: centred on the screen, drawn where the script put
  // it, in its colour.
  const EffectPlayer* flash = nullptr;
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        flash = dynamic_cast<const EffectPlayer*>(task_->FindChild(EffectPlayer::kType));
        return flash != nullptr && flash->drawPriority == 51234;
      },
      [&] { Frame(); }));
  EXPECT_TRUE(log.Contains("fresh false")) << "not ready before its package is read";
  const auto* screen = dynamic_cast<const EffectPlayerScreen*>(flash->GetEnginePlayer());
  ASSERT_NE(screen, nullptr);
  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
  EXPECT_FLOAT_EQ(screen->position.x, size.width * 0.5f);
  EXPECT_FLOAT_EQ(screen->position.y, size.height * 0.5f);
  EXPECT_FLOAT_EQ(flash->colour[1], 0.5f);
  EXPECT_FLOAT_EQ(flash->colour[3], 0.75f);

  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
  EXPECT_TRUE(log.Contains("looped true true")) << log.Text();
  // Gone handles: the ground effect holds no wait, the stopped one plays
  // no more, the missing one has no loop to leave.
  EXPECT_TRUE(log.Contains("gone true false true")) << log.Text();
  EXPECT_EQ(Count(log, "[StageCommentEffectPlayer] ステージ解説では再生できないエフェクトです。"),
            1u)
      << log.Text();
  EXPECT_EQ(Count(log, "[StageCommentEffectPlayer] 読み込み中にエラーが発生しました。"), 1u)
      << log.Text();
  EXPECT_EQ(Count(log, "指定されたエフェクトID (999)"), 1u) << log.Text();
  EXPECT_EQ(Count(log, "エフェクトリストの読み込みに失敗しました"), 0u) << log.Text();
}

TEST_F(StageTalkPlayersTest, AMovieTheMapLoggedIsReplayedFromTheClosingTalksLog) {
  Movie::testing::FrameSourceFactory movies{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(2000)}}, 1};
  {
    // The map played event movie 1 (kind 0) and handed its log on.
    Backlog map(Backlog::kPriority, false);
    map.AddEntry(Backlog::kMovie, Backlog::Line{.movieFirst = 0, .movieSecond = 1});
    map.StashEntries();
  }
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentClosing));
  ASSERT_TRUE(WaitForTalk());
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_X));
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->GetLog()->GetLog().GetState() == Backlog::kOpen; }, [&] { Frame(); }));
  const Backlog& log = task_->GetLog()->GetLog();
  const auto onMovie = [&] {
    const int32_t at = log.GetSelected();
    return at >= 0 && static_cast<size_t>(at) < log.GetRecords().size() &&
           log.GetRecords()[static_cast<size_t>(at)].type == Backlog::kMovieMarker;
  };
  for (int i = 0; i < 20 && !onMovie(); ++i) ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_UP));
  ASSERT_TRUE(onMovie());
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RETURN));
  const auto* movie = dynamic_cast<const MoviePlayer*>(task_->FindChild(MoviePlayer::kType));
  ASSERT_NE(movie, nullptr);
  EXPECT_FALSE(task_->PlayMovie(1, 0)) << "one movie at a time";

  // Dark over a second, then the movie plays; the log under it hears none
  // of the presses.
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return movie->GetStep() == MoviePlayer::kPlaying; },
                                          [&] { Frame(); }));
  EXPECT_EQ(movies.Opened(), (std::vector<std::string>{"data/movie/event/EVBTL001.umv"}));
  EXPECT_GT(movie->GetFadeValue(), 0.99f);
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_UP));
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_ESCAPE));
  // Cancel skipped it: dark again over the moving picture, stopped,
  // cleared, and the task gone; the log is still open.
  EXPECT_TRUE(movie->IsSkipped());
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->FindChild(MoviePlayer::kType) == nullptr; }, [&] { Frame(); }));
  EXPECT_TRUE(LogOpen()) << "the presses under the movie did not close the log";
  EXPECT_TRUE(onMovie());
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_ESCAPE));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return !LogOpen(); }, [&] { Frame(); }));

  // A number or kind the talk has no movie for: one line, and no movie.
  struct Case {
    int32_t number;
    int32_t kind;
    const char* line;
  };
  for (const Case& c :
       {Case{0, 0, "[StageCommentMoviePlayer] ムービーの番号(0)が正しくありません。"},
        Case{1, 5, "[StageCommentMoviePlayer] ムービーの種類(5)が正しくありません。"},
        Case{7, 1, "[StageCommentMoviePlayer] ムービー再生中にエラーが発生しました。"}}) {
    SCOPED_TRACE(c.line);
    native::testing::LogCapture lines;
    ASSERT_TRUE(task_->PlayMovie(c.number, c.kind));
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return task_->FindChild(MoviePlayer::kType) == nullptr; }, [&] { Frame(); }));
    EXPECT_TRUE(lines.Contains(c.line)) << lines.Text();
  }
}

}  // namespace
}  // namespace StageComment
