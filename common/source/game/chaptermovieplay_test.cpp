// The movie between the sample series' first and second stage, played as a
// player meets it: the whole game on the sample data, a new game whose first
// stage the game's clear record has cleared, the second stage chosen in the
// top menu's stage select and its opening talk read with the keys; the
// second stage's map then plays its chapter movie before anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"

namespace {

using GameTest::FocusType;
using GameTest::MapShown;
using GameTest::SceneRuns;
using GameTest::TitleState;
using GameTest::TopMenuShown;
using GameTest::TopMenuTakesInput;

using TitleScreen = Title::Title;
namespace Clears = Briefing::StageClearBuffer;

constexpr char kChapterMovie[] = "data/movie/event/EVCPT001.umv";
constexpr int32_t kFirstStage = 1010;
constexpr int32_t kSecondStage = 1020;

class ChapterMoviePlayTest : public GameTest::PlaySession {
 protected:
  ChapterMoviePlayTest() { stopAtFailure_ = true; }
  void SetUp() override { StartGame(kChapterMovie); }
  void TearDown() override {
    PlaySession::TearDown();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  static const char* FocusName() {
    const TMap::RootTask* map = MapShown();
    const TMap::Task* focus = map != nullptr ? map->GetFocusTask() : nullptr;
    return focus != nullptr ? typeid(*focus).name() : "none";
  }
  // The second stage's script gone on past its movie: the map's talk
  // window, the stage start or the sortie has the input.
  static bool StageOpeningUnderWay() {
    return MapShown() != nullptr && TMap::MoviePlayer::Find() == nullptr &&
           (FocusType() == TMap::TalkWindow::kTypeId || FocusType() == TMap::StageStart::kTypeId ||
            FocusType() == TMap::TaskType::kPlayerSallyOperation);
  }
  bool ConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0 && pressable()) Key(SDL_SCANCODE_RETURN);
      return done();
    });
  }

  // From the title to the second stage's map as it starts its movie: New
  // game, the first stage's clear recorded by the game's clear rule (which
  // opens the next stage), the stage select's second row, the opening talk.
  void ReachChapterMovie() {
    ASSERT_TRUE(ConfirmUntil(GameTest::ConfirmLeadsToTheTitleMenu,
                             [] { return TitleState() == TitleScreen::kMainMenu; }));
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "New game leads to the top menu";
    ASSERT_FALSE(Clears::IsOpened(kSecondStage, 4));
    Clears::SetClear(kFirstStage, 0);
    ASSERT_TRUE(Clears::IsOpened(kSecondStage, 4)) << "the first clear opens the second stage";
    ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
      return GameTest::StageSelectTakingInput() != nullptr;
    })) << "the top menu's stage entry leads to the stage select";
    ASSERT_TRUE(GameTest::MoveStageSelectDownTo(
        kSecondStage, [this] { Key(SDL_SCANCODE_DOWN); },
        [this](const std::function<bool()>& done) { return RunUntil(done); }))
        << "the stage select's second row is the second stage";
    ASSERT_TRUE(ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                             [] { return SceneRuns(Scene::kStageCommentOpening); }))
        << "the stage select starts the second stage's opening talk";
    ASSERT_TRUE(ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                             [] { return SceneRuns(Scene::kTacticalMap); }))
        << "the opening talk read with Confirm leads to the map";
    ASSERT_TRUE(RunUntil([] {
      const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
      return movie != nullptr && movie->GetStep() == TMap::MoviePlayer::kPlaying;
    })) << "the second stage's map plays no movie; focus "
        << FocusType();
    const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
    EXPECT_EQ(movie->GetName(), "EVCPT001");
    EXPECT_EQ(movie->GetKind(), TMap::MoviePlayer::kKindChapter);
  }
  // Frames while the movie task lives; the highest picture it showed.
  int32_t PlayOut(const std::function<void()>& eachFrame) {
    int32_t shown = -1;
    EXPECT_TRUE(RunUntil([&] {
      const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
      if (movie == nullptr) return true;
      if (movie->GetPlayer() != nullptr)
        shown = std::max(shown, movie->GetPlayer()->GetCurrentFrame());
      eachFrame();
      return TMap::MoviePlayer::Find() == nullptr;
    })) << "the movie never ends";
    return shown;
  }
};

TEST_F(ChapterMoviePlayTest, TheSecondStageOpensWithTheChapterMovieAfterTheFirstClear) {
  ReachChapterMovie();
  ASSERT_FALSE(HasFailure());
  const uint32_t total = TMap::MoviePlayer::Find()->GetPlayer()->GetTotalFrames();
  ASSERT_GT(total, 1u);
  const int32_t shown = PlayOut([] {});
  EXPECT_EQ(shown, static_cast<int32_t>(total) - 1) << "every picture is shown to the end";
  EXPECT_TRUE(RunUntil(StageOpeningUnderWay))
      << "the movie's end leads to the stage's opening; focus " << FocusType();
  EXPECT_TRUE(Clears::IsOpened(kSecondStage, 4));
}

TEST_F(ChapterMoviePlayTest, CancelSkipsTheChapterMovieAndTheStageGoesOn) {
  ReachChapterMovie();
  ASSERT_FALSE(HasFailure());
  bool skipped = false;
  PlayOut([&] {
    const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
    if (!skipped && movie != nullptr && movie->GetStep() == TMap::MoviePlayer::kPlaying) {
      Key(SDL_SCANCODE_ESCAPE);
      skipped = true;
      movie = TMap::MoviePlayer::Find();
      EXPECT_TRUE(movie == nullptr || movie->GetStep() != TMap::MoviePlayer::kPlaying)
          << "Cancel does not skip";
    }
  });
  EXPECT_TRUE(skipped);
  EXPECT_TRUE(RunUntil(StageOpeningUnderWay))
      << "the skipped movie leads to the stage's opening; focus " << FocusType() << " ("
      << FocusName() << ")";
}

}  // namespace
