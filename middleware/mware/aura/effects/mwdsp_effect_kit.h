#pragma once
// Small pieces shared by the reverb, pitch and modulation effects: clamps
// that turn NaN into the low end, the carving of an instance and its
// buffers out of the caller's work, and the tail rule of effects with
// memory.
#include <cstddef>
#include <cstdint>

#include "middleware/mware/aura/effects/mwdsp_effects.h"

// v limited to [lo, hi]; NaN gives lo.
inline float mwDspKit_Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// v converted as every effect converts parameters (NaN and huge values
// count as -1), then limited to [lo, hi].
inline int32_t mwDspKit_ToInt(float v, int32_t lo, int32_t hi) {
  const int32_t n = mwDspEffect_ParameterToInt(v);
  return n < lo ? lo : (n > hi ? hi : n);
}

// Lays blocks out one after another, each aligned to 16. With a null base it
// only counts (for the work size); Take then gives null.
struct MwDspKitCarver {
  uint8_t* base = nullptr;
  size_t used = 0;

  // The first block starts at the work rounded up to 16.
  explicit MwDspKitCarver(void* work)
      : base(work != nullptr ? static_cast<uint8_t*>(mwAlignPtr(work, 16)) : nullptr) {}
  void* Take(size_t bytes) {
    used = mwAlignUp(used, 16);
    void* at = base != nullptr ? base + used : nullptr;
    used += bytes;
    return at;
  }
  float* TakeFloats(size_t count) { return static_cast<float*>(Take(count * sizeof(float))); }
  // The work size that holds everything taken: the blocks and the start's
  // alignment; -1 beyond 32 bits.
  int32_t WorkSize() const {
    const size_t total = mwAlignUp(used, 16) + 15;
    return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
  }
};

// The tail rule: silent input while the counter is below the length adds
// the block to the counter and is processed as zeros; past the length the
// effect reports silent output. Non-silent input restarts the counter, and
// after a reported silence asks for the state to be cleared first.
struct MwDspKitTail {
  int64_t length = 0;
  int64_t counter = 0;
  bool ran_out = false;
};

enum class MwDspKitStep { kSilent, kProcess, kClearAndProcess };

inline MwDspKitStep mwDspKitTail_Step(MwDspKitTail* tail, int32_t silent_input, int32_t samples) {
  if (silent_input != 0) {
    if (tail->ran_out || tail->counter >= tail->length) {
      tail->ran_out = true;
      return MwDspKitStep::kSilent;
    }
    tail->counter += samples;
    return MwDspKitStep::kProcess;
  }
  tail->counter = 0;
  if (tail->ran_out) {
    tail->ran_out = false;
    return MwDspKitStep::kClearAndProcess;
  }
  return MwDspKitStep::kProcess;
}
