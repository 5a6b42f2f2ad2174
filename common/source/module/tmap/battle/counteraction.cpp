#include "common/source/module/tmap/battle/counteraction.h"

#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr int32_t kLabelCounter = 104760;
constexpr int32_t kLabelDefend = 102680;
constexpr int32_t kLabelEvade = 104800;

// The states in which a unit can neither evade nor take an extra action.
bool InBlockingState(const Unit* unit) {
  return (unit->GetStateWord() & GameState::UnitState::kNoExtraAction) != 0 ||
         (unit->GetSecondStateByte() & GameState::UnitState2::kNoExtraActions) != 0;
}

}  // namespace

std::vector<CounterChoice> BuildCounterChoices(const Unit* owner, const Unit* attacker) {
  std::vector<CounterChoice> choices;
  if (owner == nullptr || !Army::isPlayerSide(owner->GetForce())) return choices;
  // A counter-attack needs a weapon the counter's list can take against
  // this attacker: a list with every row refused would leave a unit
  // without another reaction no way on.
  if (owner->CanAttack(false) &&
      (attacker == nullptr || owner->HasTargetInRange(attacker, false, true)))
    choices.push_back({CounterActionKind::Counter, kLabelCounter});
  if (owner->HasExtraAction()) choices.push_back({CounterActionKind::Defend, kLabelDefend});
  const Military::Machine* machine = owner->GetUnitRecord();
  if (!InBlockingState(owner) && (machine == nullptr || !machine->isSfs()))
    choices.push_back({CounterActionKind::Evade, kLabelEvade});
  return choices;
}

int32_t GetCounterHelpLine(uint8_t kind) {
  switch (kind) {
    case CounterActionKind::Counter:
      return 5470;
    case CounterActionKind::Defend:
      return 5480;
    case CounterActionKind::Evade:
      return 5490;
    default:
      return -1;
  }
}

void SetDefenderReaction(BattleUnitStack* stack, uint8_t kind,
                         const Military::MachineWeapon& weapon) {
  if (stack == nullptr || stack->GetTargetSideEntry(0) == nullptr) return;
  // The stack hands its entries out read-only: the target side is taken
  // off and put back with the defender's new reaction.
  std::vector<BattleStackEntry> targets;
  while (stack->GetTargetSideEntry(0) != nullptr)
    targets.insert(targets.begin(), stack->PopTarget());
  targets.front().action = kind;
  targets.front().weapon = kind == CounterActionKind::Counter ? weapon : Military::MachineWeapon{};
  for (size_t i = 0; i < targets.size(); ++i)
    stack->PushTarget(targets[i], i + 1 == targets.size());
}

}  // namespace TMap
