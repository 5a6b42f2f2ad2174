// A battle's MP changes and the tension changes it shows on the map.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

class RecordedChange final : public Task {
 public:
  RecordedChange(Unit* unit, int previousLevel)
      : Task(TaskType::kNone, true), unit_(unit), previous_(previousLevel) {}
  void Update(const TaskParam& param) override {
    (void)param;
    gShown.push_back({unit_, previous_});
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

}  // namespace
}  // namespace TMap
