// The sample campaign played as a new player plays it: the whole game on
// the sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. From
// the title's New game through the top menu's stage select and the first
// stage's opening talk, the map's opening and the sortie (Confirm places
// a group, Start begins) to the player's first phase on the map.
#include <gtest/gtest.h>

#include <functional>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using TitleScreen = Title::Title;
// The top menu's gallery row (the stage row is row 0).
constexpr int kGalleryRow = 4;
// A stage's clear at any difficulty level.
constexpr int kAnyLevel = 4;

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
  // From the title with the keys: New game, the top menu's stage select,
  // the first stage's opening talk, into the map.
  void StartTheFirstStage() {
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
  }
  // The map's opening (or a part's start) read with Confirm and its
  // sortie played, until `underWay`.
  void PlayToThePlayerPhase(const std::function<bool()>& underWay) {
    // The opening read with Confirm, then the sortie: Confirm chooses a
    // group for a point, places and turns it; Start (right Shift) begins
    // the stage once a group is placed.
    // The opening's talk, captions and movie take a while on a loaded
    // machine: the wait may run over several of the session's rounds.
    int frame = 0;
    bool begun = false;
    for (int round = 0; round < 3 && !begun && !HasFailure(); ++round) {
      begun = RunUntil([&] {
        if (underWay()) return true;
        if (frame++ % 10 == 0) {
          Key(frame % 40 == 1 && FocusType() == TMap::TaskType::kPlayerSallyOperation
                  ? SDL_SCANCODE_RSHIFT
                  : SDL_SCANCODE_RETURN);
        }
        return underWay();
      });
    }
    ASSERT_TRUE(begun) << "the map's opening and sortie hand the player the first phase; focus "
                       << FocusType();
  }
  // The map's stage task and script runner.
  static TMap::Stage* StageShown() {
    TMap::RootTask* map = MapShown();
    return map != nullptr ? dynamic_cast<TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                          : nullptr;
  }
  // The battle that leaves the enemy fleets destroyed: every unit of the
  // armies 3 to 5 falls (its HP spent) and the stage script's hook that
  // the battle control runs after each battle runs.
  void DestroyTheEnemyFleets() {
    TMap::Stage* stage = StageShown();
    ASSERT_NE(stage, nullptr);
    int destroyed = 0;
    for (const auto& unit : stage->GetUnits()) {
      const uint8_t army = ::Army::indexOf(unit->GetForce());
      if (army < 3 || army > 5) continue;
      unit->hp = 0;
      ++destroyed;
    }
    ASSERT_GT(destroyed, 0);
    auto* runner = dynamic_cast<TMap::StageScriptRunner*>(
        MapShown()->FindTask(TMap::TaskType::kEventScriptExecuter));
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !runner->IsHookRunning(); }));
    ASSERT_TRUE(runner->StartHook("AfterBattle"));
  }
  static TopMenu::TopMenuTop* TopMenuShown() {
    auto* menu = static_cast<TopMenu::TopMenuTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTopMenu)));
    return menu != nullptr ? static_cast<TopMenu::TopMenuTop*>(menu->GetTask(TopMenu::kScreenTop))
                           : nullptr;
  }
  static Gallery::GalleryTask* GalleryShown() {
    return static_cast<Gallery::GalleryTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kGallery)));
  }
  template <typename T>
  static T* GalleryScreen(int id) {
    Gallery::GalleryTask* gallery = GalleryShown();
    return gallery != nullptr ? dynamic_cast<T*>(gallery->GetTask(id)) : nullptr;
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
  ASSERT_NO_FATAL_FAILURE(StartTheFirstStage());
  ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(PlayerPhaseUnderWay));
  // The first sample stage, played as its first variant.
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1011);
}

// The sample stage cleared, then its event movie replayed in the gallery:
// the stage's opening plays EVBTL001, which the campaign keeps as
// watched; both parts of the stage are won (the enemy fleets destroyed as
// a battle leaves them); the results, the closing talk and the top menu's
// save offer are passed with the keys; the top menu's gallery row opens
// the gallery, whose movie list plays the movie, and the music that
// played before it plays again once it has ended.
TEST_F(CampaignPlayTest, TheClearedStagesEventMovieReplaysInTheGalleryWithTheMusicBack) {
  ASSERT_NO_FATAL_FAILURE(StartTheFirstStage());
  ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(PlayerPhaseUnderWay));
  const int32_t eventBattle = TMap::GetCurrentStageRecord().stageNumber;
  ASSERT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"))
      << "the opening played the movie";

  // The opening event battle won: the stage goes on with its main part,
  // whose start and sortie are played as the opening's were.
  ASSERT_NO_FATAL_FAILURE(DestroyTheEnemyFleets());
  ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase([&] {
    return PlayerPhaseUnderWay() && TMap::GetCurrentStageRecord().stageNumber == eventBattle + 1;
  }));
  // The main part won: the results' pages, the closing talk, then the top
  // menu, which offers to save (declined).
  ASSERT_NO_FATAL_FAILURE(DestroyTheEnemyFleets());
  const auto saveOffered = [] {
    auto* menu = static_cast<TopMenu::TopMenuTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTopMenu)));
    return menu != nullptr && menu->GetTask(TopMenu::kScreenSaveLoad) != nullptr;
  };
  ASSERT_TRUE(ConfirmUntil([&] { return !saveOffered(); },
                           [&] { return saveOffered() || TopMenuTakesInput(); }))
      << "the cleared stage leads back to the top menu";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(eventBattle / 10 * 10, kAnyLevel));
  int frame = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (TopMenuTakesInput()) return true;
    if (frame++ % 10 == 0 && saveOffered()) Key(SDL_SCANCODE_BACKSPACE);
    return TopMenuTakesInput();
  }));

  // The gallery's row, then the menu's movie entry.
  while (TopMenuShown()->GetCursor() < kGalleryRow && !HasFailure()) {
    Key(SDL_SCANCODE_DOWN);
    ASSERT_TRUE(RunUntil(TopMenuTakesInput));
  }
  ASSERT_EQ(TopMenuShown()->GetCursor(), kGalleryRow);
  Key(SDL_SCANCODE_RETURN);
  Gallery::GalleryMenu* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    menu = GalleryScreen<Gallery::GalleryMenu>(Gallery::kScreenMenu);
    return menu != nullptr && menu->GetState() == Gallery::GalleryMenu::kStateInputWait;
  })) << "the top menu opens the gallery";
  int row = 0;
  while (menu->GetEntries()[static_cast<size_t>(row)].entry != Gallery::GalleryMenu::kEntryMovies)
    ++row;
  while (menu->GetCursor() != row && !HasFailure()) {
    Key(SDL_SCANCODE_DOWN);
    ASSERT_TRUE(
        RunUntil([&] { return menu->GetState() == Gallery::GalleryMenu::kStateInputWait; }));
  }
  Key(SDL_SCANCODE_RETURN);
  Gallery::GallerySeriesMovie* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = GalleryScreen<Gallery::GallerySeriesMovie>(Gallery::kScreenSeriesMovie);
    return list != nullptr && list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
  }));
  ASSERT_EQ(list->GetCursorIndex(), 0);
  ASSERT_FALSE(list->GetMovies().empty());
  EXPECT_STREQ(list->GetMovies()[0].name, "EVBTL001");
  ASSERT_TRUE(list->GetMovies()[0].registered) << "unlocked by the stage's opening";

  // The movie plays through to its end; the gallery's music comes back.
  const int music = BriefingTask::GetPlayingBgmNo();
  EXPECT_GE(music, 0) << "the gallery plays its music";
  Key(SDL_SCANCODE_RETURN);
  bool played = false;
  ASSERT_TRUE(RunUntil([&] {
    auto* player = GalleryScreen<Gallery::GalleryMoviePlayer>(Gallery::kScreenMoviePlayer);
    played = played || (player != nullptr &&
                        player->GetState() == Gallery::GalleryMoviePlayer::kStatePlaying &&
                        player->GetPlayer()->IsPlaying() && !player->GetPlayer()->IsError());
    return played;
  })) << "the movie plays";
  ASSERT_TRUE(RunUntil([&] {
    return GalleryScreen<Gallery::GalleryMoviePlayer>(Gallery::kScreenMoviePlayer) == nullptr &&
           list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
  })) << "the movie ends and the list comes back";
  EXPECT_EQ(BriefingTask::GetPlayingBgmNo(), music);
}

}  // namespace
