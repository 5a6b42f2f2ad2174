#include "common/source/module/tmap/view/shakecamera.h"

#include <cmath>

#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

void ShakeCamera::Update(const TaskParam& param) {
  (void)param;
  MersenneTwister& random = GetSharedRandom();
  const float magnitude = MersenneTwister::NextFloat(random, kMinMagnitude, kMaxMagnitude);
  float angle = MersenneTwister::NextFloat(random, 0.0f, kMaxAngle);
  if (negate_) angle = -angle;
  negate_ = !negate_;
  if (CameraControl* camera = GetCameraControl()) {
    camera->SetShakeOffset(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
  }
}

void ShakeCamera::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (CameraControl* camera = GetCameraControl()) camera->SetShakeOffset(0.0f, 0.0f);
}

}  // namespace TMap
