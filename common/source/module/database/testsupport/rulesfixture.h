#pragma once
// Test support for the game rules: one small master data set the ability,
// machine, weapon and formula tests share, loaded through the start-up
// load from a real data folder, with the armies, the four pools, the
// campaign block and a fake environment.
//
// Machines: kUnit (two-cell footprint, abilities armor 10, tension 620,
// move 1060; the rifle, saber, gatling and awake gun and the map cannon),
// kUnitForm (its form of conversion kind 5), kHeavy (150,000 HP), kBig
// (size class 5) and the warship kShip. Characters kPilot (stats 100,
// innate Shot +10 %), kCrew (experience base 250) and kPreset.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/rulesdata.h"
#include "common/source/system/language/language.h"

namespace RulesTest {

using Database::MakeSpecId;
using GameStateTest::FakeEnvironment;
using GameStateTest::FakeUnit;

inline const SpecId kUnit = MakeSpecId("G1300U00100");
inline const SpecId kUnitForm = MakeSpecId("G1300U00101");
inline const SpecId kHeavy = MakeSpecId("G1300U00200");
inline const SpecId kBig = MakeSpecId("G1300U00300");
inline const SpecId kShip = MakeSpecId("G1300W00100");
inline const SpecId kPilot = MakeSpecId("G1300C00100");
inline const SpecId kCrew = MakeSpecId("G1300C00200");
inline const SpecId kPreset = MakeSpecId("G1300C00300");
inline const SpecId kNone{};

// Machine-ability entries (their index in the table).
enum MachineAbilityIndex : uint16_t { kArmor, kFixed, kTensionTable, kGranted, kMoveUp, kChain };

// Weapon numbers.
inline constexpr uint8_t kRifle = 1;
inline constexpr uint8_t kSaber = 2;
inline constexpr uint8_t kGatling = 3;
inline constexpr uint8_t kAwakeGun = 4;
inline constexpr uint8_t kCannon = 9;

// Effect records and their indices.
enum EffectIndex : uint16_t {
  kShotUp,       // 1000: Shot +10 %, group 1
  kLeader,       // 1050: command value 5, Martial +10 %
  kRaidOnly,     // 1760: Shot +10
  kShotDown,     // 1025: Shot -20 %
  kFullHp,       // 2850: Defense +10 %
  kBigMachine,   // 2900: Martial +10 %
  kRawMove,      // 3010: move +1, condition kind 8
  kTensionCrit,  // 3130: shooting critical +10, byte 117 50 %
  kAmplify,      // 3360: amplifier 50 %
  kMpCost,       // 3400: value -50 %
  kLowHp,        // 3410: Defense +20 %
  kNoNegative,   // 3440
  kLowHpCrit,    // 3480: shooting critical +30
  kLevelGate,    // 4050: threshold flat 10, Shot +5
  kRangeUp,      // 4600: shooting range step 1, shooting power +10 %
  kEnSaver,      // 4700: EN use -50 % (value at 96)
};

class RulesFixture : public ::testing::Test {
 protected:
  static std::string Abilities() {
    std::vector<MachineAbilityRecord> machine = {
        {10, 1, Description().V(8, 10)},      // armor: Defense +10 %, always
        {50, 0, Description()},               // fixed
        {620, 0, Description().V(92, 1001)},  // tension table key 1
        {900, 0, Description().V(6, 20)},     // granted: attack +20 %
        {1060, 0, Description().B(100, 2)},   // move +2 at tension 3
        {1100, 0, Description()},             // a chain: 1100 -> 1101 (end)
        {1101, 4, Description()},
    };
    std::vector<AbilityRecord> abilities = {
        {100, 1, 3, Description().V(2, 2000).V(8, 5), 12},  // plate: HP +1000, Defense +5 %
        {101, 1, 1, Description()},                         // not on warships
        {102, 1, 2, Description()},                         // warships only
        {103, 1, 0, Description()},                         // nowhere
        {104, 1, (4 << 3) | 3, Description().V(92, 1900)},  // grants machine ability 900
        {105, 1, 3, Description().V(12, 10).V(16, 1100).B(123, 5)},  // shooting power
        {106, 1, 3, Description().V(74, 1500).V(52, 5)},             // barrier vs kind 1
        {107, 1, 3, Description().V(60, -30)},                       // reduction vs kind 1
        {180, 1, 3, Description().V(62, -40)},   // reduction vs kind 2 while unit bit 18
        {791, 1, 3, Description().B(102, 2)},    // terrain 1 part
        {792, 1, 3, Description()},              // terrain 0 part
        {830, 1, 2, Description().V(92, 1001)},  // one more team
        {840, 1, 3, Description()},
    };
    std::vector<EffectRecord> effects = {
        {1000, 1, Description().V(26, 10), 2, 0},
        {1050, 0, Description().V(28, 10).B(127, 5), 9, 2},
        {1760, 0, Description().V(26, 1010)},
        {1025, 0, Description().V(26, -20)},
        {2850, 0, Description().V(30, 10)},
        {2900, 0, Description().V(28, 10)},
        {3010, 0, Description().B(100, 1).B(130, 8)},
        {3130, 0, Description().B(118, 10).B(117, 50)},
        {3360, 0, Description().V(92, 50)},
        {3400, 0, Description().V(92, -50)},
        {3410, 0, Description().V(30, 20)},
        {3440, 0, Description()},
        {3480, 0, Description().B(118, 30)},
        {4050, 0, Description().V(52, 1010).V(26, 5)},
        {4600, 0, Description().B(106, 1).V(12, 10)},
        {4700, 0, Description().V(96, -50)},
    };
    std::vector<SkillRecord> skills = {
        {730, 2, 0, Description()},
        {2100, 1, 1, Description().B(123, 10)},
        {2110, 2, 2, Description().B(123, 10)},
        {2120, 1, 4, Description().B(123, 15).B(130, 1)},
    };
    // The effect table is sorted by code; the enum above follows the order
    // of the list, so the sorted position of each is remembered.
    return AbilityList(machine, abilities, SortedEffects(effects), skills);
  }

  // The effect table sorted by code, and each enum value's index in it.
  static std::vector<EffectRecord> SortedEffects(std::vector<EffectRecord> effects) {
    std::vector<EffectRecord> sorted = effects;
    std::sort(sorted.begin(), sorted.end(),
              [](const EffectRecord& a, const EffectRecord& b) { return a.code < b.code; });
    for (size_t i = 0; i < effects.size(); ++i) {
      for (size_t j = 0; j < sorted.size(); ++j) {
        if (sorted[j].code == effects[i].code) EffectSlot()[i] = static_cast<uint16_t>(j);
      }
    }
    return sorted;
  }
  static std::map<size_t, uint16_t>& EffectSlot() {
    static std::map<size_t, uint16_t> slots;
    return slots;
  }
  // The effect-table index of an enum entry (for innate skills).
  static uint16_t EffectAt(EffectIndex e) { return EffectSlot()[e]; }

  static std::string Shapes() {
    return RangeShapes({
        {{{0, 0}}, true},                                    // 0: one cell
        {{{0, 0}, {1, 0}}, true},                            // 1: two cells
        {{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}, false},         // 2
        {{{0, -2}, {-2, 0}, {2, 0}, {0, 2}}, false},         // 3
        {{{0, -3}, {-3, 0}, {3, 0}, {0, 3}}, true},          // 4
        {{{0, -1}, {0, 1}, {0, -2}, {0, 2}, {0, 4}}, true},  // 5: a line
        {{{-2, 0}, {3, 0}}, true},                           // 6: two cells on x
    });
  }

  static std::string WeaponTable() {
    return Weapons(
        {
            {2, 30, 10, 0, kRifle, 1, 0, 0, 1, 3, 80, 10, 1},
            {5, 40, 0, 0, kSaber, 2, 0, 30, 1, 1, 90, 20, 1},
            {6, 10, 2000, 20, kGatling, 3, 2, 0, 1, 2, 100, 0, 3},
            {2, 999, 5, 0, kAwakeGun, 5, 33, 0, 1, 3, 70, 5, 1},
        },
        {{3, 60, 40, 0, kCannon, 7, 0, 100, 4, 0, 7, 8, 1}});
  }

  static std::string MachineTable() {
    const uint16_t aptitudes = 4 | 4 << 3 | 3 << 6 | 2 << 9 | 1 << 12;
    MachineRecord unit{
        kUnit,      kUnit, {}, 3000, 100,       120, 100,
        110,        300,   40, 30,   aptitudes, 1,   {kArmor, kTensionTable, kMoveUp},
        0,          4,     0,  1,    5,         2,   2,
        1 | 5 << 2, 80,    0};
    MachineRecord form = unit;
    form.id = kUnitForm;
    form.profile = kUnitForm;
    form.product = kUnit;
    form.hp = 4000;
    MachineRecord heavy{
        kHeavy, kHeavy,           {}, 150000, 100, 100, 100, 100, 300, 40, 30, aptitudes,
        0,      {kArmor, kArmor}, 1,  1,      0,   0,   4,   0,   3,   0,  0,  0};
    MachineRecord big = heavy;
    big.id = kBig;
    big.profile = kBig;
    big.hp = 5000;
    big.size = 5;
    MachineRecord ship{kShip, kShip, {}, 15000, 250, 100, 150, 60, 800, 100, 50, aptitudes,
                       1,     {},    0,  1,     0,   0,   4,   7,  6,   0,   0,  0};
    return Machines({unit, form, heavy, big}, {ship});
  }

  static std::string Conversions() {
    Image t = TableHeader(Database::kMachineConversionList, 12);
    t.S32(8, 1).Id(12, kUnit).Id(20, kUnitForm).U32(28, 5);
    return t.Bytes();
  }

  static std::string CharacterTable() {
    CharacterRecord pilot{kPilot,
                          {100, 100, 100, 100, 100, 120, 100, 100, 100, 100, 100},
                          500,
                          50,
                          {EffectAt(kShotUp), 0xFFFF, 0xFFFF}};
    CharacterRecord crew{kCrew,
                         {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                         250,
                         30,
                         {0xFFFF, 0xFFFF, 0xFFFF}};
    CharacterRecord preset{kPreset,
                           {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                           300,
                           30,
                           {0xFFFF, 0xFFFF, 0xFFFF},
                           2};
    return Characters({pilot, crew, preset});
  }

  static std::string FormulaTable() {
    std::map<int, std::vector<std::vector<uint8_t>>> t;
    t[0] = {Row({I16(50), I16(0), {0, 0}}), Row({I16(100), I16(500), {1, 0}}),
            Row({I16(999), I16(1000), {2, 0}})};
    t[3] = {Row({I16(0), I16(100)}), Row({I16(50), I16(120)}), Row({I16(999), I16(150)})};
    t[4] = {Row({I16(100), I16(100)}), Row({I16(999), I16(110)})};
    t[5] = {{2, 2}, {3, 3}, {255, 4}};
    t[6] = {{50, 3, 0xFE}, {0, 2, 0xFF}, {0x80, 1, 0xF0}};
    t[7] = {{2, 0}, {3, 0xFB}, {255, 0xF6}};
    t[8] = {Row({I16(100), I16(7)}), Row({I16(200), I16(9)})};
    t[9] = {Row({I16(0), I16(100)}), Row({I16(5), I16(80)}), Row({I16(999), I16(50)})};
    t[10] = {Row({I16(100), {1, 2, 3, 4, 5, 6}}), Row({I16(150), {11, 12, 13, 14, 15, 16}}),
             Row({I16(999), {21, 22, 23, 24, 25, 26}})};
    t[11] = {{0x40 | 0x08, 1, 2, 3, 4, 5, 6},
             {0x80 | 0x01, 7, 8, 9, 10, 11, 12},
             {0x40 | 0x01, 13, 14, 15, 16, 17, 18}};
    t[12] = {{50, 10, 11}, {255, 20, 21}};
    for (int i = 0; i < 50; ++i)
      t[13].push_back(Row({I16(static_cast<int16_t>(i)), I16(static_cast<int16_t>(100 + i))}));
    t[14] = {{50, 60}, {80, 100}};
    t[15] = {Row({I16(100), I16(150)}), Row({I16(999), I16(200)})};
    t[16] = {Row({I16(100), {0, 0}}), Row({I16(150), {3, 0}}), Row({I16(999), {0xFA, 0}})};
    return Formulas(t);
  }

  static std::string Growth() {
    // Rows: player unit, player warship, guest unit, guest warship, enemy
    // unit, enemy warship.
    return MachineGrowth({{100, 1, 1, 1, 1, 1},
                          {200, 2, 2, 2, 2, 2},
                          {50, 3, 1, 1, 1, 1},
                          {60, 4, 1, 1, 1, 1},
                          {500, 5, -1, 2, 3, 4},
                          {600, 6, 1, 1, 1, 1}},
                         10000);
  }

  void SetUp() override {
    Abilities();  // fills the effect slots the character table names
    folder_.Write(Briefing::kSystemConstantsPath,
                  ScriptTest::CompileChunk(constants_ + " MS_ListMax = 2000 WS_ListMax = 200"));
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kRangeShapeList, Shapes()},
                                               {Database::kMachineGrowthList, Growth()},
                                               {Database::kWeaponSpecList, WeaponTable()},
                                               {Database::kMachineSpecList, MachineTable()},
                                               {Database::kMachineConversionList, Conversions()},
                                               {Database::kCharacterSpecList, CharacterTable()},
                                               {Database::kAbilitySpecList, Abilities()},
                                               {Database::kCalcTable, FormulaTable()}});
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    // The block is allocated once per program; other tests may have
    // detached the own-character section since.
    allocateBriefingBuffers();
    Database::SetMyCharacterSection(Briefing::GetSection(Briefing::kMyCharacterParams));
    resetBriefingBuffers();
  }
  void TearDown() override {
    GameState::SetEnvironment(nullptr);
    Language::ReleaseAllTables();
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
  }

  Military::Buffers* Pool(uint8_t i) { return Military::Buffers::get(i); }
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
  // A member with a machine of the spec and a pilot of the character spec
  // (none for the none id), in a group of its own of the army; pool 1
  // unless given (pool 0 has only four groups).
  Military::Member* NewMember(const SpecId& machine, const SpecId& pilot, uint8_t army = 0,
                              uint8_t pool = 1) {
    Military::Group* g = Pool(pool)->allocGroup();
    g->setArmy(Army::get(army));
    Military::Member* m = Pool(pool)->allocMember();
    if (!machine.IsNone()) m->setMachine(NewMachine(machine, pool), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, pool), 0, false);
    if (m->isWarship()) {
      g->setWarship(m);
    } else {
      g->teams[0].setMember(0, m);
    }
    return m;
  }
  Military::OptionPart* NewPart(uint16_t id, uint8_t pool = 0) {
    Military::OptionPart* p = Pool(pool)->allocOptionPart();
    p->spec = Database::FindAbilitySpec(id);
    return p;
  }

  // The bonus caps the tests run with.
  std::string constants_ =
      "CorrectionShoot_Max = 100 CorrectionFight_Max = 100 CorrectionGuard_Max = 100 "
      "CorrectionResponse_Max = 100 CorrectionKf_Max = 100 CorrectionCommand_Max = 100 "
      "CorrectionHP_Max = 5000 CorrectionEN_Max = 100 CorrectionATK_Max = 100 "
      "CorrectionDEF_Max = 100 CorrectionAGI_Max = 100 CorrectionMOV_Max = 3 "
      "CorrectionPow_Max = 2000 CorrectionEn_ReductionMax = 40";
  ScriptTest::DataFolder folder_;
  FakeEnvironment environment_;
};

}  // namespace RulesTest
