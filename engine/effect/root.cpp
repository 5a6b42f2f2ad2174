#include "engine/effect/root.h"

#include <algorithm>
#include <limits>

namespace dav::effect {

namespace {
// The warm-up count of a definition, kept in int range: a hostile
// pre-roll must not wrap the frame arithmetic.
int32_t WarmUpOf(const RootDefinition* definition) {
  const uint32_t limit = 100000;
  return static_cast<int32_t>(std::min(definition->preroll, limit));
}
}  // namespace

Root::Root(EffectDrawerBase* owner, const RootDefinition* definition)
    : definition_(definition), owner_(owner), warmUp_(WarmUpOf(definition)) {
  Restart();
}

void Root::Step() {
  if (definition_->lifetime <= CurrentFrame()) finished_ = true;
}

void Root::StepN(int32_t n) {
  subStepCount_ = n;
  for (int32_t i = 0; i < n; ++i) {
    ++frameCounter_;
    Step();
  }
}

void Root::AdvanceTo(int32_t target) {
  int32_t current = CurrentFrame();
  if (target < current) {
    Restart();
    current = CurrentFrame();
  }
  if (finished_) return;
  // A target past the end steps only as far as the end: the frames after
  // it change nothing and a far seek must not spin.
  const int64_t wanted = int64_t{target} - current;
  const int64_t toEnd = int64_t{definition_->lifetime} - current;
  StepN(static_cast<int32_t>(std::clamp<int64_t>(std::min(wanted, std::max<int64_t>(toEnd, 0)), 0,
                                                 std::numeric_limits<int32_t>::max())));
}

void Root::Restart() {
  frameCounter_ = 0;
  finished_ = false;
  // The frames stepped before the restart are not this run's: their cues
  // must not start again.
  subStepCount_ = 0;
  sounds_.StopAll(owner_);
  Step();
  for (int32_t i = 0; i < warmUp_; ++i) {
    ++frameCounter_;
    subStepCount_ = 1;
    Step();
  }
}

void Root::TriggerSounds() {
  sounds_.PlayDue(*definition_, CurrentFrame(), subStepCount_, volume_, owner_);
  subStepCount_ = 0;
}

}  // namespace dav::effect
