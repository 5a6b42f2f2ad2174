#pragma once
// A deterministic audio engine for tests: the real engine of mwaura.h,
// initialised with a test configuration and a counting allocator, with no
// server thread. The test runs server passes itself, one at a time, so what
// a plug-in sees per pass is fixed. The destructor finalises the engine and
// puts back every global the engine keeps (allocator, callback, voice-pool
// kinds, codec registry, key settings) as it found them.
#include <cstdint>

#include "middleware/mware/aura/mwaura_engine.h"

namespace mwtest {

class FakeAuraEngine {
 public:
  explicit FakeAuraEngine(float server_frequency = 60.0f, int32_t virtual_voices = 32);
  ~FakeAuraEngine();
  FakeAuraEngine(const FakeAuraEngine&) = delete;
  FakeAuraEngine& operator=(const FakeAuraEngine&) = delete;

  // True when the engine came up.
  bool ok() const { return ok_; }
  // Runs n server passes on the calling thread; false when one failed.
  bool RunServerPasses(int32_t n);
  // Engine allocations not yet freed.
  int32_t LiveAllocations() const;
  // Lets the next n engine allocations succeed and fails the ones after
  // them; -1 (the start) never fails.
  void FailAllocationsAfter(int32_t n);

 private:
  bool ok_ = false;
  const MwAuraVoicePoolOperations* kinds_[MW_AURA_VOICE_POOL_KINDS] = {};
  const MwCodecInterface* codecs_[MW_AURA_MAX_FORMATS] = {};
  MwAuraApxKey key_a_{};
  MwAuraApxKey key_b_{};
  const uint8_t* cipher_ = nullptr;
};

}  // namespace mwtest
