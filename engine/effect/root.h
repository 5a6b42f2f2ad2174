#pragma once
// One playing effect's instance root: its frame counter, warm-up and end
// state, and the sounds it has started. The owner drawer advances it on
// a worker thread; the main thread plays and expires its sounds.

#include <cstdint>

#include "engine/effect/definition.h"

namespace dav::effect {

class EffectDrawerBase;

class Root {
 public:
  // Restarts at once: the warm-up frames are stepped here.
  Root(EffectDrawerBase* owner, const RootDefinition* definition);
  ~Root() = default;
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // Worker thread: steps from the current frame to `target`; a target
  // before the current frame restarts first and then steps from frame 0.
  void AdvanceTo(int32_t target);
  // Frame 0 again: every sound stops, the warm-up frames are stepped.
  void Restart();
  // Main thread, right before the build: starts the cues due in the
  // frames the last advance stepped.
  void TriggerSounds();
  // Main thread, every frame: stops the sounds whose cue has ended.
  void StopEndedSeCues() { sounds_.StopEnded(CurrentFrame(), owner_); }
  void StopAllSeCues() { sounds_.StopAll(owner_); }

  // The frame counter less the warm-up frames.
  int32_t CurrentFrame() const { return frameCounter_ - warmUp_; }
  int32_t FrameCounter() const { return frameCounter_; }
  int32_t SubStepCount() const { return subStepCount_; }
  bool IsFinished() const { return finished_; }
  float Volume() const { return volume_; }
  void SetVolume(float volume) { volume_ = volume; }
  const SeCuePlayer& Sounds() const { return sounds_; }
  const EffectDrawerBase* Owner() const { return owner_; }

 private:
  void Step();
  void StepN(int32_t n);

  const RootDefinition* definition_;
  EffectDrawerBase* owner_;
  int32_t frameCounter_ = 0;
  bool finished_ = false;
  int32_t warmUp_;
  int32_t subStepCount_ = 0;
  float volume_ = 1.0f;
  SeCuePlayer sounds_;
};

}  // namespace dav::effect
