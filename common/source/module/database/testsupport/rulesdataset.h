#pragma once
// Test support for the game rules: one small master data set the ability,
// machine, weapon, formula and combat tests and the combat benchmark
// share, as table images (no test framework needed).
//
// Machines: kUnit (two-cell footprint, abilities armor 10, tension 620,
// move 1060; the rifle, saber, gatling, awake gun, bomb and drain weapon
// and the map cannon), kUnitForm (its form of conversion kind 5), kHeavy
// (150,000 HP), kBig (size class 5), kGuardian (two barriers), kSupport
// (a field generator and two fields) and the warship kShip. Characters
// kPilot (stats 100, innate Shot +10 %), kCrew (experience base 250) and
// kPreset.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/rulesdata.h"

namespace RulesTest {

using Database::MakeSpecId;

inline const SpecId kUnit = MakeSpecId("G1300U00100");
inline const SpecId kUnitForm = MakeSpecId("G1300U00101");
inline const SpecId kHeavy = MakeSpecId("G1300U00200");
inline const SpecId kBig = MakeSpecId("G1300U00300");
inline const SpecId kGuardian = MakeSpecId("G1300U00400");  // the two barriers
inline const SpecId kSupport = MakeSpecId("G1300U00500");   // the field and the two fields
inline const SpecId kShip = MakeSpecId("G1300W00100");
inline const SpecId kPilot = MakeSpecId("G1300C00100");
inline const SpecId kCrew = MakeSpecId("G1300C00200");
inline const SpecId kPreset = MakeSpecId("G1300C00300");
inline const SpecId kNone{};

// Machine-ability entries (their index in the table).
enum MachineAbilityIndex : uint16_t {
  kArmor,
  kFixed,
  kField,  // 120: damage of kind-1 weapons -50 % within 2 cells
  kTensionTable,
  kGranted,
  kMoveUp,
  kChain,
  kChainEnd,
  kBarrierBig,     // 1400: blocks a flat 1500 of kind-1 weapons
  kBarrierSmall,   // 1410: blocks a flat 1000
  kFriendlyField,  // 1500: accuracy +10 within 3 cells
  kHostileField,   // 1510: accuracy -8 within 2 cells
};

// Weapon numbers.
inline constexpr uint8_t kRifle = 1;
inline constexpr uint8_t kSaber = 2;
inline constexpr uint8_t kGatling = 3;
inline constexpr uint8_t kAwakeGun = 4;
inline constexpr uint8_t kBomb = 5;   // attribute 24: destroys its user
inline constexpr uint8_t kDrain = 6;  // attribute 20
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

inline std::map<size_t, uint16_t>& EffectSlot() {
  static std::map<size_t, uint16_t> slots;
  return slots;
}
// The effect table sorted by code, and each enum value's index in it.
inline std::vector<EffectRecord> SortedEffects(std::vector<EffectRecord> effects) {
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
// The effect-table index of an enum entry (for innate skills).
inline uint16_t EffectAt(EffectIndex e) { return EffectSlot()[e]; }

// The records of the ability list; fixtures that need other abilities
// change them and build their image with AbilityImage.
struct AbilityRecords {
  std::vector<MachineAbilityRecord> machine;
  std::vector<AbilityRecord> abilities;
  std::vector<EffectRecord> effects;
  std::vector<SkillRecord> skills;
};

inline AbilityRecords AbilityTableRecords() {
  std::vector<MachineAbilityRecord> machine = {
      {10, 1, Description().V(8, 10)},               // armor: Defense +10 %, always
      {50, 0, Description()},                        // fixed
      {120, 0, Description().V(60, -50).B(129, 2)},  // field generator
      {620, 0, Description().V(92, 1001)},           // tension table key 1
      {900, 0, Description().V(6, 20)},              // granted: attack +20 %
      {1060, 0, Description().B(100, 2)},            // move +2 at tension 3
      {1100, 0, Description()},                      // a chain: 1100 -> 1101 (end)
      {1101, 4, Description()},
      {1400, 0, Description().V(74, 2500)},
      {1410, 0, Description().V(74, 2000)},
      {1500, 0, Description().B(123, 10).B(129, 3)},
      {1510, 0, Description().B(123, -8).B(129, 2)},
  };
  std::vector<AbilityRecord> abilities = {
      {100, 1, 3, Description().V(2, 2000).V(8, 5), 12},           // plate: HP +1000, Defense +5 %
      {101, 1, 1, Description()},                                  // not on warships
      {102, 1, 2, Description()},                                  // warships only
      {103, 1, 0, Description()},                                  // nowhere
      {104, 1, (4 << 3) | 3, Description().V(92, 1900)},           // grants machine ability 900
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
      {2440, 0, Description().B(123, 7)},
      {2490, 0, Description().B(124, 6)},
      {5000, 0, Description().V(88, 20)},
      {5010, 0, Description().V(90, -30)},
      {2260, 0, Description()},
  };
  std::vector<SkillRecord> skills = {
      {300, 1, 0, Description().V(88, 10)},    // damage +10 %
      {330, 2, 0, Description().V(92, 1001)},  // mercy: leaves 1 HP
      {730, 2, 0, Description()},
      {2100, 1, 1, Description().B(123, 10)},
      {2110, 2, 2, Description().B(123, 10)},
      {2120, 1, 4, Description().B(123, 15).B(130, 1)},
      {2130, 1, 0, Description().B(124, 10)},           // evasion 10
      {2140, 1, 0, Description().V(54, 50).V(56, 20)},  // experience +50 %, reward +20 %
  };
  return {machine, abilities, effects, skills};
}

// The effect table is sorted by code; the enum above follows the order of
// the list, so the sorted position of each is remembered.
inline std::string AbilityImage(const AbilityRecords& r) {
  return AbilityList(r.machine, r.abilities, SortedEffects(r.effects), r.skills);
}

inline std::string Abilities() { return AbilityImage(AbilityTableRecords()); }

inline std::string Shapes() {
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

inline std::string WeaponTable() {
  return Weapons(
      {
          {2, 30, 10, 0, kRifle, 1, 0, 0, 1, 3, 80, 10, 1},
          {5, 40, 0, 0, kSaber, 2, 0, 30, 1, 1, 90, 20, 1},
          {6, 10, 2000, 20, kGatling, 3, 2, 0, 1, 2, 100, 0, 3},
          {2, 999, 5, 0, kAwakeGun, 5, 33, 0, 1, 3, 70, 5, 1},
          {2, 20, 0, 0, kBomb, 2, 24, 0, 1, 1, 100, 0, 1},
          {2, 20, 0, 0, kDrain, 1, 20, 0, 1, 1, 100, 0, 1},
      },
      {{3, 60, 40, 0, kCannon, 7, 0, 100, 4, 0, 7, 8, 1}});
}

// A plain kUnit for a test's own machine table: size class 2 on one cell,
// no abilities, the first weapon only, no map weapon, no flags.
inline MachineRecord PlainUnit() {
  return MachineRecord{.id = kUnit,
                       .profile = kUnit,
                       .product = {},
                       .hp = 3000,
                       .en = 100,
                       .attack = 100,
                       .defense = 100,
                       .mobility = 100,
                       .expBase = 300,
                       .expValue = 40,
                       .growthRate = 30,
                       .aptitudes = 4 | 4 << 3 | 3 << 6 | 2 << 9 | 1 << 12,
                       .footprint = 1,
                       .abilities = {},
                       .firstWeapon = 0,
                       .weapons = 1,
                       .firstMapWeapon = 0,
                       .mapWeapons = 0,
                       .move = 5,
                       .size = 2,
                       .classByte = 2,
                       .flags100 = 0,
                       .traits = 0,
                       .flags106 = 0};
}

struct MachineRecords {
  std::vector<MachineRecord> units;
  std::vector<MachineRecord> warships;
};

inline MachineRecords MachineTableRecords() {
  const uint16_t aptitudes = 4 | 4 << 3 | 3 << 6 | 2 << 9 | 1 << 12;
  // The unit: six weapons and the map cannon, size class 2, class 2,
  // an extra action, alternative aptitude 5, trait bits 64 and 16.
  MachineRecord unit{.id = kUnit,
                     .profile = kUnit,
                     .product = {},
                     .hp = 3000,
                     .en = 100,
                     .attack = 120,
                     .defense = 100,
                     .mobility = 110,
                     .expBase = 300,
                     .expValue = 40,
                     .growthRate = 30,
                     .aptitudes = aptitudes,
                     .footprint = 1,
                     .abilities = {kArmor, kTensionTable, kMoveUp},
                     .firstWeapon = 0,
                     .weapons = 6,
                     .firstMapWeapon = 0,
                     .mapWeapons = 1,
                     .move = 5,
                     .size = 2,
                     .classByte = 2,
                     .flags100 = 1 | 5 << 2,
                     .traits = 80,
                     .flags106 = 0};
  MachineRecord form = unit;
  form.id = form.profile = kUnitForm;
  form.product = kUnit;
  form.hp = 4000;
  MachineRecord heavy = unit;
  heavy.id = heavy.profile = kHeavy;
  heavy.hp = 150000;
  heavy.attack = heavy.defense = heavy.mobility = 100;
  heavy.footprint = 0;
  heavy.abilities = {kArmor, kArmor};
  heavy.firstWeapon = 1;  // the saber
  heavy.weapons = 1;
  heavy.mapWeapons = 0;
  heavy.move = 4;
  heavy.size = 0;
  heavy.classByte = 3;
  heavy.flags100 = 0;
  heavy.traits = 0;
  MachineRecord big = heavy;
  big.id = big.profile = kBig;
  big.hp = 5000;
  big.size = 5;
  MachineRecord guardian = heavy;
  guardian.id = guardian.profile = kGuardian;
  guardian.hp = 3000;
  guardian.abilities = {kBarrierBig, kBarrierSmall};
  guardian.firstWeapon = 0;  // the rifle
  MachineRecord support = guardian;
  support.id = support.profile = kSupport;
  support.abilities = {kField, kFriendlyField, kHostileField};
  MachineRecord ship = heavy;
  ship.id = ship.profile = kShip;
  ship.hp = 15000;
  ship.en = 250;
  ship.defense = 150;
  ship.mobility = 60;
  ship.expBase = 800;
  ship.expValue = 100;
  ship.growthRate = 50;
  ship.footprint = 1;
  ship.abilities = {};
  ship.firstWeapon = 0;
  ship.size = 7;
  ship.classByte = 6;
  ship.traits = 0;  // the carrying capacity of one team
  return {{unit, form, heavy, big, guardian, support}, {ship}};
}

inline std::string MachineTable() {
  const MachineRecords r = MachineTableRecords();
  return Machines(r.units, r.warships);
}

inline std::string Conversions() {
  Image t = TableHeader(Database::kMachineConversionList, 12);
  t.S32(8, 1).Id(12, kUnit).Id(20, kUnitForm).U32(28, 5);
  return t.Bytes();
}

inline std::vector<CharacterRecord> CharacterRecords() {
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
  return {pilot, crew, preset};
}

inline std::string CharacterTable() { return Characters(CharacterRecords()); }

inline std::string FormulaTable() {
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

inline std::string Growth() {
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

// Every table image of the set by table.
inline std::map<Database::Table, std::string> Tables() {
  Abilities();  // fills the effect slots the character table names
  return {{Database::kRangeShapeList, Shapes()},
          {Database::kMachineGrowthList, Growth()},
          {Database::kWeaponSpecList, WeaponTable()},
          {Database::kMachineSpecList, MachineTable()},
          {Database::kMachineConversionList, Conversions()},
          {Database::kCharacterSpecList, CharacterTable()},
          {Database::kAbilitySpecList, Abilities()},
          {Database::kCalcTable, FormulaTable()}};
}

// The bonus caps and list sizes the rules run with (Lua source of the
// system constants).
inline constexpr char kConstants[] =
    "CorrectionShoot_Max = 100 CorrectionFight_Max = 100 CorrectionGuard_Max = 100 "
    "CorrectionResponse_Max = 100 CorrectionKf_Max = 100 CorrectionCommand_Max = 100 "
    "CorrectionHP_Max = 5000 CorrectionEN_Max = 100 CorrectionATK_Max = 100 "
    "CorrectionDEF_Max = 100 CorrectionAGI_Max = 100 CorrectionMOV_Max = 3 "
    "CorrectionPow_Max = 2000 CorrectionEn_ReductionMax = 40 MS_ListMax = 2000 "
    "WS_ListMax = 200";

}  // namespace RulesTest
