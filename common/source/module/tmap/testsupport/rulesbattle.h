#pragma once
// Fixtures for the battle tests on the rules data set: map units linked to
// the fixture's members (RulesUnitFixture), and battles of the attacker's
// rifle run by the battle control on a bare map, its registry installed as
// the map's root for the test (BattleControlFixture).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
  TMap::Unit* Make(uint8_t army, const Database::SpecId& machine = RulesTest::kUnit,
                   const Database::SpecId& pilot = RulesTest::kCrew) {
    Military::Member* member = NewMember(machine, pilot, army);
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

// The rules data set with the abilities the battle results read: the
// machine abilities 250 (the change gauge, full at 20,000 and counting every
// rifle hit: a barrier of a flat 1) and 1000 (tension from the maximum HP)
// in the places of 120 and 900 (the field and the granted ability, which
// these tests do not use), each on a machine of its own, and pilots that
// hold their tension (3250, 4160) or gain it after a battle (4300: 10 %
// of the tension maximum).
inline const Database::SpecId kGaugeUnit = Database::MakeSpecId("G1300U00600");
inline const Database::SpecId kSpiritedUnit = Database::MakeSpecId("G1300U00700");
inline const Database::SpecId kHoldPilot = Database::MakeSpecId("G1300C00400");
inline const Database::SpecId kAltHoldPilot = Database::MakeSpecId("G1300C00500");
inline const Database::SpecId kBonusPilot = Database::MakeSpecId("G1300C00600");
inline constexpr int32_t kGaugeFull = 20000;

inline std::map<Database::Table, std::string> BattleAbilityTables() {
  using RulesTest::Description;
  std::map<Database::Table, std::string> t = RulesTest::Tables();
  RulesTest::AbilityRecords abilities = RulesTest::AbilityTableRecords();
  abilities.machine[RulesTest::kField] = {250, 0, Description().V(74, 1001).V(92, 21000)};
  abilities.machine[RulesTest::kGranted] = {1000, 0, Description()};
  const size_t effectsAt = abilities.effects.size();
  for (uint16_t code : {3250, 4160}) abilities.effects.push_back({code, 0, Description()});
  abilities.effects.push_back({4300, 0, Description().V(92, 10)});
  t[Database::kAbilitySpecList] = RulesTest::AbilityImage(abilities);
  RulesTest::MachineRecords machines = RulesTest::MachineTableRecords();
  RulesTest::MachineRecord gauge = machines.units[2];  // the heavy, 150,000 HP
  gauge.id = gauge.profile = kGaugeUnit;
  gauge.abilities = {RulesTest::kTensionTable, RulesTest::kField};
  RulesTest::MachineRecord spirited = machines.units[0];
  spirited.id = spirited.profile = kSpiritedUnit;
  spirited.abilities = {RulesTest::kTensionTable, RulesTest::kGranted};
  machines.units.push_back(gauge);
  machines.units.push_back(spirited);
  t[Database::kMachineSpecList] = RulesTest::Machines(machines.units, machines.warships);
  std::vector<RulesTest::CharacterRecord> characters = RulesTest::CharacterRecords();
  const auto pilot = [&](const Database::SpecId& id, size_t effect) {
    RulesTest::CharacterRecord r = characters[1];  // the crew member
    r.id = id;
    r.skills[0] = RulesTest::EffectAt(static_cast<RulesTest::EffectIndex>(effectsAt + effect));
    return r;
  };
  characters.push_back(pilot(kHoldPilot, 0));
  characters.push_back(pilot(kAltHoldPilot, 1));
  characters.push_back(pilot(kBonusPilot, 2));
  t[Database::kCharacterSpecList] = RulesTest::Characters(characters);
  return t;
}

}  // namespace TMapTest
