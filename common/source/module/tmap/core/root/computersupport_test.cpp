// The supporters a computer target calls in the battle forecast, on the
// running sample map: the player's unit attacks the enemy fleet's master,
// whose team member stands in its command area; the member joins the
// target's side as a support attacker when the stage level's support
// percentage lets it, or guards the master when its cover order names the
// master and its support value is below its own threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/testsupport/runningmap.h"

namespace TMap {
namespace {

// The first variant of the sample's second stage.
constexpr int32_t kSecondStage = 1021;

// The sample's computer constants: no unit supports on stage level 0
// (a support value 0..99 is never below 0), every unit on level 1.
constexpr const char* kSupportByLevel =
    "MSSupportPercent = { 0, 101, 0, 0 }\n"
    "WSSupportPercent = { 0, 0, 0, 0 }\n"
    "GroupAttackPercent = { 0, 0, 0, 0 }\n"
    "AttackPreferDamage = { 30, 50, 70, 90 }\n"
    "CounterPreferDamage = { 30, 50, 70, 90 }\n"
    "CharacterAddWeaponTrend = { 10, 10, 10, 10, 10, 10 }\n"
    "MSAddWeaponTrend = { 20, 30, 10 }\n";

class ComputerSupportTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    GameFlags::SetWord(1, kSecondStage);
    // The game's campaign words and running map, as start-up installs them.
    GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
    data_.Folder().Write("data/tmap/resident/comConstant.luac", kSupportByLevel);
  }
  void TearDown() override {
    SetComStageLevel(keptLevel_);
    GameState::SetEnvironment(nullptr);
    TMapTest::RunningMapTest::TearDown();
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label) return unit.get();
    }
    return nullptr;
  }
  const int32_t keptLevel_ = GetComStageLevel();
};

TEST_F(ComputerSupportTest, TheTargetsTeamLeaderSupportsOrCoversItInTheForecast) {
  struct Case {
    const char* name;
    int32_t stageLevel;
    uint8_t coverKind;
    uint8_t coverThreshold;
    bool coverNamesTarget;
    uint8_t expected;  // the member's action on the target side; 0xFF: not called
  };
  const Case cases[] = {
      {"no support, no cover order: alone", 0, 0, 100, true, 0xFF},
      {"a cover order naming the target, ready: guards", 0, 1, 100, true,
       BattleConfirmation::kActionGuard},
      {"a cover order below the support value: stays out", 0, 1, 0, true, 0xFF},
      {"a cover order of another unit: stays out", 0, 1, 100, false, 0xFF},
      {"a cover order of another kind: stays out", 0, 2, 100, true, 0xFF},
      {"the support percentage lets it: attacks beside the target", 1, 0, 0, true,
       BattleConfirmation::kActionCounter},
  };
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  // The master has a regular pilot that may react; its team member, of a
  // generic pilot, supports it.
  Unit* target = Labelled("EnemyMaster");
  Unit* member = Labelled("EnemyMS");
  Unit* attacker = Labelled("FriendMS");
  ASSERT_NE(target, nullptr);
  ASSERT_NE(member, nullptr);
  ASSERT_NE(attacker, nullptr);
  // The friendly group joins the player's army (as by sortie); its unit
  // stands next to the target.
  Army::get(0)->addGroup(attacker->GetGroupRecord());
  class Map* map = attacker->map;
  ASSERT_NE(map, nullptr);
  map->RemoveObject(attacker, Unit::kNotPlaced, false);
  ASSERT_TRUE(
      map->PlaceObject(attacker, target->cell.x, target->cell.y + 1, true, 5, false, false));
  // The member stands beside the attacker too (the sample's weapons reach
  // one cell).
  map->RemoveObject(member, Unit::kNotPlaced, false);
  ASSERT_TRUE(
      map->PlaceObject(member, target->cell.x - 1, target->cell.y + 1, true, 5, false, false));
  // The master commands the cells around it (the stage's command value
  // for the unit; an enemy master's counts once progress word 2 is set).
  target->settings.byte66 = 3;
  GameFlags::SetWord(2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetComStageLevel(c.stageLevel);
    auto& cover = member->overridesD;
    cover[0] = c.coverKind;
    cover[1] = c.coverThreshold;
    const uint16_t named = c.coverNamesTarget ? target->unitNumber : target->unitNumber + 1;
    cover[4] = static_cast<uint8_t>(named & 0xFF);
    cover[5] = static_cast<uint8_t>(named >> 8);

    AttackChoice choice;
    choice.attacker = attacker;
    choice.target = target;
    choice.weapon = attacker->GetUsableWeapon(1);
    ASSERT_TRUE(choice.weapon);
    Task* forecast = MakeBattleForecast(choice);
    ASSERT_NE(forecast, nullptr);
    Map()->AddTask(forecast, Task::kPriorityLast);
    auto* stack = dynamic_cast<BattleUnitStack*>(Map()->FindTask(BattleUnitStack::kType));
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(RunUntil([&] {
      auto* window = dynamic_cast<BattleConfirmation*>(Map()->FindTask(BattleConfirmation::kType));
      return window != nullptr && window->GetStep() == 3;
    }));
    std::vector<const GameState::MapUnit*> side;
    const BattleStackEntry* called = nullptr;
    for (int i = 0; stack->GetTargetSideEntry(i) != nullptr; ++i) {
      side.push_back(stack->GetTargetSideEntry(i)->unit);
      if (i > 0 && stack->GetTargetSideEntry(i)->unit == member)
        called = stack->GetTargetSideEntry(i);
    }
    ASSERT_FALSE(side.empty());
    EXPECT_EQ(side[0], static_cast<GameState::MapUnit*>(target));
    std::vector<Unit*> area;
    target->CollectCommandAreaUnits(&area, attacker, false, false);
    ASSERT_NE(std::find(area.begin(), area.end(), member), area.end());
    const uint8_t reaction = stack->GetTargetSideEntry(0)->action;
    ASSERT_TRUE(reaction == BattleConfirmation::kActionCounter ||
                reaction == BattleConfirmation::kActionEvade)
        << int{reaction};
    if (c.expected == 0xFF) {
      EXPECT_EQ(side.size(), 1u);
    } else {
      ASSERT_NE(called, nullptr);
      EXPECT_EQ(called->action, c.expected);
      EXPECT_EQ(static_cast<bool>(called->weapon),
                c.expected == BattleConfirmation::kActionCounter);
    }
    // The player cancels: the window ends the stack it made.
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(BattleConfirmation::kType) == nullptr &&
             Map()->FindTask(BattleUnitStack::kType) == nullptr;
    }));
  }
}

}  // namespace
}  // namespace TMap
