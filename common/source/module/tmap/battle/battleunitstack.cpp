#include "common/source/module/tmap/battle/battleunitstack.h"

#include <algorithm>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr uint8_t kEnemy1Army = 3;
constexpr uint8_t kFriendArmy = 2;

const Unit* AsUnit(const GameState::MapUnit* unit) { return dynamic_cast<const Unit*>(unit); }

uint8_t ArmyIndexOf(const BattleStackEntry* entry) {
  const Unit* unit = entry != nullptr ? AsUnit(entry->unit) : nullptr;
  return unit != nullptr ? Army::indexOf(unit->GetForce()) : Army::kNone;
}

// The first entry after the main one that guards is moved right behind
// it; the defender of the list is that entry, else the main one.
const BattleStackEntry* MoveGuardForward(std::vector<BattleStackEntry>* list) {
  if (list->empty()) return nullptr;
  const auto guard = std::find_if(list->begin() + 1, list->end(), [](const BattleStackEntry& e) {
    return e.action == Combat::kGuard;
  });
  if (guard == list->end()) return &list->front();
  std::rotate(list->begin() + 1, guard, guard + 1);
  return &(*list)[1];
}

}  // namespace

BattleUnitStack::BattleUnitStack(uint8_t attackerCapacity, uint8_t targetCapacity, bool groupA,
                                 bool panelEnabled, bool groupB)
    : LayoutTask(kType, false, true),
      attackerCapacity_(attackerCapacity),
      targetCapacity_(targetCapacity) {
  if (groupA) flags_ |= kFlagGroupA;
  if (groupB) flags_ |= kFlagGroupB;
  if (panelEnabled) flags_ |= kFlagPanelEnabled;
}

int32_t BattleUnitStack::EstimateScore(bool crew) const {
  constexpr int32_t kStep = 100;
  // The resolver's estimates are at least 100 each (B is 0 but for a
  // warship's crew attack).
  Combat::CombatResolver resolver(stack_);
  const float estimate =
      crew ? resolver.EstimateCrewAttackPower() : resolver.EstimateSideAttackPower();
  const float factor =
      Combat::CombatResolver::TargetCountFactor(static_cast<int>(stack_.targets.size()));
  const auto score = static_cast<int32_t>(estimate * factor);
  return score - score % kStep;
}

int32_t BattleUnitStack::EstimateScoreA() const { return EstimateScore(false); }
int32_t BattleUnitStack::EstimateScoreB() const { return EstimateScore(true); }

const BattleStackEntry* BattleUnitStack::GetAttackerSideEntry(int i) const {
  return stack_.GetAttackerSideEntry(i);
}

const BattleStackEntry* BattleUnitStack::GetTargetSideEntry(int i) const {
  return stack_.GetTargetSideEntry(i);
}

void BattleUnitStack::ClearTargetReactions() {
  for (BattleStackEntry& entry : stack_.targets) {
    BattleStackEntry fresh;
    fresh.unit = entry.unit;
    entry = fresh;
  }
  RefreshHitRates();
}

const BattleStackEntry* BattleUnitStack::GetLastTarget() const {
  return stack_.targets.empty() ? nullptr : &stack_.targets.back();
}

int32_t BattleUnitStack::PushAttacker(const BattleStackEntry& entry, bool refresh) {
  if (stack_.attackers.size() >= attackerCapacity_) return attackerCapacity_;
  stack_.attackers.push_back(entry);
  if (refresh) RefreshHitRates();
  return 0;
}

int32_t BattleUnitStack::PushTarget(const BattleStackEntry& entry, bool refresh) {
  if (stack_.targets.size() >= targetCapacity_) return targetCapacity_;
  if (entry.action == Combat::kGuard && HasKind4Supporter()) return 1;
  stack_.targets.push_back(entry);
  if (refresh) RefreshHitRates();
  return 0;
}

BattleStackEntry BattleUnitStack::PopAttacker() {
  if (stack_.attackers.empty()) return BattleStackEntry{};
  const BattleStackEntry last = stack_.attackers.back();
  stack_.attackers.pop_back();
  return last;
}

BattleStackEntry BattleUnitStack::PopTarget() {
  if (stack_.targets.empty()) return BattleStackEntry{};
  const BattleStackEntry last = stack_.targets.back();
  stack_.targets.pop_back();
  if (currentTarget_ >= stack_.targets.size()) ClearCurrentMark();
  return last;
}

void BattleUnitStack::MarkCurrentTarget() {
  if (stack_.targets.empty()) {
    ClearCurrentMark();
    return;
  }
  currentTarget_ = stack_.targets.size() - 1;
  flags2_ = static_cast<uint8_t>(flags2_ | kFlag2CurrentMarked);
}

const BattleStackEntry* BattleUnitStack::GetCurrentTarget() const {
  if (!IsCurrentMarked() || currentTarget_ >= stack_.targets.size()) return nullptr;
  return &stack_.targets[currentTarget_];
}

bool BattleUnitStack::HasKind4Supporter() const {
  return stack_.targets.size() >= 2 &&
         std::any_of(stack_.targets.begin() + 1, stack_.targets.end(),
                     [](const BattleStackEntry& e) { return e.action == Combat::kGuard; });
}

bool BattleUnitStack::ContainsUnit(const Unit* unit) const {
  if (unit == nullptr) return false;
  const auto holds = [unit](const BattleStackEntry& e) { return AsUnit(e.unit) == unit; };
  return std::any_of(stack_.attackers.begin(), stack_.attackers.end(), holds) ||
         std::any_of(stack_.targets.begin(), stack_.targets.end(), holds);
}

bool BattleUnitStack::HasWarshipTarget() const {
  return std::any_of(stack_.targets.begin(), stack_.targets.end(), [](const BattleStackEntry& e) {
    const Unit* unit = AsUnit(e.unit);
    return unit != nullptr && unit->GetMember() != nullptr && unit->GetMember()->isWarship();
  });
}

bool BattleUnitStack::HasMissingOrFlaggedUnit() const {
  const auto bad = [](const BattleStackEntry& e) {
    const Unit* unit = AsUnit(e.unit);
    return unit == nullptr || (unit->restrictions & kRestrictNoBattle) != 0;
  };
  return std::any_of(stack_.attackers.begin(), stack_.attackers.end(), bad) ||
         std::any_of(stack_.targets.begin(), stack_.targets.end(), bad);
}

void BattleUnitStack::TrimTargets() {
  if (stack_.targets.size() > 1) stack_.targets.resize(1);
}

void BattleUnitStack::RefreshHitRates() {
  Combat::CombatResolver resolver(stack_);
  resolver.Resolve(Combat::kRatesOnly,
                   Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kCounterEvenIfDestroyed);
  for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
    const Military::Member* attacker =
        record->attacker != nullptr ? record->attacker->member : nullptr;
    const Military::Member* target =
        record->defender != nullptr ? record->defender->member : nullptr;
    for (std::vector<BattleStackEntry>* list : {&stack_.attackers, &stack_.targets}) {
      const auto memberOf = [](const BattleStackEntry& e) {
        return e.unit != nullptr ? e.unit->GetMember() : nullptr;
      };
      const auto own = std::find_if(list->begin(), list->end(), [&](const BattleStackEntry& e) {
        return attacker != nullptr && memberOf(e) == attacker;
      });
      if (own != list->end()) {
        own->shownOwnHitRate = record->hitRate;
        continue;
      }
      const auto against = std::find_if(list->begin(), list->end(), [&](const BattleStackEntry& e) {
        return target != nullptr && memberOf(e) == target;
      });
      if (against != list->end()) against->shownHitRateAgainst = record->hitRate;
    }
  }
}

int32_t BattleUnitStack::GetActionTextId(const Unit* unit, uint8_t kind) {
  switch (kind) {
    case 1:
      return 104690;
    case 2:
      return 104691;
    case 3:
      return 104800;
    case 4:
      return 102680;
    case 5:
      return 104810;
    case 6:
      return unit != nullptr && (unit->state & Unit::kStateNoAction) != 0 ? 105804 : 105805;
    default:
      return 0;
  }
}

std::string BattleUnitStack::GetActionText(const Unit* unit, uint8_t kind) {
  const int32_t id = GetActionTextId(unit, kind);
  return id != 0 ? Database::GetMessageText(id) : "";
}

void BattleUnitStack::PrepareDisplayLists() {
  // A copy is not refreshed while its source is empty.
  if (!stack_.attackers.empty()) shownAttackers_ = stack_.attackers;
  if (!stack_.targets.empty()) shownTargets_ = stack_.targets;
  const BattleStackEntry* attackerDefender = MoveGuardForward(&shownAttackers_);
  const BattleStackEntry* targetDefender = MoveGuardForward(&shownTargets_);
  const uint8_t attackerArmy = ArmyIndexOf(GetAttackerSideEntry(0));
  const uint8_t targetArmy = ArmyIndexOf(GetTargetSideEntry(0));
  const bool swapped = attackerArmy == kEnemy1Army || targetArmy <= kFriendArmy;
  if (swapped) {
    flags2_ &= static_cast<uint8_t>(~kFlag2AttackerOnPlayerSide);
    playerSideList_ = &shownTargets_;
    enemySideList_ = &shownAttackers_;
    playerSideDefender_ = targetDefender;
    enemySideDefender_ = attackerDefender;
  } else {
    flags2_ |= kFlag2AttackerOnPlayerSide;
    playerSideList_ = &shownAttackers_;
    enemySideList_ = &shownTargets_;
    playerSideDefender_ = attackerDefender;
    enemySideDefender_ = targetDefender;
  }
}

}  // namespace TMap
