#include "common/source/module/tmap/core/timing/timingmanager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace TMap {

namespace {

// One step below the nearest float to pi (bit pattern 0x40490FDA): the
// waves are built on this value, so their extremes land where the map's
// fades expect them.
constexpr float kWavePi = std::bit_cast<float>(0x40490FDAu);
constexpr float kThreeHalvesPi = 4.712389f;

// The wave's argument in single precision, its cosine or sine in double
// precision rounded back.
float WaveCos(float t) {
  const float angle = t * kWavePi * 2.0f;
  return static_cast<float>(std::cos(static_cast<double>(angle)));
}
float WaveSin(float t) {
  const float angle = t * kWavePi * 2.0f + kThreeHalvesPi;
  return static_cast<float>(std::sin(static_cast<double>(angle)));
}

}  // namespace

float Cos360(float t, float minimum) {
  return (WaveCos(t) * 0.5f + 0.5f) * (1.0f - minimum) + minimum;
}

float Sin360(float t, float minimum) {
  return ((WaveSin(t) + 1.0f) * 0.5f) * (1.0f - minimum) + minimum;
}

float Sin360Curve::Evaluate(float t) {
  if (t > 0.5f && pending_ > 0.0f) {
    minimum_ = pending_;
    pending_ = 0.0f;
  }
  return Sin360(t, minimum_);
}

float Pow3ReturnCurve::Evaluate(float t) {
  if (t < start_ || start_ >= 1.0f) return 0.0f;
  float b = (t - start_) / (1.0f - start_);
  if (b > 0.5f) {
    const float d = (b - 0.5f) * 2.0f;
    if (hold_ > d || hold_ >= 1.0f) return 1.0f;
    b = 0.5f - (d - hold_) / (1.0f - hold_) * 0.5f;
  }
  const float rise = 2.0f * b;
  return rise * rise * rise;
}

TimingCurve* GetSharedLinearCurve() {
  static LinearCurve shared(false);
  return &shared;
}

dav::math::Vector2 Lerp(const dav::math::Vector2& from, const dav::math::Vector2& to, float e) {
  return {Lerp(from.x, to.x, e), Lerp(from.y, to.y, e)};
}

dav::math::Vector3 Lerp(const dav::math::Vector3& from, const dav::math::Vector3& to, float e) {
  return {Lerp(from.x, to.x, e), Lerp(from.y, to.y, e), Lerp(from.z, to.z, e)};
}

dav::ColorRGBA Lerp(const dav::ColorRGBA& from, const dav::ColorRGBA& to, float e) {
  return {Lerp(from.r, to.r, e), Lerp(from.g, to.g, e), Lerp(from.b, to.b, e),
          Lerp(from.a, to.a, e)};
}

// ---- TimingParameter ------------------------------------------------------

TimingParameter::~TimingParameter() {
  if (curve != nullptr && curve->IsOwned()) delete curve;
}

void TimingParameter::Set(float delayValue, float durationValue, TimingListener* listenerValue,
                          bool loop) {
  delay = delayValue;
  duration = durationValue;
  listener = listenerValue;
  flags = static_cast<uint8_t>(loop ? flags | kLoop : flags & ~kLoop);
}

// ---- TimingManager --------------------------------------------------------

TimingManager::~TimingManager() = default;

TimingParameter* TimingManager::StartTiming(TimingKey key, float delay, float duration,
                                            Listener* listener, bool loop, bool replace) {
  auto timing = std::make_unique<TimingParameter>(key);
  timing->Set(delay, duration, listener, loop);
  return AddTyped(std::move(timing), replace);
}

bool TimingManager::Add(std::unique_ptr<TimingParameter> timing, bool replace) {
  // A NaN duration is refused too.
  if (timing == nullptr || !(timing->duration > 0.0f)) return false;
  if (TimingParameter* existing = Find(timing->key)) {
    if (!replace) return false;
    existing->flags |= TimingParameter::kRemoved;
  }
  timing->flags |= TimingParameter::kNew;
  if (timing->curve == nullptr) timing->curve = GetSharedLinearCurve();
  pending_.push_back(std::move(timing));
  return true;
}

TimingParameter* TimingManager::Find(TimingKey key) const {
  // Removed timings are skipped in both lists: a timing replaced before
  // any update lies in the pending list ahead of its replacement.
  for (const auto* list : {&active_, &pending_}) {
    for (const auto& timing : *list) {
      if (timing->key == key && !timing->IsRemoved()) return timing.get();
    }
  }
  return nullptr;
}

bool TimingManager::IsActive(TimingKey key) const {
  const TimingParameter* timing = Find(key);
  return timing != nullptr && !timing->IsFinished();
}

bool TimingManager::Remove(TimingKey key) {
  TimingParameter* timing = Find(key);
  if (timing == nullptr) return false;
  timing->flags |= TimingParameter::kRemoved;
  return true;
}

void TimingManager::RemoveAllOf(const Listener* listener) {
  for (auto* list : {&active_, &pending_}) {
    for (const auto& timing : *list) {
      if (timing->listener == listener) timing->flags |= TimingParameter::kRemoved;
    }
  }
}

void TimingManager::Complete(TimingKey key) {
  TimingParameter* timing = Find(key);
  if (timing == nullptr) return;
  timing->flags &= static_cast<uint8_t>(~TimingParameter::kLoop);
  timing->elapsed = std::numeric_limits<float>::max();
}

void TimingManager::Update(float seconds) {
  for (auto& timing : pending_) active_.push_back(std::move(timing));
  pending_.clear();
  updating_ = true;
  // By index: OnTiming may add timings (they go to the pending list) and
  // mark any timing removed, but nothing leaves the active list meanwhile.
  for (size_t i = 0; i < active_.size();) {
    TimingParameter* timing = active_[i].get();
    const uint8_t flags = timing->flags;
    if ((flags & TimingParameter::kRemoved) != 0 ||
        ((flags & TimingParameter::kFinished) != 0 && (flags & TimingParameter::kPaused) == 0)) {
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
    if ((flags & TimingParameter::kPaused) != 0) continue;
    timing->elapsed += seconds;
    if (timing->elapsed < timing->delay) continue;
    float progress = (timing->elapsed - timing->delay) / timing->duration;
    if ((timing->flags & TimingParameter::kLoop) != 0)
      progress = static_cast<float>(std::fmod(static_cast<double>(progress), 1.0));
    if (progress >= 1.0f) {
      progress = 1.0f;
      timing->flags |= TimingParameter::kFinished;
    }
    timing->progress = progress;
    if (owner_ != nullptr) owner_->OnTiming(timing);
    timing->flags &= static_cast<uint8_t>(~TimingParameter::kNew);
  }
  updating_ = false;
}

void TimingManager::Clear() {
  if (updating_) {
    for (auto* list : {&active_, &pending_})
      for (const auto& timing : *list) timing->flags |= TimingParameter::kRemoved;
    return;
  }
  active_.clear();
  pending_.clear();
}

}  // namespace TMap
