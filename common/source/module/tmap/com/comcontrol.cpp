#include "common/source/module/tmap/com/comcontrol.h"

#include <algorithm>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"

namespace TMap {
namespace {

constexpr uint32_t kComOutOfPlay = 1u << 1;

EventScriptRunner* FindComScriptRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? static_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

// Still able to act when its turn comes: on an enabled map, inside it or
// aboard, neither finished nor out of play.
bool CanStillAct(const Unit& unit) {
  if (unit.map == nullptr || !unit.map->IsEnabled()) return false;
  if (!unit.IsAboard() && !unit.map->HasCell(unit.cell.x, unit.cell.y)) return false;
  return (unit.state & (Unit::kStateFinished | kComOutOfPlay)) == 0;
}

}  // namespace

ComControl::ComControl(bool raidMode) : Task(TaskType::kComControl, true), raidMode_(raidMode) {
  SetAlwaysInput(true);
}

void ComControl::Initialize(const TaskParam& param) {
  (void)param;
  if (raidMode_) return;
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? static_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return;
  for (const auto& unit : stage->GetUnits()) AddUnit(unit.get());
}

void ComControl::AddUnit(Unit* unit) {
  if (raidMode_ || unit == nullptr) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit->GetPhase() != root->GetPhase()) return;
  if (unit->placement != Unit::kPlaced || unit->IsAboard() || unit->IsCarrierPlatform()) return;
  if (unit->map == nullptr || !unit->map->IsEnabled()) return;
  if (std::find(units_.begin(), units_.end(), unit) != units_.end()) return;
  units_.insert(units_.begin(), unit);
}

Unit* ComControl::TakeNextUnit() {
  while (!units_.empty()) {
    Unit* unit = units_.back();
    if (CanStillAct(*unit)) {
      units_.pop_back();
      return unit;
    }
    std::erase(units_, unit);
  }
  return nullptr;
}

void ComControl::Update(const TaskParam& param) {
  (void)param;
  const EventScriptRunner* runner = FindComScriptRunner();
  if (runner != nullptr && runner->IsEventRunning()) return;
  Unit* unit = TakeNextUnit();
  if (unit == nullptr) {
    FinishTurn();
    return;
  }
  // The unit's action: it ends where it stands.
  unit->state |= Unit::kStateFinished | Unit::kStateNoAction;
}

void ComControl::FinishTurn() {
  const EventScriptRunner* runner = FindComScriptRunner();
  TaskRegistry* root = GetRoot();
  if (!raidMode_ && root != nullptr && runner != nullptr && !runner->IsStageDecided()) {
    root->AddTask(new PhaseChange, kPriorityLast);
  }
  End();
}

void ComControl::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

}  // namespace TMap
