// The campaign's end and its defeat played in the whole game on the sample
// data, driven by key events pushed into the window's queue: a new game
// whose other stages the results have recorded as cleared plays the last
// sample stage, whose clear leads through its closing talk to the staff
// roll and the top menu's completion notice; the final stage that the
// completion opens leads to the completion bonus, which a save keeps
// through a return to the title and a load; and a lost stage shows the
// game-over screen, whose retry starts the stage again and whose give-up
// leads back to the top menu with the campaign as the stage began.
//
// The battles that decide a stage are not fought here (the sample stages
// are not yet won by keys in a short run): the test stands for them as the
// battle control's end does, with the losing side's units at 0 HP and the
// stage script's after-battle hook started, and the stage script itself
// decides the stage. At each checkpoint the screen is kept as a picture
// (campaignend/<test>-<n>-<name>.ppm beside the test's working folder) and
// must show something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/game/testsupport/screenshot.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/credit/endrolltask.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/topmenu/allclearbonus.h"
#include "common/source/module/topmenu/topmenusaveload.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "native/client/clientstorage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using GameTest::FocusType;
using GameTest::MapShown;
using GameTest::PlayerPhaseUnderWay;
using GameTest::SceneRuns;
using GameTest::TitleShown;
using GameTest::TitleState;
using GameTest::TopMenuShown;
using GameTest::TopMenuTakesInput;
using GameTest::TopMenuTopShown;

namespace fs = std::filesystem;
using TitleScreen = Title::Title;
using SaveLoad::SaveLoadLayout;
using SaveLoad::SaveLoadList;

// The sample campaign's stages: one series of three and one of one; the
// final stage that the completion opens.
constexpr int32_t kLastStage = 1030;
constexpr int32_t kOtherStages[] = {2010, 1010, 1020};
constexpr int32_t kFinalStage = Briefing::StageClearBuffer::kFinalStageId;
constexpr int kEasy = 0;
constexpr int kAnyLevel = 4;
constexpr uint32_t kCompletionAcknowledged = 2;
constexpr uint32_t kBonusDue = 1;
constexpr uint32_t kBonusGiven = 2;
constexpr int kSaveLoadRow = 7;  // the top menu's save/load command
constexpr int kTitleRow = 8;     // its return to the title
constexpr int kSaveRow = 1;      // the save/load menu's save row

class CampaignEndPlayTest : public GameTest::PlaySession {
 protected:
  CampaignEndPlayTest() { stopAtFailure_ = true; }
  void SetUp() override {
    firstBoot_ = RootTask::IsFirstBoot();
    playTime_ = Database::GetPlayTime();
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    StartGame(LayoutSample::kSaveLoadMenuPackagePath);
  }
  void TearDown() override {
    PlaySession::TearDown();
    if (firstBoot_) RootTask::ResetFirstBootForTest();
    Database::SetPlayTime(playTime_);
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  static bool BonusShown() {
    return TopMenuShown() != nullptr &&
           TopMenuShown()->GetTask(TopMenu::kScreenAllClearBonus) != nullptr;
  }
  static Credit::CreditTask* RollShown() {
    auto* scene = static_cast<Credit::EndrollTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kEndroll)));
    return scene != nullptr ? scene->GetRoll() : nullptr;
  }
  static SaveLoadLayout* SaveLoadShown() {
    TopMenu::TopMenuTask* menu = TopMenuShown();
    auto* host =
        menu != nullptr
            ? static_cast<TopMenu::TopMenuSaveLoad*>(menu->GetTask(TopMenu::kScreenSaveLoad))
            : nullptr;
    return host != nullptr ? host->GetScreen() : nullptr;
  }
  static bool SaveMenuWaiting() {
    return SaveLoadShown() != nullptr && SaveLoadShown()->GetState() == SaveLoadLayout::kWaiting;
  }
  template <typename T>
  static T* MapTask(uint16_t type) {
    TMap::RootTask* map = MapShown();
    return map != nullptr ? dynamic_cast<T*>(map->FindTask(type)) : nullptr;
  }
  static int32_t StageNumber() { return TMap::GetCurrentStageRecord().stageNumber; }
  static int BonusUnits() {
    int count = 0;
    for (int32_t slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
      const Military::Machine* machine = Briefing::BBUnitList::GetMachine(slot);
      if (machine != nullptr && machine->getSpecId() == GameFlow::kCompletionBonusUnit) ++count;
    }
    return count;
  }
  static fs::path SaveFile() { return native::client::CloudFolder() + "/SaveData/savedata0.dat"; }

  // A checkpoint, `reached` or not: the screen is kept under the test's
  // name, the checkpoint's number and name; a reached one must show
  // something once the screen's fade-in is over (within 180 frames).
  void Checkpoint(const char* name, bool reached) {
    char numbered[160];
    std::snprintf(numbered, sizeof numbered, "%s-%02d-%s", name_.c_str(), ++checkpoints_, name);
    GameTest::CheckpointShot(fs::path(previous_) / "campaignend", numbered, reached,
                             [this] { SeenFrame(); });
  }
  // The share of the pixels of a band of the design screen (1920 x 1080)
  // that differ from the band's commonest colour: 0 for a band of one
  // colour, as a command whose text does not stand out from its plate.
  // The cursor mark stands left of the chosen game-over row only (the box
  // holds it wherever its swing has taken it).
  void ExpectGameOverCursorOn(int chosen) const {
    using namespace LayoutSample;
    const GameTest::Shot shot = GameTest::ReadScreen();
    for (int row = 0; row < TMap::GameOver::kChoiceCount; ++row) {
      const float left = kGameOverCommandX + kGameOverCursorX;
      const float top = kGameOverCommandY + kGameOverRowStep * static_cast<float>(row) +
                        (48.0f - kCursorAnimeHeight) / 2.0f;
      const double share = MarkedShare(
          shot, left, top, left + kCursorAnimeWidth + kCursorAnimeSwing, top + kCursorAnimeHeight);
      if (row == chosen) {
        EXPECT_GT(share, 0.1) << "row " << row << " is chosen and shows no cursor";
      } else {
        EXPECT_LT(share, 0.02) << "row " << row << " is not chosen and shows a cursor";
      }
    }
  }
  double MarkedShare(const GameTest::Shot& shot, float left, float top, float right,
                     float bottom) const {
    const auto [x0, y0] = ClientPoint(left, top);
    const auto [x1, y1] = ClientPoint(right, bottom);
    std::map<uint32_t, int> counts;
    int samples = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) {
        const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
        ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        ++samples;
      }
    }
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return samples > 0 ? 1.0 - double(most) / samples : 0.0;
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
  // `done` waited for over several of the session's rounds (a map's
  // opening takes a while on a loaded machine).
  bool LongConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    bool reached = false;
    for (int round = 0; round < 4 && !reached && !HasFailure(); ++round)
      reached = ConfirmUntil(pressable, done);
    return reached;
  }

  // From a first start through the title's New game to the top menu.
  void NewGameToTheTopMenu() {
    ASSERT_TRUE(ConfirmUntil(GameTest::ConfirmLeadsToTheTitleMenu,
                             [] { return TitleState() == TitleScreen::kMainMenu; }))
        << "title state " << TitleState();
    ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "New game leads to the top menu";
  }
  // The top menu's stage select (Confirm on the stage row, the series, the
  // stage the menu offers first and its start screen) into the stage's
  // opening talk and its map.
  void StageSelectToTheMap(const char* checkpoint) {
    ASSERT_TRUE(ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                             [] { return SceneRuns(Scene::kStageCommentOpening); }))
        << "the stage select starts a stage";
    Checkpoint(checkpoint, ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                        [] { return SceneRuns(Scene::kTacticalMap); }));
  }
  // The map's opening (talk, captions, movie) read with Confirm and the
  // sortie (Confirm places a group, Start begins) up to the player's first
  // phase of the stage part numbered `part` (0: of any part), with the
  // part not yet decided.
  void PlayToThePlayerPhase(int32_t part) {
    int frame = 0;
    const auto done = [&] {
      const auto* runner = MapTask<TMap::StageScriptRunner>(TMap::TaskType::kEventScriptExecuter);
      return (part == 0 || StageNumber() == part) && PlayerPhaseUnderWay() && runner != nullptr &&
             !runner->IsStageDecided();
    };
    bool begun = false;
    for (int round = 0; round < 4 && !begun && !HasFailure(); ++round) {
      begun = RunUntil([&] {
        if (done()) return true;
        if (frame++ % 10 == 0 && FocusType() != TMap::TaskType::kFirstCommandOperation &&
            FocusType() != TMap::StageStart::kTypeId) {
          Key(frame % 40 == 1 && FocusType() == TMap::TaskType::kPlayerSallyOperation
                  ? SDL_SCANCODE_RSHIFT
                  : SDL_SCANCODE_RETURN);
        }
        return done();
      });
    }
    ASSERT_TRUE(begun) << "stage " << StageNumber() << " focus " << FocusType();
  }
  // Stands for the battle that decides the stage: the losing side's units
  // (the enemy armies, or the player's side) are left at 0 HP and the
  // battle control's end starts the stage script's after-battle hook.
  void LoseEverySideUnit(bool enemies) {
    const auto* stage = MapTask<TMap::Stage>(TMap::TaskType::kStage);
    ASSERT_NE(stage, nullptr);
    const bool eventBattle = TMap::StageConditions::IsEventBattleStage(StageNumber());
    int lost = 0;
    for (const auto& unit : stage->GetUnits()) {
      if (unit == nullptr ||
          !(enemies ? TMap::IsStandingEnemy(*unit) : TMap::IsStandingPlayer(*unit, eventBattle)))
        continue;
      unit->hp = 0;
      ++lost;
    }
    ASSERT_GT(lost, 0);
    auto* runner = MapTask<TMap::StageScriptRunner>(TMap::TaskType::kEventScriptExecuter);
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !runner->IsHookRunning(); }));
    ASSERT_TRUE(runner->StartHook("AfterBattle"));
  }
  // A stage won: its opening event battle when it has one, then its main
  // part, each decided by the script once every enemy is gone; then the
  // results read with Confirm, up to the scene after the map.
  void WinTheStage(int32_t stage) {
    ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(0));
    ASSERT_EQ(StageNumber() / 10 * 10, stage);
    if (TMap::StageConditions::IsEventBattleStage(StageNumber())) {
      ASSERT_NO_FATAL_FAILURE(LoseEverySideUnit(true));
      ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(stage + 2));
      ASSERT_FALSE(Briefing::StageClearBuffer::IsCleared(stage, kAnyLevel))
          << "the event battle alone does not clear the stage";
    }
    ASSERT_EQ(StageNumber(), stage + 2);
    ASSERT_NO_FATAL_FAILURE(LoseEverySideUnit(true));
    Checkpoint("results", RunUntil([] {
                 return MapTask<TMap::StageClear>(TMap::StageClear::kTypeId) != nullptr;
               }));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(MapTask<TMap::GameOver>(TMap::GameOver::kTypeId), nullptr);
    ASSERT_TRUE(LongConfirmUntil([] { return MapShown() != nullptr; },
                                 [] { return MapShown() == nullptr; }))
        << "the results lead out of the map";
    EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(stage, kAnyLevel));
  }

  std::string name_;
  int checkpoints_ = 0;
  bool firstBoot_ = false;
  uint64_t playTime_ = 0;
};

// The last sample stage won on a campaign whose other stages are cleared:
// its closing talk, the staff roll (not to be cut short), and the top
// menu's completion notice; the final stage is then offered.
TEST_F(CampaignEndPlayTest, TheLastStageClearedLeadsThroughTheStaffRollToTheFinalStage) {
  ASSERT_NO_FATAL_FAILURE(NewGameToTheTopMenu());
  // The other stages' clears, as their results record them.
  for (int32_t stage : kOtherStages) Briefing::StageClearBuffer::SetClear(stage, kEasy);
  ASSERT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 0u);
  ASSERT_TRUE(Briefing::StageClearBuffer::IsOpened(kLastStage, kEasy));
  ASSERT_NO_FATAL_FAILURE(StageSelectToTheMap("last-stage-map"));
  ASSERT_NO_FATAL_FAILURE(WinTheStage(kLastStage));
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 1u) << "the completion is recorded";

  // The closing talk, read with Confirm, then the staff roll. The roll
  // takes no input until it has stood at its closing line: Confirm given
  // all along ends it only there.
  Checkpoint("closing-talk", RunUntil([] { return SceneRuns(Scene::kStageCommentClosing); }));
  ASSERT_FALSE(HasFailure());
  EXPECT_FALSE(SceneRuns(Scene::kTopMenu));
  Checkpoint("staff-roll",
             ConfirmUntil([] { return SceneRuns(Scene::kStageCommentClosing); },
                          [] { return RollShown() != nullptr && RollShown()->IsScrolling(); }));
  ASSERT_FALSE(HasFailure()) << "the closing talk of the completing stage leads to the staff roll";
  bool stopped = false;
  ASSERT_TRUE(LongConfirmUntil(
      [&] {
        if (RollShown() != nullptr && RollShown()->IsStopped()) stopped = true;
        return RollShown() != nullptr;
      },
      [] { return SceneRuns(Scene::kTopMenu); }));
  EXPECT_TRUE(stopped) << "the roll ended before its closing line";

  // The top menu shows what the clear brought (its pages taken with
  // Confirm), then acknowledges the completion with its notice, read with
  // Confirm; the final stage is offered from then on.
  const auto notice = [] {
    return TopMenuTopShown() != nullptr && TopMenuTopShown()->GetDialog() != nullptr &&
           TopMenuTopShown()->GetDialog()->GetText() == TopMenu::TopMenuTop::kCompletionMessage;
  };
  Checkpoint("completion-notice",
             ConfirmUntil([&] { return !notice() && !TopMenuTakesInput(); }, notice));
  ASSERT_FALSE(HasFailure()) << "the top menu opens with the completion notice";
  ASSERT_TRUE(ConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, TopMenuTakesInput));
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), kCompletionAcknowledged);
  EXPECT_EQ(GameFlags::GetWord(TopMenu::TopAllClearBonus::kBonusWord), 0u);
  bool offered = false;
  for (const auto& entry : TopMenuShown()->GetSeriesList()) {
    for (int32_t stage : entry.stageIds) offered = offered || stage == kFinalStage;
  }
  EXPECT_TRUE(offered) << "the stage select offers the final stage";
}

// The final stage won after the completion: the top menu's completion
// bonus grants its unit, a save keeps it through the title and a load,
// and the bonus is given once.
TEST_F(CampaignEndPlayTest, TheFinalStageGivesTheCompletionBonusThatTheSaveKeeps) {
  ASSERT_NO_FATAL_FAILURE(NewGameToTheTopMenu());
  for (int32_t stage : kOtherStages) Briefing::StageClearBuffer::SetClear(stage, kEasy);
  Briefing::StageClearBuffer::SetClear(kLastStage, kEasy);
  ASSERT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 1u);
  // The completion as the top menu acknowledged it after the staff roll
  // (the notice is what the other test plays).
  GameFlags::SetWord(GameFlags::kCompletionWord, kCompletionAcknowledged);
  ASSERT_EQ(BonusUnits(), 0);
  ASSERT_NO_FATAL_FAILURE(StageSelectToTheMap("final-stage-map"));
  EXPECT_EQ(StageNumber() / 10 * 10, kFinalStage) << "the menu offers the final stage first";
  ASSERT_NO_FATAL_FAILURE(WinTheStage(kFinalStage));
  EXPECT_EQ(GameFlags::GetWord(TopMenu::TopAllClearBonus::kBonusWord), kBonusDue);

  // Its closing talk leads to the top menu (the roll is the completion's
  // only), which opens with the bonus: messages, a tutorial page and the
  // reveal, each taken with Confirm; then the notice of what is new.
  Checkpoint("closing-talk", RunUntil([] { return SceneRuns(Scene::kStageCommentClosing); }));
  ASSERT_FALSE(HasFailure());
  Checkpoint("completion-bonus",
             ConfirmUntil([] { return SceneRuns(Scene::kStageCommentClosing); }, BonusShown));
  ASSERT_FALSE(HasFailure()) << "the top menu opens with the completion bonus";
  EXPECT_EQ(RollShown(), nullptr);
  EXPECT_EQ(GameFlags::GetWord(TopMenu::TopAllClearBonus::kBonusWord), kBonusGiven);
  ASSERT_TRUE(LongConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, TopMenuTakesInput));
  EXPECT_FALSE(BonusShown());
  EXPECT_EQ(BonusUnits(), 1) << "the bonus unit joins the unit list";
  Checkpoint("top-menu-after-bonus", true);

  // Saved from the top menu, then back to the title.
  for (int row = 0; row < kSaveLoadRow; ++row) Key(SDL_SCANCODE_DOWN);
  ASSERT_EQ(TopMenuTopShown()->GetCursor(), kSaveLoadRow);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(SaveMenuWaiting))
      << "top menu state " << (TopMenuTopShown() ? TopMenuTopShown()->GetState() : -1)
      << ", save/load " << (SaveLoadShown() ? SaveLoadShown()->GetState() : -1);
  for (int row = SaveLoadShown()->GetCursor(); row < kSaveRow; ++row) Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] {
    return SaveLoadShown() != nullptr &&
           SaveLoadShown()->GetList().GetState() == SaveLoadList::kWaiting;
  }));
  // The first slot (which the map's auto-saves may have written already,
  // then the list asks before saving over it, and Confirm answers yes).
  Key(SDL_SCANCODE_RETURN);
  const auto question = [] {
    const CommonLayout::CommonDialog* asked =
        SaveLoadShown() != nullptr &&
                SaveLoadShown()->GetList().GetState() == SaveLoadList::kOverwriteQuestion
            ? SaveLoadShown()->GetList().GetDialog()
            : nullptr;
    return asked != nullptr && asked->GetState() == CommonLayout::CommonDialog::kWaiting;
  };
  ASSERT_TRUE(RunUntil([&] { return SaveMenuWaiting() || question(); }));
  if (question()) Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(SaveMenuWaiting));
  ASSERT_TRUE(fs::exists(SaveFile()));
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil(TopMenuTakesInput));
  Key(SDL_SCANCODE_DOWN);
  ASSERT_EQ(TopMenuTopShown()->GetCursor(), kTitleRow);
  Key(SDL_SCANCODE_RETURN);
  // The question answered with Confirm, then the title's start screen.
  Checkpoint(
      "title-again",
      ConfirmUntil(
          [] { return TitleShown() == nullptr || TitleState() == TitleScreen::kStartScreen; },
          [] { return TitleState() == TitleScreen::kMainMenu; }));
  ASSERT_FALSE(HasFailure()) << "the top menu's last row returns to the title";

  // The title's first row loads that save: the bonus unit is there, the
  // bonus is not given again.
  ASSERT_EQ(TitleShown()->GetMenuTextId(0), TitleScreen::kMenuLoadSlotZero);
  bool bonusAgain = false;
  ASSERT_TRUE(ConfirmUntil(
      [&] {
        bonusAgain = bonusAgain || BonusShown();
        return TitleShown() != nullptr;
      },
      TopMenuTakesInput));
  EXPECT_FALSE(bonusAgain);
  EXPECT_EQ(BonusUnits(), 1);
  EXPECT_EQ(GameFlags::GetWord(TopMenu::TopAllClearBonus::kBonusWord), kBonusGiven);
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(kFinalStage, kAnyLevel));
}

// A stage lost (every unit of the player's side destroyed): the game-over
// screen; its retry starts the stage again in place, and its give-up, taken
// on a second loss, leads back to the top menu with the campaign as the
// stage began.
TEST_F(CampaignEndPlayTest, ALostStageRetriesAndGivesUpToTheTopMenu) {
  ASSERT_NO_FATAL_FAILURE(NewGameToTheTopMenu());
  const int32_t capital = Briefing::GetCapital();
  ASSERT_NO_FATAL_FAILURE(StageSelectToTheMap("first-stage-map"));
  ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(1011));
  const auto choosing = [] {
    const auto* screen = MapTask<TMap::GameOver>(TMap::GameOver::kTypeId);
    return screen != nullptr && screen->GetState() == TMap::GameOver::kChoosing;
  };
  ASSERT_NO_FATAL_FAILURE(LoseEverySideUnit(false));
  Checkpoint("game-over", RunUntil(choosing));
  ASSERT_FALSE(HasFailure());
  // Each of the three commands shows its text on its row.
  {
    using namespace LayoutSample;
    const GameTest::Shot shot = GameTest::ReadScreen();
    for (int row = 0; row < TMap::GameOver::kChoiceCount; ++row) {
      const float top = kGameOverCommandY + kGameOverRowStep * static_cast<float>(row);
      EXPECT_GT(MarkedShare(shot, kGameOverCommandX, top,
                            kGameOverCommandX + static_cast<float>(kGameOverRowWidth), top + 48.0f),
                0.01)
          << "command " << row << " shows no text";
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectGameOverCursorOn(TMap::GameOver::kRetry));
  EXPECT_EQ(MapTask<TMap::StageClear>(TMap::StageClear::kTypeId), nullptr);
  EXPECT_EQ(MapTask<TMap::GameOver>(TMap::GameOver::kTypeId)->GetChoice(), TMap::GameOver::kRetry);
  const TMap::RootTask* map = MapShown();
  Key(SDL_SCANCODE_RETURN);
  // The stage starts again from its sortie, on the same map.
  ASSERT_TRUE(RunUntil([] { return MapTask<TMap::GameOver>(TMap::GameOver::kTypeId) == nullptr; }));
  ASSERT_NO_FATAL_FAILURE(PlayToThePlayerPhase(1011));
  Checkpoint("retried", true);
  EXPECT_EQ(MapShown(), map) << "the retry starts the stage again on the same map";
  EXPECT_FALSE(
      MapTask<TMap::StageScriptRunner>(TMap::TaskType::kEventScriptExecuter)->IsStageDecided());

  ASSERT_NO_FATAL_FAILURE(LoseEverySideUnit(false));
  ASSERT_TRUE(RunUntil(choosing));
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_DOWN);
  ASSERT_EQ(MapTask<TMap::GameOver>(TMap::GameOver::kTypeId)->GetChoice(), TMap::GameOver::kGiveUp);
  // The cursor moved to the new choice; the last of the 30 frames is the
  // picture read.
  for (int frame = 1; frame < 30; ++frame) Frame();
  SeenFrame();
  ASSERT_NO_FATAL_FAILURE(ExpectGameOverCursorOn(TMap::GameOver::kGiveUp));
  Key(SDL_SCANCODE_RETURN);
  Checkpoint("top-menu-after-give-up", RunUntil(TopMenuTakesInput));
  ASSERT_FALSE(HasFailure()) << "giving up leads back to the top menu";
  EXPECT_FALSE(Briefing::StageClearBuffer::IsCleared(1010, kAnyLevel));
  EXPECT_EQ(Briefing::GetCapital(), capital);
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 0u);
}

}  // namespace
