#pragma once
// The real low-level engine for sound-layer tests: the test engine (no
// server thread), a voice library whose voices play into a capture output
// (renderer 1), the voice-pool registry, and real standard players to put
// into pools. Everything is taken down again by the destructor, in the
// order that leaves the globals as they were.
#include <cstdint>
#include <memory>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"

namespace mwtest {

class SoundRig {
 public:
  static constexpr int32_t kRenderer = 1;  // plays into the capture in slot 1

  SoundRig();
  ~SoundRig();
  SoundRig(const SoundRig&) = delete;
  SoundRig& operator=(const SoundRig&) = delete;

  bool ok() const { return ok_; }
  // A standard player the rig destroys at the end.
  MwAuraPlayer* MakePlayer(int32_t channels = 2, int32_t rate = 48000, int32_t streaming = 0);
  // A pool of n new players with the given identity, registered.
  MwAuraSoundVoicePoolHn MakePool(int32_t n, int32_t identifier, int32_t format_mask,
                                  int32_t channels = 2, int32_t rate = 48000,
                                  int32_t streaming = 0);
  // One server pass; false when it failed.
  bool Pass();
  CaptureVoiceOutput& capture() { return capture_; }
  FakeAuraEngine& engine() { return *engine_; }
  // An HQA stream of a tone, `samples` long.
  static std::vector<uint8_t> Tone(int32_t channels, int32_t samples);

 private:
  bool ok_ = false;
  std::unique_ptr<FakeAuraEngine> engine_;
  CaptureVoiceOutput capture_{1};
  std::vector<uint8_t> voice_work_;
  std::vector<MwAuraPlayer*> players_;
  std::vector<MwAuraSoundVoicePoolHn> pools_;
  std::vector<std::unique_ptr<uint8_t[]>> pool_work_;
};

}  // namespace mwtest
