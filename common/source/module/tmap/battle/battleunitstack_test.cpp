#include "common/source/module/tmap/battle/battleunitstack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/rulesbattle.h"

namespace TMap {
namespace {

using RulesTest::kRifle;
using RulesTest::kShip;

class BattleUnitStackTest : public TMapTest::RulesUnitFixture {
 protected:
  static BattleStackEntry Entry(Unit* unit, uint8_t action = Combat::kWeaponAttack,
                                bool armed = false) {
    BattleStackEntry e;
    e.unit = unit;
    e.action = action;
    if (armed) e.weapon = unit->GetMember()->getMachine()->findWeapon(kRifle);
    return e;
  }
  static std::vector<const Unit*> Units(const std::vector<BattleStackEntry>& list) {
    std::vector<const Unit*> units;
    for (const BattleStackEntry& e : list) units.push_back(dynamic_cast<const Unit*>(e.unit));
    return units;
  }
};

// The lists keep their capacities; the target side takes one guarding
// supporter only; popping an empty list gives an entry without unit.
TEST_F(BattleUnitStackTest, ListsKeepTheirCapacitiesAndOneGuardingSupporter) {
  BattleUnitStack stack(2, 3, false, false, false);
  Unit* a1 = Make(0);
  Unit* a2 = Make(0);
  Unit* t1 = Make(3);
  Unit* t2 = Make(3);
  Unit* t3 = Make(3);
  EXPECT_EQ(stack.PushAttacker(Entry(a1), false), 0);
  EXPECT_EQ(stack.PushAttacker(Entry(a2), false), 0);
  EXPECT_EQ(stack.PushAttacker(Entry(Make(0)), false), 2) << "full";
  EXPECT_EQ(stack.GetAttackerSideEntry(2), nullptr);
  EXPECT_EQ(stack.GetAttackerSideEntry(-1), nullptr);

  EXPECT_EQ(stack.PushTarget(Entry(t1), false), 0);
  EXPECT_FALSE(stack.HasKind4Supporter()) << "the target itself does not count";
  EXPECT_EQ(stack.PushTarget(Entry(t2, Combat::kGuard), false), 0);
  EXPECT_TRUE(stack.HasKind4Supporter());
  EXPECT_EQ(stack.PushTarget(Entry(t3, Combat::kGuard), false), 1) << "a second guard";
  EXPECT_EQ(stack.PushTarget(Entry(t3), false), 0);
  EXPECT_EQ(stack.PushTarget(Entry(Make(3)), false), 3) << "full";
  EXPECT_EQ(stack.GetLastTarget()->unit, t3);

  EXPECT_TRUE(stack.ContainsUnit(a2));
  EXPECT_TRUE(stack.ContainsUnit(t2));
  EXPECT_FALSE(stack.ContainsUnit(nullptr));
  EXPECT_FALSE(stack.ContainsUnit(units_.back().get())) << "refused, so not held";
  EXPECT_FALSE(stack.HasWarshipTarget());
  EXPECT_FALSE(stack.HasMissingOrFlaggedUnit());
  t2->restrictions |= BattleUnitStack::kRestrictNoBattle;
  EXPECT_TRUE(stack.HasMissingOrFlaggedUnit());
  t2->restrictions = 0;

  EXPECT_EQ(stack.PopTarget().unit, t3);
  stack.TrimTargets();
  EXPECT_EQ(Units(stack.GetStack().targets), std::vector<const Unit*>{t1});
  EXPECT_EQ(stack.PopTarget().unit, t1);
  EXPECT_EQ(stack.PopTarget().unit, nullptr) << "empty";
  EXPECT_EQ(stack.PushTarget(Entry(Make(3, kShip)), false), 0);
  EXPECT_TRUE(stack.HasWarshipTarget());
  EXPECT_EQ(stack.PushTarget(BattleStackEntry{}, false), 0);
  EXPECT_TRUE(stack.HasMissingOrFlaggedUnit()) << "an entry without unit";
}

// The display copies: each side's guard right behind its main entry and
// the receiver of the other side's attacks; the attacker takes the
// player's half unless it is of ENEMY1 or attacks the player's side.
TEST_F(BattleUnitStackTest, DisplayListsPutTheGuardForwardAndEachSideOnItsHalf) {
  struct Case {
    uint8_t attackerArmy, targetArmy;
    bool attackerOnPlayerSide;
  };
  for (const Case& c : {Case{0, 3, true}, Case{1, 4, true}, Case{4, 3, true}, Case{3, 4, false},
                        Case{4, 0, false}, Case{4, 2, false}}) {
    SCOPED_TRACE(testing::Message() << int(c.attackerArmy) << " attacks " << int(c.targetArmy));
    BattleUnitStack stack(3, 3, false, false, false);
    Unit* attacker = Make(c.attackerArmy);
    Unit* target = Make(c.targetArmy);
    Unit* supporter = Make(c.targetArmy);
    Unit* guard = Make(c.targetArmy);
    stack.PushAttacker(Entry(attacker), false);
    stack.PushTarget(Entry(target), false);
    stack.PushTarget(Entry(supporter), false);
    stack.PushTarget(Entry(guard, Combat::kGuard), false);
    stack.PrepareDisplayLists();
    EXPECT_EQ(stack.IsAttackerOnPlayerSide(), c.attackerOnPlayerSide);
    const std::vector<BattleStackEntry>& targets =
        c.attackerOnPlayerSide ? stack.GetEnemySideList() : stack.GetPlayerSideList();
    const std::vector<BattleStackEntry>& attackers =
        c.attackerOnPlayerSide ? stack.GetPlayerSideList() : stack.GetEnemySideList();
    EXPECT_EQ(Units(targets), (std::vector<const Unit*>{target, guard, supporter}));
    EXPECT_EQ(Units(attackers), std::vector<const Unit*>{attacker});
    const BattleStackEntry* targetDefender =
        c.attackerOnPlayerSide ? stack.GetEnemySideDefender() : stack.GetPlayerSideDefender();
    const BattleStackEntry* attackerDefender =
        c.attackerOnPlayerSide ? stack.GetPlayerSideDefender() : stack.GetEnemySideDefender();
    ASSERT_NE(targetDefender, nullptr);
    ASSERT_NE(attackerDefender, nullptr);
    EXPECT_EQ(targetDefender->unit, guard);
    EXPECT_EQ(attackerDefender->unit, attacker) << "no guard: the main entry";
  }
  EXPECT_EQ(Units(BattleUnitStack(1, 1, false, false, false).GetStack().attackers).size(), 0u);
}

// The forecast writes each attack's hit rate to its attacker's entry and
// to the entry it is aimed at: the attack and the counter.
TEST_F(BattleUnitStackTest, HitRatesOfTheAttackAndTheCounterReachBothEntries) {
  BattleUnitStack stack(1, 1, false, false, false);
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  ASSERT_EQ(stack.PushAttacker(Entry(attacker, Combat::kWeaponAttack, true), false), 0);
  ASSERT_EQ(stack.PushTarget(Entry(target, Combat::kWeaponAttack, true), true), 0);
  const BattleStackEntry* a = stack.GetAttackerSideEntry(0);
  const BattleStackEntry* t = stack.GetTargetSideEntry(0);
  EXPECT_GT(a->shownOwnHitRate, 0);
  EXPECT_EQ(a->shownOwnHitRate, t->shownHitRateAgainst);
  EXPECT_GT(t->shownOwnHitRate, 0) << "the counter";
  EXPECT_EQ(t->shownOwnHitRate, a->shownHitRateAgainst);

  // Without weapons there is nothing to forecast.
  BattleUnitStack unarmed(1, 1, false, false, false);
  unarmed.PushAttacker(Entry(Make(0)), false);
  unarmed.PushTarget(Entry(Make(3)), true);
  EXPECT_EQ(unarmed.GetAttackerSideEntry(0)->shownOwnHitRate, 0);
  EXPECT_EQ(unarmed.GetTargetSideEntry(0)->shownOwnHitRate, 0);
}

TEST(BattleUnitStackTextTest, ActionTextsFollowTheKind) {
  Unit unit;
  struct Case {
    uint8_t kind;
    bool noAction;
    int32_t id;
  };
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 104690}, Case{2, false, 104691},
                        Case{3, false, 104800}, Case{4, false, 102680}, Case{5, false, 104810},
                        Case{6, false, 105805}, Case{6, true, 105804}, Case{7, false, 0}}) {
    unit.state = c.noAction ? Unit::kStateNoAction : 0;
    EXPECT_EQ(BattleUnitStack::GetActionTextId(&unit, c.kind), c.id) << int(c.kind);
  }
  EXPECT_EQ(BattleUnitStack::GetActionTextId(nullptr, 6), 105805);
  EXPECT_EQ(BattleUnitStack::GetActionText(&unit, 0), "");
}

}  // namespace
}  // namespace TMap
