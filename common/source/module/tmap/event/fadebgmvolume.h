#pragma once
// A script procedure (type 39) that moves the music player's volume from where it
// is at construction to a target (taken within 0..1) in a straight line
// over a duration, then ends. The map's movie task lowers the music under
// a movie with one and raises it back with another. Main thread only.

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class FadeBgmVolume final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = 39;

  FadeBgmVolume(float targetVolume, float seconds);

  // Each frame: the volume for the time elapsed; past the duration the
  // target is set and the task ends (a duration of 0 or less ends on the
  // first update).
  void Update(const TaskParam& param) override;
  // Sets the target at once and ends (nothing once ended).
  void Finish();

  float GetStartVolume() const { return start_; }
  float GetTargetVolume() const { return target_; }

 private:
  float start_;
  float target_;
  float duration_;
  float elapsed_ = 0.0f;
};

}  // namespace TMap
