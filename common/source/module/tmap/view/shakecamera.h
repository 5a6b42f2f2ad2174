#pragma once
// The stage script's camera shake (type 96): while it runs, each frame
// shakes the map's camera by 5..10 world units in a random direction,
// alternating between the half towards -z and the half towards +z, so
// the picture trembles about its place; it runs until ended from outside
// (EndShakeCamera), and when it ends the shake stops.
// The offset goes to the camera control, which the root applies after
// the camera has followed the cursor. Main thread only.

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class ShakeCamera final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = 96;
  static constexpr float kMinMagnitude = 5.0f;
  static constexpr float kMaxMagnitude = 10.0f;
  static constexpr float kMaxAngle = 3.1415925f;

  ShakeCamera() : ScriptProcedure(kType, true) {}

  // Draws this frame's magnitude and angle from the shared random source.
  void Update(const TaskParam& param) override;
  // The camera comes to rest.
  void Terminate(const TaskParam& param) override;

 private:
  bool negate_ = true;  // the first frame turns the angle negative
};

}  // namespace TMap
