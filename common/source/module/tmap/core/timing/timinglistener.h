#pragma once
// What a class needs to hear timings: the listener interface and the key
// of a timing. Most of the map's objects are listeners and only declare
// OnTiming here; the curves, the typed timings and the manager are in
// timingmanager.h, which only the sources that start or read timings
// include, so a change there rebuilds those alone.

#include <cstdint>

namespace TMap {

class TimingParameter;

// Receives timings; its address is half of every key it owns.
class TimingListener {
 public:
  virtual ~TimingListener() = default;
  virtual void OnTiming(TimingParameter* timing) = 0;
};

// The key of a timing: its listener and a small id of the listener's own.
struct TimingKey {
  const TimingListener* listener = nullptr;
  int32_t id = 0;
  friend bool operator==(const TimingKey&, const TimingKey&) = default;
};
constexpr TimingKey MakeKey(const TimingListener* listener, int32_t id) { return {listener, id}; }

}  // namespace TMap
