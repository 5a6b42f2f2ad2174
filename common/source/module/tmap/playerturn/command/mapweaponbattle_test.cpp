#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/mapweapontrackdamage.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/playerturn/command/commandsteps.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap {
namespace {

using RulesTest::kCrew;
using RulesTest::kUnit;

// The weapon bytes the battle reads, over a record of its own.
struct WeaponBytes {
  uint8_t attribute = 6;
  uint8_t aim = 0;
  uint8_t targetKind = 0;
  uint8_t targetCount = 0;
  uint8_t directional = 0;
};

class MapWeaponBattleBuildTest : public RulesTest::RulesFixture {
 protected:
  void SetUp() override {
    RulesFixture::SetUp();
    SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    units_.clear();
    RulesFixture::TearDown();
  }
  Unit* Make(uint8_t army, CellPos cell, bool pilot = true) {
    Military::Member* member = NewMember(kUnit, pilot ? kCrew : Database::SpecId{}, army);
    units_.push_back(std::make_unique<Unit>());
    Unit* unit = units_.back().get();
    member->setUnit(unit);
    unit->cell = cell;
    unit->hp = unit->GetMaxHp();
    return unit;
  }
  // The attacker's map weapon of the given bytes against the targets,
  // unresolved (the tests write the results they need).
  std::unique_ptr<Combat::CombatResolver> MakeResolver(Unit* attacker,
                                                       const std::vector<Unit*>& targets,
                                                       const WeaponBytes& bytes) {
    record_.fill(0);
    record_[20] = 9;  // number: the script's effect kind
    record_[21] = Database::WeaponSpec::kMapWeaponKind;
    record_[23] = bytes.attribute;
    record_[30] = bytes.directional;
    record_[31] = bytes.aim;
    record_[32] = bytes.targetKind;
    record_[33] = bytes.targetCount;
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry a;
    a.unit = attacker;
    a.weapon = Military::MachineWeapon(Database::WeaponSpec(record_.data()), nullptr);
    stack.attackers.push_back(a);
    for (Unit* target : targets) {
      Combat::BattleStackEntry t;
      t.unit = target;
      stack.targets.push_back(t);
    }
    return std::make_unique<Combat::CombatResolver>(stack);
  }

  TaskRegistry registry_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::array<uint8_t, Database::WeaponSpec::kSize> record_{};
};

TEST_F(MapWeaponBattleBuildTest, TheEffectPlaysWhereTheWeaponAimsOrOnItsTargets) {
  const std::vector<CellPos> area = {{3, 4}, {4, 4}, {5, 4}};
  struct Case {
    const char* name;
    WeaponBytes bytes;
    int defenders;
    CellPos cell;
    int32_t origin;
  } cases[] = {
      {"a charge ends on the last cell",
       {6, 2, 0, 0},
       1,
       {5, 4},
       MapWeaponBattle::kOriginChargeEnd},
      {"an aim point is the first cell", {6, 1, 0, 0}, 1, {3, 4}, MapWeaponBattle::kOriginAimPoint},
      {"picked targets, two: the attacker",
       {6, 0, 2, 2},
       2,
       {1, 1},
       MapWeaponBattle::kOriginTarget},
      {"picked targets, one: the target", {6, 0, 2, 1}, 1, {7, 2}, MapWeaponBattle::kOriginTarget},
      {"picked targets, none: the first cell",
       {6, 0, 2, 1},
       0,
       {3, 4},
       MapWeaponBattle::kOriginTarget},
      {"picked targets without a count",
       {6, 0, 2, 0},
       1,
       CellPos::None(),
       MapWeaponBattle::kOriginAttacker},
      {"self-destruction", {24, 0, 0, 0}, 1, CellPos::None(), MapWeaponBattle::kOriginSelfDestruct},
      {"a fixed area", {6, 0, 0, 0}, 1, CellPos::None(), MapWeaponBattle::kOriginAttacker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(0, {1, 1});
    std::vector<Unit*> targets;
    for (int i = 0; i < c.defenders; ++i)
      targets.push_back(Make(3, {7, static_cast<int16_t>(2 + i)}));
    const auto resolver = MakeResolver(attacker, targets, c.bytes);
    const MapWeaponBattle battle(*resolver, area);
    EXPECT_EQ(battle.GetEffectCell(), c.cell);
    EXPECT_EQ(battle.GetEffectOrigin(), c.origin);
    EXPECT_EQ(battle.GetEffectKind(), 9);
    EXPECT_EQ(attacker->explosionCell,
              c.origin == MapWeaponBattle::kOriginSelfDestruct ? attacker->cell : CellPos::None());
    // The area comes first; with nobody hit a one-second pause follows.
    ASSERT_GE(battle.GetStepCount(), 2u);
    const auto* start = dynamic_cast<const StartTask*>(battle.GetStep(0));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetHandedTypeId(), MapWeaponBattle::kAreaTypeId);
    const auto* pause = dynamic_cast<const Wait*>(battle.GetStep(1));
    EXPECT_EQ(pause != nullptr && pause->GetSeconds() == 1.0f, c.defenders == 0);
    // Self-destruction takes the attacker off the map among the closing
    // steps, right after the area ends.
    bool attackerLeaves = false;
    for (size_t i = 1; i < battle.GetStepCount(); ++i) {
      const auto* leave = dynamic_cast<const DisappearUnit*>(battle.GetStep(i));
      if (leave != nullptr && leave->GetUnit() == attacker) {
        attackerLeaves = dynamic_cast<const EndTask*>(battle.GetStep(i - 1)) != nullptr;
      }
    }
    EXPECT_EQ(attackerLeaves, c.origin == MapWeaponBattle::kOriginSelfDestruct);
  }
}

TEST_F(MapWeaponBattleBuildTest, OnlyDestroyedTargetsTheBattleMayRemoveAreHandedToTheRemoval) {
  struct Case {
    const char* name;
    uint8_t army;
    bool pilot;
    bool destroyed;
    bool defeatForm;
    bool keepSetting;
    bool removed;
  } cases[] = {
      {"a destroyed enemy", 3, true, true, false, false, true},
      {"an enemy that survives", 3, true, false, false, false, false},
      {"a destroyed enemy kept for its event", 3, true, true, false, true, false},
      {"a destroyed player unit with a pilot", 0, true, true, false, false, false},
      {"a destroyed player unit without a pilot", 0, false, true, false, false, true},
      {"a destroyed guest unit with a pilot", 1, true, true, false, false, true},
      {"a destroyed player unit with a defeat form", 0, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(3, {1, 1});
    Unit* target = Make(c.army, {2, 1}, c.pilot);
    Unit* survivor = Make(c.army, {3, 1}, c.pilot);
    if (c.keepSetting) target->settings.flags |= 1u << 2;
    auto resolver = MakeResolver(attacker, {target, survivor}, {});
    Combat::BattleParticipant& hit = *resolver->GetDefender(0);
    if (c.destroyed) hit.damageTaken = hit.hp;
    if (c.defeatForm) hit.formChangeTarget = target->GetMember()->getMachine();
    const MapWeaponBattle battle(*resolver, {{2, 1}, {3, 1}});
    EXPECT_EQ(battle.GetRemovedUnits(),
              c.removed ? std::vector<Unit*>{target} : std::vector<Unit*>{});
    // The removal is the last step, a 0.2-second schedule of removals.
    const auto* removal =
        dynamic_cast<const SimpleTaskManager*>(battle.GetStep(battle.GetStepCount() - 1));
    const bool last = removal != nullptr && removal->GetInterval() == 0.2f &&
                      removal->GetPendingCount() == 1 &&
                      dynamic_cast<const DisappearUnit*>(removal->GetPending(0)) != nullptr;
    EXPECT_EQ(last, c.removed);
  }
}

// The map-weapon list's camera kinds: the tracking kind hands the damage
// numbers a camera track of the weapon's "<effect>_camera" package, first,
// at the attacker's cell plus the list's offset (turned to the attacker's
// facing for a directional weapon), its camera turned to that facing. No
// other kind, and no presentation without damage numbers, plays one.
TEST_F(MapWeaponBattleBuildTest, TheTrackingKindPlaysTheWeaponsCameraPackageWithTheNumbers) {
  const std::string key = Database::formatSpecId(kUnit);
  CameraControl camera(nullptr);
  SetCameraControl(&camera);
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t attribute;
    uint8_t directional;
    uint8_t facing;
    bool tracked;
    CellPos cell;
  } cases[] = {
      {"tracking, facing down", 3, 6, 0, 2, true, {7, 6}},
      {"tracking, facing left: the offset stays", 3, 6, 0, 3, true, {7, 6}},
      {"tracking, directional, facing up", 3, 6, 1, 0, true, {7, 4}},
      {"tracking, directional, facing right", 3, 6, 1, 1, true, {6, 7}},
      {"tracking, directional, facing left", 3, 6, 1, 3, true, {4, 7}},
      {"tracking, but no damage numbers", 3, 17, 0, 2, false, {}},
      {"the plain kind", 1, 6, 0, 2, false, {}},
      {"the high kind", 2, 6, 0, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list: the attacker's machine, package "mw_test", offset x 2, y 1.
    TMapTest::ListBytes file;
    file.Magic("TMMW").U32(1).Text(key).Text("mw_test").U8(0).U8(c.kind).U8(1).U8(2);
    EffectList list;
    ASSERT_TRUE(list.ReadMapWeaponList(file.Data(), file.Size()));
    SetMapEffectList(&list);
    Unit* attacker = Make(3, {5, 5});
    attacker->direction = c.facing;
    Unit* target = Make(0, {6, 5});
    WeaponBytes bytes;
    bytes.attribute = c.attribute;
    bytes.directional = c.directional;
    const auto resolver = MakeResolver(attacker, {target}, bytes);
    {
      const MapWeaponBattle battle(*resolver, {{6, 5}});
      const MapWeaponTrackDamage* track = nullptr;
      for (size_t i = 0; i < battle.GetStepCount(); ++i) {
        const auto* manager = dynamic_cast<const SimpleTaskManager*>(battle.GetStep(i));
        if (manager == nullptr || manager->GetPendingCount() == 0) continue;
        for (size_t j = 0; j < manager->GetPendingCount(); ++j) {
          const auto* found = dynamic_cast<const MapWeaponTrackDamage*>(manager->GetPending(j));
          if (found == nullptr) continue;
          EXPECT_EQ(track, nullptr) << "one track";
          EXPECT_EQ(j, 0u) << "the track starts with the numbers";
          track = found;
        }
      }
      ASSERT_EQ(track != nullptr, c.tracked);
      if (track != nullptr) {
        EXPECT_EQ(track->GetName(), "mw_test_camera");
        EXPECT_EQ(track->GetCell(), c.cell);
        EXPECT_EQ(track->GetCameraDirection(), c.facing);
      }
    }
    SetMapEffectList(nullptr);
  }
  SetCameraControl(nullptr);
}

// The presentation list as text: "area" and "end" the area's show, a
// manager its steps in brackets ("hits" the hit effects' manager, "seq" a
// target's own sequence), an effect its list name (with "/n" for a
// non-zero animation), "wait s", "cursor x,y", "number n", "hp", "en",
// "mp" the bars, "remove" a removal.
std::string Describe(const Task* task) {
  if (const auto* m = dynamic_cast<const SimpleTaskManager*>(task)) {
    std::string out = m->GetTypeId() == MapWeaponBattle::kTypeId ? "hits["
                      : m->GetInterval() < 0.0f                  ? "seq["
                                                                 : "[";
    for (size_t i = 0; i < m->GetPendingCount(); ++i) {
      out += (i > 0 ? ", " : "") + Describe(m->GetPending(i));
    }
    return out + "]";
  }
  if (const auto* e = dynamic_cast<const EffectPlayer*>(task)) {
    return e->GetName() + (e->ssaIndex != 0 ? "/" + std::to_string(e->ssaIndex) : "");
  }
  if (const auto* w = dynamic_cast<const Wait*>(task)) {
    char text[32];
    std::snprintf(text, sizeof text, "wait %.2f", static_cast<double>(w->GetSeconds()));
    return text;
  }
  if (const auto* c = dynamic_cast<const MoveCursor*>(task)) {
    return "cursor " + std::to_string(c->GetTarget().x) + "," + std::to_string(c->GetTarget().y);
  }
  if (const auto* n = dynamic_cast<const NewDamageEffect*>(task)) {
    return "number " + std::to_string(n->GetDamage());
  }
  if (const auto* b = dynamic_cast<const AnimateHpBar*>(task)) {
    static const char* const kBars[] = {"hp", "en", "mp"};
    return b->GetKind() >= 0 && b->GetKind() <= 2 ? kBars[b->GetKind()] : "gauge";
  }
  if (const auto* a = dynamic_cast<const StartTask*>(task)) {
    return a->GetHandedTypeId() == MapWeaponBattle::kAreaTypeId ? "area" : "start?";
  }
  if (const auto* a = dynamic_cast<const EndTask*>(task)) {
    return a->GetEndedTypeId() == MapWeaponBattle::kAreaTypeId ? "end" : "end?";
  }
  if (dynamic_cast<const DisappearUnit*>(task) != nullptr) return "remove";
  return "?";
}

std::string Describe(const MapWeaponBattle& battle) {
  std::string out;
  for (size_t i = 0; i < battle.GetStepCount(); ++i) {
    out += (i > 0 ? " | " : "") + Describe(battle.GetStep(i));
  }
  return out;
}

// An effect list whose every effect the battle may ask for is named
// "e<number>".
class MapWeaponPresentationTest : public MapWeaponBattleBuildTest {
 protected:
  void SetUp() override {
    MapWeaponBattleBuildTest::SetUp();
    const int numbers[] = {10036, 40001, 40002, 40003, 40004, 40033, 40034, 40035,
                           40036, 40055, 40057, 40058, 40059, 40072, 40080};
    TMapTest::ListBytes file;
    file.Magic("TMEL").U32(static_cast<uint32_t>(std::size(numbers)));
    for (int n : numbers) file.U32(static_cast<uint32_t>(n)).Text("e" + std::to_string(n));
    file.U32(0);
    ASSERT_TRUE(list_.ReadEffectList(file.Data(), file.Size()));
    SetMapEffectList(&list_);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    MapWeaponBattleBuildTest::TearDown();
  }
  EffectList list_;
};

// The default presentation: every hit's effect by the weapon's attribute
// (or the absorbed mark), then each target's sequence: a wait for a far
// target (0.03 s a cell past 12), its damage number, its HP bar when hit
// for damage, the attribute's status mark when it holds, its EN and MP
// bars when it lost any.
TEST_F(MapWeaponPresentationTest, HitsNumbersStatusMarksAndBarsFollowTheResults) {
  struct Case {
    const char* name;
    uint8_t attribute;
    CellPos cell;
    int32_t damage;
    int16_t en;
    int16_t mp;
    uint8_t status;
    bool absorbed;
    const char* shown;
  } cases[] = {
      {"a plain hit",
       6,
       {2, 1},
       300,
       0,
       0,
       0,
       false,
       "area | hits[e40002] | [seq[wait 0.00, number 300, hp]] | wait 0.10 | cursor 1,1 | end"},
      {"no damage: no HP bar",
       6,
       {2, 1},
       0,
       0,
       0,
       0,
       false,
       "area | hits[e40002] | [seq[wait 0.00, number 0]] | wait 0.10 | cursor 1,1 | end"},
      {"a far target waits",
       6,
       {16, 1},
       300,
       0,
       0,
       0,
       false,
       "area | hits[e40002] | [seq[wait 0.09, number 300, hp]] | wait 0.10 | cursor 1,1 | end"},
      {"an EN drain",
       10,
       {2, 1},
       300,
       20,
       0,
       0,
       false,
       "area | hits[e40003] | [seq[wait 0.00, number 300, hp, e40033, en]] | wait 0.10 | "
       "cursor 1,1 | end"},
      {"an MP drain plays the hit's other animation",
       11,
       {2, 1},
       300,
       0,
       4,
       0,
       false,
       "area | hits[e40002/1] | [seq[wait 0.00, number 300, hp, e40034, mp]] | wait 0.10 | "
       "cursor 1,1 | end"},
      {"a drain of all",
       25,
       {2, 1},
       300,
       10,
       3,
       0,
       false,
       "area | hits[e40004] | [seq[wait 0.00, number 300, hp, e40080, en, mp]] | wait 0.10 | "
       "cursor 1,1 | end"},
      {"a status that took hold",
       12,
       {2, 1},
       300,
       0,
       0,
       1u << 1,
       false,
       "area | hits[e40002] | [seq[wait 0.00, number 300, hp, e40035]] | wait 0.10 | "
       "cursor 1,1 | end"},
      {"a status that did not",
       12,
       {2, 1},
       300,
       0,
       0,
       1u << 2,
       false,
       "area | hits[e40002] | [seq[wait 0.00, number 300, hp]] | wait 0.10 | cursor 1,1 | end"},
      {"a gain is no loss",
       6,
       {2, 1},
       300,
       -5,
       -5,
       0,
       false,
       "area | hits[e40002] | [seq[wait 0.00, number 300, hp]] | wait 0.10 | cursor 1,1 | end"},
      {"an absorbed hit",
       10,
       {2, 1},
       0,
       0,
       0,
       0,
       true,
       "area | hits[e40001] | [seq[wait 0.00, number 0, e40072]] | wait 0.10 | cursor 1,1 | end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(3, {1, 1});
    Unit* target = Make(0, c.cell);
    WeaponBytes bytes;
    bytes.attribute = c.attribute;
    auto resolver = MakeResolver(attacker, {target}, bytes);
    resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
    ASSERT_EQ(resolver->GetAttackRecordCount(), 1);
    Combat::BattleParticipant& hit = *resolver->GetDefender(0);
    hit.damageTaken = c.damage;
    hit.enLoss = c.en;
    hit.mpLoss = c.mp;
    hit.statusInflicted = c.status;
    hit.resultFlags = c.absorbed ? 0x02 : 0;
    const MapWeaponBattle battle(*resolver, {c.cell});
    EXPECT_EQ(Describe(battle), c.shown);
  }
}

// The presentations of their own: attribute 17 shows only the absorbed
// hits' marks; 18 and 35 (mounts too) and 26 (tension) play the
// unit-bound effect with their animation, 26 adding the tension mark for
// a target that lost tension.
TEST_F(MapWeaponPresentationTest, MarkOnlyAttributesPlayTheirOwnEffects) {
  struct Case {
    const char* name;
    uint8_t attribute;
    int16_t mp;
    bool absorbed;
    const char* shown;
  } cases[] = {
      {"absorbed only, absorbed", 17, 0, true, "area | [e40001] | [e40072] | end"},
      {"absorbed only, hit", 17, 0, false, "area | [] | [] | end"},
      {"mounts too", 18, 0, false, "area | [seq[e10036/1]] | wait 0.10 | cursor 1,1 | end"},
      {"mounts too, the other attribute", 35, 0, false,
       "area | [seq[e10036/1]] | wait 0.10 | cursor 1,1 | end"},
      {"tension, lost", 26, -2, false,
       "area | [seq[e10036/3, e40058]] | wait 0.10 | cursor 1,1 | end"},
      {"tension, kept", 26, 0, false, "area | [seq[e10036/3]] | wait 0.10 | cursor 1,1 | end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(3, {1, 1});
    Unit* target = Make(0, {2, 1});
    WeaponBytes bytes;
    bytes.attribute = c.attribute;
    auto resolver = MakeResolver(attacker, {target}, bytes);
    resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
    Combat::BattleParticipant& hit = *resolver->GetDefender(0);
    hit.damageTaken = 0;
    hit.mpLoss = c.mp;
    hit.resultFlags = c.absorbed ? 0x02 : 0;
    const MapWeaponBattle battle(*resolver, {{2, 1}});
    EXPECT_EQ(Describe(battle), c.shown);
  }
}

}  // namespace
}  // namespace TMap
