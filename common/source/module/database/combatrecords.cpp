#include "common/source/module/database/combatrecords.h"

namespace Combat {

void CombatAttackRecord::Reset() {
  attacker = nullptr;
  defender = nullptr;
  guard = nullptr;
  hitRate = 0;
  shownHitRate = 0;
  hits = 0;
  damage = 0;
  criticalFactor = kUnsetFactor;
  // Swapping with empty lists releases their storage.
  std::vector<Military::OptionPart>().swap(partsUsed);
  std::vector<Database::SkillSpec>().swap(effectsA);
  std::vector<Database::SkillSpec>().swap(effectsB);
  rawDamage = 0;
  for (int i = 0; i < kContributions; ++i) {
    attackerContribution[i] = 0;
    receiverContribution[i] = 0;
  }
  flags = 0;
}

}  // namespace Combat
