#pragma once
// Measures the largest amount of heap memory held at once in large blocks
// while a meter runs, through the sanitizer runtime's allocation hooks. The
// hooks exist in sanitizer builds (the test build); elsewhere Available()
// is false and nothing is measured.
//
// Only blocks of kLargeBlock bytes or more count, so the small allocations
// of other threads (the test framework, the runtime) do not blur the
// figure. One meter runs at a time.

#include <cstddef>

namespace TestAlloc {

inline constexpr size_t kLargeBlock = 64 * 1024;

class PeakMeter {
 public:
  // Starts counting from zero.
  PeakMeter();
  ~PeakMeter();
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;

  // True when allocations can be seen in this build.
  static bool Available();
  // Largest sum of large blocks allocated since the meter started and not
  // yet freed at that moment.
  size_t Peak() const;
};

}  // namespace TestAlloc
