#include "common/source/module/tmap/com/comestimate.h"

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

// Damage only: no aftermath (rewards, experience, form changes) runs.
constexpr int8_t kDamageSelection = 1;

}  // namespace

int32_t EstimateComDamage(Unit* attacker, Unit* target, const Military::MachineWeapon& weapon) {
  if (attacker == nullptr || target == nullptr) return 0;
  Combat::BattleUnitStack trial;
  trial.attackers.push_back(Combat::BattleStackEntry{attacker, weapon, 0, 0, Combat::kWeaponAttack, 0});
  // The target does not answer: only the one attack is measured.
  trial.targets.push_back(Combat::BattleStackEntry{target, {}, 0, 0, Combat::kEvade, 0});
  const MersenneTwister saved = GetSharedRandom();
  Combat::CombatResolver resolver(trial);
  resolver.Resolve(kDamageSelection,
                   Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kNoCritical);
  GetSharedRandom() = saved;
  if (resolver.GetSideBCount() == 0) return 0;
  return resolver.GetSideB().front().damageTaken;
}

}  // namespace TMap
