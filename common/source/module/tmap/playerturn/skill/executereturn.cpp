#include "common/source/module/tmap/playerturn/skill/executereturn.h"

#include <limits>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"

namespace TMap {

ExecuteReturn::ExecuteReturn(EffectPlayer* watchedEffect, Unit* unit, SimpleTaskManager* owner)
    : Task(TaskType::kNone, false), owner_(owner) {
  if (watchedEffect != nullptr) {
    effect_ = watchedEffect->GetHandle();
    watching_ = true;
  }
  if (unit != nullptr) {
    units_.push_back(unit);
    if (unit->mount != nullptr) units_.push_back(unit->mount);
  }
}

void ExecuteReturn::Update(const TaskParam& param) {
  // Nothing to wait for without an effect, or once it can no longer play.
  if (!watching_ || effect_.IsDone()) {
    timer_ = std::numeric_limits<float>::max();
  } else if (const EffectPlayer* effect = effect_.Get(); effect != nullptr && effect->IsPlaying()) {
    timer_ += param.deltaTime;
  }
  if (timer_ < kReturnSeconds || done_ || owner_ == nullptr) return;
  done_ = true;
  if (units_.empty()) {
    End();
    return;
  }
  for (size_t i = 0; i < units_.size(); ++i) {
    auto* removal = new DisappearUnit(units_[i], DisappearUnit::kKindAtOnce, true, true);
    removal->disappearFlags |= kRemovalFlags;
    if (i + 1 == units_.size()) removal->SetEventListener(this);
    owner_->Add(removal);
  }
}

bool ExecuteReturn::OnTaskEnd(Task* task) {
  (void)task;
  if (GetState() == kEnded || owner_ == nullptr) return true;
  Unit* unit = units_.front();
  Unit* carrier = units_.size() > 1 ? units_[1] : nullptr;
  owner_->Add(carrier != nullptr ? new UnitSetFinishedAction(carrier, unit)
                                 : new UnitSetFinishedAction(unit, false, false));
  for (Unit* u : units_) {
    u->GoAboard();
    u->placement = Unit::kPlaced;
  }
  owner_->SetInterval(-1.0f);
  End();
  return true;
}

}  // namespace TMap
