#include "common/source/module/database/calctable.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/system/random/sharedrandom.h"

namespace Database {
namespace {

constexpr size_t kHeaderEnd = 124;
constexpr int kFirstTable = 3;
constexpr int kLastTable = 16;
constexpr size_t kAwakeRowSize = 6;

constexpr size_t CountAt(int table) { return 12 + 4 * static_cast<size_t>(table - kFirstTable); }
constexpr size_t OffsetAt(int table) { return 68 + 4 * static_cast<size_t>(table - kFirstTable); }

// Row sizes of tables 3..16.
constexpr size_t kRowSizes[] = {4, 4, 2, 3, 2, 4, 4, 8, 7, 3, 4, 2, 4, 4};
static_assert(std::size(kRowSizes) == kLastTable - kFirstTable + 1);

// The rows of table 0 or 3..16; empty without the formula tables.
RecordArray Rows(int table) {
  const uint8_t* blob = GetTable(kCalcTable);
  if (blob == nullptr) return {};
  if (table == 0) return RecordArray{blob + kHeaderEnd, ReadS32(blob, 8), kAwakeRowSize};
  if (table < kFirstTable || table > kLastTable) return {};
  return RecordArray{blob + ReadS32(blob, OffsetAt(table)), ReadS32(blob, CountAt(table)),
                     kRowSizes[table - kFirstTable]};
}

// The first row whose threshold (read by `threshold`) is at least x, the
// last row when none qualifies; null for an empty table.
template <typename Threshold>
const uint8_t* AtLeast(const RecordArray& rows, int32_t x, Threshold threshold) {
  if (rows.count <= 0) return nullptr;
  for (int32_t i = 0; i < rows.count; ++i) {
    if (threshold(rows.At(i)) >= x) return rows.At(i);
  }
  return rows.At(rows.count - 1);
}

int32_t Int16Threshold(const uint8_t* row) { return ReadS16(row, 0); }
int32_t ByteThreshold(const uint8_t* row) { return row[0]; }

float Ratio(int table, int32_t x, float fallback) {
  const uint8_t* row = AtLeast(Rows(table), x, Int16Threshold);
  return row != nullptr ? static_cast<float>(ReadS16(row, 2)) / 100.0f : fallback;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace CalcTable {

float GetRatio3(int32_t x) { return Ratio(3, x, 0.0f); }
float GetRatio4(int32_t x) { return Ratio(4, x, 0.0f); }
float GetRatio9(int32_t x) {
  constexpr float kNoTable = 0.1f;
  return Ratio(9, static_cast<int16_t>(x), kNoTable);
}
float GetRatio15(int32_t x) { return Ratio(15, x, 1.0f); }

uint8_t GetByte5(int32_t x) {
  if (x < 2) return 1;
  const uint8_t* row = AtLeast(Rows(5), x, ByteThreshold);
  return row != nullptr ? row[1] : 1;
}

int8_t GetByte6(int32_t x, bool flag) {
  const RecordArray rows = Rows(6);
  if (rows.count <= 0) return 0;
  const uint8_t* chosen = rows.At(rows.count - 1);
  for (int32_t i = 0; i < rows.count; ++i) {
    if (x >= ReadS8(rows.At(i), 0)) {
      chosen = rows.At(i);
      break;
    }
  }
  return ReadS8(chosen, flag ? 2 : 1);
}

int8_t GetByte7(int32_t x) {
  const uint8_t* row = AtLeast(Rows(7), x, ByteThreshold);
  return row != nullptr ? ReadS8(row, 1) : 0;
}

int8_t GetByte16(int32_t x) {
  const uint8_t* row = AtLeast(Rows(16), x, Int16Threshold);
  return row != nullptr ? ReadS8(row, 2) : 0;
}

uint16_t GetValue8(int32_t x) {
  const RecordArray rows = Rows(8);
  if (x == 0) return 0;
  for (int32_t i = 0; i < rows.count; ++i) {
    if (ReadS16(rows.At(i), 0) >= x) return ReadU16(rows.At(i), 2);
  }
  return 0;
}

uint8_t GetCommandByte(int32_t command, int column) {
  constexpr int kFirstColumn = 2;
  constexpr int kLastColumn = 7;
  if (column < kFirstColumn || column > kLastColumn) return 0;
  const uint8_t* row = AtLeast(Rows(10), command, Int16Threshold);
  return row != nullptr ? row[column] : 0;
}

namespace {
int32_t CommandOf(const Military::Character* c) {
  return c != nullptr ? c->getStat(Military::Character::kCommand) : 0;
}
}  // namespace

uint8_t GetCaptainValue(const Military::Character* character) {
  return character != nullptr ? GetCommandByte(CommandOf(character), kCaptainColumn) : 0;
}

uint8_t GetMasterValue(const Military::Character* character) {
  return character != nullptr ? GetCommandByte(CommandOf(character), kMasterColumn) : 0;
}

uint8_t GetLeaderValue(const Military::Character* character) {
  return character != nullptr && character->isRegularCharacter()
             ? GetCommandByte(CommandOf(character), kLeaderColumn)
             : 0;
}

uint8_t GetGroupCommandValue(const Military::Group* group) {
  constexpr int kSlots = 2 * Military::kTeamSlots;
  if (group == nullptr || !group->isRaid()) return 0;
  int64_t all = 0;
  int allCount = 0;
  int64_t marked = 0;
  int markedCount = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    const Military::Member* m = group->getTeamMember(slot, true);
    if (m == nullptr) continue;
    if (m->unit != nullptr && m->unit->IsExcludedFromGroupCommand()) return 0;
    const Military::Character* pilot = m->getPilot();
    if (pilot == nullptr) continue;
    const int32_t command = CommandOf(pilot);
    all += command;
    ++allCount;
    if (m->unit != nullptr && m->unit->GetSortieMark() == 1) {
      marked += command;
      ++markedCount;
    }
  }
  if (allCount == 0) return 0;
  const int16_t average =
      static_cast<int16_t>(markedCount > 0 ? marked / markedCount : all / allCount);
  return GetCommandByte(average, kCaptainColumn);
}

const uint8_t* GetCrewRow(const Military::Machine* machine) {
  constexpr int kAssistantSlot = 1;
  if (GetTable(kCalcTable) == nullptr || machine == nullptr || !machine->isWarship())
    return nullptr;
  const Military::Member* member = machine->getMember();
  const Military::Character* assistant =
      member != nullptr ? member->getCharacter(kAssistantSlot) : nullptr;
  if (assistant == nullptr) return nullptr;
  return AtLeast(Rows(10), assistant->getStat(Military::Character::kAssistance), Int16Threshold);
}

uint8_t GetCrewHpValue(const Military::Machine* machine) {
  const uint8_t* row = GetCrewRow(machine);
  return row != nullptr ? row[2] : 0;
}

uint8_t GetCrewEnValue(const Military::Machine* machine) {
  const uint8_t* row = GetCrewRow(machine);
  return row != nullptr ? row[7] : 0;
}

ArmyRow GetArmyRow(const GameState::MapUnit* unit) {
  constexpr uint8_t kRaidBit = 0x80;
  constexpr uint8_t kOtherBit = 0x40;
  ArmyRow result;
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  if (member == nullptr) return result;
  const Military::Group* group = member->getGroup();
  const uint8_t army = Army::indexOf(member->getArmy());
  if (army >= Army::kCount) return result;
  const uint8_t kindBit = group != nullptr && group->isRaid() ? kRaidBit : kOtherBit;
  const RecordArray rows = Rows(11);
  for (int32_t i = 0; i < rows.count; ++i) {
    const uint8_t* row = rows.At(i);
    if ((row[0] & kindBit) && (row[0] & (1u << army))) {
      const size_t from = member->isWarship() ? 4 : 1;
      for (size_t k = 0; k < 3; ++k) result.values[k] = row[from + k];
      return result;
    }
  }
  return result;
}

int16_t GetAwakePower(int32_t awake) {
  const uint8_t* row = AtLeast(Rows(0), awake, Int16Threshold);
  return row != nullptr ? ReadS16(row, 2) : 0;
}

uint8_t GetAwakeSteps(int32_t awake) {
  const uint8_t* row = AtLeast(Rows(0), awake, Int16Threshold);
  return row != nullptr ? row[4] : 0;
}

float GetUnitStrength(const Military::Member* member) {
  using Military::Character;
  constexpr float kStatDivisor = 9.0f;
  constexpr float kWarshipExtra = 50.0f;
  if (member == nullptr) return 0.0f;
  const Military::Machine* machine = member->getMachine();
  float m = 0.0f;
  int crewSlots = 1;
  float extra = 0.0f;
  if (machine != nullptr) {
    m = static_cast<float>(machine->getMaxEn()) + static_cast<float>(machine->getMaxHp()) / 100.0f +
        static_cast<float>(machine->getAttack()) + static_cast<float>(machine->getDefense()) +
        static_cast<float>(machine->getMobility());
    if (machine->isWarship()) {
      crewSlots = Military::kCrewSlots;
      extra = kWarshipExtra;
    }
  }
  float shot = 0.0f;
  float martial = 0.0f;
  float response = 0.0f;
  float defense = 0.0f;
  int crew = 0;
  for (int slot = 0; slot < crewSlots; ++slot) {
    const Character* c = member->getCharacter(slot);
    if (c == nullptr) continue;
    ++crew;
    shot += static_cast<float>(c->getStat(Character::kShot));
    martial += static_cast<float>(c->getStat(Character::kMartial));
    response += static_cast<float>(c->getStat(Character::kResponse));
    defense += static_cast<float>(c->getStat(Character::kDefense));
  }
  if (crew >= 2) {
    const float n = static_cast<float>(crew);
    shot /= n;
    martial /= n;
    response /= n;
    defense /= n;
  }
  return (shot + m + martial + response + defense + extra) / kStatDivisor;
}

float ComputeBattleExperience(const Combat::BattleParticipant* attacker,
                              const Combat::BattleParticipant* defender, int n) {
  constexpr int kSecretArmy = 5;
  constexpr int kCharmSlot = 5;
  if (attacker == nullptr || defender == nullptr || attacker->member == nullptr ||
      defender->member == nullptr || n <= 0)
    return 0.0f;
  const float difference = GetUnitStrength(defender->member) - GetUnitStrength(attacker->member);
  const float s = GetRatio9(static_cast<int32_t>(difference));
  float d = 1.0f;
  const Military::Group* group = attacker->member->getGroup();
  const Military::Member* warship = group != nullptr ? group->getWarship() : nullptr;
  if (warship != nullptr && warship->isCrewed() && warship->unit != nullptr &&
      warship->unit->GetHp() > 0) {
    if (const Military::Character* c = warship->getCharacter(kCharmSlot); c != nullptr)
      d = 1.0f + static_cast<float>(c->getStat(Military::Character::kCharm)) / 1000.0f;
  }
  const Military::Machine* machine = defender->member->getMachine();
  const Military::Character* pilot = defender->member->getPilot();
  const float value = static_cast<float>((machine != nullptr ? machine->getExperienceValue() : 0) +
                                         (pilot != nullptr ? pilot->getSpecYield() : 0));
  float g = value * d * s;
  float h = 0.0f;
  if (const GameState::MapUnit* unit = defender->member->unit; unit != nullptr) {
    if (unit->GetBattleExperienceValue() == -1) return 1.0f;
    h = static_cast<float>(unit->GetBattleExperienceValue());
    if (unit->GetStateWord() & GameState::UnitState::kExperiencePenalty) g *= 0.3f;
  }
  if (attacker->weapon.isMapWeapon()) g *= 0.5f;
  if (attacker->action == Combat::kWeaponAttack) g /= static_cast<float>(n);
  if (Army::indexOf(defender->member->getArmy()) == kSecretArmy) g *= 1.5f;
  return h + g;
}

float ComputeBattleExperienceBonus(const Combat::BattleParticipant* attacker,
                                   const Combat::BattleParticipant* defender, int n) {
  return ComputeBattleExperience(attacker, defender, n) * (1.0f + 0.05f * static_cast<float>(n));
}

void RewardTotals::add(const RewardTotals& other) {
  for (int i = 0; i < 4; ++i)
    values[i] = Clamp32(static_cast<int64_t>(values[i]) + other.values[i]);
}

RewardTotals ComputeDefeatReward(const GameState::MapUnit* unit, int32_t a, int32_t b,
                                 int32_t percent) {
  constexpr int64_t kExperienceMax = 4500;
  constexpr int64_t kMoneyMax = 1790;
  RewardTotals reward;
  if (unit == nullptr) return reward;
  const int64_t v = static_cast<int64_t>(GetUnitStrength(unit->GetMember()));
  int64_t e = (v - 80) * 5 > 100 ? (v - 80) * 5 : 100;
  e = std::min(e, kExperienceMax);
  int64_t m = 2 * v - 190 > 10 ? 2 * v - 190 : 10;
  m = std::min(m, kMoneyMax);
  if (unit->GetStateWord() & GameState::UnitState::kExperiencePenalty) e = e * 30 / 100;
  const int32_t adjustment = unit->GetDefeatExperienceAdjustment();
  e = adjustment == -1 ? 1 : e + adjustment;
  int64_t e2 = 0;
  int64_t mB = 0;
  if (a > 0) {
    // Callers pass a from 1 to 10; a larger one would make the divisor 0.
    const int64_t t = std::max<int64_t>(10 / a, 1);
    e2 = (e / t) * b;
    mB = m / t;
  }
  const int64_t e3 = ((e2 + e) * percent) / 100 - e2 - e;
  m = ((m + mB) * percent) / 100;
  reward.values[0] = Clamp32(e);
  reward.values[1] = Clamp32(m);
  reward.values[2] = Clamp32(e2);
  reward.values[3] = Clamp32(e3);
  return reward;
}

int32_t ComputeDefeatExperience(const GameState::MapUnit* unit) {
  const RewardTotals r = ComputeDefeatReward(unit, 0, 0, 100);
  return Clamp32(static_cast<int64_t>(r.values[0]) + r.values[2] + r.values[3]);
}

int32_t ComputeOverkillPercent(const Military::Machine* machine, int32_t damage) {
  constexpr int32_t kMaxPercent = 200;
  if (machine == nullptr) return 0;
  const int32_t maxHp = machine->getMaxHp();
  if (maxHp <= 0) return 0;
  const float over = (static_cast<float>(damage) / static_cast<float>(maxHp) - 1.0f) * 10.0f;
  const int64_t a = static_cast<int64_t>(std::clamp(over, -1.0e9f, 1.0e9f));
  if (a <= 0) return 100;
  return static_cast<int32_t>(std::min<int64_t>((a - 1) / 5 * 10 + 120, kMaxPercent));
}

int32_t ComputeLevelledValue(const Military::Machine* machine) {
  constexpr double kPointsPerStat = 3.5;
  if (machine == nullptr || GetTable(kCalcTable) == nullptr || machine->isWarship() ||
      machine->level <= 1)
    return 0;
  const RecordArray rows = Rows(14);
  if (rows.count <= 0) return 0;
  const uint8_t* row = rows.At(std::min<int32_t>(machine->level - 2, rows.count - 1));
  const double lo = row[0] / 100.0;
  const double hi = row[1] / 100.0;
  // The seed is the entry's signed 16-bit value, sign-extended, as the
  // exchange offers seed their draws; the factor takes one output made a
  // float over 2^32 (24 bits are all a float holds).
  const int16_t seed = static_cast<int16_t>(Briefing::BBUnitList::GetValueSeed(machine));
  MersenneTwister engine(static_cast<uint32_t>(static_cast<int32_t>(seed)));
  const double x = static_cast<float>(MersenneTwister::Next(engine)) / 4294967296.0f;
  const double stats = machine->getBaseMobility() + machine->getBaseDefense() +
                       machine->getBaseAttack() + machine->getBaseEn() +
                       machine->getBaseHp() / 100.0 +
                       Briefing::BBUnitList::GetRemainingPoint(machine) / kPointsPerStat;
  return static_cast<int32_t>((x * (hi - lo) + lo) * stats);
}

void ApplyOwnCharacterPreset(BBMyCharacterParam record) {
  static constexpr int kTypeBases[] = {10, 20, 30, 40, 0};
  constexpr size_t kGroupByte = BBMyCharacterParam::kVariantOffset;
  uint8_t* r = record.Data();
  if (r == nullptr) return;
  const int n = r[BBMyCharacterParam::kBirthMonthOffset] + r[BBMyCharacterParam::kBirthDayOffset];
  const bool group = r[kGroupByte] == 0;
  const int32_t presets = GetPresetCharacterCount();
  for (int32_t i = 0; i < presets; ++i) {
    if (GetPresetCharacterSpec(i).IsPresetGroup() != group) continue;
    const CharacterSpec chosen = GetPresetCharacterSpec(i + n % 10);
    if (chosen) record.SetSpecId(chosen.GetId());
    break;
  }
  const uint8_t type = record.GetType();
  if (type < std::size(kTypeBases)) {
    const int32_t c = kTypeBases[type] + n % 10;
    const RecordArray rows = Rows(13);
    if (c < rows.count) {
      record.SetFirstParameter(ReadS16(rows.At(c), 0));
      record.SetSecondParameter(ReadS16(rows.At(c), 2));
    }
  }
}

int32_t GetCharacterNextLevelExp(const Military::Character* character) {
  constexpr int32_t kMax = 9900;
  constexpr int32_t kStep = 100;
  if (character == nullptr || !character->spec) return 0;
  const int32_t base = character->spec.GetExperienceBase();
  if (character->level < 2) return base;
  return std::min(kMax, base + kStep * (character->level - 1));
}

}  // namespace CalcTable

RecoveryRow GetRecoveryRow(int32_t x) {
  RecoveryRow result;
  if (const uint8_t* row = AtLeast(Rows(12), x, ByteThreshold); row != nullptr) {
    result.values[0] = row[1];
    result.values[1] = row[2];
  }
  return result;
}

bool CheckCalcTable(const BlobView& blob, std::string* why) {
  if (blob.size < kHeaderEnd) {
    *why = "header too short";
    return false;
  }
  int32_t count = 0;
  if (!Check::Array(blob, 8, kHeaderEnd, kAwakeRowSize, &count, why, "table 0")) return false;
  for (int table = kFirstTable; table <= kLastTable; ++table) {
    const std::string what = "table " + std::to_string(table);
    if (!Check::Array(blob, CountAt(table), ReadS32(blob.data, OffsetAt(table)),
                      kRowSizes[table - kFirstTable], &count, why, what.c_str()))
      return false;
  }
  return true;
}

}  // namespace Database
