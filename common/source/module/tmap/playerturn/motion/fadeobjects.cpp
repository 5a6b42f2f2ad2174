#include "common/source/module/tmap/playerturn/motion/fadeobjects.h"

#include <cmath>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"

namespace TMap {

FadeObjects::FadeObjects() : Task(kTypeId, true) {
  SetObjectOpacity(1.0f);
  StartFade();
}

FadeObjects::~FadeObjects() { SetObjectOpacity(1.0f); }

bool FadeObjects::StartFade() {
  if (started_) return true;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  started_ = root->StartTiming(kTimingFade, 0.0f, kSeconds, this, false, true) != nullptr;
  return started_;
}

void FadeObjects::Initialize(const TaskParam& param) {
  (void)param;
  // Without a timing nothing would ever end the task.
  if (!StartFade()) End();
}

void FadeObjects::Update(const TaskParam& param) { (void)param; }

void FadeObjects::OnTiming(TimingParameter* timing) {
  if (timing == nullptr || timing->key.id != kTimingFade) return;
  SetObjectOpacity(std::fabs(timing->progress - 0.5f) * 2.0f);
  if (timing->progress > 0.5f) halfDone_ = 1;
  if (timing->IsFinished()) End();
}

}  // namespace TMap
