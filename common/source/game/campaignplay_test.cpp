// The sample campaign played as a new player plays it: the whole game on
// the sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. From
// the title's New game through the top menu's stage select and the first
// stage's opening talk and the map's opening to the player's first phase
// of the stage's opening event battle, which deploys none of the player's
// groups.
#include <gtest/gtest.h>

#include <functional>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using TitleScreen = Title::Title;

class CampaignPlayTest : public GameTest::PlaySession {
 protected:
  CampaignPlayTest() { stopAtFailure_ = true; }
  void SetUp() override { StartGame(LayoutSample::kSaveLoadMenuPackagePath); }
  void TearDown() override {
    PlaySession::TearDown();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  static bool SceneRuns(Scene::Id scene) {
    return TaskManager::Get().FindChild(Scene::GetTaskName(scene)) != nullptr;
  }
  static TitleScreen* TitleShown() {
    auto* title = static_cast<Title::TitleMainTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTitle)));
    return title != nullptr
               ? static_cast<TitleScreen*>(title->GetTask(Title::TitleMainTask::kTitleScreenId))
               : nullptr;
  }
  static int32_t TitleState() { return TitleShown() != nullptr ? TitleShown()->GetState() : -1; }
  static bool TopMenuTakesInput() {
    auto* menu = static_cast<TopMenu::TopMenuTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTopMenu)));
    auto* top = menu != nullptr
                    ? static_cast<TopMenu::TopMenuTop*>(menu->GetTask(TopMenu::kScreenTop))
                    : nullptr;
    return top != nullptr && top->GetState() == TopMenu::TopMenuTop::kInput;
  }
  static TMap::RootTask* MapShown() {
    return dynamic_cast<TMap::RootTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTacticalMap)));
  }
  // The player's first phase has begun: the first command's choice has
  // the map's focus, with no phase change, stage start or auto-save left.
  static bool PlayerPhaseUnderWay() {
    const TMap::RootTask* map = MapShown();
    if (map == nullptr) return false;
    const TMap::Task* first = map->FindTask(TMap::TaskType::kFirstCommandOperation);
    return first != nullptr && map->GetFocusTask() == first && map->GetPhase() == 0 &&
           !map->ExistsAnyTask({TMap::TaskType::kPhaseChange, TMap::TaskType::kAutoSave});
  }
  static int FocusType() {
    const TMap::RootTask* map = MapShown();
    const TMap::Task* focus = map != nullptr ? map->GetFocusTask() : nullptr;
    return focus != nullptr ? focus->GetTypeId() : -1;
  }
  // Return pressed every 10 frames while `pressable` holds, until `done`.
  bool ConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0 && pressable()) Key(SDL_SCANCODE_RETURN);
      return done();
    });
  }
};

TEST_F(CampaignPlayTest, ANewPlayerTakesTheFirstStageFromTheTitleWithTheKeys) {
  ASSERT_TRUE(ConfirmUntil([] { return TitleState() != TitleScreen::kMainMenu; },
                           [] { return TitleState() == TitleScreen::kMainMenu; }))
      << "title state " << TitleState();
  ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "New game leads to the top menu";
  // The stage row, the first series, its first stage, its start screen:
  // Confirm on each leads into the stage's opening talk.
  ASSERT_TRUE(ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                           [] { return SceneRuns(Scene::kStageCommentOpening); }))
      << "the top menu's stage select starts the stage";
  ASSERT_TRUE(ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                           [] { return SceneRuns(Scene::kTacticalMap); }))
      << "the opening talk read with Confirm leads to the map";
  // The opening read with Confirm, then the stage start's banner,
  // conditions and explanations. Were the sortie offered, Start (right
  // Shift) would begin the stage once Confirm had placed a group.
  // The opening's talk, captions and movie take a while on a loaded
  // machine: the wait may run over several of the session's rounds.
  int frame = 0;
  bool begun = false;
  bool sortie = false;
  for (int round = 0; round < 3 && !begun && !HasFailure(); ++round) {
    begun = RunUntil([&] {
      if (PlayerPhaseUnderWay()) return true;
      const bool placing = FocusType() == TMap::TaskType::kPlayerSallyOperation;
      sortie |= placing;
      if (frame++ % 10 == 0)
        Key(frame % 40 == 1 && placing ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_RETURN);
      return PlayerPhaseUnderWay();
    });
  }
  ASSERT_TRUE(begun) << "the map's opening hands the player the first phase; focus " << FocusType();
  // The first sample stage, played as its first variant, its opening
  // event battle: the player's groups deploy in its main part only.
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1011);
  EXPECT_FALSE(sortie) << "the opening event battle offered the sortie";
}

}  // namespace
