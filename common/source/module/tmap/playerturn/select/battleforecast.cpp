#include "common/source/module/tmap/playerturn/select/battleforecast.h"

#include <algorithm>
#include <cstdint>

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

BattleUnitStack* AddBattleStack(const AttackChoice& choice) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || choice.attacker == nullptr || choice.target == nullptr) return nullptr;
  const bool group = choice.group != AttackChoice::kNoGroup;
  // A group attack's sides hold the whole group and every chosen target;
  // a computer raid member's attack may take more supporters than the
  // player's two.
  const auto withSupporters =
      static_cast<uint8_t>(std::min<size_t>(1 + choice.supporters.size(), UINT8_MAX));
  const auto attackers = group ? withSupporters : std::max(kForecastAttackers, withSupporters);
  const auto targets =
      group ? static_cast<uint8_t>(std::clamp<size_t>(choice.targets.size(), 1, UINT8_MAX))
            : kForecastTargets;
  auto* stack = new BattleUnitStack(attackers, targets, choice.group == AttackChoice::kWarshipGroup,
                                    true, choice.group == AttackChoice::kRaidGroup);
  BattleStackEntry attacker;
  attacker.unit = choice.attacker;
  attacker.weapon = choice.weapon;
  if (choice.fromOrigin) attacker.flags |= BattleStackEntry::kPowerFlag;
  stack->PushAttacker(attacker, false);
  for (const AttackSupporter& supporter : choice.supporters) {
    if (supporter.unit == nullptr || !supporter.weapon) continue;
    BattleStackEntry entry;
    entry.unit = supporter.unit;
    entry.weapon = supporter.weapon;
    stack->PushAttacker(entry, false);
  }
  if (group && !choice.targets.empty()) {
    for (size_t i = 0; i < choice.targets.size(); ++i) {
      BattleStackEntry target;
      target.unit = choice.targets[i];
      stack->PushTarget(target, i + 1 == choice.targets.size());
    }
  } else {
    BattleStackEntry target;
    target.unit = choice.target;
    stack->PushTarget(target, true);
  }
  root->AddTask(stack, Task::kPriorityLast);
  return stack;
}

Task* MakeBattleForecast(const AttackChoice& choice) {
  BattleUnitStack* stack = AddBattleStack(choice);
  if (stack == nullptr) return nullptr;
  auto* forecast = new BattleConfirmation(stack);
  forecast->EndStackOnCancel();
  return forecast;
}

Task* MakePlayerForecast(BattleUnitStack* stack) {
  return stack != nullptr ? new BattleConfirmation(stack) : nullptr;
}

}  // namespace TMap
