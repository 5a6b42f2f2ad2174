// Map weapons against carrier platforms, SFS units and a defensive
// ability on a real stage of the sample data: a platform in the area
// stands for its rider, a weapon that passes over SFS units leaves them
// out, the unit-bound effect of a weapon that hits mounts too plays on the
// platform, not on its rider, and a target whose speed defence acted shows
// that ability's effect before its damage number.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponworld.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

using namespace MoveTest::MapWeapons;

constexpr const char* kSfs = "G1300U00300";    // an SFS, the platform others ride
constexpr const char* kRider = "G1300U00200";  // rides an SFS of its group
constexpr uint8_t kPlain = 6;
constexpr uint8_t kMountsToo = 18;
constexpr uint8_t kPassesSfs = 26;
// The rider's machine also gets the machine ability 1010 (speed defence),
// whose effect the map shows as effect 40086.
constexpr const char* kSpeedDefencePatch =
    "src['machine_abilities'].append({'id': 1010, 'name': 'Speed Defence', 'always': True,\n"
    "    'description': {'text': 'Turns hits aside at speed.'}})\n"
    "unit(src, 'G1300U00200')['abilities'] = [10, 40, 1010]\n";
constexpr int32_t kSpeedDefenceEffect = 40086;

// P (the player's unit) at (4, 4) of a 10 x 8 plain; the enemy R rides
// the enemy SFS C at (5, 1); a lone enemy SFS S at (4, 2) and an enemy E
// at (7, 5); D, of R's machine, on its own at (0, 7). The hook from P
// facing up covers (4, 3), (4, 2), (4, 1) and (5, 1).
class MapWeaponRidersTest : public MoveTest::MapWeaponWorldTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(std::string(kPatch) + kSpeedDefencePatch); }

  void SetUp() override {
    MapWeaponWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(BuildWithUser({{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
                                           {3, true, false, kRider, 5, 0, "R"},
                                           {3, false, false, kSfs, 5, 1, "C"},
                                           {3, true, false, kSfs, 4, 2, "S"},
                                           {3, true, false, MoveTest::kEnemyUnit, 7, 5, "E"},
                                           {3, true, false, kRider, 0, 7, "D"}}));
    world_->GetStage()->SwitchMap(0);
    carrier_ = world_->Labelled("C");
    rider_ = world_->Labelled("R");
    carrier_->SetRider(rider_);
    ASSERT_EQ(rider_->mount, carrier_);
    ASSERT_TRUE(carrier_->IsCarrierPlatform());
    user_->SetDirection(0, true);
  }
  // The user's map weapon `number` with another attribute, over a copy of
  // its record.
  Military::MachineWeapon WithAttribute(uint8_t number, uint8_t attribute) {
    Military::MachineWeapon weapon = user_->GetWeaponViewById(number);
    EXPECT_TRUE(weapon);
    auto& bytes = records_.emplace_back();
    std::copy_n(weapon.spec.Data(), bytes.size(), bytes.begin());
    bytes[23] = attribute;
    weapon.spec = Database::WeaponSpec(bytes.data());
    return weapon;
  }
  // The user attacking `targets` (in this order) with `weapon`.
  Combat::BattleUnitStack StackOf(const Military::MachineWeapon& weapon,
                                  std::initializer_list<Unit*> targets) {
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry attacker;
    attacker.unit = user_;
    attacker.weapon = weapon;
    stack.attackers.push_back(attacker);
    for (Unit* target : targets) {
      Combat::BattleStackEntry entry;
      entry.unit = target;
      stack.targets.push_back(entry);
    }
    return stack;
  }
  static std::vector<Unit*> Sorted(std::vector<Unit*> units) {
    std::sort(units.begin(), units.end());
    return units;
  }

  Unit* carrier_ = nullptr;
  Unit* rider_ = nullptr;
  std::deque<std::array<uint8_t, Database::WeaponSpec::kSize>> records_;
};

TEST_F(MapWeaponRidersTest, APlatformStandsForItsRiderAndSfsUnitsArePassedOverByTheirWeapon) {
  struct Case {
    const char* name;
    uint8_t weapon;
    uint8_t attribute;
    std::vector<const char*> targets;
  } cases[] = {
      {"the hook, plain", kEveryone, kPlain, {"S", "R"}},
      {"the hook, passing SFS units", kEveryone, kPassesSfs, {"R"}},
      {"the whole map, plain", kStorm, kPlain, {"D", "E", "P", "R", "S"}},
      {"the whole map, passing SFS units", kStorm, kPassesSfs, {"D", "E", "P", "R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapWeaponTargetArea area(user_, WithAttribute(c.weapon, c.attribute), 0, false);
    std::vector<Unit*> expected;
    for (const char* label : c.targets) expected.push_back(world_->Labelled(label));
    if (c.weapon == kEveryone) {
      // In the order of the shape's cells, the rider once.
      EXPECT_EQ(area.targets, expected);
    } else {
      EXPECT_EQ(Sorted(area.targets), Sorted(expected));
    }
    EXPECT_EQ(std::count(area.targets.begin(), area.targets.end(), carrier_), 0);
  }
}

// The battle of a unit-bound weapon against the rider and its platform
// (the platform listed after its rider, as the aiming hands them over):
// one that hits mounts too plays its effect on the platform only, the
// others on both.
TEST_F(MapWeaponRidersTest, TheUnitBoundEffectOfAWeaponHittingMountsSkipsTheCarriedUnit) {
  struct Case {
    uint8_t attribute;
    std::vector<Unit*> shownOn;
  } cases[] = {
      {kMountsToo, {carrier_}},
      {35, {carrier_}},
      {kPassesSfs, {rider_, carrier_}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    const Military::MachineWeapon weapon = WithAttribute(kEveryone, c.attribute);
    ASSERT_EQ(weapon.hitsMountToo(), c.attribute != kPassesSfs);
    Combat::BattleUnitStack stack = StackOf(weapon, {rider_, carrier_});
    Combat::CombatResolver resolver(stack);
    resolver.Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
    ASSERT_EQ(resolver.GetAttackRecordCount(), 2);
    const MapWeaponBattle battle(resolver, {{4, 3}, {4, 2}, {4, 1}, {5, 1}});
    // area | the effects | wait | cursor | end of the area
    ASSERT_GE(battle.GetStepCount(), 2u);
    const auto* manager = dynamic_cast<const SimpleTaskManager*>(battle.GetStep(1));
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetPendingCount(), c.shownOn.size());
    for (size_t i = 0; i < c.shownOn.size(); ++i) {
      const auto* sequence = dynamic_cast<const SimpleTaskManager*>(manager->GetPending(i));
      ASSERT_NE(sequence, nullptr);
      ASSERT_GE(sequence->GetPendingCount(), 1u);
      const auto* effect = dynamic_cast<const EffectPlayer*>(sequence->GetPending(0));
      ASSERT_NE(effect, nullptr);
      EXPECT_EQ(effect->cellX, c.shownOn[i]->cell.x) << i;
      EXPECT_EQ(effect->cellY, c.shownOn[i]->cell.y) << i;
      EXPECT_EQ(effect->ssaIndex, c.attribute == kPassesSfs ? 3 : 1) << i;
    }
  }
}

// The default presentation: the target whose speed defence took part in
// the hit shows its effect after the wait and before the number; a target
// without it goes straight to its number.
TEST_F(MapWeaponRidersTest, AnActedSpeedDefenceShowsItsEffectBeforeTheNumber) {
  TMapTest::ListBytes file;
  file.Magic("TMEL").U32(1).U32(static_cast<uint32_t>(kSpeedDefenceEffect)).Text("speed").U32(0);
  EffectList list;
  ASSERT_TRUE(list.ReadEffectList(file.Data(), file.Size()));
  // The map's list is the test's while it runs.
  struct ListInUse {
    explicit ListInUse(const EffectList* list) : previous(GetMapEffectList()) {
      SetMapEffectList(list);
    }
    ~ListInUse() { SetMapEffectList(previous); }
    const EffectList* previous;
  } inUse(&list);
  Unit* defended = world_->Labelled("D");
  Unit* plain = world_->Labelled("E");
  Combat::BattleUnitStack stack = StackOf(WithAttribute(kEveryone, kPlain), {defended, plain});
  Combat::CombatResolver resolver(stack);
  resolver.Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
  ASSERT_EQ(resolver.GetAttackRecordCount(), 2);
  {
    const MapWeaponBattle battle(resolver, {{0, 7}, {7, 5}});
    // area | hits | the targets' sequences | ...
    ASSERT_GE(battle.GetStepCount(), 3u);
    const auto* damage = dynamic_cast<const SimpleTaskManager*>(battle.GetStep(2));
    ASSERT_NE(damage, nullptr);
    ASSERT_EQ(damage->GetPendingCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto* sequence = dynamic_cast<const SimpleTaskManager*>(damage->GetPending(i));
      ASSERT_NE(sequence, nullptr);
      ASSERT_GE(sequence->GetPendingCount(), 3u);
      const auto* effect = dynamic_cast<const EffectPlayer*>(sequence->GetPending(1));
      if (i == 0) {
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetName(), "speed");
        EXPECT_EQ(effect->cellX, defended->cell.x);
        EXPECT_EQ(effect->cellY, defended->cell.y);
        EXPECT_NE(dynamic_cast<const NewDamageEffect*>(sequence->GetPending(2)), nullptr);
      } else {
        EXPECT_EQ(effect, nullptr);
        EXPECT_NE(dynamic_cast<const NewDamageEffect*>(sequence->GetPending(1)), nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace TMap
