#include "middleware/mware/reel/mwreel_soundif.h"

#include <algorithm>

#include "middleware/mware/base/mw_error.h"

MwReelSound* mwReelSound_NewOutput(MwHeapInterface* heap, MwReelSoundResource* resource) {
  if (resource != nullptr && mwReelSound_GetPlayer(resource) != nullptr) {
    auto* o = new (heap, "MwReelSoundEx") MwReelSoundAuraEx(resource);
    if (o != nullptr && !o->valid()) {
      delete o;
      return nullptr;
    }
    return o;
  }
  auto* o = new (heap, "MwReelSoundAuraVoice_Float32") MwReelSoundAuraVoice_Float32();
  if (o != nullptr && !o->valid()) {
    delete o;
    return nullptr;
  }
  return o;
}

size_t mwReelSound_CalculateOutputWorkSize(int32_t shared) {
  return mwHeapObject_CalculateWorkSize(shared != 0 ? sizeof(MwReelSoundAuraEx)
                                                    : sizeof(MwReelSoundAuraVoice_Float32));
}

// ---- The voice output ----

MwReelSoundAuraVoice_Float32::MwReelSoundAuraVoice_Float32() : output_(mwReelSoundVoice_New()) {}

MwReelSoundAuraVoice_Float32::~MwReelSoundAuraVoice_Float32() { mwReelSoundVoice_Destroy(output_); }

int32_t MwReelSoundAuraVoice_Float32::Create(MwHeapInterface*, int32_t channels, int32_t rate) {
  return channels > 0 ? mwReelSoundVoice_Build(output_, channels, rate) : 0;
}

void MwReelSoundAuraVoice_Float32::Release() { mwReelSoundVoice_Release(output_); }

void MwReelSoundAuraVoice_Float32::SetFloatCallback(FloatCallback callback, void* user) {
  mwReelSoundVoice_SetFloatCallback(output_, callback, user);
}

void MwReelSoundAuraVoice_Float32::Start() { mwReelSoundVoice_Start(output_); }
void MwReelSoundAuraVoice_Float32::Stop() { mwReelSoundVoice_Stop(output_); }
int32_t MwReelSoundAuraVoice_Float32::GetStatus() { return mwReelSoundVoice_GetStatus(output_); }
void MwReelSoundAuraVoice_Float32::Pause(int32_t on) { mwReelSoundVoice_Pause(output_, on); }

void MwReelSoundAuraVoice_Float32::GetTime(int64_t* time, int64_t* unit) {
  mwReelSoundVoice_GetTime(output_, time, unit);
}

int32_t MwReelSoundAuraVoice_Float32::CalculateWorkSize(int32_t channels, int32_t rate) {
  return mwReelSoundVoice_CalculateWorkSize(channels, rate);
}

void MwReelSoundAuraVoice_Float32::SetVolume(float volume) {
  mwReelSoundVoice_SetVolume(output_, volume);
}
float MwReelSoundAuraVoice_Float32::GetVolume() { return mwReelSoundVoice_GetVolume(output_); }

void MwReelSoundAuraVoice_Float32::SetSpeed(int32_t numerator, int32_t denominator) {
  mwReelSoundVoice_SetSpeed(output_, numerator, denominator);
}

void MwReelSoundAuraVoice_Float32::SetPan(int32_t channel, float pan) {
  mwReelSoundVoice_SetPan(output_, channel, pan);
}
float MwReelSoundAuraVoice_Float32::GetPan(int32_t channel) {
  return mwReelSoundVoice_GetPan(output_, channel);
}

MwAuraExPlayerHn MwReelSoundAuraVoice_Float32::GetPlayer() {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017060301", MW_RESULT_NOT_IMPLEMENTED);
  return nullptr;
}

MwAuraExPlaybackId MwReelSoundAuraVoice_Float32::GetPlaybackId() {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017060302", MW_RESULT_NOT_IMPLEMENTED);
  return MW_AURAEX_PLAYBACK_ID_NONE;
}

void MwReelSoundAuraVoice_Float32::SetAmbisonics(int32_t on) {
  mwReelSoundVoice_SetAmbisonics(output_, on);
}
void MwReelSoundAuraVoice_Float32::ResetSendLevels() { mwReelSoundVoice_ResetSendLevels(output_); }
void MwReelSoundAuraVoice_Float32::SetSendLevel(int32_t channel, int32_t speaker, float level) {
  mwReelSoundVoice_SetSendLevel(output_, channel, speaker, level);
}
void MwReelSoundAuraVoice_Float32::SetBusSendLevelByName(const char* name, float level) {
  mwReelSoundVoice_SetBusSendLevelByName(output_, name, level);
}
void MwReelSoundAuraVoice_Float32::SetBusSendLevel(int32_t index, float level) {
  mwReelSoundVoice_SetBusSendLevel(output_, index, level);
}
void MwReelSoundAuraVoice_Float32::ResetBusSendLevels() {
  mwReelSoundVoice_ResetBusSendLevels(output_);
}
void MwReelSoundAuraVoice_Float32::SetSoundRendererType(int32_t value) {
  mwReelSoundVoice_SetSoundRendererType(output_, value);
}
void MwReelSoundAuraVoice_Float32::SetMxrRackId(int32_t id) {
  mwReelSoundVoice_SetMxrRackId(output_, id);
}

void MwReelSoundAuraVoice_Float32::SetCategoryByName(const char*) {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018061251", MW_RESULT_NOT_IMPLEMENTED);
}
void MwReelSoundAuraVoice_Float32::ClearCategory() {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018061252", MW_RESULT_NOT_IMPLEMENTED);
}

// ---- The shared-resource output ----

MwReelSoundAuraEx::MwReelSoundAuraEx(MwReelSoundResource* resource)
    : resource_(resource), output_(mwReelSound_CreateOutput(resource)) {}

MwReelSoundAuraEx::~MwReelSoundAuraEx() { Destroy(); }

void MwReelSoundAuraEx::Destroy() {
  if (output_ == nullptr) return;
  mwReelSoundOutput_Destroy(output_);
  output_ = nullptr;
}

int32_t MwReelSoundAuraEx::Create(MwHeapInterface*, int32_t channels, int32_t rate) {
  if (output_ == nullptr) return 0;
  Release();
  if (mwReelSoundOutput_CalculateWorkSize(output_, channels, rate) <= 0) return 0;
  return mwReelSoundOutput_Create(output_, channels, rate) == 1 ? 1 : 0;
}

void MwReelSoundAuraEx::Release() {
  if (output_ == nullptr) return;
  mwReelSoundOutput_Release(output_);
}

void MwReelSoundAuraEx::SetFloatCallback(FloatCallback callback, void* user) {
  mwReelSoundOutput_SetFloatCallback(output_, callback, user);
}

void MwReelSoundAuraEx::Start() {
  if (output_ == nullptr) return;
  mwReelSoundOutput_Start(output_);
  if (pause_) mwReelSoundOutput_Pause(output_, 1);
}

void MwReelSoundAuraEx::Stop() { mwReelSoundOutput_Stop(output_); }

int32_t MwReelSoundAuraEx::GetStatus() {
  return output_ != nullptr ? mwReelSoundOutput_GetStatus(output_) : 0;
}

void MwReelSoundAuraEx::Pause(int32_t on) {
  pause_ = on;
  mwReelSoundOutput_Pause(output_, on);
}

void MwReelSoundAuraEx::GetTime(int64_t* time, int64_t* unit) {
  if (output_ != nullptr) {
    mwReelSoundOutput_GetTime(output_, time, unit);
    return;
  }
  if (time != nullptr) *time = 0;
  if (unit != nullptr) *unit = 1000;
}

int32_t MwReelSoundAuraEx::CalculateWorkSize(int32_t channels, int32_t rate) {
  return mwReelSoundOutput_CalculateWorkSize(output_, channels, rate);
}

void MwReelSoundAuraEx::SetVolume(float volume) { mwReelSoundOutput_SetVolume(output_, volume); }
float MwReelSoundAuraEx::GetVolume() { return mwReelSoundOutput_GetVolume(output_); }
void MwReelSoundAuraEx::SetSpeed(int32_t numerator, int32_t denominator) {
  mwReelSoundOutput_SetSpeed(output_, numerator, denominator);
}
void MwReelSoundAuraEx::SetPan(int32_t channel, float pan) {
  mwReelSoundOutput_SetPan(output_, channel, pan);
}
float MwReelSoundAuraEx::GetPan(int32_t channel) {
  return mwReelSoundOutput_GetPan(output_, channel);
}
MwAuraExPlayerHn MwReelSoundAuraEx::GetPlayer() { return mwReelSound_GetPlayer(resource_); }
MwAuraExPlaybackId MwReelSoundAuraEx::GetPlaybackId() {
  return mwReelSoundOutput_GetPlaybackId(output_);
}
void MwReelSoundAuraEx::SetAmbisonics(int32_t on) { mwReelSoundOutput_SetAmbisonics(output_, on); }
void MwReelSoundAuraEx::ResetSendLevels() { mwReelSoundOutput_ResetSendLevels(output_); }
void MwReelSoundAuraEx::SetSendLevel(int32_t channel, int32_t speaker, float level) {
  mwReelSoundOutput_SetSendLevel(output_, channel, speaker, level);
}
void MwReelSoundAuraEx::SetBusSendLevelByName(const char* name, float level) {
  mwReelSoundOutput_SetBusSendLevelByName(output_, name, level);
}
void MwReelSoundAuraEx::SetBusSendLevel(int32_t index, float level) {
  mwReelSoundOutput_SetBusSendLevel(output_, index, level);
}
void MwReelSoundAuraEx::SetSoundRendererType(int32_t value) {
  mwReelSoundOutput_SetSoundRendererType(output_, value);
}
void MwReelSoundAuraEx::SetMxrRackId(int32_t id) { mwReelSoundOutput_SetMxrRackId(output_, id); }
void MwReelSoundAuraEx::SetCategoryByName(const char* name) {
  mwReelSoundOutput_SetCategoryByName(output_, name);
}
void MwReelSoundAuraEx::ClearCategory() { mwReelSoundOutput_ClearCategory(output_); }
