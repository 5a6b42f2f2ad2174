#include "common/source/module/tmap/core/root/battlehandover.h"

#include <utility>

#include "common/source/module/battle/battleloader.h"

namespace TMap {

BattleSceneHandOver::BattleSceneHandOver(std::function<void()> tick) : tick_(std::move(tick)) {}

BattleSceneHandOver::~BattleSceneHandOver() {
  // The manager must not call an observer that is gone: ended, it is
  // reaped without a further update, and it tells nobody.
  if (manager_ != nullptr) {
    manager_->SetEventListener(nullptr);
    manager_->End();
  }
}

BattleSceneHandOver::Progress BattleSceneHandOver::Follow() {
  const int32_t word = Btl::GetHandOverState();
  switch (progress_) {
    case kWaiting:
      if (word == Btl::kHandOverDone) {
        progress_ = kSkipped;
      } else if (word == Btl::kHandOverRelease && GetRoot() != nullptr) {
        manager_ = new ResourceReloadManager(this);
        manager_->SetEventListener(this);
        GetRoot()->AddTask(manager_, Task::kPriorityLast);
        progress_ = kReleasing;
      }
      break;
    case kAnswering:
      if (word == Btl::kHandOverRelease) Btl::SetHandOverState(Btl::kHandOverReleased);
      if (word == Btl::kHandOverReload) Btl::SetHandOverState(Btl::kHandOverReloaded);
      if (word == Btl::kHandOverDone) progress_ = kResumed;
      break;
    default:
      break;
  }
  return progress_;
}

void BattleSceneHandOver::OnReloadTick() {
  managerCalledBack_ = true;
  if (tick_) tick_();
}

void BattleSceneHandOver::OnResourcesReleased() { Btl::SetHandOverState(Btl::kHandOverReleased); }

bool BattleSceneHandOver::IsReadyToReload() {
  // A loader that gave up (word 5) no longer asks for the reload, but the
  // map needs its resources back all the same.
  const int32_t word = Btl::GetHandOverState();
  return word == Btl::kHandOverReload || word == Btl::kHandOverDone;
}

void BattleSceneHandOver::OnResourcesReloaded() {
  if (Btl::GetHandOverState() == Btl::kHandOverReload)
    Btl::SetHandOverState(Btl::kHandOverReloaded);
}

bool BattleSceneHandOver::IsReadyToResume() {
  if (Btl::GetHandOverState() != Btl::kHandOverDone) return false;
  progress_ = kResumed;
  return true;
}

bool BattleSceneHandOver::IsFinished() { return true; }

bool BattleSceneHandOver::OnTaskEnd(Task* task) {
  (void)task;
  return false;  // stays to hear of the reaping
}

void BattleSceneHandOver::OnTaskRemoved(Task* task) {
  if (task != manager_) return;
  manager_ = nullptr;
  // A manager that ended before its first update found nothing to
  // release: the map answers the loader itself.
  if (!managerCalledBack_ && progress_ == kReleasing) progress_ = kAnswering;
}

}  // namespace TMap
