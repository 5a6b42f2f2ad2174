#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

using MoveTest::MoveUnitRecord;

constexpr const char* kCmdPilot = "G1300C00100";
constexpr const char* kCmdCaptain = "G1300C00300";
constexpr const char* kCmdEnemyPilot = "G1400C00100";
namespace C = UnitCommand;

// A player's warship group (the warship at (3, 3) with two team members
// beside it), a lone player unit at (8, 3), and an enemy unit at (8, 8);
// the player's phase is played. The units fly over the plain, whose
// ground is open to them: before the move they may land.
class UnitCommandListTest : public MoveTest::MoveWorldTest {
 protected:
  void SetUp() override {
    MoveWorldTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    ASSERT_NE(
        world_->Build(2, cells,
                      {{0, true, false, MoveTest::kPlayerShip, 3, 3, "ship", kCmdCaptain},
                       {0, false, true, MoveTest::kPlayerUnit, 4, 3, "member1", kCmdPilot},
                       {0, false, false, MoveTest::kPlayerUnit, 3, 4, "member2", kCmdPilot},
                       {0, true, false, MoveTest::kPlayerUnit, 8, 3, "lone", kCmdPilot},
                       {3, true, false, MoveTest::kEnemyUnit, 8, 8, "enemy", kCmdEnemyPilot}}),
        nullptr);
    for (const char* label : {"ship", "member1", "member2", "lone", "enemy"}) {
      ASSERT_NE(world_->Labelled(label), nullptr) << label;
    }
  }
  static Unit* U(const char* label) { return world_->Labelled(label); }
};

TEST_F(UnitCommandListTest, CommandsComeInTheirOrderForTheSituation) {
  struct Case {
    const char* name;
    const char* unit;
    int mode;
    std::function<void(UnitCommandFacts&)> facts;
    std::function<void()> setup;
    std::vector<uint16_t> ids;
  };
  const auto none = [](UnitCommandFacts&) {};
  const auto nothing = [] {};
  const std::vector<Case> cases = {
      {"an enemy in the player's phase shows its status only",
       "enemy",
       0,
       none,
       nothing,
       {C::kStatus}},
      {"a lone unit (its group has no warship: a raid group)",
       "lone",
       0,
       none,
       nothing,
       {C::kMove, C::kAttack, C::kSkillSet, C::kLand, C::kStatus, C::kWait}},
      {"attack without a target is not offered by option",
       "lone",
       0,
       [](UnitCommandFacts& f) { f.attackWithoutTarget = false; },
       nothing,
       {C::kMove, C::kSkillSet, C::kLand, C::kStatus, C::kWait}},
      {"no wait in the top menu by option",
       "lone",
       0,
       [](UnitCommandFacts& f) { f.noWaitInTopMenu = true; },
       nothing,
       {C::kMove, C::kAttack, C::kSkillSet, C::kLand, C::kStatus}},
      {"a finished unit",
       "lone",
       0,
       none,
       [] { U("lone")->state |= Unit::kStateFinished; },
       {C::kStatus}},
      {"the warship moves its group, turns and spreads its scatter field",
       "ship",
       0,
       none,
       nothing,
       {C::kGroupMove, C::kMove, C::kAttack, C::kGroupAttack, C::kSkillSet, C::kChangeDirection,
        C::kLand, C::kScatter, C::kStatus, C::kWait}},
      {"no group move by option",
       "ship",
       0,
       [](UnitCommandFacts& f) { f.noGroupMove = true; },
       nothing,
       {C::kMove, C::kAttack, C::kGroupAttack, C::kSkillSet, C::kChangeDirection, C::kLand,
        C::kScatter, C::kStatus, C::kWait}},
      {"a team member with others of its group still to act",
       "member1",
       0,
       none,
       nothing,
       {C::kGroupMove, C::kMove, C::kAttack, C::kLand, C::kStatus, C::kWait}},
      {"the group move counts only those still to act",
       "member1",
       0,
       none,
       [] {
         U("ship")->state |= Unit::kStateFinished;
         U("member2")->state |= Unit::kStateFinished;
       },
       {C::kMove, C::kAttack, C::kLand, C::kStatus, C::kWait}},
      {"after a move", "lone", 1, none, nothing, {C::kAttack, C::kClose, C::kWait}},
      {"after a move onto its group's warship",
       "member1",
       1,
       none,
       [] { U("member1")->cell = U("ship")->cell; },
       {C::kReturnAboard}},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup();
    UnitCommandFacts facts;
    facts.phase = 0;
    c.facts(facts);
    UnitCommandList list;
    EXPECT_TRUE(BuildUnitCommandList(c.mode, U(c.unit), facts, UnitCommandServices(), true, true,
                                     false, false, &list))
        << c.name;
    EXPECT_EQ(list.Ids(), c.ids) << c.name;
  }
}

TEST_F(UnitCommandListTest, TheSkillSetShowsTheUsesLeft) {
  // Warships and group masters have nine uses, raid group members five;
  // the number packs the uses left and the limit.
  struct Case {
    const char* unit;
    uint8_t used;
    int32_t number;  // -1: not offered
  };
  for (const Case& c : {Case{"ship", 0, 9 * 16 + 9}, Case{"ship", 8, 1 * 16 + 9},
                        Case{"ship", 9, -1}, Case{"lone", 0, 5 * 16 + 5}, Case{"lone", 4, 16 + 5},
                        Case{"lone", 5, -1}, Case{"member1", 0, -1}}) {
    U(c.unit)->skillUseCount = c.used;
    UnitCommandList list;
    ASSERT_TRUE(BuildUnitCommandList(0, U(c.unit), UnitCommandFacts(), UnitCommandServices(), false,
                                     false, false, false, &list));
    const auto it = std::find_if(list.items.begin(), list.items.end(),
                                 [](const UnitCommandItem& i) { return i.id == C::kSkillSet; });
    EXPECT_EQ(it == list.items.end() ? -1 : it->number, c.number) << c.unit << " " << int{c.used};
  }
}

TEST_F(UnitCommandListTest, GroupAttacksShowTheirCostAndNeedTheirEn) {
  Unit* ship = U("ship");
  UnitCommandFacts facts;
  struct Case {
    bool found;
    int32_t en;
    uint32_t state;
    bool selectable;
  };
  for (const Case& c :
       {Case{true, 250, 0, true}, Case{false, 250, 0, false}, Case{true, 29, 0, false},
        Case{true, 30, 0, true}, Case{true, 250, 1u << 17, false}}) {
    ship->en = c.en;
    ship->state = c.state;
    UnitCommandList list;
    ASSERT_TRUE(BuildUnitCommandList(0, ship, facts, UnitCommandServices(), c.found, true, false,
                                     false, &list));
    const auto it = std::find_if(list.items.begin(), list.items.end(),
                                 [](const UnitCommandItem& i) { return i.id == C::kGroupAttack; });
    ASSERT_NE(it, list.items.end());
    EXPECT_EQ(it->number, 30);
    EXPECT_EQ(it->selectable, c.selectable) << c.found << " " << c.en << " " << c.state;
    EXPECT_EQ(CanPayGroupAttack(ship), c.en >= 30 && c.state == 0);
  }
  // Not shown: not offered at all.
  UnitCommandList list;
  ASSERT_TRUE(BuildUnitCommandList(0, ship, facts, UnitCommandServices(), true, false, false, false,
                                   &list));
  EXPECT_FALSE(list.Has(C::kGroupAttack));
  EXPECT_FALSE(BuildUnitCommandList(0, nullptr, facts, UnitCommandServices(), true, true, true,
                                    true, &list));
  EXPECT_TRUE(list.items.empty());
}

TEST_F(UnitCommandListTest, UnitsStillToActAreOnAnEnabledMapAndUnfinished) {
  EXPECT_TRUE(CanStillAct(U("lone")));
  U("lone")->state |= Unit::kStateFinished;
  EXPECT_FALSE(CanStillAct(U("lone")));
  EXPECT_TRUE(CanStillAct(U("member1")));
  world_->GetMap()->SetEnabled(false);
  EXPECT_FALSE(CanStillAct(U("member1")));
  world_->GetMap()->SetEnabled(true);
  world_->GetMap()->RemoveObject(U("member1"), Unit::kNotPlaced, false);
  EXPECT_FALSE(CanStillAct(U("member1")));
  EXPECT_FALSE(CanStillAct(nullptr));
}

TEST_F(UnitCommandListTest, TheWarshipsGroupAttackNeedsTargetsInItsReach) {
  std::vector<Unit*> partners{U("enemy")};
  std::vector<Unit*> targets{U("enemy")};
  // Not a warship: nothing, and both lists emptied.
  EXPECT_FALSE(CollectGroupAttackPartners(U("lone"), &partners, &targets));
  EXPECT_TRUE(partners.empty());
  EXPECT_TRUE(targets.empty());
  EXPECT_FALSE(CollectRaidAttackPartners(U("lone"), &partners, &targets)) << "no raid group";
  // The enemy stands far beyond the group's command reach.
  EXPECT_FALSE(CollectGroupAttackPartners(U("ship"), &partners, &targets));
  EXPECT_TRUE(targets.empty());
  EXPECT_FALSE(IsAttackableByList(U("lone"), {U("member1")}, U("member2"))) << "not an opponent";
}

}  // namespace
}  // namespace TMap
