#include "common/source/module/tmap/playerturn/select/battleforecast.h"

#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"

namespace TMap {

namespace {

// The attacker and two supporters; the target and two supporters.
constexpr uint8_t kForecastAttackers = 3;
constexpr uint8_t kForecastTargets = 3;

// The supporter's first listed weapon it can use on the target; empty
// when none.
Military::MachineWeapon SupportWeapon(const Unit* supporter, const Unit* target) {
  for (int n = 1; n <= supporter->CountUsableWeapons(); ++n) {
    if (supporter->CanUseListedWeapon(n, target, false, true)) return supporter->GetUsableWeapon(n);
  }
  return {};
}

}  // namespace

Task* MakeBattleForecast(const AttackChoice& choice) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || choice.attacker == nullptr || choice.target == nullptr) return nullptr;
  auto* stack = new BattleUnitStack(kForecastAttackers, kForecastTargets, false, true, false);
  BattleStackEntry attacker;
  attacker.unit = choice.attacker;
  attacker.weapon = choice.weapon;
  stack->PushAttacker(attacker, false);
  for (Unit* supporter : choice.supporters) {
    if (supporter == nullptr) continue;
    BattleStackEntry entry;
    entry.unit = supporter;
    entry.weapon = SupportWeapon(supporter, choice.target);
    if (!entry.weapon) continue;
    stack->PushAttacker(entry, false);
  }
  BattleStackEntry target;
  target.unit = choice.target;
  stack->PushTarget(target, true);
  root->AddTask(stack, Task::kPriorityLast);
  auto* forecast = new BattleConfirmation(stack);
  forecast->EndStackOnCancel();
  return forecast;
}

}  // namespace TMap
