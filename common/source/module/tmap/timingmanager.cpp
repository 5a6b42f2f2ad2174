#include "common/source/module/tmap/timingmanager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TMap {

float Reduce2Curve(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }

bool TimingManager::Add(std::unique_ptr<TimingParameter> timing, bool replace) {
  if (timing == nullptr) return false;
  if (TimingParameter* old = Find(timing->key);
      old != nullptr && (old->flags & TimingParameter::kRemoved) == 0) {
    if (!replace) return false;
    old->flags |= TimingParameter::kRemoved;
  }
  timing->flags |= TimingParameter::kNew;
  incoming_.push_back(std::move(timing));
  return true;
}

TimingParameterFloat* TimingManager::StartTiming(int32_t key, float delay, float duration,
                                                 float from, float to, TimingCurve curve,
                                                 bool loop) {
  auto timing = std::make_unique<TimingParameterFloat>(key, from, to);
  timing->delay = delay;
  timing->duration = duration;
  timing->curve = curve;
  if (loop) timing->flags |= TimingParameter::kLoop;
  TimingParameterFloat* raw = timing.get();
  Add(std::move(timing), true);
  return raw;
}

void TimingManager::Remove(int32_t key) {
  if (TimingParameter* timing = Find(key)) timing->flags |= TimingParameter::kRemoved;
}

TimingParameter* TimingManager::Find(int32_t key) const {
  // The newest live one: an incoming timing replaces the one in place.
  for (auto it = incoming_.rbegin(); it != incoming_.rend(); ++it)
    if ((*it)->key == key && ((*it)->flags & TimingParameter::kRemoved) == 0) return it->get();
  const auto found = timings_.find(key);
  if (found != timings_.end() && (found->second->flags & TimingParameter::kRemoved) == 0)
    return found->second.get();
  return nullptr;
}

bool TimingManager::IsActive(int32_t key) const {
  const TimingParameter* timing = Find(key);
  return timing != nullptr && (timing->flags & TimingParameter::kFinished) == 0;
}

void TimingManager::Update(float dt) {
  for (auto it = timings_.begin(); it != timings_.end();) {
    const uint32_t flags = it->second->flags;
    if ((flags & (TimingParameter::kRemoved | TimingParameter::kFinished)) != 0) {
      it = timings_.erase(it);
    } else {
      ++it;
    }
  }
  for (std::unique_ptr<TimingParameter>& timing : incoming_) {
    if ((timing->flags & TimingParameter::kRemoved) != 0) continue;
    timing->flags &= ~TimingParameter::kNew;
    timings_[timing->key] = std::move(timing);
  }
  incoming_.clear();
  std::vector<TimingParameter*> running;
  for (auto& [key, timing] : timings_) running.push_back(timing.get());
  for (TimingParameter* timing : running) {
    if ((timing->flags & (TimingParameter::kRemoved | TimingParameter::kPaused)) != 0) continue;
    timing->elapsed += dt;
    const float t = timing->elapsed - timing->delay;
    if (timing->duration <= 0.0f) {
      timing->progress = t >= 0.0f ? 1.0f : 0.0f;
    } else if ((timing->flags & TimingParameter::kLoop) != 0 && t >= timing->duration) {
      timing->progress = std::fmod(t, timing->duration) / timing->duration;
    } else {
      timing->progress = std::clamp(t / timing->duration, 0.0f, 1.0f);
    }
    if ((timing->flags & TimingParameter::kLoop) == 0 && timing->progress >= 1.0f)
      timing->flags |= TimingParameter::kFinished;
    if (listener_ != nullptr) listener_->OnTiming(timing);
  }
}

void TimingManager::Clear() {
  timings_.clear();
  incoming_.clear();
}

}  // namespace TMap
