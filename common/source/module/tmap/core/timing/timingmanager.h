#pragma once
// Every timed change of the tactical map (fades, camera and unit motion,
// blinking, windows sliding in, count-ups) is a timing: a delay, a
// duration, an optional loop, a curve and a listener that hears the
// timing's progress every frame until it has reported 1.
//
// A TimingManager owns its timings and calls its one owner's OnTiming for
// each; the map's root forwards every call to the listener stored in the
// timing. Timings are keyed by the pair (listener, id), so one listener
// runs many timings with small ids (0, 1, 2 ...) and keys of different
// listeners never meet, whatever their addresses.
//
// Lifetime of a timing: registered (pending, flag kNew) -> on the next
// update it joins the active list, waits out its delay, then is called
// every update with its progress -> called once with progress 1
// (finished) -> deleted on the following update. Removal only marks it
// (kRemoved) and it is deleted on the next update, so a listener may stop
// its own timing from inside OnTiming. A paused timing neither advances
// nor is called, and a paused finished one stays until it is removed.
// Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace TMap {

// Maps a timing's progress 0..1 to its eased value. A curve owned by its
// timing is deleted with it.
class TimingCurve {
 public:
  explicit TimingCurve(bool owned) : owned_(owned) {}
  virtual ~TimingCurve() = default;
  virtual float Evaluate(float t) = 0;
  bool IsOwned() const { return owned_; }

 private:
  bool owned_;
};

// t.
class LinearCurve final : public TimingCurve {
 public:
  explicit LinearCurve(bool owned = false) : TimingCurve(owned) {}
  float Evaluate(float t) override { return t; }
};
// t^2: slow start.
class Pow2Curve final : public TimingCurve {
 public:
  explicit Pow2Curve(bool owned = false) : TimingCurve(owned) {}
  float Evaluate(float t) override { return t * t; }
};
// t^3.
class Pow3Curve final : public TimingCurve {
 public:
  explicit Pow3Curve(bool owned = false) : TimingCurve(owned) {}
  float Evaluate(float t) override { return t * t * t; }
};
// 1 - (1 - t)^2: fast start, slow end.
class Reduce2Curve final : public TimingCurve {
 public:
  explicit Reduce2Curve(bool owned = false) : TimingCurve(owned) {}
  float Evaluate(float t) override { return 1.0f - (1.0f - t) * (1.0f - t); }
};
// 1 - (1 - t)^3.
class Reduce3Curve final : public TimingCurve {
 public:
  explicit Reduce3Curve(bool owned = false) : TimingCurve(owned) {}
  float Evaluate(float t) override { return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); }
};

// A full cosine wave squeezed into m..1: 1 at t = 0, m at 0.5, 1 at 1.
float Cos360(float t, float minimum);
// A full sine wave squeezed into m..1: m at t = 0, 1 at 0.5, m at 1.
float Sin360(float t, float minimum);

class Cos360Curve final : public TimingCurve {
 public:
  Cos360Curve(bool owned, float minimum) : TimingCurve(owned), minimum_(minimum) {}
  float Evaluate(float t) override { return Cos360(t, minimum_); }

 private:
  float minimum_;
};

// Sin360 of a minimum; a deferred minimum starts the wave at 0 and takes
// the value as its minimum on the first evaluation past the middle, so
// the curve rises from 0 and settles back to the value.
class Sin360Curve final : public TimingCurve {
 public:
  Sin360Curve(bool owned, float value, bool deferred)
      : TimingCurve(owned), minimum_(deferred ? 0.0f : value), pending_(deferred ? value : 0.0f) {}
  float Evaluate(float t) override;

 private:
  float minimum_;
  float pending_;
};

// 0 before `start`; then a cube rising to 1 over the first half of the
// rest, 1 while the hold share of the second half lasts, and a cube back
// down to 0.
class Pow3ReturnCurve final : public TimingCurve {
 public:
  Pow3ReturnCurve(bool owned, float start, float hold)
      : TimingCurve(owned), start_(start), hold_(hold) {}
  float Evaluate(float t) override;

 private:
  float start_;
  float hold_;
};

// The one linear curve shared by every timing registered without a curve.
TimingCurve* GetSharedLinearCurve();

// from + (to - from) * e, computed as (to - from) * e + from in single
// precision, component by component.
inline float Lerp(float from, float to, float e) { return (to - from) * e + from; }
dav::math::Vector2 Lerp(const dav::math::Vector2& from, const dav::math::Vector2& to, float e);
dav::math::Vector3 Lerp(const dav::math::Vector3& from, const dav::math::Vector3& to, float e);
dav::ColorRGBA Lerp(const dav::ColorRGBA& from, const dav::ColorRGBA& to, float e);

class TimingParameter {
 public:
  enum Flag : uint8_t {
    kNew = 0x01,       // until its first call
    kFinished = 0x02,  // reported progress 1
    kLoop = 0x04,
    kPaused = 0x08,
    kRemoved = 0x10,
  };

  TimingParameter() = default;
  explicit TimingParameter(TimingKey k) : key(k) {}
  // Deletes the curve when the curve is owned.
  virtual ~TimingParameter();
  TimingParameter(const TimingParameter&) = delete;
  TimingParameter& operator=(const TimingParameter&) = delete;

  void Set(float delayValue, float durationValue, TimingListener* listenerValue, bool loop);
  // The curve applied to the progress; the progress itself without a curve.
  float GetEased() const { return curve != nullptr ? curve->Evaluate(progress) : progress; }
  bool IsNew() const { return (flags & kNew) != 0; }
  bool IsFinished() const { return (flags & kFinished) != 0; }
  bool IsRemoved() const { return (flags & kRemoved) != 0; }
  void SetPaused(bool paused) {
    flags = static_cast<uint8_t>(paused ? flags | kPaused : flags & ~kPaused);
  }

  TimingKey key;
  TimingCurve* curve = nullptr;
  TimingListener* listener = nullptr;  // not owned
  float delay = 0.0f;                  // seconds before the progress moves
  float duration = 0.0f;               // seconds; must be > 0
  float elapsed = 0.0f;                // seconds since the start, delay included
  float progress = 0.0f;               // (elapsed - delay) / duration, 0..1
  uint8_t flags = 0;
};

// Timings between two values of a type: from + (to - from) * eased.
class TimingParameterFloat : public TimingParameter {
 public:
  using TimingParameter::TimingParameter;
  float GetValue() const { return Lerp(from, to, GetEased()); }
  float from = 0.0f;
  float to = 0.0f;
};
class TimingParameterVector2 : public TimingParameter {
 public:
  using TimingParameter::TimingParameter;
  dav::math::Vector2 GetValue() const { return Lerp(from, to, GetEased()); }
  dav::math::Vector2 from;
  dav::math::Vector2 to;
};
class TimingParameterVector3 : public TimingParameter {
 public:
  using TimingParameter::TimingParameter;
  dav::math::Vector3 GetValue() const { return Lerp(from, to, GetEased()); }
  dav::math::Vector3 from;
  dav::math::Vector3 to;
};
class TimingParameterColor4 : public TimingParameter {
 public:
  using TimingParameter::TimingParameter;
  dav::ColorRGBA GetValue() const { return Lerp(from, to, GetEased()); }
  dav::ColorRGBA from{1.0f, 1.0f, 1.0f, 1.0f};
  dav::ColorRGBA to{1.0f, 1.0f, 1.0f, 1.0f};
};

class TimingManager {
 public:
  using Listener = TimingListener;

  // `owner` hears every timing (may be null: nobody is called).
  explicit TimingManager(Listener* owner) : owner_(owner) {}
  ~TimingManager();
  TimingManager(const TimingManager&) = delete;
  TimingManager& operator=(const TimingManager&) = delete;

  // A plain timing with these values (flag kLoop when `loop`), registered
  // through Add; null when refused.
  TimingParameter* StartTiming(TimingKey key, float delay, float duration, Listener* listener,
                               bool loop, bool replace);
  // Takes the timing. Refused (false, the timing deleted): null, a
  // duration that is not > 0, or a key in use without `replace`; with
  // `replace` the timing in use is removed first. The timing waits in the
  // pending list with flag kNew and the shared linear curve when it has
  // none, and is first advanced on the next update.
  bool Add(std::unique_ptr<TimingParameter> timing, bool replace);
  // Registers a typed timing and hands it back; null when refused.
  template <typename T>
  T* AddTyped(std::unique_ptr<T> timing, bool replace) {
    T* raw = timing.get();
    return Add(std::move(timing), replace) ? raw : nullptr;
  }
  // The timing of the key that is not removed, active list first; null
  // when none.
  TimingParameter* Find(TimingKey key) const;
  // Found and neither finished nor removed.
  bool IsActive(TimingKey key) const;
  // Marks the key's timing removed; false when none was found.
  bool Remove(TimingKey key);
  // Marks every timing of that listener removed.
  void RemoveAllOf(const Listener* listener);
  // Ends a timing on the next update: no more looping, and the next update
  // reports progress 1.
  void Complete(TimingKey key);
  // One frame of `seconds`.
  void Update(float seconds);
  // Deletes every timing; during an update every timing is marked removed
  // instead.
  void Clear();

  size_t GetActiveCount() const { return active_.size(); }
  size_t GetPendingCount() const { return pending_.size(); }

 private:
  Listener* owner_;
  std::vector<std::unique_ptr<TimingParameter>> active_;
  std::vector<std::unique_ptr<TimingParameter>> pending_;
  bool updating_ = false;
};

}  // namespace TMap
