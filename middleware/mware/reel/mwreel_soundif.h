#pragma once
// The movie player's sound interface over a movie sound output of the
// audio engine (mwreel_sound.h): every output of one Reel player is linked
// into the player's shared sound resource and takes float samples.
#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwreel_sound.h"

class MwReelSoundAuraEx final : public MwMvSoundInterface, public MwHeapObject {
 public:
  explicit MwReelSoundAuraEx(MwReelSoundResource* resource) : resource_(resource) {}
  ~MwReelSoundAuraEx() override;

  // Makes the output (its memory comes from the audio engine): 1 or 0.
  int32_t Create(MwHeapInterface* heap, int32_t channels, int32_t rate) override;
  void Release() override;
  int32_t IsInt16Output() override { return 0; }
  void SetFloatCallback(FloatCallback callback, void* user) override;
  void SetInt16Callback(Int16Callback, void*) override {}
  void Start() override;
  void Stop() override;
  int32_t GetStatus() override;
  void Pause(int32_t on) override;
  void GetTime(int64_t* time, int64_t* unit) override;
  // Kept across outputs made and released, applied to each new one.
  void SetVolume(float volume);

 private:
  MwReelSoundResource* resource_;
  MwReelSoundOutput* output_ = nullptr;
  float volume_ = 1.0f;
  int32_t pause_ = 0;
};
