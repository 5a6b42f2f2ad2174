#include "common/source/module/tmap/flow/residentlayout.h"

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

ResidentLayout::ResidentLayout() : Task(kTypeId, false) {}

ResidentLayout::~ResidentLayout() { ReleaseResources(); }

void ResidentLayout::Initialize(const TaskParam& param) {
  (void)param;
  ReloadResources();
}

void ResidentLayout::ReloadResources() {
  for (size_t i = 0; i < kLayoutNames.size(); ++i) {
    if (holds_[i] != nullptr) continue;
    bool given = false;
    holds_[i] = LayoutTask::HoldPackage(kLayoutNames[i], &given);
    if (!given && !reported_[i]) {
      reported_[i] = true;
      native::Log("[TMapResidentLayout] %s could not be loaded\n", kLayoutNames[i]);
    }
  }
  ready_ = false;
}

void ResidentLayout::Update(const TaskParam& param) {
  (void)param;
  if (ready_) return;
  const LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (size_t i = 0; i < kLayoutNames.size(); ++i) {
    const char* name = kLayoutNames[i];
    if (layouts.IsPackageReady(name)) continue;
    // A package that failed or is missing never becomes ready: it is
    // reported once and no longer waited for, so a battle's hand-over
    // does not wait for ever.
    if (!layouts.IsPackageUnavailable(name)) return;
    if (!reported_[i]) {
      reported_[i] = true;
      native::Log("[TMapResidentLayout] %s could not be loaded\n", name);
    }
  }
  ready_ = true;
}

bool ResidentLayout::IsReloaded() {
  Update(TaskParam{});
  return ready_;
}

void ResidentLayout::ReleaseResources() {
  // The last hold removes its package (one a window still holds stays
  // until the window closes).
  for (auto& hold : holds_) hold.reset();
  ready_ = false;
}

void ResidentLayout::Terminate(const TaskParam& param) {
  ReleaseResources();
  Task::Terminate(param);
}

}  // namespace TMap
