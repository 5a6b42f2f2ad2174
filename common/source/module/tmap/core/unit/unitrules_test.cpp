// The unit's values, extra and sealed abilities, weapons, groups, command
// and carriers, on the game rules' small data set loaded from a real data
// folder, with a few map skills and a carrier platform added to it.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitgroups.h"
#include "common/source/module/tmap/core/unit/unitvalues.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"

namespace TMap {
namespace {

using RulesTest::kCrew;
using RulesTest::kHeavy;
using RulesTest::kNone;
using RulesTest::kPilot;
using RulesTest::kShip;
using RulesTest::kUnit;
using RulesTest::kUnitForm;
// A carrier platform, and the machine that may ride one (patched into the
// data set below).
const Database::SpecId kPlatform = RulesTest::kGuardian;
const Database::SpecId kRiderMachine = kHeavy;

// A map skill: its code, the flag, group, kind and rank bytes, and the
// description bytes set.
struct MapSkill {
  uint16_t code;
  uint8_t flag;
  uint8_t group;
  uint8_t kind;
  uint8_t rank;
  RulesTest::Description d;
};

uint32_t ReadWordForUnitTest(const std::string& s, size_t at) {
  return Database::ReadU32(reinterpret_cast<const uint8_t*>(s.data()), at);
}

// The ability list with map skills: an existing code gets the bytes, a new
// one is added (sorted) with its description appended.
std::string WithMapSkills(const std::string& image, const std::vector<MapSkill>& skills) {
  const size_t skillsAt = ReadWordForUnitTest(image, 40);
  const size_t descriptionsAt = ReadWordForUnitTest(image, 44);
  const uint32_t skillCount = ReadWordForUnitTest(image, 20);
  uint32_t descriptionCount = ReadWordForUnitTest(image, 24);
  std::vector<std::string> records;
  for (uint32_t i = 0; i < skillCount; ++i) records.push_back(image.substr(skillsAt + 14 * i, 14));
  std::string descriptions = image.substr(descriptionsAt);
  for (const MapSkill& s : skills) {
    std::string* record = nullptr;
    for (std::string& r : records) {
      if (Database::ReadU16(reinterpret_cast<const uint8_t*>(r.data()), 0) == s.code) record = &r;
    }
    if (record == nullptr) {
      DatabaseTest::Image r(14);
      r.U16(0, s.code).U16(4, static_cast<uint16_t>(descriptionCount++)).U8(10, 1);
      records.push_back(r.Bytes());
      record = &records.back();
      DatabaseTest::Image d(132);
      s.d.WriteTo(d, 0);
      descriptions += d.Bytes();
    }
    (*record)[6] = static_cast<char>(s.flag);
    (*record)[7] = static_cast<char>(s.group);
    (*record)[8] = static_cast<char>(s.kind);
    (*record)[9] = static_cast<char>(s.rank);
  }
  std::sort(records.begin(), records.end(), [](const std::string& a, const std::string& b) {
    return Database::ReadU16(reinterpret_cast<const uint8_t*>(a.data()), 0) <
           Database::ReadU16(reinterpret_cast<const uint8_t*>(b.data()), 0);
  });
  DatabaseTest::Image out(image.substr(0, skillsAt));
  size_t at = skillsAt;
  for (const std::string& r : records) {
    for (size_t i = 0; i < 14; ++i) out.U8(at + i, static_cast<uint8_t>(r[i]));
    at += 14;
  }
  out.U32(44, static_cast<uint32_t>(at));
  out.S32(20, static_cast<int32_t>(records.size()));
  out.S32(24, static_cast<int32_t>(descriptionCount));
  std::string bytes = out.Bytes() + descriptions;
  return bytes;
}

// Sets a byte of the description of effect `code`.
std::string WithEffectByte(std::string image, uint16_t code, size_t offset, uint8_t value) {
  const size_t effectsAt = ReadWordForUnitTest(image, 36);
  const size_t descriptionsAt = ReadWordForUnitTest(image, 44);
  const uint32_t count = ReadWordForUnitTest(image, 16);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = effectsAt + 34 * i;
    if (Database::ReadU16(bytes, at) != code) continue;
    image[descriptionsAt + 132 * Database::ReadU16(bytes, at + 4) + offset] =
        static_cast<char>(value);
  }
  return image;
}

// Renames effect `from` to `to` (the table stays sorted when `to` falls
// between the same neighbours).
std::string WithEffectCode(std::string image, uint16_t from, uint16_t to) {
  const size_t effectsAt = ReadWordForUnitTest(image, 36);
  const uint32_t count = ReadWordForUnitTest(image, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = effectsAt + 34 * i;
    if (Database::ReadU16(reinterpret_cast<const uint8_t*>(image.data()), at) != from) continue;
    image[at] = static_cast<char>(to & 0xFF);
    image[at + 1] = static_cast<char>(to >> 8);
  }
  return image;
}

class UnitRulesTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> t = RulesTest::Tables();
    const std::string abilities = RulesTest::Abilities();
    // Per-turn skills: 2201 costs 1, 2202 costs 2 (renamed from 2260 and
    // 2440), and 2850 gives 1.
    std::string image = WithEffectCode(WithEffectCode(abilities, 2260, 2201), 2440, 2202);
    image = WithEffectByte(WithEffectByte(image, 2201, 126, 0xFF), 2202, 126, 0xFE);
    t[Database::kAbilitySpecList] = WithEffectByte(
        WithMapSkills(image,
                      {
                          {701, 0, 3, 5, 1, {}},
                          {702, 0, 3, 5, 2, {}},
                          {703, 0, 3, 5, 1, {}},
                          {730, 1, 2, 6, 1, {}},
                          {750, 0, 4, 1, 1, {}},
                          {751, 0, 4, 3, 1, {}},
                          {700, 0, 6, 9, 1, {}},
                          {710, 0, 6, 10, 1, {}},
                          {740, 0, 5, 8, 1, {}},
                          {760, 0, 1, 7, 1, RulesTest::Description().B(128, 1)},  // rider flag
                      }),
        2850, 126, 1);
    // Units are 108-byte records from offset 32: the guardian (index 4)
    // becomes a carrier platform, the heavy (index 2) may ride one.
    // Every weapon (36-byte records from offset 28) may be used from
    // layers 0..3.
    std::string& weapons = t[Database::kWeaponSpecList];
    for (size_t i = 0; i < 7; ++i) weapons[28 + 36 * i + 26] = 0x0F;
    // The GUEST army's gauges: 200 points for the unit, none for the heavy.
    DatabaseTest::Image guests = DatabaseTest::TableHeader(Database::kGuestUnitList, 36);
    guests.S32(8, 2).Id(12, kUnit).S32(20, 200).Id(24, kHeavy).S32(32, 0);
    t[Database::kGuestUnitList] = guests.Bytes();
    std::string& machines = t[Database::kMachineSpecList];
    machines[32 + 108 * 4 + 106] = 2;
    machines[32 + 108 * 2 + 106] = 1;
    return t;
  }

  // A unit linked to the member.
  Unit* Live(Military::Member* member) {
    units_.push_back(std::make_unique<Unit>());
    Unit* u = units_.back().get();
    member->setUnit(u);
    u->terrainLayer = 0;
    return u;
  }
  Unit* NewUnit(const Database::SpecId& machine, const Database::SpecId& pilot, uint8_t army = 0) {
    return Live(NewMember(machine, pilot, army));
  }

  void TearDown() override {
    units_.clear();
    SetArmyRelationTable(nullptr);
    RulesFixture::TearDown();
  }

  std::vector<std::unique_ptr<Unit>> units_;
};

TEST_F(UnitRulesTest, ValuesClampToTheMachineAndThePilot) {
  Unit* u = NewUnit(kUnit, kPilot);
  ASSERT_EQ(u->GetMaxHp(), 3000);
  ASSERT_EQ(u->GetMaxEn(), 100);
  struct Case {
    int32_t hp, en, mp;
    int32_t wantHp, wantEn, wantMp;
    bool spark;
  };
  for (const Case& c : {Case{5000, 500, 999, 3000, 100, 400, false},
                        Case{1500, 40, 200, 1500, 40, 200, false},  // exactly half: no spark
                        Case{1499, 1, 1, 1499, 1, 1, true}, Case{0, 0, 0, 0, 0, 0, false},
                        Case{-7, -1, -5, 0, 0, 0, false}}) {
    SCOPED_TRACE(c.hp);
    u->SetHp(c.hp);
    u->SetEn(c.en);
    u->SetMp(c.mp);
    EXPECT_EQ(u->GetHp(), c.wantHp);
    EXPECT_EQ(u->GetEn(), c.wantEn);
    EXPECT_EQ(u->GetMp(), c.wantMp);
    EXPECT_EQ(u->sparkShown, c.spark);
  }
  // A forced spark is left as it is.
  u->state |= Unit::kStateSparkForced;
  u->SetHp(100);
  EXPECT_FALSE(u->sparkShown);

  u->SetBattleTotal(1234);
  EXPECT_EQ(u->battleTotal, 1234u);
  u->SetBattleTotal(5000000);
  EXPECT_EQ(u->battleTotal, 999999u);

  Unit bare;
  EXPECT_EQ(bare.GetMaxHp(), 0);
  bare.SetHp(50);
  bare.SetMp(50);
  EXPECT_EQ(bare.GetHp(), 0);
  EXPECT_EQ(bare.GetMp(), 0);
  EXPECT_EQ(bare.GetSizeClass(), 7);
  EXPECT_FALSE(bare.CanAttack(false));
}

TEST_F(UnitRulesTest, TensionLevelSetsMpFromTheBandsOfThePilotsTable) {
  // Bands 40 / 30 / 30 of a 400 maximum.
  Unit* u = NewUnit(kUnit, kPilot);
  const Military::Character* pilot = u->GetCharacter(0);
  struct Case {
    int level;
    int16_t mp;
  };
  for (const Case& c : {Case{4, 400}, Case{1, 80}, Case{2, 220}, Case{3, 340}, Case{0, 0}}) {
    SCOPED_TRACE(c.level);
    u->SetTensionLevel(c.level);
    EXPECT_EQ(u->GetMp(), c.mp);
    EXPECT_EQ(pilot->getTensionLevel(), c.level);
  }
  u->SetMp(220);
  u->SetTensionLevel(7);  // not a level: MP stays
  EXPECT_EQ(u->GetMp(), 220);
}

TEST_F(UnitRulesTest, PerTurnCountAddsThePilotsSkillsToTheMachinesBudget) {
  Unit* u = NewUnit(kUnit, kPilot);
  EXPECT_EQ(u->CalcPerTurnCount(), 2);
  Military::Character* pilot = u->GetCharacter(0);
  pilot->abilities[0] = 2850;  // +1
  EXPECT_EQ(u->CalcPerTurnCount(), 3);
  EXPECT_EQ(NewUnit(kShip, kPilot)->CalcPerTurnCount(), 0);
  EXPECT_EQ(NewUnit(kNone, kPilot)->CalcPerTurnCount(), 0);
  EXPECT_FALSE(Unit::IsPerTurnSkillActive(u->GetMember(), u->FindPilotSkill(1000)));

  // Budget 2 + 1: the dearer skill (higher id) is paid first, then 2201.
  pilot->abilities[1] = 2201;
  pilot->abilities[2] = 2202;
  EXPECT_EQ(u->CalcPerTurnCount(), 0);  // 3 - 1 - 2
  EXPECT_TRUE(u->IsPerTurnEffectAvailable(2202));
  EXPECT_TRUE(u->IsPerTurnEffectAvailable(2201));
  // Budget 2: 2202 takes all of it, 2201 is passed over.
  pilot->abilities[0] = 0;
  EXPECT_TRUE(u->IsPerTurnEffectAvailable(2202));
  EXPECT_FALSE(u->IsPerTurnEffectAvailable(2201));
  EXPECT_EQ(u->CalcPerTurnCount(), 0);  // never below 0
  EXPECT_FALSE(NewUnit(kShip, kPilot)->IsPerTurnEffectAvailable(2201));
}

TEST_F(UnitRulesTest, ExtraAbilitiesFollowRankKindAndIdRules) {
  Unit* u = NewUnit(kUnit, kPilot);
  u->SetHp(99999);                         // full HP
  u->SetEn(10);                            // EN below its maximum
  EXPECT_EQ(u->AddExtraAbility(750), -1);  // HP kind at full HP
  EXPECT_EQ(u->AddExtraAbility(751), 0);   // HP-or-EN kind: EN is short
  EXPECT_EQ(u->AddExtraAbility(701), 1);
  EXPECT_EQ(u->AddExtraAbility(703), -1);  // same kind and group, equal rank
  EXPECT_EQ(u->AddExtraAbility(730), 2);
  EXPECT_EQ(u->AddExtraAbility(730), -1);    // the same id twice
  EXPECT_FALSE(u->CanAddExtraAbility(999));  // no record
  // A higher rank of the same kind and group takes the lower one's entry.
  EXPECT_EQ(u->AddExtraAbility(702), 1);
  // Group descending, then id.
  const std::array<uint16_t, 4> order = {751, 702, 730, 0};
  EXPECT_TRUE(std::equal(order.begin(), order.end(), u->extraAbilities.begin()));
  EXPECT_TRUE(u->HasExtraAbility(730));
  EXPECT_FALSE(u->HasExtraAbility(0));
  EXPECT_EQ(u->FindExtraAbility(702).GetId(), 702);
  EXPECT_FALSE(u->FindExtraAbility(701));

  u->RemoveExtraAbilityGroup(3);
  u->RemoveExtraAbility(751);
  std::vector<Database::SkillSpec> held{Database::SkillSpec()};
  u->CollectExtraAbilities(&held);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].GetId(), 730);

  // The list is full once its last entry is taken.
  u->extraAbilities.back() = 701;
  EXPECT_FALSE(u->CanAddExtraAbility(702));
}

TEST_F(UnitRulesTest, OverridesSpecSlotsAndTheTwoValues) {
  Unit* u = NewUnit(kUnit, kPilot);
  u->SetCharacterOverride("G1300C00200", 77);
  EXPECT_EQ(u->pictureSpec, kCrew);
  EXPECT_EQ(u->nameTextId, 77u);
  u->SetCharacterOverride("bad", 78);  // the picture stays
  EXPECT_EQ(u->pictureSpec, kCrew);
  EXPECT_EQ(u->nameTextId, 78u);
  u->SetSpecSlot(5, kPilot);
  u->SetSpecSlot(6, kPilot);  // no such slot
  EXPECT_EQ(u->GetSpecSlot(5), kPilot);
  EXPECT_TRUE(u->GetSpecSlot(6).IsNone());
  EXPECT_EQ(u->GetCrewSpecId(0), kPilot);
  EXPECT_TRUE(u->GetCrewSpecId(6).IsNone());
  u->value16F = 4;
  EXPECT_EQ(u->GetSelectedValue16(), &u->value16F);
  u->state |= Unit::kStateSelectValueE;
  EXPECT_EQ(u->GetSelectedValue16(), &u->value16E);
  EXPECT_EQ(u->GetValue16E(), &u->value16E);
  EXPECT_EQ(u->GetValue16F(), &u->value16F);
  EXPECT_EQ(u->CountValue16(), 1);
  u->SetBright(false, true, true);
  EXPECT_EQ(u->drawFlags & Unit::kDrawBright, 0);
  EXPECT_NE(u->tintFlags & 0x4, 0) << "the no-tint mark";
  u->SetBright(true, false, false);
  EXPECT_NE(u->drawFlags & Unit::kDrawBright, 0);
  EXPECT_EQ(u->tintFlags & 0x4, 0);

  EXPECT_FALSE(u->HasAbility740());
  ASSERT_GE(u->AddExtraAbility(740), 0);
  EXPECT_TRUE(u->HasAbility740());
}

TEST_F(UnitRulesTest, NameOverrideComesFromTheStringTableOfTheStageKind) {
  Unit* u = NewUnit(kUnit, kPilot);
  Military::Character* pilot = u->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  const auto text = [](const char* t) { return std::string(t != nullptr ? t : "(null)"); };
  const std::string ownName = text(pilot->getName());
  u->SetCharacterOverride("bad", 77);
  EXPECT_EQ(u->GetNameOverride(), nullptr) << "no map string table loaded";
  EXPECT_EQ(text(pilot->getName()), ownName);

  const std::string lang = "data/language/japanese/";
  folder_.Write(lang + "TMapStringTable.tbl", LanguageTest::BuildTable({{77, "Event name"}}));
  folder_.Write(lang + "TMapStringTable2.tbl", LanguageTest::BuildTable({{77, "Stage name"}}));
  ASSERT_TRUE(Language::LoadTable("TMapStringTable"));
  ASSERT_TRUE(Language::LoadTable("TMapStringTable2"));
  const struct {
    int32_t stage;
    uint32_t id;
    const char* expected;
  } cases[] = {
      {100020, 77, "Stage name"},  // an ordinary stage reads the second table
      {100021, 77, "Event name"},  // an event battle (number ending in 1) the first
      {100021, 78, nullptr},       // an id the table lacks
      {100021, 0, nullptr},        // no override set
  };
  for (const auto& c : cases) {
    GetCurrentStageRecord().stageNumber = c.stage;
    u->nameTextId = c.id;
    EXPECT_EQ(text(u->GetNameOverride()), text(c.expected)) << c.stage << " " << c.id;
    // The pilot's name is the override whenever there is one.
    EXPECT_EQ(text(pilot->getName()), c.expected != nullptr ? c.expected : ownName);
  }
  Language::ReleaseAllTables();
  ResetMapGlobals();
}

TEST_F(UnitRulesTest, OpponentValueCountsOnlyArmiesHostileToThePlayer) {
  for (uint8_t army = 0; army < Army::kCount; ++army) {
    Unit* u = NewUnit(kUnit, kPilot, army);
    const bool hostile = Army::get(0)->isHostile(Army::get(army));
    const int32_t worth = Database::CalcTable::ComputeDefeatExperience(u);
    ASSERT_GT(worth, 0) << "the data set gives every unit a value";
    EXPECT_EQ(u->CalcOpponentValue(), hostile ? worth : 0) << int(army);
  }
  // A unit without a member is worth nothing.
  EXPECT_EQ(Unit().CalcOpponentValue(), 0);
}

TEST_F(UnitRulesTest, SealedAbilitiesAndCrewSkills) {
  Unit* u = NewUnit(kUnit, kPilot);
  ASSERT_TRUE(u->HasUnitAbility(10));  // the armor
  EXPECT_EQ(u->SealAbility(10), 0);
  EXPECT_EQ(u->SealAbility(10), 0);
  EXPECT_FALSE(u->HasUnitAbility(10));
  for (uint16_t id : {20, 30, 40, 50}) u->SealAbility(id);
  EXPECT_EQ(u->SealAbility(60), 5);  // full
  u->UnsealAbility(10);
  const std::array<uint16_t, 5> left = {20, 30, 40, 50, 0};
  EXPECT_EQ(u->sealedAbilities, left);
  EXPECT_TRUE(u->HasUnitAbility(10));

  u->SetCrewSkillSealed(5, 2, true);
  u->SetCrewSkillSealed(1, 0, true);
  u->SetCrewSkillSealed(6, 0, true);  // out of range
  u->SetCrewSkillSealed(0, 3, true);
  EXPECT_EQ(u->sealedCrewSkills, (1u << 17) | (1u << 3));
  EXPECT_TRUE(u->IsCrewSkillSealed(5, 2));
  EXPECT_FALSE(u->IsCrewSkillSealed(-1, 0));
  u->SetCrewSkillSealed(5, 2, false);
  EXPECT_EQ(u->sealedCrewSkills, 1u << 3);
}

TEST_F(UnitRulesTest, WeaponCodesWithoutTarget) {
  // Slots: rifle (EN 10), saber (tension 30), gatling (EN 2000, MP 20),
  // awake gun, bomb, drain, then the map cannon (EN 40, tension 100).
  Unit* u = NewUnit(kUnit, kPilot);
  u->SetEn(100);
  u->SetMp(200);  // tension level 2
  struct Case {
    int slot;
    bool attack;
    uint16_t code;
  };
  for (const Case& c :
       {Case{0, false, 0}, Case{1, false, 0x20}, Case{2, false, 0x8}, Case{6, false, 0x20},
        Case{6, true, 0x100}, Case{7, false, 0x1}, Case{-1, false, 0x1}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(u->GetWeaponUsability(c.slot, nullptr, false, c.attack), c.code);
  }
  u->SetMp(10);
  EXPECT_EQ(u->GetWeaponUsability(2, nullptr, false, false), 0x8 | 0x10);
  u->terrainLayer = 4;  // under water
  EXPECT_EQ(u->GetWeaponUsability(0, nullptr, false, false), 0x4);
  u->terrainLayer = 0;
  u->settings.flags |= Setting1::kFlagNoTension;
  EXPECT_EQ(u->GetWeaponUsability(1, nullptr, false, false), 0);

  // Sealing: the low bits for the normal set, the high ones for the other.
  u->sealedWeapons = 1u << 0 | 1u << 17;
  EXPECT_EQ(u->GetWeaponUsability(0, nullptr, false, false), 0x2);
  EXPECT_FALSE(u->GetWeaponView(0));
  u->state |= Unit::kStateAltWeapons;
  EXPECT_EQ(u->GetWeaponUsability(0, nullptr, false, false), 0);
  EXPECT_EQ(u->GetWeaponUsability(1, nullptr, false, false), 0x2);
  u->state &= ~Unit::kStateAltWeapons;

  // Listed weapons skip the sealed slot.
  EXPECT_EQ(u->CountUsableWeapons(), 6);
  EXPECT_EQ(u->GetUsableWeapon(1).getWeaponNumber(), RulesTest::kSaber);
  EXPECT_EQ(u->GetUsableWeapon(6).getWeaponNumber(), RulesTest::kCannon);
  EXPECT_FALSE(u->GetUsableWeapon(7));
  EXPECT_EQ(u->GetListedWeaponUsability(7, nullptr, false, false), 0x1);
  EXPECT_EQ(u->GetWeaponUsabilityById(RulesTest::kGatling, nullptr, false, false), 0x8 | 0x10);
  EXPECT_EQ(u->GetWeaponUsabilityById(200, nullptr, false, false), 0x1);
  EXPECT_TRUE(u->AnyWeapon(&Military::MachineWeapon::getConsumeMp));
  u->sealedWeapons |= 1u << 2;  // the gatling, the only MP user
  EXPECT_FALSE(u->AnyWeapon(&Military::MachineWeapon::getConsumeMp));
}

class UnitRulesOnMapTest : public UnitRulesTest {
 protected:
  void SetUp() override {
    UnitRulesTest::SetUp();
    MapInfo info;
    info.width = 8;
    info.height = 8;
    info.cells.resize(64);
    map_ = std::make_unique<Map>(std::move(info));
  }
  void TearDown() override {
    for (auto& u : units_) {
      if (u->map != nullptr) u->map->RemoveObject(u.get(), Map::kNotPlaced, false);
    }
    map_.reset();
    UnitRulesTest::TearDown();
  }
  Unit* Place(Unit* u, int16_t x, int16_t y) {
    if (u->map != nullptr) u->map->RemoveObject(u, Map::kNotPlaced, false);
    EXPECT_TRUE(map_->PlaceObject(u, x, y, true, 5, false, false));
    EXPECT_EQ(u->cell, (CellPos{x, y}));
    u->terrainLayer = 0;  // the test grid's cells name no terrain
    return u;
  }
  std::unique_ptr<Map> map_;
};

TEST_F(UnitRulesOnMapTest, WeaponsReachTargetsByTheirShape) {
  Unit* a = Place(NewUnit(kUnit, kPilot), 2, 2);
  Unit* near = Place(NewUnit(kUnit, kPilot, 3), 2, 3);
  Unit* far = Place(NewUnit(kUnit, kPilot, 3), 6, 6);
  a->SetEn(100);
  a->SetMp(200);
  // The rifle's shape covers the four neighbours.
  EXPECT_EQ(a->GetWeaponUsability(0, near, false, false), 0);
  EXPECT_EQ(a->GetWeaponUsability(0, far, false, false), 0x40);
  EXPECT_EQ(a->GetWeaponUsability(6, near, false, false), 0x100);  // map weapon
  EXPECT_TRUE(a->HasTargetInRange(near, false, true));
  EXPECT_FALSE(a->HasTargetInRange(far, false, true));
  EXPECT_TRUE(a->CanUseWeaponSlot(0, near));
}

TEST_F(UnitRulesOnMapTest, AttackNeedsWeaponsTensionAndFreedom) {
  Unit* a = Place(NewUnit(kUnit, kPilot), 1, 1);
  a->SetEn(100);
  a->SetMp(200);
  EXPECT_TRUE(a->CanAttack(true));
  EXPECT_TRUE(a->CanAct());
  a->SetMp(0);  // tension level 0
  EXPECT_FALSE(a->CanAttack(false));
  a->SetMp(200);
  for (uint32_t r : {Unit::kRestrictOutOfAction, Unit::kRestrictNoAttack}) {
    a->restrictions = r;
    EXPECT_FALSE(a->CanAttack(false));
  }
  a->restrictions = Unit::kRestrictNoAct;
  EXPECT_TRUE(a->CanAttack(false));
  EXPECT_FALSE(a->CanAct());
  a->restrictions = 0;
  a->state = Unit::kStateFinished;
  EXPECT_FALSE(a->CanAttack(false));
  EXPECT_FALSE(a->CanAct());
}

TEST_F(UnitRulesTest, GuestGaugeFillsUpToTheRequiredPoints) {
  environment_.mapRunning = true;
  BriefingRestorationBuffer kept;
  SetRestorationBuffer(&kept);
  Unit* guest = NewUnit(kUnit, kPilot, 1);
  EXPECT_EQ(guest->GetGaugeSpecId(), kUnit);
  EXPECT_EQ(guest->GetGetGaugePercent(), 0);
  EXPECT_FALSE(guest->AddGaugePoints(150));
  EXPECT_EQ(guest->GetGetGaugePercent(), 75);
  EXPECT_TRUE(guest->AddGaugePoints(150));  // takes only the 50 still missing
  // The map's restoration data notes the points before the first change
  // only.
  EXPECT_EQ(kept.gaugePoints, (std::vector<BriefingRestorationBuffer::GaugeSnapshot>{{kUnit, 0}}));
  SetRestorationBuffer(nullptr);
  EXPECT_EQ(Briefing::BBGetGaugePointList::GetPoint(kUnit), 200);
  EXPECT_EQ(guest->GetGetGauge(), 100);
  EXPECT_FALSE(guest->AddGaugePoints(10));
  EXPECT_EQ(Briefing::BBGetGaugePointList::GetPoint(kUnit), 200);

  EXPECT_EQ(NewUnit(kHeavy, kPilot, 1)->GetGetGaugePercent(), 100);  // nothing required
  EXPECT_EQ(NewUnit(kShip, kPilot, 1)->GetGetGaugePercent(), 255);   // no gauge
  EXPECT_EQ(NewUnit(kNone, kPilot, 1)->GetGetGaugePercent(), 255);
  EXPECT_EQ(NewUnit(kUnit, kPilot, 0)->GetGetGaugePercent(), 254);  // not GUEST
  Unit* labelled = NewUnit(kUnit, kPilot, 1);
  labelled->settings.label = "spevaro";
  EXPECT_EQ(labelled->GetGaugeSpecId(), Database::MakeSpecId("G0980U08600"));
  EXPECT_EQ(labelled->GetGetGaugePercent(), 255);
  environment_.mapRunning = false;
  EXPECT_EQ(guest->GetGetGaugePercent(), 254);
}

TEST_F(UnitRulesTest, PairRollIsFixedForThePair) {
  Unit a;
  Unit b;
  a.randomSeed = 1;
  b.randomSeed = 2;
  EXPECT_EQ(a.PairRoll(b), 29);  // (221817907 + 7842158 + 64389203) >> 8, mod 100
  a.randomSeed = 2147483647;
  b.randomSeed = 5;
  EXPECT_EQ(a.PairRoll(b), 35);  // wrapping round 32 bits
}

// One group of army `army`: warship, master, two team-0 members, and a
// carrier platform in the carrier slot of team-0 slot 1.
struct GroupOfUnits {
  Unit* warship;
  Unit* master;
  Unit* first;
  Unit* second;
  Unit* platform;
};

class UnitGroupTest : public UnitRulesOnMapTest {
 protected:
  Military::Member* Add(Military::Group* g, const Database::SpecId& machine,
                        const Database::SpecId& pilot) {
    Military::Member* m = Pool(1)->allocMember();
    m->setMachine(NewMachine(machine, 1), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, 1), 0, false);
    (void)g;
    return m;
  }
  GroupOfUnits MakeGroup(uint8_t army) {
    Military::Group* g = Pool(1)->allocGroup();
    g->setArmy(Army::get(army));
    Military::Member* w = Add(g, kShip, kCrew);
    Military::Member* master = Add(g, kUnit, kPilot);
    Military::Member* a = Add(g, kRiderMachine, kCrew);
    Military::Member* b = Add(g, kUnit, kCrew);
    Military::Member* p = Add(g, kPlatform, kNone);
    EXPECT_TRUE(g->setWarship(w));
    EXPECT_TRUE(g->setMaster(master));
    EXPECT_TRUE(g->teams[0].setMember(0, a));
    EXPECT_TRUE(g->teams[0].setMember(1, b));
    EXPECT_TRUE(g->teams[0].setSfsMember(1, p));
    return {Live(w), Live(master), Live(a), Live(b), Live(p)};
  }
};

TEST_F(UnitGroupTest, GroupUnitsInTheirOrder) {
  const GroupOfUnits g = MakeGroup(0);
  ASSERT_TRUE(g.platform->IsCarrierPlatform());
  std::vector<Unit*> list{g.master};
  g.first->CollectGroupUnits(&list);
  EXPECT_EQ(list, (std::vector<Unit*>{g.warship, g.master, g.first, g.second, g.platform}));
  g.first->CollectTeamCarriers(0, &list);
  EXPECT_EQ(list, (std::vector<Unit*>{g.platform}));
  g.first->CollectTeamMembers(1, &list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(g.first->GetGroupWarship(), g.warship);
  EXPECT_EQ(g.first->GetMasterUnit(), g.master);
  EXPECT_TRUE(g.master->IsGroupMaster());
  EXPECT_TRUE(g.first->IsSlotLeader());
  g.first->state |= 1u << 6;
  EXPECT_FALSE(g.first->IsSlotLeader());
  EXPECT_FALSE(g.second->IsSlotLeader());
  EXPECT_EQ(g.warship->CountGroupMembersAboard(), 0) << "every member stands on the map";
  for (Unit* u : {g.master, g.second, g.platform}) u->state |= Unit::kStateAboard;
  EXPECT_EQ(g.warship->CountGroupMembersAboard(), 3);  // master, a member, the platform
  g.second->state &= ~Unit::kStateAboard;
  EXPECT_EQ(g.warship->CountGroupMembersAboard(), 2);
  EXPECT_EQ(g.first->CountGroupMembersAboard(), 0);
  for (Unit* u : {g.master, g.platform}) u->state &= ~Unit::kStateAboard;
  EXPECT_EQ(g.second->GetPhase(), 0);
  Unit loose;
  EXPECT_EQ(loose.GetPhase(), 5);
  EXPECT_EQ(loose.GetCommandRange(), 0);
}

TEST_F(UnitGroupTest, ArmiesRegardEachOtherByTheRelationTable) {
  const GroupOfUnits player = MakeGroup(0);
  const GroupOfUnits guest = MakeGroup(1);
  const GroupOfUnits enemy = MakeGroup(3);
  EXPECT_TRUE(player.first->IsSameForce(guest.first));
  EXPECT_FALSE(player.first->IsSameForce(enemy.first));
  EXPECT_TRUE(player.first->IsOpponent(enemy.first));
  EXPECT_FALSE(player.first->IsOpponent(guest.first));
  EXPECT_FALSE(player.first->IsOpponent(nullptr));
  const ArmyRelationTable table = {0x02, 0, 0, 0, 0, 0};  // PLAYER against GUEST only
  SetArmyRelationTable(&table);
  EXPECT_TRUE(player.first->IsOpponent(guest.first));
  EXPECT_FALSE(player.first->IsOpponent(enemy.first));
  EXPECT_FALSE(guest.first->IsOpponent(player.first));
}

TEST_F(UnitGroupTest, PlatformsCarryOneRiderOfTheirGroup) {
  const GroupOfUnits g = MakeGroup(0);
  const GroupOfUnits other = MakeGroup(0);
  Unit* p = g.platform;
  p->SetRider(nullptr);  // nothing to let go
  EXPECT_EQ(p->rider, nullptr);
  p->SetRider(other.first);  // another group
  EXPECT_EQ(p->rider, nullptr);
  p->SetRider(g.second);  // a machine that may not ride
  EXPECT_EQ(p->rider, nullptr);
  p->direction = 3;
  p->terrainLayer = 1;
  p->SetRider(g.first);
  ASSERT_EQ(p->rider, g.first);
  EXPECT_EQ(g.first->mount, p);
  EXPECT_EQ(p->GetMember()->rider.get(), g.first->GetMember());
  EXPECT_EQ(g.first->GetMember()->mount.get(), p->GetMember());
  EXPECT_EQ(g.first->direction, 3);
  EXPECT_EQ(g.first->terrainLayer, 1);
  EXPECT_FALSE(p->CanCarry(g.first));  // one rider at a time

  // Moving to another platform of the group lets go of the first.
  Military::Member* second = Pool(1)->allocMember();
  second->setMachine(NewMachine(kPlatform, 1), false, nullptr, false);
  ASSERT_TRUE(g.first->GetGroupRecord()->teams[0].setSfsMember(0, second));
  Unit* q = Live(second);
  q->SetRider(g.first);
  EXPECT_EQ(q->rider, g.first);
  EXPECT_EQ(g.first->mount, q);
  EXPECT_EQ(p->rider, nullptr);
  EXPECT_TRUE(p->GetMember()->rider.isEmpty());

  // Visibility reaches the rider and keeps it on.
  q->SetVisible(false, true);
  EXPECT_EQ(q->drawFlags & 0x06, 0x04);
  EXPECT_EQ(g.first->drawFlags & 0x06, 0x04);
  EXPECT_EQ(q->rider, g.first);
  q->SetRider(nullptr);
  EXPECT_EQ(g.first->mount, nullptr);
  EXPECT_TRUE(g.first->GetMember()->mount.isEmpty());
}

TEST_F(UnitGroupTest, GoingAboardTakesTheRiderAndRevertsTheForm) {
  const GroupOfUnits g = MakeGroup(0);
  Place(g.warship, 1, 1);
  Place(g.platform, 4, 4);
  g.platform->SetRider(g.first);
  ASSERT_EQ(g.platform->rider, g.first);
  EXPECT_TRUE(g.platform->CanGoAboard());
  g.platform->GoAboard();
  for (Unit* u : {g.platform, g.first}) {
    EXPECT_EQ(u->cell, CellPos::None());
    EXPECT_EQ(u->map, map_.get());
    EXPECT_NE(u->state & Unit::kStateAboard, 0u);
    EXPECT_TRUE(u->IsAboard());
  }
  EXPECT_EQ(g.platform->rider, nullptr);
  EXPECT_FALSE(g.platform->CanGoAboard());

  // A transformed unit comes back in its base form with 1 HP.
  Unit* b = g.second;
  b->GetUnitRecord()->setSpecPointer(Database::FindMachineSpec(kUnitForm), false);
  b->baseSpec = kUnit;
  b->SetHp(4000);
  b->SetEn(100);
  b->GoAboard();
  EXPECT_EQ(b->GetUnitRecord()->getSpecId(), kUnit);
  EXPECT_EQ(b->GetHp(), 1);
  EXPECT_EQ(b->GetEn(), 1);
  EXPECT_TRUE(b->baseSpec.IsNone());
  EXPECT_FALSE(g.warship->CanGoAboard());
}

TEST_F(UnitGroupTest, CommandAreaOfAWarshipNeedsATarget) {
  const GroupOfUnits g = MakeGroup(0);
  Place(g.warship, 1, 1);
  Place(g.master, 2, 1);
  std::vector<Unit*> list{g.master};
  g.warship->CollectCommandAreaUnits(&list, nullptr, false, false);
  EXPECT_TRUE(list.empty());
  // A member whose leader is out of the map has no area.
  g.second->CollectCommandAreaUnits(&list, nullptr, false, false);
  EXPECT_TRUE(list.empty());
}

TEST_F(UnitGroupTest, MasterCommandAreaAndItsSkills) {
  const GroupOfUnits g = MakeGroup(0);
  g.master->settings.byte66 = 3;  // the master's command value
  Place(g.master, 2, 2);
  Place(g.first, 2, 4);                                  // 2 cells away
  Place(g.second, 3, 3);                                 // 2 cells away
  Place(g.warship, 7, 7);                                // out of range
  Unit* enemy = Place(NewUnit(kUnit, kPilot, 3), 4, 3);  // beside the second
  for (Unit* u : {g.first, g.second, g.warship}) u->SetMp(200);
  g.second->SetEn(100);
  ASSERT_EQ(g.master->GetCommandRange(), 3);

  std::vector<Unit*> list;
  g.master->CollectCommandAreaUnits(&list, nullptr, false, false);
  EXPECT_EQ(list, (std::vector<Unit*>{g.first, g.second}));
  g.master->CollectCommandAreaUnits(&list, nullptr, false, true);  // skipped
  EXPECT_TRUE(list.empty());
  // With a target: those whose weapons reach it (the second's rifle).
  g.master->CollectCommandAreaUnits(&list, enemy, false, false);
  EXPECT_EQ(list, (std::vector<Unit*>{g.second}));
  g.second->restrictions = Unit::kRestrictNoCommandArea;
  g.master->CollectCommandAreaUnits(&list, enemy, false, false);
  EXPECT_TRUE(list.empty());
  g.second->restrictions = 0;
  g.first->SetMp(0);  // tension level 0
  g.master->CollectCommandAreaUnits(&list, nullptr, false, false);
  EXPECT_EQ(list, (std::vector<Unit*>{g.second}));

  // The master's pilot holds effect 1000 and stands within its range.
  std::vector<Military::SkillRef> sources;
  g.second->FindCommandSkillSources(1000, &sources);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].holder, g.master->GetCharacter(0));
  g.second->FindCommandSkillSources(1050, &sources);  // nobody holds it
  EXPECT_TRUE(sources.empty());
  Place(g.second, 6, 6);  // moved out of the master's range
  g.second->FindCommandSkillSources(1000, &sources);
  EXPECT_TRUE(sources.empty());
}

TEST_F(UnitGroupTest, RaidGroupsCommandTheWholeMapAgainstATarget) {
  Military::Group* g = Pool(1)->allocGroup();
  g->setArmy(Army::get(0));
  Military::Member* a = Add(g, kUnit, kPilot);
  Military::Member* b = Add(g, kUnit, kCrew);
  ASSERT_TRUE(g->teams[0].setMember(0, a));
  ASSERT_TRUE(g->teams[0].setMember(1, b));
  g->setRaid(true);
  Unit* ua = Place(Live(a), 0, 0);
  Unit* ub = Place(Live(b), 7, 7);
  Unit* enemy = Place(NewUnit(kUnit, kPilot, 3), 7, 6);  // beside b
  ub->SetMp(200);
  ub->SetEn(100);
  ASSERT_TRUE(ua->IsRaidGroupMember());
  EXPECT_FALSE(ua->IsSlotLeader());
  EXPECT_EQ(ua->GetCommandRange(), ua->GetRaidCommandRange());
  ASSERT_LT(ua->GetRaidCommandRange(), 14);  // b stands 14 cells away

  std::vector<Unit*> list;
  ua->CollectCommandAreaUnits(&list, enemy, false, false);
  EXPECT_EQ(list, (std::vector<Unit*>{ub}));
  ua->CollectCommandAreaUnits(&list, nullptr, false, false);
  EXPECT_TRUE(list.empty());
  // The armies beyond GUEST lose the raid command on stages whose number
  // ends in 1; the player's army keeps it.
  environment_.stageId = 11;
  ua->CollectCommandAreaUnits(&list, enemy, false, false);
  EXPECT_EQ(list, (std::vector<Unit*>{ub}));
}

TEST_F(UnitGroupTest, LoneOpponentsHaveNoWarshipAndFewTeammates) {
  Unit* enemy = NewUnit(kUnit, kPilot, 3);
  EXPECT_TRUE(enemy->IsLoneOpponent());
  EXPECT_FALSE(MakeGroup(0).first->IsLoneOpponent());  // PLAYER
  EXPECT_FALSE(MakeGroup(3).first->IsLoneOpponent());  // a warship with a unit
  environment_.words[2] = 1;
  EXPECT_TRUE(enemy->IsLoneOpponent());  // alone in its team
  Military::Member* mate = Pool(1)->allocMember();
  mate->setMachine(NewMachine(kUnit, 1), false, nullptr, false);
  ASSERT_TRUE(enemy->GetGroupSlot()->setMember(1, mate));
  EXPECT_TRUE(enemy->IsLoneOpponent());  // the mate has no unit yet
  Live(mate);
  EXPECT_FALSE(enemy->IsLoneOpponent());
}

TEST_F(UnitGroupTest, ExtraAbilitiesOfPlatformsRidersAndWarships) {
  const GroupOfUnits g = MakeGroup(0);
  Unit* p = g.platform;
  EXPECT_FALSE(p->CanAddExtraAbility(760));  // not for carrier platforms
  EXPECT_TRUE(p->CanAddExtraAbility(730));
  p->SetRider(g.first);
  ASSERT_EQ(p->rider, g.first);
  EXPECT_FALSE(p->CanAddExtraAbility(730));        // a carried rider takes it instead
  EXPECT_FALSE(g.first->CanAddExtraAbility(760));  // a rider-only ability on a rider
  EXPECT_TRUE(g.second->CanAddExtraAbility(760));
  // 700 needs a map weapon (the unit's cannon), 710 refuses warships.
  EXPECT_TRUE(g.second->CanAddExtraAbility(700));
  EXPECT_FALSE(g.first->CanAddExtraAbility(700));
  EXPECT_TRUE(g.second->CanAddExtraAbility(710));
  EXPECT_FALSE(g.warship->CanAddExtraAbility(710));
}

TEST_F(UnitGroupTest, SideColourOfMastersArmiesAndRaidMode) {
  float army[6][4] = {};
  float master[6][4] = {};
  army[3][0] = 0.5f;
  master[3][1] = 0.25f;
  army[3][3] = master[3][3] = 1.0f;
  Army::setColorTables(army, master);
  const GroupOfUnits g = MakeGroup(3);
  EXPECT_EQ(g.first->GetSideColor(), (std::array<float, 4>{0.5f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(g.master->GetSideColor(), (std::array<float, 4>{0.0f, 0.25f, 0.0f, 1.0f}));
  g.first->state |= 2u << 19;  // raid colour
  const float* raid = GetMapConstants().raidGroupAreaColor[0];
  EXPECT_EQ(g.first->GetSideColor(), (std::array<float, 4>{raid[0], raid[1], raid[2], 1.0f}));
  g.master->state |= 2u << 19;  // a master keeps its colour
  EXPECT_EQ(g.master->GetSideColor()[1], 0.25f);
  // A platform shows its rider's colour.
  g.platform->SetRider(g.first);
  EXPECT_EQ(g.platform->GetSideColor()[3], 1.0f);
  Unit loose;
  EXPECT_EQ(loose.GetSideColor(), (std::array<float, 4>{}));
  Army::setColorTables(nullptr, nullptr);
}

}  // namespace
}  // namespace TMap
