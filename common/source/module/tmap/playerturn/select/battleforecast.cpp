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

}  // namespace

Task* MakeBattleForecast(const AttackChoice& choice) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || choice.attacker == nullptr || choice.target == nullptr) return nullptr;
  auto* stack = new BattleUnitStack(kForecastAttackers, kForecastTargets, false, true, false);
  BattleStackEntry attacker;
  attacker.unit = choice.attacker;
  attacker.weapon = choice.weapon;
  stack->PushAttacker(attacker, false);
  for (const AttackSupporter& supporter : choice.supporters) {
    if (supporter.unit == nullptr || !supporter.weapon) continue;
    BattleStackEntry entry;
    entry.unit = supporter.unit;
    entry.weapon = supporter.weapon;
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
