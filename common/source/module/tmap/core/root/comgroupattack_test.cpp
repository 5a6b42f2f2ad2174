// A computer warship's group attack as the running game plays it: on the
// sample's second stage the enemy fleet's warship has three members beside
// it; once the player ends the phase, the enemy's phase plans the warship's
// group attack (the constants make its roll always succeed), shows the
// group's merged command range and marks the chosen targets, and fights one
// battle of the whole group, the warship's crew attack at its head, against
// as many of the player's units as it has members. The player answers the
// reaction window and confirms on the map, as in any computer attack.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"

namespace TMap {
namespace {

// The first variant of the sample's second stage (stage 1020).
constexpr int32_t kSecondStage = 1021;

// The computer constants of the sample, with a group attack roll that
// cannot fail (a draw in 0..100 is always below 101).
constexpr const char* kSureGroupAttack =
    "MSSupportPercent = { 0, 0, 0, 0 }\n"
    "WSSupportPercent = { 0, 0, 0, 0 }\n"
    "GroupAttackPercent = { 101, 101, 101, 101 }\n"
    "AttackPreferDamage = { 30, 50, 70, 90 }\n"
    "CounterPreferDamage = { 30, 50, 70, 90 }\n"
    "CharacterAddWeaponTrend = { 10, 10, 10, 10, 10, 10 }\n"
    "MSAddWeaponTrend = { 20, 30, 10 }\n";

class ComGroupAttackTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    GameFlags::SetWord(1, kSecondStage);
    data_.Folder().Write("data/tmap/resident/comConstant.luac", kSureGroupAttack);
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label) return unit.get();
    }
    return nullptr;
  }
  // The player's answer to whatever asks this frame: a reaction window is
  // answered with the first reaction that needs no weapon, its support
  // menu goes on to the forecast, and the forecast is confirmed on the map.
  uint32_t Answer() const {
    RootTask* map = Map();
    if (map->FindTask(TaskType::kTutorialDialog) != nullptr) return Input::kConfirm;
    if (map->FindTask(CameraAction::kTypeMove) != nullptr) return 0;
    if (map->FindTask(AttackWeaponSource::kTypeId) != nullptr) return Input::kCancel;
    auto* window =
        dynamic_cast<SelectCounterActionWindow*>(map->FindTask(SelectCounterActionWindow::kTypeId));
    if (auto* menu = dynamic_cast<CommandMenu*>(map->FindTask(CommandMenu::kTypeId));
        window != nullptr && menu != nullptr) {
      if (!menu->IsOpened()) return 0;
      return menu->GetCurrentCommand() == SelectCounterActionWindow::kForecastCommand
                 ? Input::kConfirm
                 : Input::kUp;
    }
    if (window == nullptr || window->GetWindowState() != SelectCounterActionWindow::kChoosing)
      return BattleConfirmation::kButtonOnMap;
    const auto& choices = window->GetChoices();
    if (choices.empty()) return Input::kConfirm;
    const uint8_t kind = choices[static_cast<size_t>(window->GetCursor())].kind;
    return kind == CounterActionKind::Counter ? Input::kDown : Input::kConfirm;
  }
};

TEST_F(ComGroupAttackTest, TheEnemyWarshipLeadsItsGroupAgainstAsManyTargetsAsItHasMembers) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  Stage* stage = GetStage();
  Unit* warship = Labelled("EnemyWS");
  ASSERT_NE(warship, nullptr);
  const int32_t warshipEn = warship->GetEn();
  std::vector<Unit*> members;
  for (const char* label : {"EnemyMaster", "EnemyMS", "EnemyMS2"}) {
    members.push_back(Labelled(label));
    ASSERT_NE(members.back(), nullptr) << label;
  }

  // The stage's friendly group joins the player's army, as it would by
  // sortie (no friend phase thins the enemy fleet first).
  Unit* friendShip = Labelled("FriendWS");
  ASSERT_NE(friendShip, nullptr);
  Army::get(0)->addGroup(friendShip->GetGroupRecord());
  // The stage's script keeps its map weapon from the computer (flag 5),
  // which it would fire before anything else.
  constexpr uint32_t kRestrictNoComMapWeapon = 1u << 5;
  warship->restrictions |= kRestrictNoComMapWeapon;
  // The player ends the phase through the system menu.
  ASSERT_NO_FATAL_FAILURE(EndPhaseFromSystemMenu());

  // The enemy's phase, watched frame by frame until the player's turn 2.
  const ComGroupAttack* attack = nullptr;
  std::vector<Unit*> selected;
  size_t rangeCells = 0;
  bool rangeShown = false;
  bool markersShown = false;
  const BattleControlTask* groupBattle = nullptr;
  std::vector<uint8_t> actions;
  std::vector<const Unit*> sideA;
  std::vector<const Unit*> sideB;
  int32_t enAfter = -1;
  bool ledMark = false;
  bool asked = false;
  std::set<const Unit*> struck;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  bool back = false;
  while (!back && std::chrono::steady_clock::now() < until &&
         map->GetEndState() == BaseTaskHandler::kRunning) {
    const auto* com = dynamic_cast<const ComControl*>(map->FindTask(TaskType::kComControl));
    if (const auto* front = com != nullptr
                                ? dynamic_cast<const ComGroupAttack*>(com->GetQueue().Front())
                                : nullptr) {
      attack = front;
      if (!front->GetSelected().empty()) selected = front->GetSelected();
      rangeCells = std::max(rangeCells, front->GetRangeCells().size());
      const std::set<CellPos> cells(front->GetRangeCells().begin(), front->GetRangeCells().end());
      for (const Task* task : map->GetLiveTasks()) {
        const auto* range = dynamic_cast<const CommandRangeRenderer*>(task);
        rangeShown = rangeShown || (range != nullptr && !cells.empty() &&
                                    std::set<CellPos>(range->GetCells().begin(),
                                                      range->GetCells().end()) == cells);
      }
      markersShown = markersShown || map->FindTask(ComGroupAttack::kMarkerType) != nullptr;
      asked = asked || map->FindTask(SelectCounterActionWindow::kTypeId) != nullptr;
      const auto* battle =
          dynamic_cast<const BattleControlTask*>(map->FindTask(TaskType::kBattleControl));
      if (battle != nullptr && groupBattle == nullptr) {
        groupBattle = battle;
        ledMark = (warship->state & ComGroupAttack::kStateLedGroupAttack) != 0;
        for (const Combat::BattleParticipant& p : battle->GetResolver().GetSideA()) {
          actions.push_back(p.action);
          sideA.push_back(dynamic_cast<const Unit*>(p.GetUnit()));
        }
        for (const Combat::BattleParticipant& p : battle->GetResolver().GetSideB()) {
          sideB.push_back(dynamic_cast<const Unit*>(p.GetUnit()));
        }
        const Combat::CombatResolver& resolver = battle->GetResolver();
        for (int i = 0; const Combat::CombatAttackRecord* r = resolver.GetAttackRecord(i); ++i) {
          if (r->attacker->GetUnit() == warship->GetRiderOrSelf() &&
              (r->flags & Combat::AttackFlag::kCounter) == 0) {
            struck.insert(dynamic_cast<const Unit*>(r->defender->GetUnit()));
          }
        }
      }
    }
    // What the battle left the warship, before the next turn's recovery.
    if (groupBattle != nullptr && enAfter < 0 &&
        map->FindTask(TaskType::kBattleControl) == nullptr) {
      enAfter = warship->GetEn();
    }
    back = stage->GetTurn() == 2 && TMapTest::IsPlayerPhaseUnderWay(*map);
    if (!back) Frame(Answer());
  }
  ASSERT_TRUE(back) << "the enemy's phase ended and the player's came back";
  ASSERT_NE(attack, nullptr) << "the warship's plan held a group attack";
  ASSERT_NE(groupBattle, nullptr) << "the group attack came to its battle";

  EXPECT_GT(rangeCells, 0u) << "the group's command ranges were measured";
  EXPECT_TRUE(rangeShown) << "and shown";
  EXPECT_TRUE(markersShown) << "the chosen targets were marked";
  // The whole group attacks: the warship's crew attack leads, its members
  // behind it, against as many targets as it has members (or fewer).
  ASSERT_FALSE(sideA.empty());
  EXPECT_EQ(sideA.front(), warship->GetRiderOrSelf());
  EXPECT_EQ(std::set<const Unit*>(sideA.begin() + 1, sideA.end()),
            std::set<const Unit*>(members.begin(), members.end()));
  EXPECT_EQ(actions, std::vector<uint8_t>(sideA.size(), Combat::kCrewAttack));
  ASSERT_FALSE(selected.empty());
  EXPECT_LE(selected.size(), members.size());
  EXPECT_EQ(sideB, std::vector<const Unit*>(selected.begin(), selected.end()));
  EXPECT_EQ(struck, std::set<const Unit*>(selected.begin(), selected.end()))
      << "the warship's crew attack strikes every chosen target";
  EXPECT_TRUE(asked) << "the first target, the player's, was asked for its reaction";
  for (const Unit* target : selected) {
    EXPECT_TRUE(Army::isPlayerSide(target->GetForce()) || Army::indexOf(target->GetForce()) == 2)
        << "a target is an opponent of the enemy";
  }
  // The warship led it: marked as having led one, and it paid its EN.
  EXPECT_TRUE(ledMark);
  EXPECT_EQ(enAfter, warshipEn - 30);
}

}  // namespace
}  // namespace TMap
