#include "middleware/mware/reel/mwreel_soundif.h"

MwReelSoundAuraEx::~MwReelSoundAuraEx() { Release(); }

int32_t MwReelSoundAuraEx::Create(MwHeapInterface*, int32_t channels, int32_t rate) {
  Release();
  output_ = mwReelSound_CreateOutput(resource_);
  if (output_ == nullptr) return 0;
  if (mwReelSoundOutput_CalculateWorkSize(output_, channels, rate) <= 0 ||
      mwReelSoundOutput_Create(output_, channels, rate) != 1) {
    Release();
    return 0;
  }
  mwReelSoundOutput_SetVolume(output_, volume_);
  return 1;
}

void MwReelSoundAuraEx::Release() {
  if (output_ == nullptr) return;
  mwReelSoundOutput_Destroy(output_);
  output_ = nullptr;
}

void MwReelSoundAuraEx::SetFloatCallback(FloatCallback callback, void* user) {
  if (output_ != nullptr) mwReelSoundOutput_SetFloatCallback(output_, callback, user);
}

void MwReelSoundAuraEx::Start() {
  if (output_ == nullptr) return;
  mwReelSoundOutput_Start(output_);
  if (pause_) mwReelSoundOutput_Pause(output_, 1);
}

void MwReelSoundAuraEx::Stop() {
  if (output_ != nullptr) mwReelSoundOutput_Stop(output_);
}

int32_t MwReelSoundAuraEx::GetStatus() {
  return output_ != nullptr ? mwReelSoundOutput_GetStatus(output_) : 0;
}

void MwReelSoundAuraEx::Pause(int32_t on) {
  pause_ = on;
  if (output_ != nullptr) mwReelSoundOutput_Pause(output_, on);
}

void MwReelSoundAuraEx::GetTime(int64_t* time, int64_t* unit) {
  if (output_ != nullptr) {
    mwReelSoundOutput_GetTime(output_, time, unit);
    return;
  }
  if (time != nullptr) *time = 0;
  if (unit != nullptr) *unit = 1000;
}

void MwReelSoundAuraEx::SetVolume(float volume) {
  volume_ = volume;
  if (output_ != nullptr) mwReelSoundOutput_SetVolume(output_, volume);
}
