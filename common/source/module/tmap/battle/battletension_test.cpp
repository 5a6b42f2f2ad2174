// A battle's MP changes and the tension changes it shows on the map.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/rulesbattle.h"

namespace TMap {
namespace {

struct Shown {
  const Unit* unit;
  int previousLevel;
};
std::vector<Shown> gShown;
// What the battle showed, in order.
std::vector<std::string> gOrder;

class RecordedChange final : public Task {
 public:
  RecordedChange(Unit* unit, int previousLevel)
      : Task(TaskType::kNone, true), unit_(unit), previous_(previousLevel) {}
  void Update(const TaskParam& param) override {
    (void)param;
    gShown.push_back({unit_, previous_});
    gOrder.push_back("tension");
    End();
  }

 private:
  Unit* unit_;
  int previous_;
};

// A PLAYER unit attacks an ENEMY1 unit; the participants' results are
// written by hand and the battle control applies them.
class BattleTensionTest : public TMapTest::BattleControlFixture {
 protected:
  void SetUp() override {
    BattleControlFixture::SetUp();
    gShown.clear();
    BattlePresentation presentation;
    presentation.changeTension = [](Unit* unit, int previousLevel, bool alternative) -> Task* {
      EXPECT_FALSE(alternative);
      return new RecordedChange(unit, previousLevel);
    };
    SetBattlePresentation(presentation);
  }
  void TearDown() override {
    SetBattlePresentation({});
    BattleControlFixture::TearDown();
  }
  bool Fight(
      Unit* attacker, Unit* target,
      const std::function<void(Combat::BattleParticipant&, Combat::BattleParticipant&)>& write) {
    auto resolver = MakeResolver(attacker, target);
    write(*resolver->GetParticipantAt(0), *resolver->GetDefender(0));
    return Run(std::move(resolver));
  }
  static int Level(const Unit* unit) { return unit->GetCharacter(0)->getTensionLevel(); }
};

// The attacker starts at a level; its MP moves by the battle's results.
// A change of level is shown with the level left; a change within the
// level is not; a pilot drained to nothing by the opponent alone keeps
// 1 MP unshown; a pilot at the high level who destroys its target goes
// to the top.
TEST_F(BattleTensionTest, AChangeOfTheAttackersLevelIsShownWithTheLevelItLeft) {
  struct Case {
    const char* name;
    int startLevel;
    int16_t use, gain, loss, byOpponent;
    bool destroyTarget;
    int levelAfter;
    bool shown;
  } cases[] = {
      {"rise", 1, 0, 9999, 0, 0, false, 4, true},
      {"fall", 3, 0, 0, 9999, 0, false, 0, true},
      {"within the level", 4, 0, 5, 0, 0, false, 4, false},
      {"drained by the opponent", 2, 0, 0, 0, -9999, false, 1, false},
      {"weapon cost empties", 2, -9999, 0, 0, 0, false, 0, true},
      {"high level and a kill", 4, 0, 5, 0, 0, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gShown.clear();
    Unit* attacker = Make(0);
    Unit* target = Make(3);
    attacker->SetTensionLevel(c.startLevel);
    ASSERT_EQ(Level(attacker), c.startLevel);
    ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
      a.mpUse = c.use;
      a.mpGain = c.gain;
      a.mpLoss = c.loss;
      a.mpChangeByOpponent = c.byOpponent;
      if (c.destroyTarget) t.damageTaken = target->hp;
    }));
    EXPECT_EQ(Level(attacker), c.levelAfter);
    if (c.shown) {
      ASSERT_EQ(gShown.size(), 1u);
      EXPECT_EQ(gShown[0].unit, attacker);
      EXPECT_EQ(gShown[0].previousLevel, c.startLevel);
    } else {
      EXPECT_TRUE(gShown.empty());
    }
  }
}

class RecordedCursor final : public Task {
 public:
  RecordedCursor() : Task(TaskType::kNone, true) {}
  void Update(const TaskParam& param) override {
    (void)param;
    gOrder.push_back("cursor");
    End();
  }
};

// The same battles on pilots and machines with the tension abilities; the
// cursor moving to the unit stands for the MP bar shown with it.
class BattleTensionAbilityTest : public BattleTensionTest {
 protected:
  std::map<Database::Table, std::string> Data() override { return TMapTest::BattleAbilityTables(); }
  void SetUp() override {
    BattleTensionTest::SetUp();
    gOrder.clear();
    BattlePresentation presentation = GetBattlePresentation();
    presentation.moveCursor = [](const Unit*) -> Task* { return new RecordedCursor(); };
    SetBattlePresentation(presentation);
  }
};

// A pilot whose tension holds, falling from level 2 or above to level 1
// or below, is kept just above the first band (40 % of 400, plus 1); not
// from level 1, not without the ability, not while the unit's status
// marker is set.
TEST_F(BattleTensionAbilityTest, AHoldingPilotFallsNoLowerThanJustAboveTheFirstBand) {
  struct Case {
    const char* name;
    const Database::SpecId* pilot;
    int startLevel;
    bool marker;
    int mp;
  } const cases[] = {
      {"hold", &TMapTest::kHoldPilot, 3, false, 161},
      {"the other hold", &TMapTest::kAltHoldPilot, 2, false, 161},
      {"no hold", &RulesTest::kCrew, 3, false, 0},
      {"from level 1", &TMapTest::kHoldPilot, 1, false, 0},
      {"status marker", &TMapTest::kHoldPilot, 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(0, RulesTest::kUnit, *c.pilot);
    Unit* target = Make(3);
    attacker->SetTensionLevel(c.startLevel);
    ASSERT_EQ(Level(attacker), c.startLevel);
    if (c.marker) attacker->state |= Unit::kStateStatusMarker;
    ASSERT_TRUE(Fight(attacker, target, [](auto& a, auto& t) {
      (void)t;
      a.mpUse = -9999;
    }));
    EXPECT_EQ(attacker->GetMp(), c.mp);
  }
}

// After the battle the machine's share of its maximum HP (0.2 % of 3000)
// and the pilot's skill (10 % of the tension maximum of 400) raise MP
// still below its maximum. A bonus that keeps the pilot at or above the
// level it started from shows before the tension change; one after a fall
// shows after it.
TEST_F(BattleTensionAbilityTest, TheTensionBonusShowsBeforeARiseAndAfterAFall) {
  struct Case {
    const char* name;
    const Database::SpecId* machine;
    const Database::SpecId* pilot;
    int startLevel;
    int16_t gain, loss;
    int mp;
    std::vector<std::string> order;
  } const cases[] = {
      {"rise, machine and pilot",
       &TMapTest::kSpiritedUnit,
       &TMapTest::kBonusPilot,
       1,
       200,
       0,
       80 + 200 + 6 + 40,
       {"cursor", "tension"}},
      {"rise, pilot only",
       &RulesTest::kUnit,
       &TMapTest::kBonusPilot,
       1,
       200,
       0,
       80 + 200 + 40,
       {"cursor", "tension"}},
      {"rise, machine only",
       &TMapTest::kSpiritedUnit,
       &RulesTest::kCrew,
       1,
       200,
       0,
       80 + 200 + 6,
       {"cursor", "tension"}},
      {"fall",
       &TMapTest::kSpiritedUnit,
       &TMapTest::kBonusPilot,
       3,
       0,
       9999,
       6 + 40,
       {"tension", "cursor"}},
      {"neither", &RulesTest::kUnit, &RulesTest::kCrew, 1, 200, 0, 80 + 200, {"tension"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gOrder.clear();
    Unit* attacker = Make(0, *c.machine, *c.pilot);
    Unit* target = Make(3);
    attacker->SetTensionLevel(c.startLevel);
    ASSERT_EQ(Level(attacker), c.startLevel);
    if (c.startLevel == 1) {
      ASSERT_EQ(attacker->GetMp(), 80);
    }
    ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
      (void)t;
      a.mpGain = c.gain;
      a.mpLoss = c.loss;
    }));
    EXPECT_EQ(attacker->GetMp(), c.mp);
    EXPECT_EQ(gOrder, c.order);
  }
}

}  // namespace
}  // namespace TMap
