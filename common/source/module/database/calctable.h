#pragma once
// The formula tables 'CALC' ("MiscData.pkd" blob 0): fifteen small
// threshold tables, and the battle-value formulas built on them and on
// the machine and character stats.
//
// Header: 8 int32 row count of table 0 (6-byte rows from 124); for
// k = 3..16 the row count of table k at 12 + 4 (k - 3) and its offset at
// 68 + 4 (k - 3). Rows are in file order; a lookup "threshold >= x" takes
// the first row whose threshold is at least x and, when none qualifies,
// the last row.
//
// | table | row                                         | lookup                            |
// | 0     | int16 Awake, int16 power, byte steps, 1     | threshold >= Awake                |
// | 3, 4  | int16, int16 value                          | value / 100; no table 0           |
// | 5     | byte, byte                                  | x < 2 or no table: 1              |
// | 6     | signed byte, byte A, byte B                 | first x >= threshold; no table 0  |
// | 7     | byte, byte                                  | no table 0                        |
// | 8     | int16, uint16                               | x 0, no row or no table: 0        |
// | 9     | int16, int16                                | x as int16; value / 100; no table 0.1 |
// | 10    | int16, bytes 2..7                           | command and crew columns          |
// | 11    | flag byte, bytes 1..3, bytes 4..6           | the per-army row of a unit        |
// | 12    | byte, two bytes                             | recovery row; no table two zeros  |
// | 13    | int16, int16                                | by index: own-character presets   |
// | 14    | byte low %, byte high %                     | by index: levelled machine value  |
// | 15    | int16, int16                                | value / 100; no table 1.0         |
// | 16    | int16, byte value, 1                        | no table 0                        |
//
// Reals are single precision. Main thread only.

#include <cstdint>

#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"

namespace Combat {
struct BattleParticipant;
}

namespace Database {

namespace CalcTable {

inline constexpr int kCaptainColumn = 4;
inline constexpr int kMasterColumn = 5;
inline constexpr int kLeaderColumn = 6;

float GetRatio3(int32_t x);
float GetRatio4(int32_t x);
float GetRatio9(int32_t x);
float GetRatio15(int32_t x);
uint8_t GetByte5(int32_t x);
// Value B with flag set, else A, read as signed.
int8_t GetByte6(int32_t x, bool flag);
int8_t GetByte7(int32_t x);
int8_t GetByte16(int32_t x);
uint16_t GetValue8(int32_t x);

// The table-10 byte in column 2..7 for a Command value; 0 without the
// table or for another column.
uint8_t GetCommandByte(int32_t command, int column);
// Columns 4, 5 and 6 of the character's Command; the leader value only
// for regular characters.
uint8_t GetCaptainValue(const Military::Character* character);
uint8_t GetMasterValue(const Military::Character* character);
uint8_t GetLeaderValue(const Military::Character* character);
// The command value of a raid group: the table-10 column 4 byte of the
// average Command of its team pilots (of the marked ones when any is
// marked); 0 for other groups, without pilots, or when a member's unit is
// excluded.
uint8_t GetGroupCommandValue(const Military::Group* group);

// The table-10 row of a warship's crew, chosen by the Assistance of crew
// slot 1; null without the table, a warship with a member or that crew.
const uint8_t* GetCrewRow(const Military::Machine* machine);
// Bytes 2 and 7 of the crew row (0 without row).
uint8_t GetCrewHpValue(const Military::Machine* machine);
uint8_t GetCrewEnValue(const Military::Machine* machine);

// The three bytes of the first table-11 row for the unit's army: the
// row's flag byte must have bit 7 (raid group) or bit 6 (others) and the
// army's bit; bytes 4..6 for a warship, else 1..3; zeros without a row.
struct ArmyRow {
  uint8_t values[3] = {};
};
ArmyRow GetArmyRow(const GameState::MapUnit* unit);

int16_t GetAwakePower(int32_t awake);
uint8_t GetAwakeSteps(int32_t awake);

// The strength of a member from its machine's values and its crew's
// Shot, Martial, Response and Defense.
float GetUnitStrength(const Military::Member* member);

// Battle experience of the attacker for defeating or hitting the
// defender, n the size of the attacker's side.
float ComputeBattleExperience(const Combat::BattleParticipant* attacker,
                              const Combat::BattleParticipant* defender, int n);
// The same x (1 + 0.05 n).
float ComputeBattleExperienceBonus(const Combat::BattleParticipant* attacker,
                                   const Combat::BattleParticipant* defender, int n);

// The rewards of defeating a unit: experience e, money m, two experience
// additions e2 and e3, and a fifth value 0.
struct RewardTotals {
  int32_t values[5] = {};
  // Adds the first four values of the other record.
  void add(const RewardTotals& other);
};
RewardTotals ComputeDefeatReward(const GameState::MapUnit* unit, int32_t a, int32_t b,
                                 int32_t percent);
int32_t ComputeDefeatExperience(const GameState::MapUnit* unit);
// 100 up to the machine's maximum HP, then 120 + 10 per 5 tenths beyond
// the first, at most 200; 0 without machine.
int32_t ComputeOverkillPercent(const Military::Machine* machine, int32_t damage);
// A machine's appraisal: its base stats and unassigned points scaled by a
// factor between the level's two percentages, drawn from a generator
// seeded with the unit's value seed (so always the same for a machine).
int32_t ComputeLevelledValue(const Military::Machine* machine);
// Derives an own character's spec, growth type and skill acquisition
// index from its variant, birthday and type.
void ApplyOwnCharacterPreset(BBMyCharacterParam record);
// The spec experience base, plus 100 per level above 1, at most 9,900.
int32_t GetCharacterNextLevelExp(const Military::Character* character);

}  // namespace CalcTable

// Table 12: the two bytes of the first row whose threshold is at least x
// (the last row when none); zeros without the table.
struct RecoveryRow {
  uint8_t values[2] = {};
};
RecoveryRow GetRecoveryRow(int32_t x);

}  // namespace Database
