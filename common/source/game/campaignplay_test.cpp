// The sample campaign played as a new player plays it: the whole game on
// the sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. From
// the title's New game through the top menu's stage select and the first
// stage's opening talk and the map's opening to the player's first phase
// of the stage's opening event battle (which deploys none of the player's
// groups), then
// a guest's first attack by keys, the system menu's End phase and the
// computer players' phases until the event battle is won, into the
// stage's main part: its sortie (Confirm places, Start begins), the
// player's first phase there with its auto-save, and the main part played
// the same way to its clear, the results, the closing talk and the top
// menu with the next stage open (the first battle shown as a scene, the
// later ones taken on the map from their forecasts). At each checkpoint the
// screen is read back and kept as a picture (campaignplay/<n>-<name>.ppm
// beside the test's working folder) and must show something (not one
// colour); a checkpoint not reached fails under its name with the picture
// of the screen as the wait gave up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/game/testsupport/screenshot.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/battletasklauncher.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using GameTest::FocusType;
using GameTest::MapShown;
using GameTest::PlayerPhaseUnderWay;
using GameTest::SceneRuns;
using GameTest::TitleShown;
using GameTest::TitleState;
using GameTest::TopMenuTakesInput;
using GameTest::Turn;

using TitleScreen = Title::Title;

class CampaignPlayTest : public GameTest::PlaySession {
 protected:
  CampaignPlayTest() { stopAtFailure_ = true; }
  void SetUp() override { StartGame(LayoutSample::kSaveLoadMenuPackagePath); }
  void TearDown() override {
    PlaySession::TearDown();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // The units standing on the map that `counts`.
  template <typename Counts>
  static int StandingUnitsThat(Counts counts) {
    const TMap::RootTask* map = MapShown();
    const auto* stage =
        map != nullptr ? dynamic_cast<const TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                       : nullptr;
    if (stage == nullptr) return 0;
    int count = 0;
    for (const auto& unit : stage->GetUnits()) count += unit != nullptr && counts(*unit);
    return count;
  }
  // The units standing on the map: the player's with the guests
  // (`enemies` false) or the enemy armies'.
  static int StandingUnits(bool enemies) {
    return StandingUnitsThat([enemies](const auto& unit) {
      return enemies ? TMap::IsStandingEnemy(unit) : TMap::IsStandingPlayer(unit, true);
    });
  }
  // The player's own units standing on the map (not the guests).
  static int StandingPlayers() {
    return StandingUnitsThat([](const auto& unit) { return TMap::IsStandingPlayer(unit, false); });
  }
  // The stage's main part plays (its opening event battle won).
  static bool InMainPart() { return TMap::GetCurrentStageRecord().stageNumber % 10 == 2; }
  // The campaign's main save as written (empty while there is none),
  // wherever below the test's folders the save storage keeps it.
  std::string MainSave() const {
    for (const std::string& root : {home_.Path(), folder_.Path()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename() != "savedata1.dat") continue;
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (file == nullptr) return {};
        std::string bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
          bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
      }
    }
    return {};
  }

  // A checkpoint of the playthrough, `reached` or not: the screen is kept
  // under the checkpoint's number and name; a reached one must show
  // something once the screen's fade-in is over.
  void Checkpoint(const char* name, bool reached) {
    char numbered[96];
    std::snprintf(numbered, sizeof numbered, "%02d-%s", ++checkpoints_, name);
    GameTest::CheckpointShot(std::filesystem::path(previous_) / "campaignplay", numbered, reached,
                             [this] { SeenFrame(); });
  }
  int checkpoints_ = 0;

  // The key a player presses on the map now (one every 10 frames), to
  // attack with each of his units that can, then to end the phase:
  // - in the player's phase, the arrows take the cursor to the next of
  //   his units not yet tried this turn, and Confirm opens its command
  //   menu; with every unit tried, Confirm on an empty cell opens the
  //   system menu, whose first command (End phase) ends the phase;
  // - in a unit's command menu the arrows take the cursor to Attack and
  //   Confirm chooses it (without Attack, Cancel closes the menu); the
  //   weapon list and the target choice take Confirm;
  // - the forecast of a battle takes Confirm (the battle scene) the first
  //   time, the Accelerate key (C, on the map) after;
  // - the sortie places a group with Confirm and begins with Start (right
  //   Shift); anything else (reactions, questions, talk) takes Confirm.
  void Play(bool eventBattle) {
    const bool now =
        MapShown() != nullptr && MapShown()->FindTask(TMap::BattleTaskLauncher::kType) != nullptr;
    if (now && !inScene_) ++scenes_;
    inScene_ = now;
    if (playFrame_++ % 10 != 0) {
      Frame();
      return;
    }
    const SDL_Scancode key = PlayKey(eventBattle);
    if (key == SDL_SCANCODE_UNKNOWN) {
      Frame();
      return;
    }
    const bool arrow = key == SDL_SCANCODE_LEFT || key == SDL_SCANCODE_RIGHT ||
                       key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN;
    const int focus = FocusType();
    if (arrow && (focus == TMap::TaskType::kFirstCommandOperation ||
                  focus == TMap::SelectAttackTarget::kTypeId)) {
      HoldArrow(key);
    } else {
      Key(key);
    }
  }
  // An arrow held until the map's cursor has finished its step to the next
  // cell (a tap let go early takes a short step back, as a player's would).
  void HoldArrow(SDL_Scancode key) {
    TMap::RootTask* root = MapShown();
    const TMap::Map* map = root != nullptr ? root->GetCurrentMap() : nullptr;
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushKey(window_, key, true);
    Frame();
    // The press shows a frame later; the step then runs to its cell.
    const TMap::CellPos from = map != nullptr ? map->GetCursorCell() : TMap::CellPos{};
    for (int i = 0; i < 60 && map != nullptr && !HasFatalFailure() &&
                    (map->GetCursorCell() == from ? i < 10 : !map->IsCursorIdle(false));
         ++i)
      Frame();
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushKey(window_, key, false);
    Frame();
  }
  SDL_Scancode PlayKey(bool eventBattle) {
    TMap::RootTask* root = MapShown();
    if (root == nullptr) return SDL_SCANCODE_RETURN;
    const int focus = FocusType();
    if (Turn() != triedTurn_) {
      tried_.clear();
      triedTurn_ = Turn();
    }
    if (focus == TMap::TaskType::kPlayerSallyOperation) {
      sortie_ = true;
      return ++sortieKeys_ % 4 == 0 ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_RETURN;
    }
    // A camera move holds the focus while a window opens: a key given
    // meanwhile would reach the window as it takes the focus, before the
    // player has seen it.
    if (focus == TMap::CameraAction::kTypeMove || focus == TMap::CameraAction::kTypeZoom)
      return SDL_SCANCODE_UNKNOWN;
    if (focus == TMap::BattleConfirmation::kType) {
      attacks_ += lastFocus_ != focus;
      lastFocus_ = focus;
      return scenes_ > 0 ? SDL_SCANCODE_C : SDL_SCANCODE_RETURN;
    }
    lastFocus_ = focus;
    const TMap::Map* map = root->GetCurrentMap();
    if (focus == TMap::CommandMenu::kTypeId && map != nullptr) {
      const auto* menu = dynamic_cast<const TMap::CommandMenu*>(root->GetFocusTask());
      // The menu of a confirmed target (its first item attacks).
      if (menu == nullptr || menu->GetOwner() == nullptr ||
          root->FindTask(TMap::SelectAttackTarget::kTypeId) != nullptr)
        return SDL_SCANCODE_RETURN;
      const auto& items = menu->GetItems();
      const bool attack = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.id == TMap::UnitCommand::kAttack && item.enabled;
      });
      if (!attack || giveUp_) return SDL_SCANCODE_ESCAPE;
      return menu->GetCurrentCommand() == TMap::UnitCommand::kAttack ? SDL_SCANCODE_RETURN
                                                                     : SDL_SCANCODE_DOWN;
    }
    // The target choice starts on the nearest target in the weapon's
    // reach; a weapon that reaches none is given up for the next one.
    if (focus == TMap::SelectAttackTarget::kTypeId) {
      const auto* choice = dynamic_cast<const TMap::SelectAttackTarget*>(root->GetFocusTask());
      if (choice == nullptr ||
          (choice->GetTarget() != nullptr && TMap::IsStandingEnemy(*choice->GetTarget())))
        return SDL_SCANCODE_RETURN;
      // The choice starts on the nearest unit in reach, which may be a
      // friend: the arrows take the cursor to an enemy in reach.
      const auto* list = dynamic_cast<const TMap::AttackWeaponSource*>(
          root->FindTask(TMap::AttackWeaponSource::kTypeId));
      const auto* targets = list != nullptr ? list->GetSelectedWeaponTargets() : nullptr;
      const TMap::Unit* enemy = nullptr;
      for (const TMap::Unit* unit : targets != nullptr ? *targets : std::vector<TMap::Unit*>{})
        if (enemy == nullptr && unit != nullptr && TMap::IsStandingEnemy(*unit)) enemy = unit;
      if (enemy == nullptr || map == nullptr) {
        giveUp_ = true;
        return SDL_SCANCODE_ESCAPE;
      }
      const TMap::CellPos cursor = map->GetCursorCell();
      if (cursor.x < enemy->cell.x) return SDL_SCANCODE_RIGHT;
      if (cursor.x > enemy->cell.x) return SDL_SCANCODE_LEFT;
      if (cursor.y < enemy->cell.y) return SDL_SCANCODE_DOWN;
      if (cursor.y > enemy->cell.y) return SDL_SCANCODE_UP;
      return SDL_SCANCODE_RETURN;
    }
    // The weapon list: Confirm on the row under the cursor once it is an
    // ordinary weapon whose cells hold a standing enemy (the window's own
    // reading of the weapon and its targets), never a map weapon; else the
    // cursor goes down a row. A unit none of whose first rows reaches an
    // enemy is given up: the list and its menu are closed again.
    if (focus == TMap::AttackWeaponSource::kTypeId) {
      const auto* list = dynamic_cast<const TMap::AttackWeaponSource*>(root->GetFocusTask());
      if (list == nullptr || giveUp_) return SDL_SCANCODE_ESCAPE;
      const auto* targets = list->GetSelectedWeaponTargets();
      const bool reaches =
          !list->GetSelectedWeapon().isMapWeapon() && targets != nullptr &&
          std::any_of(targets->begin(), targets->end(), [](const TMap::Unit* unit) {
            return unit != nullptr && TMap::IsStandingEnemy(*unit);
          });
      if (reaches) return SDL_SCANCODE_RETURN;
      if (weaponRows_++ < kWeaponRowsTried) return SDL_SCANCODE_DOWN;
      giveUp_ = true;
      return SDL_SCANCODE_ESCAPE;
    }
    // The reaction window: its first choice (a counter-attack, whose weapon
    // list opens) unless that list was given up, no weapon reaching the
    // attacker: then the next choice (defend or evade) is taken, else the
    // window and the list would take turns for good.
    if (focus == TMap::SelectCounterActionWindow::kTypeId && giveUp_) {
      const auto* window =
          dynamic_cast<const TMap::SelectCounterActionWindow*>(root->GetFocusTask());
      if (window != nullptr && window->GetCursor() == 0 && window->GetChoices().size() > 1)
        return SDL_SCANCODE_DOWN;
    }
    if (focus != TMap::CommandMenu::kTypeId) {
      weaponRows_ = 0;
      giveUp_ = false;
    }
    if (focus == TMap::MapControllerOperation::kMoveSelectionType) return SDL_SCANCODE_ESCAPE;
    if (focus != TMap::TaskType::kFirstCommandOperation || root->GetPhase() != 0 || map == nullptr)
      return SDL_SCANCODE_RETURN;
    const auto* stage = dynamic_cast<const TMap::Stage*>(root->FindTask(TMap::TaskType::kStage));
    if (stage == nullptr) return SDL_SCANCODE_RETURN;
    const TMap::Unit* next = nullptr;
    for (const auto& unit : stage->GetUnits()) {
      if (next == nullptr && unit != nullptr && unit->map == map &&
          TMap::IsStandingPlayer(*unit, eventBattle) &&
          (unit->state & TMap::Unit::kStateFinished) == 0 && tried_.count(unit.get()) == 0)
        next = unit.get();
    }
    const TMap::CellPos cursor = map->GetCursorCell();
    if (next != nullptr) {
      if (cursor.x < next->cell.x) return SDL_SCANCODE_RIGHT;
      if (cursor.x > next->cell.x) return SDL_SCANCODE_LEFT;
      if (cursor.y < next->cell.y) return SDL_SCANCODE_DOWN;
      if (cursor.y > next->cell.y) return SDL_SCANCODE_UP;
      tried_.insert(next);
      return SDL_SCANCODE_RETURN;
    }
    // Every unit tried: off the units, Confirm opens the system menu.
    if (map->GetUnitAtCursor(false) != nullptr) {
      static constexpr SDL_Scancode kArrows[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP,
                                                 SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN};
      return kArrows[steps_++ / 3 % 4];
    }
    return SDL_SCANCODE_RETURN;
  }
  int playFrame_ = 0;
  int scenes_ = 0;
  bool inScene_ = false;
  // The forecasts shown (each counted once, as it takes the focus).
  int attacks_ = 0;
  int lastFocus_ = -1;
  int steps_ = 0;
  int sortieKeys_ = 0;
  static constexpr int kWeaponRowsTried = 4;
  int weaponRows_ = 0;
  bool giveUp_ = false;
  bool sortie_ = false;
  int32_t triedTurn_ = -1;
  std::set<const TMap::Unit*> tried_;

  // Frames given by `step` until `done`; false once the game's state
  // (turn, phase, focus, units standing, battles begun, scenes running) has stood still for
  // a minute (a wait that cannot end), or after fifteen minutes in all.
  bool PlayUntil(const std::function<bool()>& done, const std::function<void()>& step) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::minutes(15);
    auto moved = Clock::now();
    std::vector<int> seen;
    while (!done()) {
      const TMap::RootTask* root = MapShown();
      std::vector<int> now = {Turn(),
                              root != nullptr ? int(root->GetPhase()) : -1,
                              FocusType(),
                              StandingUnits(true),
                              StandingUnits(false),
                              attacks_,
                              scenes_,
                              int(inScene_)};
      for (int scene = Scene::kFirst; scene <= Scene::kLast; ++scene)
        now.push_back(SceneRuns(static_cast<Scene::Id>(scene)));
      if (now != seen) {
        seen = now;
        moved = Clock::now();
      }
      if (Clock::now() - moved > std::chrono::seconds(60) || Clock::now() > end ||
          Game::IsQuitFlagSet() || HasFatalFailure())
        return false;
      step();
    }
    return true;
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
  // Confirm is held back while the main menu opens: a press given in its
  // opening would be taken as New game before the test has seen the menu.
  Checkpoint("title-menu", ConfirmUntil(
                               [] {
                                 return TitleState() != TitleScreen::kMainMenu &&
                                        TitleState() != TitleScreen::kMenuOpening;
                               },
                               [] { return TitleState() == TitleScreen::kMainMenu; }));
  ASSERT_FALSE(HasFailure()) << "title state " << TitleState();
  ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
  Key(SDL_SCANCODE_RETURN);
  Checkpoint("top-menu", RunUntil(TopMenuTakesInput));
  ASSERT_FALSE(HasFailure()) << "New game leads to the top menu";
  // The new campaign's funds: the start capital of the sample constants.
  EXPECT_EQ(Briefing::GetCapital(), 50000);
  // The stage row, the first series, its first stage, its start screen:
  // Confirm on each leads into the stage's opening talk.
  Checkpoint("opening-talk", ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the top menu's stage select starts the stage";
  Checkpoint("map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                 [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the opening talk read with Confirm leads to the map";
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
      // The stage start's own steps and the first command's choice are
      // left alone: a Confirm given while the stage start ends reaches the
      // phase, which takes input as soon as it begins (its auto-save
      // runs beside it), and opens the menu of the unit under the cursor.
      const bool placing = FocusType() == TMap::TaskType::kPlayerSallyOperation;
      sortie |= placing;
      if (frame++ % 10 == 0 && FocusType() != TMap::TaskType::kFirstCommandOperation &&
          FocusType() != TMap::StageStart::kTypeId) {
        Key(frame % 40 == 1 && placing ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_RETURN);
      }
      return PlayerPhaseUnderWay();
    });
  }
  Checkpoint("first-player-phase", begun);
  ASSERT_FALSE(HasFailure()) << "the map's opening hands the player the first phase; focus "
                             << FocusType();
  // The phase waits for the player: with no input given it opens nothing
  // of its own.
  for (int i = 0; i < 60 && !HasFatalFailure(); ++i) Frame();
  EXPECT_EQ(FocusType(), TMap::TaskType::kFirstCommandOperation)
      << "the first phase opened a window of its own";
  // The first sample stage, played as its first variant, its opening
  // event battle: the player's groups deploy in its main part only.
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1011);
  EXPECT_FALSE(sortie) << "the opening event battle offered the sortie";
  EXPECT_EQ(Turn(), 1);
  // The event battle's sides: the player's units and the three enemy
  // units its victory condition names.
  EXPECT_GT(StandingUnits(false), 0);
  EXPECT_EQ(StandingUnits(true), 3);
  const std::string firstSave = MainSave();

  // The event battle played by keys (see PlayKey): a guest attacks from
  // where it stands with an ordinary weapon that reaches an enemy (its
  // forecast taken with Confirm, the battle shown as a scene).
  const bool attacked = PlayUntil([&] { return scenes_ > 0 && !inScene_; }, [&] { Play(true); });
  Checkpoint("first-attack", attacked);
  ASSERT_FALSE(HasFailure()) << "the guests' attack by keys started no battle; turn " << Turn()
                             << ", focus " << FocusType();
  EXPECT_EQ(attacks_, 1);
  EXPECT_EQ(scenes_, 1) << "the first battle as a scene";
  EXPECT_EQ(Turn(), 1);

  // The phase ended from the system menu once every guest has been tried;
  // the computer players' phases run (their forecasts taken with C, on the
  // map), the event battle played on by keys until it is won (the friends'
  // phase may win it): the stage goes on with its main part, whose sortie
  // places a group (Confirm) and begins (Start) before the player's first
  // phase there, with its auto-save.
  // (The first part's phase may still show as the main part begins: the
  // main part's own phase has a turn.)
  const bool mainPart =
      PlayUntil([] { return InMainPart() && Turn() > 0 && PlayerPhaseUnderWay(); },
                [&] { Play(!InMainPart()); });
  Checkpoint("main-part", mainPart);
  ASSERT_FALSE(HasFailure()) << "the event battle was not won by keys; stage "
                             << TMap::GetCurrentStageRecord().stageNumber << ", turn " << Turn()
                             << ", phase "
                             << (MapShown() != nullptr ? int(MapShown()->GetPhase()) : -1)
                             << ", enemies " << StandingUnits(true) << ", focus " << FocusType();
  EXPECT_EQ(scenes_, 1) << "the later battles on the map";
  EXPECT_TRUE(sortie_) << "the main part offered no sortie";
  EXPECT_EQ(Turn(), 1) << "the main part begins at its first turn";
  EXPECT_GT(StandingPlayers(), 0) << "the sortie placed none of the player's groups";
  EXPECT_GT(StandingUnits(true), 0);
  // The main part's first phase auto-saved the campaign's main save again.
  const std::string mainSave = MainSave();
  EXPECT_FALSE(mainSave.empty()) << "the auto-save wrote no main save";
  EXPECT_TRUE(mainSave != firstSave) << "the main save was not written again";
  const int32_t fundsBefore = Briefing::GetCapital();

  // The main part played by keys as the event battle was, until its last
  // enemy falls: the stage clear's results take the map's place.
  bool results = false;
  const bool cleared = PlayUntil(
      [&] {
        results |=
            MapShown() != nullptr && MapShown()->FindTask(TMap::StageClear::kTypeId) != nullptr;
        return results;
      },
      [&] { Play(false); });
  Checkpoint("stage-clear", cleared);
  ASSERT_FALSE(HasFailure()) << "the main part was not won by keys; turn " << Turn() << ", enemies "
                             << StandingUnits(true) << ", focus " << FocusType();
  // The results read with Confirm lead to the stage's closing talk.
  frame = 0;
  const bool closing = PlayUntil([] { return SceneRuns(Scene::kStageCommentClosing); },
                                 [&] {
                                   if (frame++ % 10 == 0) {
                                     Key(SDL_SCANCODE_RETURN);
                                   } else {
                                     Frame();
                                   }
                                 });
  Checkpoint("closing-talk", closing);
  ASSERT_FALSE(HasFailure()) << "the results lead to no closing talk";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(1010, 4)) << "the stage counts as cleared";
  EXPECT_GT(Briefing::GetCapital(), fundsBefore) << "the stage clear paid no capital";
  // The closing talk read with Confirm leads back to the top menu, the
  // next stage open.
  Checkpoint("top-menu-again",
             ConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, [] { return TopMenuTakesInput(); }));
  ASSERT_FALSE(HasFailure()) << "the closing talk leads back to the top menu";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsOpened(1020, 0)) << "the next stage is open";
}

}  // namespace
