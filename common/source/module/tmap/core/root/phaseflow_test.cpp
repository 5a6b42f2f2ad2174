// The phase cycle as the running game plays it: the map reached through
// the program's scene switch enters the player's phase through the stage
// start, with the stage's music and the auto-save; the player's end of the turn asks, plays
// the computer's phases (its units move toward the player's and attack
// them, the player answering each attack with a reaction) and comes back
// to the player.
#include "common/source/module/tmap/core/root/phaseflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/autosavetask.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/flow/phasebanner.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// How long a frame waits at most for the loads and jobs begun before it:
// long enough for a busy machine, short of the test's own timeout.
constexpr int64_t kBegunWorkWaitMs = 60000;

class PhaseFlowTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    StartRoot();
  }
  std::vector<EffectPhaseBanner*> Banners() const {
    std::vector<EffectPhaseBanner*> banners;
    for (Task* task : Map()->GetLiveTasks()) {
      if (auto* banner = dynamic_cast<EffectPhaseBanner*>(task);
          banner && task->GetState() != Task::kEnded)
        banners.push_back(banner);
    }
    return banners;
  }
  // The map's live task types, for a failure's message.
  std::string Tasks() const {
    std::string text;
    for (const Task* task : Map()->GetLiveTasks()) {
      text += std::to_string(task->GetTypeId()) + ":" + std::to_string(task->GetState()) + " ";
    }
    const Task* focus = Map()->GetFocusTask();
    return text + "phase " + std::to_string(Map()->GetPhase()) + " focus " +
           (focus != nullptr ? std::to_string(focus->GetTypeId()) : std::string("none"));
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The nearest distance in cells from `unit` to a unit of the player's
  // army standing on its map.
  int NearestPlayerDistance(const Unit& unit) const {
    int best = 1 << 30;
    for (const auto& other : GetStage()->GetUnits()) {
      if (Army::indexOf(other->GetForce()) != 0 || other->map != unit.map) continue;
      if (other->placement != Unit::kPlaced || other->IsAboard()) continue;
      best = std::min(best, static_cast<int>(CellDistance(unit.cell, other->cell)));
    }
    return best;
  }
};

TEST_F(PhaseFlowTest, TheMapEntersThePlayersPhaseThroughTheStageStartWithMusicAndASave) {
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  RootTask* map = Map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetPhase(), TaskRegistry::kNoPhase);
  const bool softReset = Game::IsSoftResetEnabled();
  // The opening ends; the stage start (not a phase change: no phase
  // banners) enters phase 0 and counts the first turn.
  bool phaseBanners = false;
  ASSERT_TRUE(RunUntil([&] {
    TMapTest::ReadStageTalk(*map);  // the opening talk comes first
    TMapTest::ReadStageConditions(*map);
    phaseBanners |= !Banners().empty();
    return map->GetPhase() == 0;
  }));
  EXPECT_FALSE(phaseBanners);
  EXPECT_EQ(map->FindTask(TaskType::kPhaseChange), nullptr);

  // The stage's music of the player's phase (the script's "StartPhase"
  // plays it), and the auto-save writes the map's save.
  const int32_t stage = GetCurrentStageRecord().stageNumber;
  const int16_t music = GetStageBgmNo(Database::FindStage(stage, true), stage, 0, false);
  ASSERT_GE(music, 0);
  ASSERT_TRUE(RunUntil([&] {
    const Task* save = map->FindTask(TaskType::kAutoSave);
    return save != nullptr && save->GetState() == Task::kRunning;
  }));
  EXPECT_TRUE(IsAutoSaveRunning());
  EXPECT_FALSE(Game::IsSoftResetEnabled()) << "no soft reset while saving";
  ASSERT_TRUE(softReset);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), music);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*map); })) << Tasks();
  EXPECT_FALSE(IsAutoSaveRunning());
  EXPECT_EQ(Game::IsSoftResetEnabled(), softReset);
  // The client runs, so the save goes to its cloud storage first.
  native::client::RemoteStorageInterface* cloud = native::client::RemoteStorage();
  ASSERT_NE(cloud, nullptr);
  EXPECT_GT(cloud->GetFileSize("SaveData/savedata1.dat"), 0);
  EXPECT_TRUE(cloud->FileExists("SaveData/header1.dat"));
  EXPECT_EQ(GetStage()->GetTurn(), 1);
}

// An auto-save whose icon another owner has registered (and shows) saves
// the campaign all the same, and leaves that icon to its owner.
TEST_F(PhaseFlowTest, AnAutoSaveSavesWhenItsIconIsAlreadyShown) {
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  RootTask* map = Map();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*map); })) << Tasks();
  auto* resources = dynamic_cast<ResourceManager*>(map->FindTask(TaskType::kResourceManager));
  ASSERT_NE(resources, nullptr);
  size_t size = 0;
  const uint8_t* zip = resources->LoadLayoutPackage(AutoSaveTask::kIconName, &size);
  ASSERT_NE(zip, nullptr);
  // Registered here unless the icon of the map's own last save still is.
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const bool registered = layouts.FindPackage(AutoSaveTask::kIconName) == nullptr;
  if (registered) layouts.AddLayout(zip, size, AutoSaveTask::kIconName);
  native::client::RemoteStorageInterface* cloud = native::client::RemoteStorage();
  ASSERT_NE(cloud, nullptr);
  cloud->FileDelete("SaveData/savedata1.dat");
  ASSERT_FALSE(cloud->FileExists("SaveData/savedata1.dat"));
  auto* save = new AutoSaveTask;
  map->AddTask(save, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !map->IsTaskAlive(save); }));
  EXPECT_FALSE(IsAutoSaveRunning());
  EXPECT_GT(cloud->GetFileSize("SaveData/savedata1.dat"), 0);
  EXPECT_NE(layouts.FindPackage(AutoSaveTask::kIconName), nullptr) << "the owner's icon stays";
  if (registered) layouts.RemoveLayout(AutoSaveTask::kIconName, true);
}

TEST_F(PhaseFlowTest, EndingTheTurnAsksThenPlaysTheComputerPhasesAndComesBack) {
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  RootTask* map = Map();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*map); }));
  // The sortie is not part of the program yet: the stage's friendly group
  // joins the player's army, as it would by sortie (the enemy's units then
  // stand a few cells away from the player's).
  Stage* stage = GetStage();
  // The sample's opening battle fleet is worn (a worn computer unit falls
  // back): made whole, it goes for the player's units.
  for (const auto& unit : stage->GetUnits()) {
    const uint8_t army = Army::indexOf(unit->GetForce());
    if (army >= 3 && army <= 5) unit->SetHp(unit->GetMaxHp());
  }
  // The first stage's fleet stands within the guests' reach: it is stood
  // back where the later stages place it, a few cells away, so that it
  // moves to attack.
  const std::pair<const char*, CellPos> kFar[] = {
      {"EnemyWS", {5, 1}}, {"EnemyMaster", {5, 3}}, {"EnemyMS", {6, 3}}};
  for (const auto& [label, cell] : kFar) {
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == map->GetCurrentMap()) {
        ASSERT_TRUE(map->GetCurrentMap()->PlaceUnitNear(unit.get(), cell, false)) << label;
      }
    }
  }
  Unit* joined = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->settings.label == "FriendMS" && unit->GetGroupRecord() != nullptr &&
        joined == nullptr) {
      joined = unit.get();
      Army::get(0)->addGroup(unit->GetGroupRecord());
    }
  }
  ASSERT_NE(joined, nullptr);
  ASSERT_GT(CountActableUnits(), 0);
  // Where the computer's units stand, and how far from the player's.
  struct Start {
    CellPos cell;
    int distance;
  };
  std::map<const Unit*, Start> computer;
  std::map<const Unit*, int32_t> players;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement != Unit::kPlaced || unit->map != stage->GetMap(0)) continue;
    if (Army::indexOf(unit->GetForce()) == 0) {
      players[unit.get()] = unit->GetHp();
    } else if (!unit->IsAboard() && !unit->IsCarrierPlatform()) {
      computer[unit.get()] = {unit->cell, NearestPlayerDistance(*unit)};
    }
  }
  ASSERT_FALSE(computer.empty());

  // The system menu's first item ends the phase: the question names the
  // units that can still act; cancel keeps the phase.
  for (const uint32_t answer : {Input::kCancel, Input::kConfirm}) {
    SCOPED_TRACE(answer == Input::kConfirm ? "yes" : "no");
    Frame(Input::kStart);
    ASSERT_TRUE(RunUntil([&] {
      auto* menu = dynamic_cast<SystemCommandMenu*>(map->FindTask(SystemCommandMenu::kTypeId));
      return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
    })) << Tasks();
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return map->FindTask(TaskType::kCommonDialog) != nullptr; }))
        << Tasks();
    auto* dialog = static_cast<CommonDialog*>(map->FindTask(TaskType::kCommonDialog));
    EXPECT_NE(dialog->GetDialog().GetText().find(std::to_string(CountActableUnits())),
              std::string::npos)
        << dialog->GetDialog().GetText();
    ASSERT_TRUE(RunUntil([&] { return !map->IsTaskAlive(dialog); }, answer))
        << Tasks() << " dialog state " << dialog->GetDialog().GetState() << " fade "
        << dialog->GetDialog().GetFadeRate() << " result "
        << static_cast<int>(dialog->GetDialog().GetResult());
    if (answer == Input::kCancel) {
      ASSERT_TRUE(RunUntil([&] { return map->FindTask(TaskType::kPhaseChange) == nullptr; }));
      EXPECT_EQ(map->GetPhase(), 0);
      EXPECT_EQ(stage->GetTurn(), 1);
    }
  }
  // The script chose music 7 for the player's phase (the stage's own is 1).
  constexpr int32_t kChosenMusic = 7;
  map->GetScriptBuffer().SetPhaseMusic(0, kChosenMusic);
  // The computer's phases play and the player's phase comes back: turn 2.
  // Every attack on the player's units opens the reaction window, which
  // the player answers with the next reaction of the table the unit is
  // offered (a counter-attack only when a weapon reaches the attacker, else
  // the list is cancelled and the next reaction taken); the forecast is
  // confirmed on the map (the accelerate button), as the player would.
  const uint8_t reactions[] = {CounterActionKind::Counter, CounterActionKind::Evade,
                               CounterActionKind::Defend};
  size_t nextReaction = 0;
  const SelectCounterActionWindow* asking = nullptr;
  uint8_t wanted = CounterActionKind::None;
  bool counterRefused = false;
  // The unit that answered and its reaction, until its battle starts.
  const Unit* answering = nullptr;
  uint8_t answered = CounterActionKind::None;
  int answers = 0;
  int reactionsInBattle = 0;
  const auto offers = [](const SelectCounterActionWindow& w, uint8_t kind) {
    for (const CounterChoice& c : w.GetChoices())
      if (c.kind == kind) return true;
    return false;
  };
  // The key of the frame: the player's answer to whatever asks.
  const auto answer = [&]() -> uint32_t {
    if (map->FindTask(TaskType::kTutorialDialog) != nullptr) return Input::kConfirm;
    const bool cameraStill = map->FindTask(CameraAction::kTypeMove) == nullptr;
    if (auto* weapons =
            dynamic_cast<SelectWeaponWindow*>(map->FindTask(AttackWeaponSource::kTypeId))) {
      if (!weapons->IsActive() || weapons->IsSliding() || !cameraStill) return 0;
      if (weapons->GetEntryError(weapons->GetCursor()) == 0) return Input::kConfirm;
      counterRefused = true;
      return Input::kCancel;
    }
    auto* window =
        dynamic_cast<SelectCounterActionWindow*>(map->FindTask(SelectCounterActionWindow::kTypeId));
    // The support menu after the answer: on to the forecast.
    if (auto* menu = dynamic_cast<CommandMenu*>(map->FindTask(CommandMenu::kTypeId));
        window != nullptr && menu != nullptr) {
      if (!menu->IsOpened() || !cameraStill) return 0;
      return menu->GetCurrentCommand() == SelectCounterActionWindow::kForecastCommand
                 ? Input::kConfirm
                 : Input::kUp;
    }
    if (window == nullptr || window->GetWindowState() != SelectCounterActionWindow::kChoosing ||
        !cameraStill)
      return BattleConfirmation::kButtonOnMap;
    if (window != asking) {
      asking = window;
      counterRefused = false;
      wanted = CounterActionKind::None;
    }
    if (wanted == CounterActionKind::None ||
        (wanted == CounterActionKind::Counter && counterRefused)) {
      for (size_t i = 0; i < std::size(reactions); ++i) {
        const uint8_t kind = reactions[nextReaction++ % std::size(reactions)];
        if (offers(*window, kind) && !(kind == CounterActionKind::Counter && counterRefused)) {
          wanted = kind;
          break;
        }
      }
    }
    const auto& choices = window->GetChoices();
    if (choices.empty() || wanted == CounterActionKind::None) return Input::kConfirm;
    if (choices[static_cast<size_t>(window->GetCursor())].kind != wanted) return Input::kDown;
    answering = window->GetOwner();
    answered = wanted;
    return Input::kConfirm;
  };
  std::vector<uint8_t> phases;
  const Task* lastBattle = nullptr;
  int computerBattles = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool back = false;
  while (!back && std::chrono::steady_clock::now() < until &&
         map->GetEndState() == BaseTaskHandler::kRunning) {
    if (phases.empty() || phases.back() != map->GetPhase()) phases.push_back(map->GetPhase());
    const auto* battle =
        dynamic_cast<const BattleControlTask*>(map->FindTask(TaskType::kBattleControl));
    const auto* com = dynamic_cast<const ComControl*>(map->FindTask(TaskType::kComControl));
    if (battle != nullptr && battle != lastBattle && com != nullptr &&
        com->GetActingUnit() != nullptr) {
      lastBattle = battle;
      ++computerBattles;
      if (answering != nullptr) {
        ++answers;
        // The battle fights with the reaction the player chose.
        const Combat::CombatResolver& r = battle->GetResolver();
        for (const auto* side : {&r.GetSideA(), &r.GetSideB()}) {
          for (const Combat::BattleParticipant& p : *side) {
            if (p.GetUnit() != answering) continue;
            EXPECT_EQ(p.action, answered) << "battle " << computerBattles;
            reactionsInBattle += p.action == answered;
          }
        }
        answering = nullptr;
      }
    }
    back = stage->GetTurn() == 2 && TMapTest::IsPlayerPhaseUnderWay(*map);
    if (back) break;
    // Each frame sees what the loads and jobs begun before it give, as
    // the game's own frames do: on a busy machine they ended frames later,
    // and the computer's phase went otherwise (once in twelve runs side by
    // side on three cores, no attack asked for a reaction).
    ASSERT_TRUE(Game::AwaitBegunWork(kBegunWorkWaitMs, nullptr)) << Tasks();
    Frame(answer());
  }
  ASSERT_TRUE(back) << Tasks();
  EXPECT_GT(answers, 0) << "an attack on the player's units asked for the reaction";
  EXPECT_EQ(reactionsInBattle, answers) << "every answer reached its battle";
  ASSERT_GE(phases.size(), 3u) << "from the player's through a computer phase and back";
  EXPECT_EQ(phases.front(), 0);
  EXPECT_NE(phases[1], 0);
  EXPECT_EQ(phases.back(), 0);
  EXPECT_TRUE(RunUntil([] { return Sound::Specific::GetBgm().CurrentTrack() == kChosenMusic; }))
      << "the player's phase plays the music the script chose for it, not "
      << Sound::Specific::GetBgm().CurrentTrack();
  // What the computer's units did: they went for the player's units and
  // attacked them with battles on the map.
  int moved = 0;
  int closer = 0;
  for (const auto& [unit, start] : computer) {
    moved += unit->cell != start.cell;
    closer += unit->GetHp() > 0 && NearestPlayerDistance(*unit) < start.distance;
  }
  int hurt = 0;
  for (const auto& [unit, hp] : players) hurt += unit->GetHp() < hp;
  const struct {
    const char* what;
    bool holds;
  } checks[] = {
      {"a computer unit moved", moved > 0},
      {"a computer unit came closer to the player's units", closer > 0},
      {"a computer unit attacked", computerBattles > 0},
      {"the battle hurt a player's unit", hurt > 0},
      {"no battle is left", map->FindTask(TaskType::kBattleControl) == nullptr},
  };
  for (const auto& check : checks) {
    EXPECT_TRUE(check.holds) << check.what << " (moved " << moved << ", closer " << closer
                             << ", battles " << computerBattles << ", hurt " << hurt << ")";
  }
  EXPECT_EQ(map->FindTask(TaskType::kComControl), nullptr);
}

}  // namespace
}  // namespace TMap
