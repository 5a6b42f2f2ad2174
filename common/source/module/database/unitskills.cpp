#include "common/source/module/database/unitskills.h"

#include <vector>

#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"

namespace Database {
namespace {

constexpr uint16_t kSealSkill = 730;
constexpr uint32_t kSealedState = 0x2;
constexpr int kInnateSkills = 3;

// Switches every ability of a member on or off: its machine's six slots
// and, per crew member in play, the innate skills and ability slots.
void SwitchMember(Military::Member* member, bool on) {
  if (member == nullptr) return;
  for (int slot = 0; slot < Military::Machine::kAbilitySlots; ++slot)
    member->setMachineAbilityLock(slot, on);
  const int crew = member->isWarship() ? Military::kCrewSlots : 1;
  const int lastBit = Military::GetAbilitySlotCount() + kInnateSkills - 1;
  for (int slot = 0; slot < crew; ++slot) {
    for (int bit = 0; bit <= lastBit; ++bit) member->setCrewSkillLock(slot, bit, on);
  }
}

}  // namespace

SkillSpec ChooseBestUnitSkill(const GameState::MapUnit* unit, const SkillValue& value,
                              bool smallest) {
  if (unit == nullptr) return SkillSpec();
  std::vector<SkillSpec> skills;
  unit->CollectExtraAbilities(&skills);
  SkillSpec chosen;
  int32_t best = 0;
  for (const SkillSpec& skill : skills) {
    if (!skill.hasCondition(0)) continue;
    const int32_t v = value(skill);
    if (!chosen) {
      if (v != 0) {
        chosen = skill;
        best = v;
      }
      continue;
    }
    const bool better = smallest ? v < best : v > best;
    const bool usedUpOnTie = v == best && skill.GetUseKind() == SkillSpec::kUsedUp &&
                             chosen.GetUseKind() == SkillSpec::kLasting;
    if (better || usedUpOnTie) {
      chosen = skill;
      best = v;
    }
  }
  return chosen;
}

SkillSpec SealAbilities(const Combat::BattleParticipant* from, Combat::BattleParticipant* to,
                        bool restore, bool fromLeads) {
  if (to == nullptr) return SkillSpec();
  if (restore) {
    SwitchMember(to->member, true);
    return SkillSpec();
  }
  const GameState::MapUnit* target = to->GetUnit();
  const bool sealedState = target != nullptr && (target->GetStateWord() & kSealedState);
  SkillSpec seal;
  if (!sealedState) {
    if (from == nullptr || from->IsAreaAction() || to->IsAreaAction() || !fromLeads)
      return SkillSpec();
    const GameState::MapUnit* source = from->GetUnit();
    if (source == nullptr || !source->HasExtraAbility(kSealSkill)) return SkillSpec();
    seal = FindSkill(kSealSkill);
  }
  SwitchMember(to->member, false);
  return seal;
}

}  // namespace Database
