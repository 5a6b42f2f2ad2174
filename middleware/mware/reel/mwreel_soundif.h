#pragma once
// The movie player's sound interface over the audio engine, in two forms:
// a float-sample output on one low-level Aura voice of its own
// (mwreel_sound_voice.h), the output of every Reel player made without a
// shared sound resource; and one playback of a shared AuraEx player
// (mwreel_sound.h), used by the outputs of a Reel player made with one.
//
// Both keep every setting made before their sound exists and apply it when
// it is made (Create), so a player may set volumes, pans and sends at any
// time. Objects are heap objects of the Reel player (new (heap, tag)).
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "middleware/mware/reel/mwreel_sound_voice.h"

class MwReelSound : public MwMvSoundInterface, public MwHeapObject {
 public:
  // Takes the output out of its shared resource (stopping a playback that
  // has not ended) before it is deleted; the voice output has nothing to do.
  virtual void Destroy() = 0;
  // Bytes the output needs for (channels, rate); -1 when refused.
  virtual int32_t CalculateWorkSize(int32_t channels, int32_t rate) = 0;
  virtual void SetVolume(float volume) = 0;
  virtual float GetVolume() = 0;
  virtual void SetSpeed(int32_t numerator, int32_t denominator) = 0;
  virtual void SetPan(int32_t channel, float pan) = 0;
  virtual float GetPan(int32_t channel) = 0;
  // The engine player and playback id behind the output (the voice output
  // has none: it reports and gives null / -1).
  virtual MwAuraExPlayerHn GetPlayer() = 0;
  virtual MwAuraExPlaybackId GetPlaybackId() = 0;
  virtual void SetAmbisonics(int32_t on) = 0;
  virtual void ResetSendLevels() = 0;
  virtual void SetSendLevel(int32_t channel, int32_t speaker, float level) = 0;
  virtual void SetBusSendLevelByName(const char* name, float level) = 0;
  virtual void SetBusSendLevel(int32_t index, float level) = 0;
  virtual void ResetBusSendLevels() = 0;
  virtual void SetSoundRendererType(int32_t value) = 0;
  virtual void SetMxrRackId(int32_t id) = 0;
  // Categories need a playback of the AuraEx player (the voice output
  // reports that it has none).
  virtual void SetCategoryByName(const char* name) = 0;
  virtual void ClearCategory() = 0;
};

// A new output for a Reel player: on the shared resource when one is given
// (and its AuraEx player exists), else on a voice of its own. Null when the
// heap or the engine's allocator is exhausted.
MwReelSound* mwReelSound_NewOutput(MwHeapInterface* heap, MwReelSoundResource* resource);
// Heap bytes of one output of either kind.
size_t mwReelSound_CalculateOutputWorkSize(int32_t shared);

class MwReelSoundAuraVoice_Float32 final : public MwReelSound {
 public:
  MwReelSoundAuraVoice_Float32();
  ~MwReelSoundAuraVoice_Float32() override;
  bool valid() const { return output_ != nullptr; }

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

  void Destroy() override {}
  int32_t CalculateWorkSize(int32_t channels, int32_t rate) override;
  void SetVolume(float volume) override;
  float GetVolume() override;
  void SetSpeed(int32_t numerator, int32_t denominator) override;
  void SetPan(int32_t channel, float pan) override;
  float GetPan(int32_t channel) override;
  MwAuraExPlayerHn GetPlayer() override;
  MwAuraExPlaybackId GetPlaybackId() override;
  void SetAmbisonics(int32_t on) override;
  void ResetSendLevels() override;
  void SetSendLevel(int32_t channel, int32_t speaker, float level) override;
  void SetBusSendLevelByName(const char* name, float level) override;
  void SetBusSendLevel(int32_t index, float level) override;
  void ResetBusSendLevels() override;
  void SetSoundRendererType(int32_t value) override;
  void SetMxrRackId(int32_t id) override;
  void SetCategoryByName(const char* name) override;
  void ClearCategory() override;

  MwReelSoundVoice* voice() const { return output_; }

 private:
  MwReelSoundVoice* output_;
};

class MwReelSoundAuraEx final : public MwReelSound {
 public:
  explicit MwReelSoundAuraEx(MwReelSoundResource* resource);
  ~MwReelSoundAuraEx() override;
  bool valid() const { return output_ != nullptr; }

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

  void Destroy() override;
  int32_t CalculateWorkSize(int32_t channels, int32_t rate) override;
  void SetVolume(float volume) override;
  float GetVolume() override;
  void SetSpeed(int32_t numerator, int32_t denominator) override;
  void SetPan(int32_t channel, float pan) override;
  float GetPan(int32_t channel) override;
  MwAuraExPlayerHn GetPlayer() override;
  MwAuraExPlaybackId GetPlaybackId() override;
  void SetAmbisonics(int32_t on) override;
  void ResetSendLevels() override;
  void SetSendLevel(int32_t channel, int32_t speaker, float level) override;
  void SetBusSendLevelByName(const char* name, float level) override;
  void SetBusSendLevel(int32_t index, float level) override;
  void ResetBusSendLevels() override {}
  void SetSoundRendererType(int32_t value) override;
  void SetMxrRackId(int32_t id) override;
  void SetCategoryByName(const char* name) override;
  void ClearCategory() override;

 private:
  MwReelSoundResource* resource_;
  MwReelSoundOutput* output_;
  int32_t pause_ = 0;
};
