#pragma once
// Evaluating the player's groups for dispatch missions: which requirements
// a group or one of its members meets, the scores of units, warships and
// groups against a mission, the chance of success, and the roll of the
// rewards when a group comes back.
//
// Requirement kinds are characters for the group's make-up ('[' not a raid
// group, '\\' a raid group, ']' nobody crewed outside the warship, '^' one
// crewed machine filling the raid team, '_' every slot crewed) and numbers
// for tests on a member's machine (1..20) or its crew (51..65).
//
// Rolls run on a Mersenne Twister of their own seeded by the caller, so the
// same seed, group and mission always give the same rewards and the shared
// generator is not moved. Main thread only (the records are the pools').

#include <cstdint>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"

namespace Military {
struct Group;
struct Member;
struct Machine;
}  // namespace Military

namespace GroupSendingMission {

using Mission = Database::GroupSendingMission;
using Requirement = Database::GroupSendingMission::Requirement;

// The group make-up test of the requirement's kind; false for a member
// kind, a null group or a missing requirement.
bool CheckGroupKind(const Military::Group* group, const Requirement& requirement);
// The member test of the requirement's kind against each of its values:
// true when one value passes. False for a member that is not crewed or a
// requirement without values.
bool CheckMemberRequirement(const Military::Member* member, const Requirement& requirement);
// The group kind holds, or (outside a raid group) the warship or the master
// meets it, or any team member does.
bool CheckGroupRequirement(const Military::Group* group, const Requirement& requirement);
// 1 + bonus / 100 for each requirement the member meets; mission 5190
// takes 5 off for each unmet size-class requirement (kind 1).
double GetRequirementFactor(const Military::Member* member, const Mission& mission);

// The machine's aptitude for the mission's terrain kind (6: its best), with
// the substitutes of space (kind 2) and water (kind 4).
int GetTerrainAptitude(const Military::Machine* machine, int kind);
// {0.01, 0.2, 0.5, 0.8, 1.0, 1.2} by the better aptitude of the machine
// and the SFS partner it is fielded with.
double GetTerrainFactor(const Military::Machine* machine, int kind);
// Sum of weapon powers (not doubled) / count / 100; 0 without weapons.
int32_t GetAverageWeaponPower(const Military::Machine* machine);

int32_t GetUnitScore(const Military::Member* member, const Mission& mission);
int32_t GetWarshipScore(const Military::Member* member, const Mission& mission);
int32_t GetGroupScore(const Military::Group* group, const Mission& mission);
// 0.01..1, or 0 when the group cannot be sent (not the player's, nobody
// crewed to lead it) or either is missing.
double GetSuccessRate(const Military::Group* group, const Mission& mission);
int32_t GetSuccessPercent(const Military::Group* group, const Mission& mission);

}  // namespace GroupSendingMission

// The outcome of one mission for one group.
struct GroupSendingMissionResult {
  // The roll mode that rolls the rewards; any other only rates the group.
  static constexpr int32_t kRollRewards = -1;

  const Military::Group* group = nullptr;
  Database::GroupSendingMission mission;
  int32_t level = 0;  // the player's value, compared with restriction levels
  double successRate = 0;
  double resultRate = 0;
  std::vector<Database::SpecId> units;
  std::vector<uint16_t> skills;
  int32_t extraCount = 0;
  std::vector<uint16_t> abilities;

  // Fields set, rates 0, lists empty.
  void init(const Military::Group* group, const Database::GroupSendingMission& mission,
            int32_t level);
  // Rates the group; with kRollRewards also rolls the result rate and the
  // rewards from a generator seeded with `seed`.
  void roll(uint32_t seed, int32_t mode);
  // False when a unit restriction names the id with a level above ours.
  bool isRewardAllowed(const Database::SpecId& id) const;
  int32_t getExpectedScore() const;
  int32_t getMoneyReward() const;
  int32_t getShareValue() const;
  // The rolled lists as records; ids without a record are left out.
  std::vector<Database::MachineSpec> getUnitSpecs() const;
  std::vector<Database::AbilityEffectSpec> getSkills() const;
  std::vector<Database::AbilitySpec> getAbilities() const;
};

// The time stamp of a dispatch packed in 32 bits.
struct DispatchTime {
  int32_t year = 0;    // bits 20-31
  int32_t month = 0;   // bits 16-19
  int32_t day = 0;     // bits 11-15
  int32_t hour = 0;    // bits 6-10
  int32_t minute = 0;  // bits 0-5
  int32_t second = 0;
  int32_t millisecond = 0;

  static DispatchTime Unpack(uint32_t packed);
};
