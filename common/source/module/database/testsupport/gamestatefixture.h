#pragma once
// Test support for the game-state records: a small master data set
// written into a real data folder and loaded by the start-up load (units
// of size classes 0, 5 and 6, a carrier platform, two warships, two
// characters and a generic one, effects, growth, skill acquisition and
// the command table), the army table and the four pools, and fakes of the
// map unit and the campaign environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"

namespace GameStateTest {

using Database::MakeSpecId;
using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

inline const SpecId kUnit = MakeSpecId("G1300U00100");
inline const SpecId kUnitLeader = MakeSpecId("G1300U00101");  // kind-8 form of kUnit
inline const SpecId kLarge = MakeSpecId("G1300U00500");       // size class 5
inline const SpecId kHuge = MakeSpecId("G1300U00600");        // size class 6
inline const SpecId kCarrier = MakeSpecId("G1300U00700");     // an SFS
inline const SpecId kSmallShip = MakeSpecId("G1300W00100");   // one team of 3 slots
inline const SpecId kShip = MakeSpecId("G1300W00200");        // two teams of 4 slots
inline const SpecId kPilot = MakeSpecId("G1300C00100");
inline const SpecId kCrew = MakeSpecId("G1300C00200");
inline const SpecId kGeneric = MakeSpecId("G0880N09100");

// Effect codes of the sample effects.
inline constexpr uint16_t kShotEffect = 1000;     // Shot +10 %, group 1
inline constexpr uint16_t kCommandEffect = 1020;  // command value +2
inline constexpr uint16_t kPenaltyEffect = 1025;  // command value -100, Defense -1000
inline constexpr uint16_t kGuardEffect = 1030;    // Defense flat +50, group 1
inline constexpr uint16_t kAmplifyEffect = 3360;  // amplifies stat bonuses by 50 %

inline std::string Machines() {
  struct Unit {
    SpecId id;
    uint8_t size;
    uint8_t flags106;
  };
  const Unit units[] = {
      {kUnit, 0, 1}, {kUnitLeader, 0, 1}, {kLarge, 5, 0}, {kHuge, 6, 0}, {kCarrier, 3, 2}};
  const size_t warshipsAt = 32 + 108 * std::size(units);
  const size_t capacityAt = warshipsAt + 2 * 108;
  Image t = TableHeader(Database::kMachineSpecList, 32);
  t.S32(8, static_cast<int32_t>(std::size(units))).S32(12, 2);
  t.S32(16, static_cast<int32_t>(std::size(units))).S32(20, 2);
  t.U32(24, static_cast<uint32_t>(warshipsAt)).U32(28, static_cast<uint32_t>(capacityAt));
  for (size_t i = 0; i < std::size(units); ++i) {
    const size_t at = 32 + 108 * i;
    t.Id(at, units[i].id).Id(at + 16, units[i].id).S32(at + 24, 3000).U16(at + 60, 10);
    for (size_t a = 0; a < 5; ++a) t.U16(at + 80 + 2 * a, 0xFFFF);
    t.U8(at + 95, units[i].size).U8(at + 106, units[i].flags106);
  }
  t.Id(warshipsAt, kSmallShip).U8(warshipsAt + 95, 7).U16(warshipsAt + 104, 0);
  t.Id(warshipsAt + 108, kShip).U8(warshipsAt + 108 + 95, 7).U16(warshipsAt + 108 + 104, 1);
  for (size_t w = 0; w < 2; ++w)
    for (size_t a = 0; a < 5; ++a) t.U16(warshipsAt + 108 * w + 80 + 2 * a, 0xFFFF);
  t.S32(capacityAt, 2)
      .U8(capacityAt + 4, 1)
      .U8(capacityAt + 5, 3)
      .U8(capacityAt + 6, 2)
      .U8(capacityAt + 7, 4);
  return t.Bytes();
}

inline std::string Conversions() {
  Image t = TableHeader(Database::kMachineConversionList, 32);
  t.S32(8, 1).Id(12, kUnit).Id(20, kUnitLeader).U32(28, 8);
  return t.Bytes();
}

// `more` adds characters after the two, made as the second is (ids in
// rising order, as the table keeps them).
inline std::string Characters(std::initializer_list<SpecId> more = {}) {
  Image t = TableHeader(Database::kCharacterSpecList, 28);
  std::vector<SpecId> ids = {kPilot, kCrew};
  ids.insert(ids.end(), more.begin(), more.end());
  const size_t genericAt = 28 + ids.size() * 112;
  const size_t tensionAt = genericAt + 72;
  t.S32(8, static_cast<int32_t>(ids.size()))
      .S32(12, 1)
      .U32(16, static_cast<uint32_t>(genericAt))
      .U32(20, static_cast<uint32_t>(tensionAt));
  for (size_t c = 0; c < ids.size(); ++c) {
    const size_t at = 28 + 112 * c;
    t.Id(at, ids[c]).Id(at + 16, ids[c]);
    for (size_t k = 0; k < 11; ++k)
      t.U16(at + 32 + 2 * k, static_cast<uint16_t>(k == 5 ? 120 : 100));
    t.U16(at + 54, 500).U16(at + 56, 40).U16(at + 58, 0);
    t.U16(at + 60, c == 0 ? 0 : 3).U16(at + 62, c == 0 ? 1 : 0xFFFF).U16(at + 64, 0xFFFF);
    t.U16(at + 66, static_cast<uint16_t>(7 + c)).U16(at + 68, 9).U8(at + 70, 0).U16(at + 106, 0);
  }
  t.Id(genericAt, kGeneric).U16(genericAt + 60, 0xFFFF).U16(genericAt + 62, 0xFFFF);
  t.U16(genericAt + 64, 0xFFFF).U8(genericAt + 70, 0);
  t.S32(tensionAt, 1)
      .U8(tensionAt + 4, 1)
      .U8(tensionAt + 5, 40)
      .U8(tensionAt + 6, 30)
      .U8(tensionAt + 7, 30);
  return t.Bytes();
}

// One growth type: nothing at level 1, +1 to every stat at each level
// from 2.
inline std::string Growth() {
  Image t = TableHeader(Database::kCharacterGrowthList, 20);
  t.S32(8, 1).S32(12, 2).S32(16, 20 + 198);
  for (size_t level = 2; level <= 99; ++level) t.U16(20 + 2 * (level - 1), 1);
  for (size_t k = 0; k < 11; ++k) t.U8(20 + 198 + 11 + k, 1);
  return t.Bytes();
}

inline std::string SkillAcquisition() {
  Image t = TableHeader(Database::kSaqList, 12 + 36);
  t.S32(8, 1).U16(12, 0).U16(14, 1).U16(16, 1).U16(18, 10);
  for (size_t e = 2; e < 9; ++e) t.U16(12 + 4 * e, 0xFFFF);
  return t.Bytes();
}

// Effects 1000 (Shot +10 %, group 1, stock of 99), 1020 (command value +2,
// stock of 2), 1025
// (command value -100, Defense flat -1000), 1030 (Defense flat +50,
// group 1), 3360 (amplifies stat bonuses by 50 %); skills 2100 and 2200.
inline std::string Abilities() {
  Image t = TableHeader(Database::kAbilitySpecList, 48);
  constexpr size_t kEffects = 5;
  const size_t effectsAt = 48;
  const size_t skillsAt = effectsAt + kEffects * 34;
  const size_t descriptionsAt = skillsAt + 2 * 14;
  t.S32(16, kEffects).S32(20, 2).S32(24, 6);
  t.U32(32, static_cast<uint32_t>(effectsAt)).U32(36, static_cast<uint32_t>(effectsAt));
  t.U32(40, static_cast<uint32_t>(skillsAt)).U32(44, static_cast<uint32_t>(descriptionsAt));
  const uint16_t codes[kEffects] = {kShotEffect, kCommandEffect, kPenaltyEffect, kGuardEffect,
                                    kAmplifyEffect};
  const uint8_t groups[kEffects] = {1, 0, 0, 1, 0};
  // The most of each that the ability stock holds.
  const uint8_t stock[kEffects] = {99, 2, 0, 0, 0};
  for (size_t i = 0; i < kEffects; ++i) {
    const size_t at = effectsAt + 34 * i;
    t.U16(at, codes[i]).U16(at + 4, static_cast<uint16_t>(i)).U8(at + 33, groups[i]);
    t.U8(at + 31, stock[i]);
  }
  t.U16(skillsAt, 2100).U16(skillsAt + 4, 5).U16(skillsAt + 14, 2200).U16(skillsAt + 18, 5);
  t.U16(descriptionsAt + 26, 10);                                  // Shot +10 %
  t.U8(descriptionsAt + 132 + 127, 2);                             // command value +2
  t.U8(descriptionsAt + 264 + 127, static_cast<uint8_t>(-100));    // command value -100
  t.U16(descriptionsAt + 264 + 30, static_cast<uint16_t>(-2000));  // Defense flat -1000
  t.U16(descriptionsAt + 396 + 30, 1050);                          // Defense flat +50
  t.U16(descriptionsAt + 528 + 92, 50);                            // amplifier 50 %
  t.U8(descriptionsAt + 6 * 132 - 1, 0);
  return t.Bytes();
}

// The command table (table 10): Command up to 100, up to 150, beyond.
inline std::string Formulas() {
  Image t(DatabaseTest::EmptyTable(Database::kCalcTable));
  t.S32(12 + 4 * 7, 3).U32(68 + 4 * 7, 124);
  const int16_t thresholds[] = {100, 150, 999};
  for (size_t r = 0; r < 3; ++r) {
    const size_t at = 124 + 8 * r;
    t.U16(at, static_cast<uint16_t>(thresholds[r]));
    for (size_t c = 2; c < 8; ++c) t.U8(at + c, static_cast<uint8_t>(10 * r + c));
  }
  return t.Bytes();
}

// A live unit of the map with plain values tests change.
class FakeUnit : public GameState::MapUnit {
 public:
  Military::Member* member = nullptr;
  int16_t tension = 0;
  int32_t stageDestroys = 0;
  uint8_t commandOverride = 0;
  uint32_t flags = 0;
  uint8_t sortieMark = 0;
  int16_t music = 0;
  SpecId pilotPicture, secondPicture, crewPicture;
  int suppressedSkill = -1;
  const char* name = nullptr;
  bool suppressesCommand = false;
  bool excluded = false;
  int16_t perTurn = 2;
  int16_t perTurnNow = 2;
  int32_t hp = 0;
  int32_t en = 0;
  int32_t maxHp = 1;
  int32_t maxEn = 0x7FFFFFFF;
  std::vector<uint16_t> perTurnEffects;
  uint8_t moveOverride = 0;
  uint8_t aptitudeOverride[5] = {6, 6, 6, 6, 6};
  uint8_t criticalOverride = 0;
  std::vector<GameState::WeaponUpgrade> upgrades;
  uint32_t state = 0;
  uint8_t state2 = 0;
  uint32_t abilityState = 0;
  int32_t battleExperience = 0;
  int32_t defeatAdjustment = 0;
  Database::MachineSpec displaySpec;
  std::vector<uint16_t> suppressedAbilities;
  std::vector<std::pair<uint16_t, int32_t>> unitEffects;
  std::vector<Database::SkillSpec> extraAbilities;
  int32_t commandRange = 0;
  const GameState::Map* map = nullptr;
  uint8_t layer = 0;
  uint8_t aptitudeGrade = 3;
  GameState::MapUnit* mount = nullptr;
  uint32_t commandState = 0;
  uint8_t cover = 0;
  uint8_t stateByte = 0;
  bool canChangeForm = false;
  Military::Machine* formTarget = nullptr;
  uint8_t getGauge = 255;
  GameState::MapUnit* rider = nullptr;
  uint8_t deployed = 0;
  int32_t battles = 0;
  bool placed = true;
  int32_t usedSkills = 0;
  std::function<void(const Military::SkillRef&, std::vector<GameState::MapUnit*>*)> skillTargets;
  std::vector<uint8_t> formChanges;

  Military::Member* GetMember() const override { return member; }
  void SetMember(Military::Member* m) override { member = m; }
  int16_t GetTension() const override { return tension; }
  int32_t GetStageDestroyCount() const override { return stageDestroys; }
  uint8_t GetCommandOverride() const override { return commandOverride; }
  uint32_t GetFlags() const override { return flags; }
  uint8_t GetSortieMark() const override { return sortieMark; }
  int16_t GetMusicOverride() const override { return music; }
  SpecId GetPilotPictureOverride() const override { return pilotPicture; }
  SpecId GetSecondPictureOverride() const override { return secondPicture; }
  SpecId GetCrewPictureOverride(int) const override { return crewPicture; }
  bool IsInnateSkillSuppressed(int, int skill) const override { return skill == suppressedSkill; }
  const char* GetPilotNameOverride() const override { return name; }
  bool SuppressesCommand() const override { return suppressesCommand; }
  bool IsExcludedFromGroupCommand() const override { return excluded; }
  int16_t GetPerTurnCount() const override { return perTurn; }
  void SetPerTurnCount(int16_t count) override { perTurn = count; }
  int16_t CalcPerTurnCount() const override { return perTurnNow; }
  int32_t GetHp() const override { return hp; }
  int32_t GetEn() const override { return en; }
  void SetHp(int32_t v) override { hp = std::clamp(v, 0, maxHp); }
  void SetEn(int32_t v) override { en = std::clamp(v, 0, maxEn); }
  int32_t GetMaxHp() const override { return maxHp; }
  int32_t GetMaxEn() const override { return maxEn; }
  void ChangeForm(uint8_t kind) override {
    formChanges.push_back(kind);
    MapUnit::ChangeForm(kind);
  }
  bool IsPerTurnEffectAvailable(uint16_t code) const override {
    return std::find(perTurnEffects.begin(), perTurnEffects.end(), code) != perTurnEffects.end();
  }
  uint8_t GetMoveOverride() const override { return moveOverride; }
  uint8_t GetAptitudeOverride(int terrain) const override {
    return terrain >= 0 && terrain < 5 ? aptitudeOverride[terrain] : 6;
  }
  uint8_t GetCriticalOverride() const override { return criticalOverride; }
  const GameState::WeaponUpgrade* FindWeaponUpgrade(uint8_t number) const override {
    for (const auto& u : upgrades) {
      if (u.weaponNumber == number) return &u;
    }
    return nullptr;
  }
  uint32_t GetStateWord() const override { return state; }
  uint8_t GetSecondStateByte() const override { return state2; }
  uint32_t GetAbilityStateWord() const override { return abilityState; }
  int32_t GetBattleExperienceValue() const override { return battleExperience; }
  int32_t GetDefeatExperienceAdjustment() const override { return defeatAdjustment; }
  Database::MachineSpec GetDisplaySpec() const override { return displaySpec; }
  bool SuppressesMachineAbility(uint16_t id) const override {
    return std::find(suppressedAbilities.begin(), suppressedAbilities.end(), id) !=
           suppressedAbilities.end();
  }
  void CollectUnitEffects(uint16_t id, std::vector<int32_t>* values) const override {
    for (const auto& [effect, value] : unitEffects) {
      if (effect == id) values->push_back(value);
    }
  }
  void CollectExtraAbilities(std::vector<Database::SkillSpec>* list) const override {
    list->insert(list->end(), extraAbilities.begin(), extraAbilities.end());
  }
  bool HasExtraAbility(uint16_t id) const override {
    for (const auto& skill : extraAbilities) {
      if (skill.GetId() == id) return true;
    }
    return false;
  }
  int32_t GetCommandRange() const override { return commandRange; }
  const GameState::Map* GetMap() const override { return map; }
  uint8_t GetTerrainLayer() const override { return layer; }
  uint8_t GetTerrainAptitude(int, bool) const override { return aptitudeGrade; }
  GameState::MapUnit* GetMount() const override { return mount; }
  uint32_t GetCommandStateWord() const override { return commandState; }
  uint8_t GetCover() const override { return cover; }
  uint8_t GetStateByte() const override { return stateByte; }
  bool CanChangeForm() const override { return canChangeForm; }
  Military::Machine* GetFormChangeTarget(int kind) const override {
    return kind == 6 ? formTarget : nullptr;
  }
  uint8_t GetGetGauge() const override { return getGauge; }
  GameState::MapUnit* GetRider() const override { return rider; }
  bool IsPlaced() const override { return placed; }
  int32_t GetUsedSkillCount() const override { return usedSkills; }
  void CollectSkillTargets(const Military::SkillRef& skill,
                           std::vector<GameState::MapUnit*>* list) const override {
    if (skillTargets) skillTargets(skill, list);
  }
  uint8_t GetDeployedByte() const override { return deployed; }
  int32_t GetBattleCounter() const override { return battles; }
};

// A map of units at cells; the distance is Manhattan.
class FakeMap : public GameState::Map {
 public:
  struct Placed {
    GameState::MapUnit* unit;
    int x, y;
  };
  std::vector<Placed> units;
  uint32_t typeFlags = 0;
  bool water = false;

  void Place(FakeUnit* unit, int x, int y) {
    unit->map = this;
    units.push_back({unit, x, y});
  }
  void CollectUnits(std::vector<GameState::MapUnit*>* list) const override {
    for (const Placed& p : units) list->push_back(p.unit);
  }
  int32_t GetDistance(const GameState::MapUnit& a, const GameState::MapUnit& b) const override {
    const Placed* pa = Find(&a);
    const Placed* pb = Find(&b);
    if (pa == nullptr || pb == nullptr) return 0x7FFFFFFF;
    return std::abs(pa->x - pb->x) + std::abs(pa->y - pb->y);
  }
  bool IsWaterMap() const override { return water; }
  uint32_t GetTypeFlags() const override { return typeFlags; }

 private:
  const Placed* Find(const GameState::MapUnit* u) const {
    for (const Placed& p : units) {
      if (p.unit == u) return &p;
    }
    return nullptr;
  }
};

class FakeEnvironment : public GameState::Environment {
 public:
  mutable uint32_t words[256] = {};
  bool mapRunning = false;
  int32_t stageId = 0;
  int16_t stageBgm = 0;

  uint32_t GetFlagWord(int index) const override {
    return index >= 0 && index < 256 ? words[index] : 0;
  }
  void SetFlagWord(int index, uint32_t value) const override {
    if (index >= 0 && index < 256) words[index] = value;
  }
  bool IsMapRunning() const override { return mapRunning; }
  int32_t GetStageId() const override { return stageId; }
  int16_t GetStageBgmNo() const override { return stageBgm; }
};

// The fixture's resident tables: machines, crews, abilities and formulas
// (a test adds or replaces tables before writing them).
inline std::map<Database::Table, std::string> ResidentTables() {
  return {{Database::kMachineSpecList, Machines()},
          {Database::kMachineConversionList, Conversions()},
          {Database::kCharacterSpecList, Characters()},
          {Database::kCharacterGrowthList, Growth()},
          {Database::kSaqList, SkillAcquisition()},
          {Database::kAbilitySpecList, Abilities()},
          {Database::kCalcTable, Formulas()}};
}

// The data set loaded, the armies and pools created, the environment
// installed.
class GameStateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write(Briefing::kSystemConstantsPath,
                  "CorrectionShoot_Max = 15 CorrectionGuard_Max = 100 "
                  "CorrectionCommand_Max = 100 CorrectionKf_Max = 100");
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(folder_, ResidentTables());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
  }
  void TearDown() override {
    GameState::SetEnvironment(nullptr);
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
  }

  Military::Buffers* Pool(uint8_t i) { return Military::Buffers::get(i); }
  // A machine of the spec, in use in the pool.
  Military::Machine* NewMachine(const SpecId& id, uint8_t pool = 0) {
    Military::Machine* m = Pool(pool)->allocMachine();
    m->setSpec(Database::FindMachineSpec(id), false);
    return m;
  }
  Military::Character* NewCharacter(const SpecId& id, uint8_t pool = 0) {
    Military::Character* c = Pool(pool)->allocCharacter();
    c->setSpec(Database::FindCharacterSpec(id), false);
    return c;
  }
  // A member holding a machine of the spec (none for the none id) and a
  // pilot of the character spec (none for the none id).
  Military::Member* NewMember(const SpecId& machine, const SpecId& pilot, uint8_t pool = 0) {
    Military::Member* m = Pool(pool)->allocMember();
    if (!machine.IsNone()) m->setMachine(NewMachine(machine, pool), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, pool), 0, false);
    return m;
  }

  ScriptTest::DataFolder folder_;
  FakeEnvironment environment_;
};

}  // namespace GameStateTest
