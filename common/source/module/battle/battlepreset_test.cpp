#include "common/source/module/battle/battlepreset.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"

namespace Btl {
namespace {

using UnitSlot = BattlePreset::UnitSlot;

std::string Block(size_t size, uint32_t magic) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < 4 && i < size; ++i) bytes[i] = static_cast<char>(magic >> (8 * i));
  return bytes;
}

TEST(BattlePresetTest, APresetFileMustHaveTheBlocksSizeAndMagic) {
  ScriptTest::DataFolder folder;
  std::string good = Block(BattlePreset::kSize, BattlePreset::kMagic);
  good[BattlePreset::kStageNoAt] = 7;
  folder.Write("data/tmap/battlePreset/good.bvp", good);
  folder.Write("data/tmap/battlePreset/short.bvp",
               Block(BattlePreset::kSize - 1, BattlePreset::kMagic));
  folder.Write("data/tmap/battlePreset/long.bvp",
               Block(BattlePreset::kSize + 4, BattlePreset::kMagic));
  folder.Write("data/tmap/battlePreset/magic.bvp", Block(BattlePreset::kSize, 0x42565004));
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"good", true}, {"short", false}, {"long", false}, {"magic", false}, {"none", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BattlePreset preset;
    preset.Put32(BattlePreset::kStageNoAt, 99);
    native::testing::LogCapture log;
    EXPECT_EQ(LoadPresetFile(PresetPath(c.name).c_str(), &preset), c.ok);
    EXPECT_EQ(preset.U32(BattlePreset::kStageNoAt), c.ok ? 7u : 99u) << "untouched on failure";
    EXPECT_EQ(log.Text().find("## Btl::BattlePreset") != std::string::npos, !c.ok) << log.Text();
  }
  EXPECT_EQ(PresetPath("good"), "data/tmap/battlePreset/good.bvp");
}

TEST(BattlePresetTest, ClearClampAndBoundedFields) {
  BattlePreset preset;
  EXPECT_EQ(preset.U32(0), BattlePreset::kMagic);
  const struct {
    int side;
    int slot;
    int32_t hits;
    int32_t clamped;
  } cases[] = {{0, 0, -3, 0}, {0, 9, 5, 5}, {1, 4, -1, 0}, {1, 9, 0, 0}};
  for (const auto& c : cases) preset.Slot(c.side, c.slot).PutS32(UnitSlot::kHitCount, c.hits);
  preset.ClampSlotValues();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << "/" << c.slot);
    EXPECT_EQ(preset.Slot(c.side, c.slot).S32(UnitSlot::kHitCount), c.clamped);
  }
  // An index past the last slot stays on it instead of reaching the
  // battle kind behind the slots.
  preset.Put32(BattlePreset::kBattleKindAt, 2);
  preset.Slot(1, 12).Put32(UnitSlot::kInUse, 0xFFFFFFFFu);
  preset.Slot(1, 12).Put32(UnitSlot::kColor + 76, 0xFFFFFFFFu);
  EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), 2u);
  EXPECT_EQ(preset.Slot(1, 9).U32(UnitSlot::kInUse), 0xFFFFFFFFu);
  // A background name that fills its field without a terminator reads
  // seven characters.
  preset.Slot(0, 0).SetBgName("bg_space_long");
  EXPECT_EQ(preset.Slot(0, 0).BgName(), "bg_spac");
  preset.Clear();
  EXPECT_EQ(preset.Slot(1, 9).U32(UnitSlot::kInUse), 0u);
  EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), 0u);
}

TEST(BattlePresetTest, TerrainTextsAndAbilityRanks) {
  const struct {
    const char* code;
    uint32_t flags;
  } terrains[] = {{"s", 1}, {"g", 2}, {"um", 32}, {"sx", 64}, {"gx", 128}, {"u", 1}, {"", 1}};
  for (const auto& t : terrains) EXPECT_EQ(TerrainCodeToFlags(t.code), t.flags) << t.code;
  EXPECT_EQ(TerrainCodeToFlags(nullptr), 1u);
  const struct {
    uint16_t ability;
    uint8_t attack;
    uint8_t guard;
  } abilities[] = {{160, 1, 0}, {370, 23, 0}, {130, 27, 0}, {1200, 32, 0},
                   {190, 4, 1}, {240, 9, 6},  {110, 0, 0},  {9999, 0, 0}};
  for (const auto& a : abilities) {
    SCOPED_TRACE(a.ability);
    EXPECT_EQ(AttackAbilityCode(a.ability), a.attack);
    EXPECT_EQ(GuardAbilityCode(a.ability), a.guard);
    if (a.attack != 0) {
      EXPECT_EQ(AttackAbilityOfCode(a.attack), a.ability);
    }
  }
  EXPECT_EQ(AttackAbilityOfCode(0), 0);
  EXPECT_EQ(AttackAbilityOfCode(33), 0);
}

// An attack's used ability entries rank into the slot's ability bytes:
// the strongest attack rank with the record's flag, the strongest guard
// rank among the entries marked as guards, and the two field abilities.
TEST(BattlePresetTest, UsedAbilitiesRankByTheirCodesAndTheGuardMark) {
  struct Entry {
    uint16_t id;
    bool guard;
  };
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool flagged;
    std::array<uint8_t, 4> fx;
  } cases[] = {
      {"rank 27 outranks 23", {{370, false}, {130, false}}, true, {27, 0, 0, 1}},
      {"in either order", {{130, false}, {370, false}}, false, {27, 0, 0, 0}},
      {"a marked 190 is a guard", {{190, true}}, true, {0, 1, 0, 0}},
      {"an unmarked 190 is an attack", {{190, false}}, true, {4, 0, 0, 1}},
      {"the strongest guard", {{240, true}, {200, true}, {160, false}}, false, {1, 6, 0, 0}},
      {"field abilities", {{110, false}}, false, {0, 0, 1, 0}},
      {"the second field", {{110, false}, {120, false}}, false, {0, 0, 2, 0}},
      {"a marked field has no guard rank", {{120, true}}, true, {0, 0, 0, 0}},
      {"an unranked ability", {{9999, false}}, true, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 40-byte ability records: the id, and flag bit 0 as the guard mark.
    std::vector<std::array<uint8_t, 40>> specs(c.entries.size());
    std::vector<Military::OptionPart> parts(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      specs[i].fill(0);
      specs[i][0] = static_cast<uint8_t>(c.entries[i].id);
      specs[i][1] = static_cast<uint8_t>(c.entries[i].id >> 8);
      specs[i][6] = c.entries[i].guard ? 1 : 0;
      parts[i].spec = Database::AbilityRecord(specs[i].data());
    }
    std::array<uint8_t, 4> fx{};
    RankAbilityEntries(parts, c.flagged, fx.data());
    EXPECT_EQ(fx, c.fx);
  }
}

// The set-up block from a resolved exchange of units on the map (the
// rules data set's machines and pilots).
class BuildFromMapTest : public RulesTest::RulesFixture {
 protected:
  struct Fighter {
    Military::Member* member;
    GameStateTest::FakeUnit* unit;
  };
  // A member of the army with a live unit at full HP.
  Fighter Make(uint8_t army, const Database::SpecId& machine = RulesTest::kUnit,
               const Database::SpecId& pilot = RulesTest::kCrew) {
    Military::Member* m = NewMember(machine, pilot, army);
    units_.push_back(std::make_unique<GameStateTest::FakeUnit>());
    GameStateTest::FakeUnit* unit = units_.back().get();
    m->setUnit(unit);
    if (const Military::Machine* held = m->getMachine()) {
      unit->maxHp = held->getMaxHp();
      unit->maxEn = held->getMaxEn();
    }
    unit->hp = unit->maxHp;
    unit->en = 100;
    return {m, unit};
  }
  static Combat::BattleStackEntry Entry(const Fighter& f, uint8_t action, bool weapon = true) {
    Combat::BattleStackEntry e;
    e.unit = f.unit;
    if (weapon) e.weapon = f.member->getMachine()->findWeapon(RulesTest::kRifle);
    e.action = action;
    return e;
  }
  static uint32_t Packed(const char* text) {
    Database::PackedSpecId id;
    id.Parse(text);
    return id.value;
  }
  void TearDown() override {
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    RulesFixture::TearDown();
  }

  std::vector<std::unique_ptr<GameStateTest::FakeUnit>> units_;
};

TEST_F(BuildFromMapTest, SlotsFollowTheSidesAndTheSupportDefenderTakesTheLastSlot) {
  Fighter main = Make(0);
  Fighter target = Make(3);
  Fighter guard = Make(3);
  Fighter other = Make(4);
  main.member->getMachine()->level = 99;
  main.member->getPilot()->level = 50;
  target.member->getMachine()->level = 1;
  Combat::BattleUnitStack stack;
  stack.attackers = {Entry(main, Combat::kWeaponAttack)};
  stack.attackers[0].flags = Combat::BattleStackEntry::kPowerFlag;
  stack.targets = {Entry(target, Combat::kWeaponAttack), Entry(guard, Combat::kGuard),
                   Entry(other, Combat::kEvade, false)};
  Combat::CombatResolver resolver(stack);
  BattleData data;
  data.resolver = &resolver;
  data.stageNo = 12;
  data.describe = [&](const Combat::BattleParticipant& p) {
    MapUnitFacts facts;
    if (p.member == target.member) facts.color = {1.0f, 0.5f, 0.0f, 1.0f};
    facts.terrainCode = p.member == main.member ? "um" : "gx";
    return facts;
  };
  BattlePreset preset;
  preset.Put32(BattlePreset::kBgmIdAt, 9);
  ASSERT_TRUE(preset.BuildFromMap(&data));
  EXPECT_EQ(preset.U32(BattlePreset::kBgmIdAt), 0u) << "cleared first";
  EXPECT_EQ(preset.U32(BattlePreset::kStageNoAt), 12u);
  EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), 0u);
  EXPECT_EQ(preset.U32(BattlePreset::kAttackerFlagAt), 1u);
  EXPECT_EQ(preset.U32(BattlePreset::kDefenseKindAt), 0u);
  EXPECT_EQ(preset.U32(BattlePreset::kHasSupportAt), 1u);
  const uint32_t unit = Packed("G1300U00100");
  const struct {
    int side;
    int slot;
    const Fighter* fighter;  // null: the slot is empty
    uint32_t army;
    uint32_t terrain;
    uint32_t color;
  } slots[] = {
      {0, 0, &main, 0, 32, 0},   {0, 1, nullptr, 0, 0, 0}, {1, 0, &target, 3, 128, 0xFF7F00FFu},
      {1, 1, &other, 4, 128, 0}, {1, 2, nullptr, 0, 0, 0}, {1, 9, &guard, 3, 128, 0},
  };
  for (const auto& c : slots) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " slot " << c.slot);
    UnitSlot slot = preset.Slot(c.side, c.slot);
    if (c.fighter == nullptr) {
      EXPECT_FALSE(slot.InUse());
      continue;
    }
    EXPECT_TRUE(slot.InUse());
    EXPECT_EQ(slot.U32(UnitSlot::kUnitId), unit);
    EXPECT_EQ(slot.U32(UnitSlot::kPilotId), Packed("G1300C00200"));
    EXPECT_EQ(slot.U32(UnitSlot::kArmyCode), c.fighter->member->isGroupMaster() ? 6u : c.army);
    EXPECT_EQ(slot.U32(UnitSlot::kTerrainFlags), c.terrain);
    EXPECT_EQ(slot.U32(UnitSlot::kColor), c.color);
    EXPECT_EQ(slot.S32(UnitSlot::kMaxHp), c.fighter->unit->maxHp);
  }
  EXPECT_EQ(preset.Slot(0, 0).U32(UnitSlot::kUnitLevel), 100u) << "level 99";
  EXPECT_EQ(preset.Slot(0, 0).U32(UnitSlot::kPilotLevel), 50u);
  EXPECT_EQ(preset.Slot(1, 0).U32(UnitSlot::kUnitLevel), 1u);
  EXPECT_EQ(preset.Slot(0, 0).U32(UnitSlot::kWeaponNo), RulesTest::kRifle);
  EXPECT_EQ(preset.Slot(1, 1).U32(UnitSlot::kWeaponNo), 0u);
  EXPECT_EQ(preset.Slot(1, 1).U32(UnitSlot::kWeaponShots), 1u) << "no weapon: one shot";

  // How the first defender answers.
  const struct {
    uint8_t action;
    uint32_t state;
    uint32_t kind;
  } answers[] = {{Combat::kWeaponAttack, 0, 0},
                 {Combat::kCrewAttack, 0, 0},
                 {Combat::kEvade, 0, 1},
                 {Combat::kGuard, 0, 2},
                 {6, 0x10, 3},
                 {6, 0, 4},
                 {7, 0, 3}};
  for (const auto& a : answers) {
    SCOPED_TRACE(static_cast<int>(a.action));
    target.unit->state = a.state;
    stack.targets = {Entry(target, a.action)};
    Combat::CombatResolver answer(stack);
    data.resolver = &answer;
    ASSERT_TRUE(preset.BuildFromMap(&data));
    EXPECT_EQ(preset.U32(BattlePreset::kDefenseKindAt), a.kind);
    EXPECT_EQ(preset.U32(BattlePreset::kHasSupportAt), 0u);
  }
}

// In a group attack the attackers' slots take what their targets were
// dealt, slot by slot, and each attacker fires once.
TEST_F(BuildFromMapTest, AGroupAttackWritesEachTargetsHitsIntoTheAttackersSlot) {
  Fighter main = Make(0);
  Fighter wing = Make(0);
  Fighter first = Make(3);
  Fighter second = Make(3);
  for (const uint8_t action : {Combat::kCrewAttack, Combat::kSideAttack}) {
    SCOPED_TRACE(static_cast<int>(action));
    for (Fighter* f : {&first, &second}) f->unit->hp = f->unit->maxHp;
    Combat::BattleUnitStack stack;
    stack.attackers = {Entry(main, action), Entry(wing, action)};
    // The second target evades: the first does not cover it in a formation.
    stack.targets = {Entry(first, Combat::kWeaponAttack), Entry(second, Combat::kEvade, false)};
    Combat::CombatResolver resolver(stack);
    MersenneTwister::Seed(GetSharedRandom(), 3);
    resolver.Resolve(1, Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kNoCritical);
    BattleData data;
    data.resolver = &resolver;
    BattlePreset preset;
    ASSERT_TRUE(preset.BuildFromMap(&data));
    EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), action == Combat::kCrewAttack ? 1u : 2u);
    // The last record each participant took part in as the one who was
    // struck (side 1) or who struck (side 1's answers).
    int32_t dealt[2] = {0, 0};
    int32_t hits[2] = {0, 0};
    int32_t answered[2] = {-1, -1};
    for (int r = 0; r < resolver.GetAttackRecordCount(); ++r) {
      const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(r);
      for (int j = 0; j < 2; ++j) {
        if (record->defender == resolver.GetDefender(j)) {
          dealt[j] = record->damage;
          hits[j] = record->hits;
        }
        if (record->attacker == resolver.GetDefender(j)) answered[j] = record->hits;
      }
    }
    ASSERT_GT(hits[0], 0) << "the attack hit both targets";
    ASSERT_GT(hits[1], 0) << "the attack hit both targets";
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(preset.Slot(0, j).S32(UnitSlot::kHitCount), hits[j]);
      EXPECT_EQ(preset.Slot(0, j).S32(UnitSlot::kAttackDamage), dealt[j]);
      EXPECT_EQ(preset.Slot(0, j).U32(UnitSlot::kWeaponShots), 1u);
      EXPECT_EQ(preset.Slot(1, j).S32(UnitSlot::kHitCount), answered[j] < 0 ? 0 : answered[j]);
    }
  }
}

// The map shows a battle on the map instead of as a battle scene when one
// of its units could not be shown: a machine without a pilot, or one the
// battle information table does not know (the sample tables know the
// rules data set's plain unit, not its guardian).
TEST_F(BuildFromMapTest, ABattleWithAnUnshowableUnitIsLeftToTheMap) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import battletables; battletables.build('.')", &generated))
      << generated;
  RequestBattleTables();
  EXPECT_FALSE(AdoptBattleTables(true));
  struct Reset {
    ~Reset() { ResetBattleTables(); }
  } reset;
  ASSERT_TRUE(GetInfomationTable().Find(Packed("G1300U00100")));
  EXPECT_TRUE(CheckBattleUnits(nullptr));
  const struct {
    const char* what;
    Database::SpecId machine;
    Database::SpecId pilot;
    bool onMap;
  } cases[] = {
      {"both shown", RulesTest::kUnit, RulesTest::kCrew, false},
      {"a machine without a pilot", RulesTest::kUnit, RulesTest::kNone, true},
      {"a machine without battle information", RulesTest::kGuardian, RulesTest::kCrew, true},
      {"a pilot without a machine is not looked at", RulesTest::kNone, RulesTest::kCrew, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool defending : {false, true}) {
      SCOPED_TRACE(defending ? "defending" : "attacking");
      Fighter attacker = Make(0);
      Fighter target = Make(3);
      Fighter other = Make(3, c.machine, c.pilot);
      Combat::BattleUnitStack stack;
      stack.attackers = {Entry(attacker, Combat::kWeaponAttack)};
      stack.targets = {Entry(target, Combat::kWeaponAttack, false)};
      (defending ? stack.targets : stack.attackers)
          .push_back(Entry(other, Combat::kWeaponAttack, false));
      Combat::CombatResolver resolver(stack);
      ASSERT_EQ(resolver.GetSideACount() + resolver.GetSideBCount(), 3);
      BattleData data;
      data.resolver = &resolver;
      EXPECT_EQ(CheckBattleUnits(&data), c.onMap);
    }
  }
}

}  // namespace
}  // namespace Btl
