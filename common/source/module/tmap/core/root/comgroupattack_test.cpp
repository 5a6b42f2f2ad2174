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
#include "common/source/module/tmap/com/action/comwarpmove.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/comsettings.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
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

// The enemy's phase with the warship leading no group attack and firing no
// map weapon. A berserk unit moves by warp: marked moving from its plan
// until it arrives, it vanishes in the warp flash on its cell while the
// second flash waits unseen on the destination, the cursor goes there, and
// it reappears there with that flash; it never walks. Every computer attack
// first shows its weapon's reach (the cells within its ranges, as the
// weapon list shows them) with only the attacker and the target lit, while
// the cursor goes to the target; the reach is gone before the battle is
// asked for.
TEST_F(ComGroupAttackTest, TheEnemysBerserkUnitWarpsAndEachAttackShowsItsReachFirst) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  Stage* stage = GetStage();
  Unit* berserk = Labelled("EnemyMS");
  Unit* warship = Labelled("EnemyWS");
  ASSERT_NE(berserk, nullptr);
  ASSERT_NE(warship, nullptr);
  // The warp flash's package (the sample's is written by the model tool).
  data_.Folder().Write("data/effect/tmap_recovery.zip", TMapTest::MapEffectPackage(10, ""));
  constexpr uint32_t kRestrictNoComMapWeapon = 1u << 5;
  constexpr uint32_t kRestrictNoGroupAttack = 1u << 14;
  warship->restrictions |= kRestrictNoComMapWeapon | kRestrictNoGroupAttack;
  berserk->com.aiFlags |= ComSettings::kAiBerserk;
  // The sample stage's opening battle stands its fleet worn: whole here, as
  // a worn computer unit falls back instead of going for a foe.
  for (const auto& unit : stage->GetUnits())
    if (unit->settings.label.rfind("Enemy", 0) == 0) unit->SetHp(unit->GetMaxHp());
  // It stands where no opponent is in its reach, so that it must move.
  TMap::Map* field = berserk->map;
  ASSERT_NE(field, nullptr);
  CellPos far = berserk->cell;
  int32_t farthest = -1;
  for (int16_t y = 0; y < field->GetHeight(); ++y) {
    for (int16_t x = 0; x < field->GetWidth(); ++x) {
      const Cell* cell = field->GetCell(CellPos{x, y});
      if (cell == nullptr || cell->occupant != nullptr ||
          field->GetUnitEntryState(cell, berserk, berserk->direction, false) !=
              TMap::Map::kEntryFree) {
        continue;
      }
      int32_t nearest = INT32_MAX;
      for (const auto& unit : stage->GetUnits()) {
        if (unit->map == field && unit->placement == Unit::kPlaced &&
            berserk->IsOpponent(unit.get())) {
          nearest = std::min<int32_t>(nearest, CellDistance(unit->cell, cell->GetPos()));
        }
      }
      if (nearest > farthest) {
        farthest = nearest;
        far = cell->GetPos();
      }
    }
  }
  ASSERT_TRUE(field->PlaceObjectAt(berserk, far, false, 1, true, false));
  const CellPos start = berserk->cell;
  ASSERT_NO_FATAL_FAILURE(EndPhaseFromSystemMenu());

  bool warped = false;
  bool markedWhilePlanned = false;
  bool walked = false;
  bool hiddenOnTheWay = true;
  bool arrivalHeldUnseen = true;
  bool bothFlashes = false;
  bool seenHidden = false;
  bool arrivalShownWhenBack = false;
  CellPos destination = CellPos::None();
  // The attacks seen, and what their reach showed.
  std::set<const ComAttackUnit*> attacks;
  std::set<const ComAttackUnit*> reaches;
  bool reachAsListed = true;
  bool onlyTheTwoLit = true;
  bool withTheCursor = false;
  bool goneWhenAsked = true;
  std::vector<CellPos> expectedReach;
  struct Measured {
    const ComAttackUnit* attack = nullptr;
    const Unit* attacker = nullptr;
    CellPos cell = CellPos::None();
    int minRange = -1;
    int maxRange = -1;
    bool operator==(const Measured&) const = default;
  };
  Measured measured;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  bool back = false;
  while (!back && std::chrono::steady_clock::now() < until &&
         map->GetEndState() == BaseTaskHandler::kRunning) {
    const auto* com = dynamic_cast<const ComControl*>(map->FindTask(TaskType::kComControl));
    if (const auto* attack = com != nullptr
                                 ? dynamic_cast<const ComAttackUnit*>(com->GetQueue().Front())
                                 : nullptr) {
      attacks.insert(attack);
      if (const auto* range = dynamic_cast<const CommandRangeRenderer*>(attack->GetRange())) {
        reaches.insert(attack);
        // A later attack may be made where an ended one was: the reach is
        // measured again for each attacker, place and weapon.
        const Measured now{attack, attack->GetAttacker(), attack->GetAttacker()->cell,
                           attack->GetWeapon().getMinRange(), attack->GetWeapon().getMaxRange()};
        if (!(measured == now)) {
          measured = now;
          RangeArea area(const_cast<Unit*>(attack->GetAttacker()), 0);
          area.Init(const_cast<Unit*>(attack->GetAttacker()), attack->GetWeapon().getMinRange(),
                    attack->GetWeapon().getMaxRange(), RangeArea::kDefaultBudget);
          while (!area.Step()) {
          }
          expectedReach = area.GetResults();
        }
        reachAsListed = reachAsListed &&
                        std::set<CellPos>(range->GetCells().begin(), range->GetCells().end()) ==
                            std::set<CellPos>(expectedReach.begin(), expectedReach.end());
        for (const auto& unit : stage->GetUnits()) {
          if (unit->map != attack->GetAttacker()->map || unit->placement != Unit::kPlaced ||
              unit->IsAboard()) {
            continue;
          }
          const bool lit = (unit->drawFlags & Unit::kDrawBright) != 0;
          bool pair = false;
          for (const Unit* side : {attack->GetAttacker(), attack->GetTarget()}) {
            pair = pair || unit.get() == side || unit.get() == side->mount ||
                   unit.get() == side->rider;
          }
          onlyTheTwoLit = onlyTheTwoLit && lit == pair;
        }
        withTheCursor = withTheCursor || map->FindTask(MoveCursor::kTypeId) != nullptr;
      }
      if (map->FindTask(SelectCounterActionWindow::kTypeId) != nullptr ||
          map->FindTask(SelectAttackTarget::kForecastType) != nullptr) {
        goneWhenAsked = goneWhenAsked && attack->GetRange() == nullptr;
      }
    }
    if (const auto* move =
            com != nullptr ? dynamic_cast<const ComMoveUnit*>(com->GetQueue().Front()) : nullptr;
        move != nullptr && berserk->cell == start && destination == CellPos::None()) {
      markedWhilePlanned = markedWhilePlanned || (berserk->drawFlags & Unit::kDrawMoving) != 0;
    }
    for (const Task* task : map->GetLiveTasks()) {
      if (const auto* walk = dynamic_cast<const MoveUnit*>(task)) {
        walked = walked || walk->GetUnit() == berserk;
      }
      const auto* warp = dynamic_cast<const ComWarpMove*>(task);
      if (warp == nullptr || warp->GetUnit() != berserk) continue;
      warped = true;
      destination = warp->GetDestination();
      const EffectPlayer* departure = warp->GetDepartEffect().Get();
      const EffectPlayer* arrival = warp->GetArriveEffect().Get();
      if (warp->GetStep() == ComWarpMove::kWaiting) {
        seenHidden = true;
        bothFlashes = bothFlashes || (departure != nullptr && arrival != nullptr);
        hiddenOnTheWay = hiddenOnTheWay && (berserk->drawFlags & Unit::kDrawVisible) == 0;
        arrivalHeldUnseen =
            arrivalHeldUnseen &&
            (arrival == nullptr || (arrival->flags & EffectPlayer::kFlagVisible) == 0);
      }
      if (warp->GetStep() == ComWarpMove::kSettle && arrival != nullptr) {
        arrivalShownWhenBack =
            arrivalShownWhenBack || (arrival->flags & EffectPlayer::kFlagVisible) != 0;
      }
    }
    back = stage->GetTurn() == 2 && TMapTest::IsPlayerPhaseUnderWay(*map);
    if (!back) Frame(Answer());
  }
  ASSERT_TRUE(back) << "the enemy's phase ended and the player's came back";
  ASSERT_TRUE(warped) << "the berserk unit moved by warp";
  EXPECT_FALSE(walked) << "it never walks";
  EXPECT_TRUE(markedWhilePlanned) << "marked moving while its move waits its turn";
  EXPECT_EQ(berserk->drawFlags & Unit::kDrawMoving, 0) << "and no more once it has arrived";
  EXPECT_TRUE(seenHidden);
  EXPECT_TRUE(bothFlashes) << "the warp flash plays on both cells";
  EXPECT_TRUE(hiddenOnTheWay) << "the unit is not seen while the cursor travels";
  EXPECT_TRUE(arrivalHeldUnseen) << "the arrival flash waits unseen";
  EXPECT_TRUE(arrivalShownWhenBack) << "and shows when the unit comes out of it";
  EXPECT_NE(destination, start);
  EXPECT_EQ(berserk->GetHp() > 0 ? berserk->cell : destination, destination)
      << "it stands where it warped to";
  EXPECT_NE(berserk->drawFlags & Unit::kDrawVisible, 0);

  ASSERT_FALSE(attacks.empty()) << "the enemy attacked";
  EXPECT_EQ(reaches, attacks) << "every attack showed its reach";
  EXPECT_TRUE(reachAsListed);
  EXPECT_TRUE(onlyTheTwoLit);
  EXPECT_TRUE(withTheCursor) << "while the cursor went to the target";
  EXPECT_TRUE(goneWhenAsked);
}

}  // namespace
}  // namespace TMap
