#pragma once
// Timed values of the map's windows: a manager of keyed timings (a delay,
// a duration, a curve, optionally looping) that tells its one listener
// each frame what every running timing's progress is. Timings added
// during a frame join at the next update; a finished or removed timing is
// dropped at the update after the frame that finished it, so its owner
// sees its last value once and can still Find it until then.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace TMap {

using TimingCurve = float (*)(float);

// 1 - (1 - t)^2: fast start, slow end.
float Reduce2Curve(float t);
inline float Lerp(float from, float to, float t) { return from + (to - from) * t; }

struct TimingParameter {
  enum Flag : uint32_t {
    kNew = 0x1,
    kFinished = 0x2,
    kLoop = 0x4,
    kPaused = 0x8,
    kRemoved = 0x10,
  };

  explicit TimingParameter(int32_t key) : key(key) {}
  virtual ~TimingParameter() = default;

  // curve(progress); the bare progress without a curve.
  float GetCurvedProgress() const { return curve != nullptr ? curve(progress) : progress; }
  bool IsFinished() const { return (flags & kFinished) != 0; }

  int32_t key;
  TimingCurve curve = nullptr;
  float delay = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  float progress = 0.0f;
  uint32_t flags = kNew;
};

// A timing between two values.
struct TimingParameterFloat : TimingParameter {
  TimingParameterFloat(int32_t key, float from, float to)
      : TimingParameter(key), start(from), end(to) {}
  float GetValue() const { return Lerp(start, end, GetCurvedProgress()); }

  float start;
  float end;
};

class TimingManager {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnTiming(TimingParameter* timing) = 0;
  };

  explicit TimingManager(Listener* listener) : listener_(listener) {}

  // Takes a timing; a key already in use is refused (the timing is
  // dropped) unless `replace`, which removes the old one.
  bool Add(std::unique_ptr<TimingParameter> timing, bool replace);
  // Adds (replacing) a value timing from `from` to `to`.
  TimingParameterFloat* StartTiming(int32_t key, float delay, float duration, float from, float to,
                                    TimingCurve curve, bool loop);
  // Marks the key's timing removed (its listener is not called again).
  void Remove(int32_t key);
  // The timing of a key (also one finished this frame), or null.
  TimingParameter* Find(int32_t key) const;
  // Exists and is neither finished nor removed.
  bool IsActive(int32_t key) const;
  void Update(float dt);
  void Clear();

 private:
  Listener* listener_;
  std::map<int32_t, std::unique_ptr<TimingParameter>> timings_;
  std::vector<std::unique_ptr<TimingParameter>> incoming_;
};

}  // namespace TMap
