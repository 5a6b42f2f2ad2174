#include "common/source/module/database/dispatchmission.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/database/records.h"
#include "common/source/system/random/sharedrandom.h"

namespace GroupSendingMission {
namespace {

using Military::Character;
using Military::Group;
using Military::Machine;
using Military::Member;

constexpr int kTerrains = 5;
constexpr int kAnyTerrain = 6;
constexpr int kSpace = 2;
constexpr int kWater = 4;
constexpr uint16_t kSizeMission = 5190;
constexpr uint8_t kSizeClassKind = 1;
constexpr double kTerrainFactors[] = {0.01, 0.2, 0.5, 0.8, 1.0, 1.2};
constexpr int kLastFactor = 5;
constexpr int kSlots = 2 * Military::kTeamSlots;

bool HasSpec(const Character* c) { return c != nullptr && static_cast<bool>(c->spec); }

int32_t StatOf(const Character* c, int stat) { return HasSpec(c) ? c->getStat(stat) : 0; }

// The members of the team slots in slot order (each member once, covered
// slots of large machines skipped).
std::vector<const Member*> TeamMembers(const Group* group) {
  std::vector<const Member*> members;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (const Member* m = group->getTeamMember(slot, true)) members.push_back(m);
  }
  return members;
}

bool AnyCrewedTeamMember(const Group* group) {
  for (const Member* m : TeamMembers(group)) {
    if (m->isCrewed()) return true;
  }
  return false;
}

bool IsCrewed(const Member* m) { return m != nullptr && m->isCrewed(); }

// Every usable slot crewed: the master outside a raid group and each slot
// of the teams the group fields.
bool EveryUsableSlotCrewed(const Group* group) {
  if (!group->isRaid() && !IsCrewed(group->getMaster())) return false;
  for (int team = 0; team < group->getTeamCount(); ++team) {
    const Military::GroupTeam* t = group->getTeam(team);
    if (t == nullptr) return false;
    for (int slot = 0; slot < t->getSlotCount(); ++slot) {
      if (!IsCrewed(t->getMember(slot, false))) return false;
    }
  }
  return true;
}

bool WarshipCrewComplete(const Group* group) {
  const Member* warship = group->getWarship();
  if (warship == nullptr) return false;
  for (int slot = 1; slot < Military::kCrewSlots; ++slot) {
    if (!HasSpec(warship->getCharacter(slot))) return false;
  }
  return true;
}

bool AnyWeapon(const Machine* machine, bool (*test)(int32_t power, int32_t c), int32_t c) {
  for (int i = 0; i < machine->getWeaponCount(); ++i) {
    const Military::MachineWeapon weapon = machine->getWeapon(i);
    if (weapon && test(weapon.getPower(false), c)) return true;
  }
  return false;
}

bool MachinePasses(const Machine* m, int kind, int32_t c) {
  switch (kind) {
    case 1:
      return c == m->getSizeClass() && !m->isWarship();
    case 2:
      return AnyWeapon(
          m, [](int32_t power, int32_t v) { return power >= v; }, c);
    case 3:
      return AnyWeapon(
          m, [](int32_t power, int32_t v) { return power <= v; }, c);
    case 4:
      return !m->isWarship() && (m->getTraitBits() & c) != 0;
    case 5:
      return c > 9999 ? m->hasOptionPart(static_cast<uint16_t>(c - 10000))
                      : m->hasActiveAbility(static_cast<uint16_t>(c));
    case 6:
      return c >= 0 && c < kTerrains && m->getAptitude(c, false) != 0;
    case 7:
      return m->getAttack() >= c;
    case 8:
      return m->getDefense() >= c;
    case 9:
      return m->getMobility() >= c;
    case 10:
      return m->level >= c;
    case 11:
      return m->level <= c;
    case 12:
      return m->getMaxHp() >= c;
    case 13:
      return m->getMove() >= c;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
      return m->getAptitude(kind - 14, false) >= c;
    case 19:
      for (int t = 0; t < kTerrains; ++t) {
        if (m->getAptitude(t, false) >= c) return true;
      }
      return false;
    case 20:
      return m->hasActiveAbility(static_cast<uint16_t>(c)) ||
             m->hasOptionPart(static_cast<uint16_t>(c));
    default:
      return false;
  }
}

bool HasLearnedSkill(const Character* c, int32_t code) {
  for (int i = 0; i < Character::kLearnedSkills; ++i) {
    const Military::SkillRef skill = c->getLearnedSkill(i);
    if (!skill.isEmpty() && skill.getEffectCode() == code) return true;
  }
  return false;
}

bool HoldsSkill(const Character* c, int32_t code) {
  return code >= 0 && code <= 0xFFFF && !c->findSkill(static_cast<uint16_t>(code)).isEmpty();
}

bool AnyCrew(const Member* member, int32_t c, bool (*test)(const Character*, int32_t)) {
  for (int slot = 0; slot < Military::kCrewSlots; ++slot) {
    const Character* crew = member->getCharacter(slot);
    if (HasSpec(crew) && test(crew, c)) return true;
  }
  return false;
}

bool CrewPasses(const Member* member, int kind, int32_t c) {
  const Character* pilot = member->getPilot();
  const bool warship = member->isWarship();
  auto stat = [member](int slot, int s) { return StatOf(member->getCharacter(slot), s); };
  switch (kind) {
    case 51:
      return AnyCrew(member, c, HoldsSkill);
    case 52:
      return AnyCrew(member, c, HasLearnedSkill);
    case 53:
      return AnyCrew(member, c, [](const Character* crew, int32_t key) {
        const Database::TensionTable table = crew->getTensionTable();
        return table && table.GetKey() == key;
      });
    case 54:
      return HasSpec(pilot) && stat(0, Character::kCommand) >= c;
    case 55:
      return warship && HasSpec(member->getCharacter(2)) && stat(2, Character::kCommunication) >= c;
    case 56:
      return warship && HasSpec(member->getCharacter(3)) && stat(3, Character::kSteering) >= c;
    case 57:
      return warship && HasSpec(member->getCharacter(4)) && stat(4, Character::kMaintenance) >= c;
    case 58:
      return (HasSpec(member->getCharacter(0)) && stat(0, Character::kCharm) >= c) ||
             (HasSpec(member->getCharacter(5)) && stat(5, Character::kCharm) >= c);
    case 59:
      return HasSpec(pilot) && stat(0, Character::kAwake) >= c;
    case 60:
      return !warship && HasSpec(pilot) && stat(0, Character::kShot) >= c;
    case 61:
      return !warship && HasSpec(pilot) && stat(0, Character::kMartial) >= c;
    case 62:
      return !warship && HasSpec(pilot) && stat(0, Character::kDefense) >= c;
    case 63:
      return HasSpec(pilot) && pilot->level >= c;
    case 64:
      return HasSpec(pilot) && pilot->level <= c;
    case 65:
      return AnyCrew(member, c, [](const Character* crew, int32_t code) {
        return HoldsSkill(crew, code) || HasLearnedSkill(crew, code);
      });
    default:
      return false;
  }
}

// The factor table index of one machine's aptitude, kept inside the table.
int FactorIndex(const Machine* machine, int kind) {
  return std::clamp(GetTerrainAptitude(machine, kind), 0, kLastFactor);
}

// Sets the pilot's assume-conditions flag while a unit is rated and puts
// the previous state back afterwards.
class RatingPilot {
 public:
  explicit RatingPilot(const Character* pilot)
      : pilot_(pilot), before_(pilot != nullptr && pilot->isAssumingConditions()) {
    if (pilot_ != nullptr) pilot_->setAssumeConditions(true);
  }
  ~RatingPilot() {
    if (pilot_ != nullptr) pilot_->setAssumeConditions(before_);
  }
  RatingPilot(const RatingPilot&) = delete;
  RatingPilot& operator=(const RatingPilot&) = delete;

 private:
  const Character* pilot_;
  bool before_;
};

int32_t Truncate(double value) { return static_cast<int32_t>(value); }

}  // namespace

bool CheckGroupKind(const Group* group, const Requirement& requirement) {
  if (group == nullptr || !requirement) return false;
  const bool raid = group->isRaid();
  switch (requirement.GetKind()) {
    case '[':
      return !raid;
    case '\\':
      return raid;
    case ']':
      return !raid && !IsCrewed(group->getMaster()) && !AnyCrewedTeamMember(group);
    case '^': {
      if (!raid) return false;
      int crewed = 0;
      const Member* last = nullptr;
      for (const Member* m : TeamMembers(group)) {
        if (!m->isCrewed()) continue;
        ++crewed;
        last = m;
      }
      return last != nullptr && crewed == last->getSlotWidth();
    }
    case '_':
      return EveryUsableSlotCrewed(group) && (raid || WarshipCrewComplete(group));
    default:
      return false;
  }
}

bool CheckMemberRequirement(const Member* member, const Requirement& requirement) {
  if (!IsCrewed(member) || requirement.GetValueCount() == 0) return false;
  const int kind = requirement.GetKind();
  const Machine* machine = member->getMachine();
  for (int32_t i = 0; i < requirement.GetValueCount(); ++i) {
    const int32_t c = requirement.GetValue(i);
    if (kind >= 51) {
      if (CrewPasses(member, kind, c)) return true;
    } else if (machine != nullptr && MachinePasses(machine, kind, c)) {
      return true;
    }
  }
  return false;
}

bool CheckGroupRequirement(const Group* group, const Requirement& requirement) {
  if (group == nullptr) return false;
  if (CheckGroupKind(group, requirement)) return true;
  if (!group->isRaid() && (CheckMemberRequirement(group->getWarship(), requirement) ||
                           CheckMemberRequirement(group->getMaster(), requirement)))
    return true;
  for (const Member* m : TeamMembers(group)) {
    if (CheckMemberRequirement(m, requirement)) return true;
  }
  return false;
}

double GetRequirementFactor(const Member* member, const Mission& mission) {
  double f = 1.0;
  for (int32_t i = 0; i < mission.GetRequirementCount(); ++i) {
    const Requirement requirement = mission.GetRequirement(i);
    if (CheckMemberRequirement(member, requirement)) {
      f += requirement.GetBonus() / 100.0;
    } else if (mission.GetId() == kSizeMission && requirement.GetKind() == kSizeClassKind) {
      f -= 5.0;
    }
  }
  return f;
}

int GetTerrainAptitude(const Machine* machine, int kind) {
  if (machine == nullptr) return 0;
  int aptitude = 0;
  if (kind == kAnyTerrain) {
    for (int t = 0; t < kTerrains; ++t)
      aptitude = std::max(aptitude, machine->getAptitude(t, false));
  } else if (kind >= 0 && kind < kTerrains) {
    aptitude = machine->getAptitude(kind, false);
  }
  if (aptitude != 0) {
    return kind == kSpace ? std::max(aptitude, machine->getAptitude(1, false)) : aptitude;
  }
  if (kind == kSpace) return std::max(machine->getAptitude(1, false) - 1, 0);
  if (kind == kWater) return std::max(machine->getAptitude(3, false) - 1, 0);
  return 0;
}

double GetTerrainFactor(const Machine* machine, int kind) {
  int index = FactorIndex(machine, kind);
  if (machine != nullptr && machine->isSfsCapable()) {
    const Member* member = machine->getMember();
    const Member* partner = member != nullptr ? member->getSfsPartner(true) : nullptr;
    if (partner != nullptr) index = std::max(index, FactorIndex(partner->getMachine(), kind));
  }
  return kTerrainFactors[index];
}

int32_t GetAverageWeaponPower(const Machine* machine) {
  if (machine == nullptr) return 0;
  int64_t sum = 0;
  int32_t count = 0;
  for (int i = 0; i < machine->getWeaponCount(); ++i) {
    const Military::MachineWeapon weapon = machine->getWeapon(i);
    if (!weapon) continue;
    sum += weapon.getPower(false);
    ++count;
  }
  return count == 0 ? 0 : static_cast<int32_t>(sum / count / 100);
}

int32_t GetUnitScore(const Member* member, const Mission& mission) {
  if (member == nullptr || member->isWarship()) return 0;
  const Machine* m = member->getMachine();
  if (m == nullptr) return 0;
  const Character* pilot = member->getPilot();
  const RatingPilot rating(pilot);
  const int64_t s = int64_t{m->getMaxEn()} + m->getAttack() + m->getDefense() + m->getMobility() +
                    StatOf(pilot, Character::kShot) + StatOf(pilot, Character::kMartial) +
                    StatOf(pilot, Character::kResponse) + StatOf(pilot, Character::kDefense) +
                    GetAverageWeaponPower(m) + int64_t{m->getMove()} * 100 + m->getMaxHp() / 100;
  return Truncate(static_cast<double>(s / 11) * GetTerrainFactor(m, mission.GetTerrainKind()) *
                  GetRequirementFactor(member, mission));
}

int32_t GetWarshipScore(const Member* member, const Mission& mission) {
  if (member == nullptr || !member->isWarship()) return 0;
  const Machine* m = member->getMachine();
  if (m == nullptr) return 0;
  auto crew = [member](int slot) {
    const Character* c = member->getCharacter(slot);
    return HasSpec(c) ? c : nullptr;
  };
  int32_t b = StatOf(crew(0), Character::kCommand);
  if (const Character* assistant = crew(1)) {
    b += Truncate(assistant->getStat(Character::kAssistance) / 1000.0 * b);
  }
  const Character* charmer = crew(5);
  const double k = charmer != nullptr ? 1.0 + charmer->getStat(Character::kCharm) / 1000.0 : 1.0;
  const int32_t d = Truncate(StatOf(crew(2), Character::kCommunication) * k);
  const int32_t e = Truncate(StatOf(crew(3), Character::kSteering) * k);
  const int32_t f = Truncate(StatOf(crew(4), Character::kMaintenance) * k);
  const int64_t s = int64_t{m->getMaxEn()} + m->getAttack() + m->getDefense() + m->getMobility() +
                    GetAverageWeaponPower(m) + int64_t{m->getMove()} * 100 + f + e + d + b +
                    m->getMaxHp() / 100;
  return Truncate(static_cast<double>(s / 11) * GetTerrainFactor(m, mission.GetTerrainKind()) *
                  GetRequirementFactor(member, mission));
}

int32_t GetGroupScore(const Group* group, const Mission& mission) {
  if (group == nullptr) return 0;
  int64_t c = 0;
  int64_t b = 0;
  if (!group->isRaid()) {
    c = GetWarshipScore(group->getWarship(), mission);
    if (IsCrewed(group->getMaster())) b = GetUnitScore(group->getMaster(), mission);
  }
  for (const Member* m : TeamMembers(group)) {
    if (m->isCrewed()) b += GetUnitScore(m, mission);
  }
  double x = 1.0;
  for (int32_t i = 0; i < mission.GetRequirementCount(); ++i) {
    const Requirement requirement = mission.GetRequirement(i);
    if (CheckGroupKind(group, requirement)) x += requirement.GetBonus() / 100.0;
  }
  if (group->isRaid()) return Truncate(static_cast<double>(b) * 1.5 * x);
  return Truncate(static_cast<double>(3 * c + b) * x);
}

double GetSuccessRate(const Group* group, const Mission& mission) {
  if (group == nullptr || !mission || !group->isPlayerDeployable()) return 0;
  const double score = GetGroupScore(group, mission);
  const double rate = std::floor(score / std::max(mission.GetDifficulty(), 1) * 50.0) / 100.0;
  return std::clamp(rate, 0.01, 1.0);
}

int32_t GetSuccessPercent(const Group* group, const Mission& mission) {
  return Truncate(GetSuccessRate(group, mission) * 100.0);
}

}  // namespace GroupSendingMission

namespace {

constexpr double kThresholds[] = {1.0, 0.9, 0.6, 0.3, 0.01};
constexpr double kJitters[] = {0.0, 0.02, 0.05, 0.1, 0.15};
constexpr double kRepeatStep = 0.15;

int32_t ChanceOf(double rate) { return static_cast<int32_t>(rate * 100.0); }

// A roll of 0..99 below the chance. The mission's roll is the output
// modulo 100 (the uneven tail drawn again), not the bucketed integer draw
// of the shared distributions.
bool Hits(MersenneTwister& engine, int32_t chance) {
  return static_cast<int32_t>(MersenneTwister::NextIndex(engine, 100)) < chance;
}

}  // namespace

void GroupSendingMissionResult::init(const Military::Group* g,
                                     const Database::GroupSendingMission& m, int32_t playerLevel) {
  *this = GroupSendingMissionResult();
  group = g;
  mission = m;
  level = playerLevel;
}

void GroupSendingMissionResult::roll(uint32_t seed, int32_t mode) {
  successRate = GroupSendingMission::GetSuccessRate(group, mission);
  if (mode != kRollRewards) return;
  units.clear();
  skills.clear();
  abilities.clear();
  extraCount = 0;
  MersenneTwister engine(seed);

  resultRate = successRate;
  for (size_t i = 0; i < std::size(kThresholds); ++i) {
    if (successRate < kThresholds[i]) continue;
    const double j = kJitters[i];
    resultRate = successRate + (MersenneTwister::NextUnit(engine) * 2.0 * j - j);
    break;
  }
  resultRate = std::clamp(resultRate, 0.01, 1.0);

  for (int32_t i = 0; i < mission.GetUnitRewardCount(); ++i) {
    const Database::GroupSendingMission::UnitReward reward = mission.GetUnitReward(i);
    for (int q = 0; q < reward.GetRollCount(); ++q) {
      const int32_t chance = ChanceOf(resultRate - reward.GetReduction() / 100.0 - q * kRepeatStep);
      if (isRewardAllowed(reward.GetSpecId()) && Hits(engine, chance)) {
        units.push_back(reward.GetSpecId());
      }
    }
  }

  // Skills (restriction type 3) and abilities or parts (type 2): a roll is
  // skipped while a restriction of the type names the id above our level.
  auto rollItems = [this, &engine](int32_t count, auto rewardOf, uint8_t type,
                                   std::vector<uint16_t>& out) {
    for (int32_t i = 0; i < count; ++i) {
      const Database::GroupSendingMission::ItemReward reward = rewardOf(i);
      const int32_t chance = ChanceOf(resultRate - reward.GetReduction() / 100.0);
      for (int q = 0; q < reward.GetRollCount(); ++q) {
        bool blocked = false;
        for (int32_t r = 0; r < mission.GetRestrictionCount() && !blocked; ++r) {
          const Database::GroupSendingMission::Restriction restriction = mission.GetRestriction(r);
          blocked = restriction.GetType() == type && restriction.GetItemId() == reward.GetId() &&
                    level < restriction.GetLevel();
        }
        if (blocked) continue;
        if (Hits(engine, chance)) out.push_back(reward.GetId());
      }
    }
  };
  rollItems(
      mission.GetSkillRewardCount(), [this](int32_t i) { return mission.GetSkillReward(i); },
      Database::GroupSendingMission::Restriction::kSkill, skills);

  const int32_t extraChance = ChanceOf(resultRate - mission.GetExtraReduction() / 100.0);
  for (int q = 0; q < mission.GetExtraRollCount(); ++q) {
    if (Hits(engine, extraChance)) ++extraCount;
  }

  rollItems(
      mission.GetAbilityRewardCount(), [this](int32_t i) { return mission.GetAbilityReward(i); },
      Database::GroupSendingMission::Restriction::kAbility, abilities);
}

bool GroupSendingMissionResult::isRewardAllowed(const Database::SpecId& id) const {
  for (int32_t r = 0; r < mission.GetRestrictionCount(); ++r) {
    const Database::GroupSendingMission::Restriction restriction = mission.GetRestriction(r);
    if (restriction.GetType() == Database::GroupSendingMission::Restriction::kUnit &&
        restriction.GetSpecId() == id && level < restriction.GetLevel())
      return false;
  }
  return true;
}

int32_t GroupSendingMissionResult::getExpectedScore() const {
  return static_cast<int32_t>(successRate * GroupSendingMission::GetGroupScore(group, mission));
}

int32_t GroupSendingMissionResult::getMoneyReward() const {
  return static_cast<int32_t>(static_cast<double>(mission.GetMoneyBase()) * 100.0 * resultRate);
}

int32_t GroupSendingMissionResult::getShareValue() const {
  if (group == nullptr) return 0;
  int32_t n = 0;
  if (!group->isRaid()) {
    if (const Military::Member* warship = group->getWarship(); warship && warship->isCrewed()) {
      n += 2;
      for (int slot = 1; slot < Military::kCrewSlots; ++slot) {
        n += warship->getCharacter(slot) != nullptr ? 1 : 0;
      }
    }
    if (const Military::Member* master = group->getMaster(); master && master->isCrewed()) n += 2;
  }
  for (int slot = 0; slot < 2 * Military::kTeamSlots; ++slot) {
    const Military::Member* m = group->getTeamMember(slot, true);
    if (m != nullptr && m->isCrewed()) n += 2;
  }
  if (n == 0) return 0;
  return static_cast<int32_t>(static_cast<double>(mission.GetShareBase()) * 100.0 * resultRate / n);
}

std::vector<Database::MachineSpec> GroupSendingMissionResult::getUnitSpecs() const {
  std::vector<Database::MachineSpec> specs;
  for (const Database::SpecId& id : units) {
    if (const Database::MachineSpec spec = Database::FindMachineSpec(id)) specs.push_back(spec);
  }
  return specs;
}

std::vector<Database::AbilityEffectSpec> GroupSendingMissionResult::getSkills() const {
  std::vector<Database::AbilityEffectSpec> records;
  for (uint16_t id : skills) {
    if (const Database::AbilityEffectSpec record = Database::FindAbilityEffect(id)) {
      records.push_back(record);
    }
  }
  return records;
}

std::vector<Database::AbilitySpec> GroupSendingMissionResult::getAbilities() const {
  std::vector<Database::AbilitySpec> records;
  for (uint16_t id : abilities) {
    if (const Database::AbilitySpec record = Database::FindAbilitySpec(id)) {
      records.push_back(record);
    }
  }
  return records;
}

DispatchTime DispatchTime::Unpack(uint32_t packed) {
  DispatchTime time;
  time.year = static_cast<int32_t>(packed >> 20);
  time.month = static_cast<int32_t>((packed >> 16) & 0xFu);
  time.day = static_cast<int32_t>((packed >> 11) & 0x1Fu);
  time.hour = static_cast<int32_t>((packed >> 6) & 0x1Fu);
  time.minute = static_cast<int32_t>(packed & 0x3Fu);
  return time;
}
