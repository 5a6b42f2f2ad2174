#pragma once
// Fixtures for the battle tests on the rules data set: map units linked to
// the fixture's members (RulesUnitFixture), and battles of the attacker's
// rifle run by the battle control on a bare map, its registry installed as
// the map's root for the test (BattleControlFixture).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMapTest {

class RulesUnitFixture : public RulesTest::RulesFixture {
 protected:
  void TearDown() override {
    units_.clear();
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    RulesFixture::TearDown();
  }
  // A unit of `machine` in `army` at full HP and EN, linked to its member.
  TMap::Unit* Make(uint8_t army, const Database::SpecId& machine = RulesTest::kUnit) {
    Military::Member* member = NewMember(machine, RulesTest::kCrew, army);
    units_.push_back(std::make_unique<TMap::Unit>());
    TMap::Unit* unit = units_.back().get();
    member->setUnit(unit);
    unit->terrainLayer = 0;
    unit->hp = unit->GetMaxHp();
    unit->en = unit->GetMaxEn();
    return unit;
  }

  std::vector<std::unique_ptr<TMap::Unit>> units_;
};

class BattleControlFixture : public RulesUnitFixture {
 protected:
  void SetUp() override {
    RulesUnitFixture::SetUp();
    TMap::SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    TMap::SetRoot(nullptr);
    RulesUnitFixture::TearDown();
  }
  // The exchange of the attacker's rifle against the target, unresolved.
  static std::unique_ptr<Combat::CombatResolver> MakeResolver(TMap::Unit* attacker,
                                                              TMap::Unit* target) {
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry a;
    a.unit = attacker;
    a.weapon = attacker->GetMember()->getMachine()->findWeapon(RulesTest::kRifle);
    Combat::BattleStackEntry t;
    t.unit = target;
    stack.attackers.push_back(a);
    stack.targets.push_back(t);
    return std::make_unique<Combat::CombatResolver>(stack);
  }
  // Runs the control over the resolver to its end, `eachFrame` after each
  // pass; false when it does not end.
  bool Run(std::unique_ptr<Combat::CombatResolver> resolver,
           const std::function<void()>& eachFrame = {}) {
    auto* control = new TMap::BattleControlTask(std::move(resolver), true);
    registry_.AddTask(control, TMap::Task::kPriorityLast);
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    for (int frame = 0; frame < 100; ++frame) {
      registry_.MergeNewTasks();
      registry_.RunPass(TMap::TaskParam{&buttons, &mouse, 0.016f, 0});
      if (eachFrame) eachFrame();
      if (!registry_.HoldsTask(control)) return true;
    }
    return false;
  }

  TMap::TaskRegistry registry_;
};

}  // namespace TMapTest
