#include "common/source/module/tmap/core/root/mapweapontask.h"

#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"

namespace TMap {

namespace {
const std::vector<Unit*> kNoUnits;
}  // namespace

MapWeaponTask::MapWeaponTask(Unit* unit, bool fireWithoutTargets)
    : ScriptProcedure(kTypeId, false), unit_(unit), fireWithoutTargets_(fireWithoutTargets) {
  TaskRegistry* root = GetRoot();
  runner_ = root != nullptr
                ? dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
                : nullptr;
  // The player may not skip while the weapon fires.
  if (runner_ != nullptr) {
    runner_->EnableEventSkip(false);
    skipHeld_ = true;
  }
}

MapWeaponTask::~MapWeaponTask() = default;

void MapWeaponTask::Terminate(const TaskParam& param) {
  ScriptProcedure::Terminate(param);
  // Here, not in the destructor: when the map goes, every task is
  // terminated before any is deleted, so the runner and the tasks the
  // action watches are still there.
  if (skipHeld_ && runner_ != nullptr) runner_->EnableEventSkip(true);
  skipHeld_ = false;
  action_.reset();
}

void MapWeaponTask::Initialize(const TaskParam& param) {
  (void)param;
  const int count = unit_ != nullptr ? unit_->CountUsableWeapons() : 0;
  for (int i = 1; i <= count && weaponNumber_ == 0; ++i) {
    const Military::MachineWeapon weapon = unit_->GetUsableWeapon(i);
    if (!weapon.isMapWeapon() || unit_->GetListedWeaponUsability(i, nullptr, false, false) != 0)
      continue;
    weaponNumber_ = i;
    area_ = std::make_unique<MapWeaponTargetArea>(unit_, weapon, unit_->direction, false);
  }
  if (area_ == nullptr || (!fireWithoutTargets_ && area_->targets.empty())) {
    End();
    return;
  }
  action_ = std::make_unique<ComMapWeapon>(unit_, *area_, std::vector<CellPos>{}, weaponNumber_);
}

void MapWeaponTask::Update(const TaskParam& param) {
  (void)param;
  if (step_ == kFiring) {
    if (action_ == nullptr) return;
    action_->Update();
    if (!action_->IsDone()) return;
    if (runner_ != nullptr) runner_->EnableEventSkip(true);
    skipHeld_ = false;
    // The event that fired the weapon usually still runs, waiting on this
    // procedure: its handle lets it go on, and the follow-up hook is
    // queued behind it instead of cutting it off. The procedure stays
    // until its hook has run, so the hook can ask about the hit units.
    if (runner_ != nullptr && runner_->IsHookRunning()) {
      runner_->ReleaseHandles(this);
      runner_->QueueHook(kHook);
      step_ = kHookQueued;
      return;
    }
    if (runner_ != nullptr) runner_->StartHook(kHook);
    step_ = kHookRunning;
    return;
  }
  if (step_ == kHookQueued) {
    if (runner_->IsHookRunning() && runner_->GetHookName() == kHook) {
      step_ = kHookRunning;
    } else if (!runner_->IsHookRunning() && runner_->GetQueuedHookCount() == 0) {
      End();  // the script has no such hook
    }
    return;
  }
  const uint8_t state = runner_ != nullptr ? runner_->GetHookState() : StageScriptRunner::kIdle;
  if (state != StageScriptRunner::kRunning && state != StageScriptRunner::kSkipping) End();
}

const std::vector<Unit*>& MapWeaponTask::GetScriptMapWeaponUnits() const {
  return area_ != nullptr ? area_->targets : kNoUnits;
}

}  // namespace TMap
