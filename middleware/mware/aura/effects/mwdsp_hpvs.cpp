#include "middleware/mware/aura/effects/mwdsp_hpvs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/dsp/mwdsp_hpsurround.h"
#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kHpvsBlock = MW_DSP_HPSURROUND_BLOCK;
constexpr int32_t kHpvsRate = 48000;
constexpr int32_t kHpvsTail = 512;
constexpr int32_t kHpvsMaxInputs = 8;

struct alignas(16) FxHpvs {
  MwDspHpSurround* core;
  float* inputs[kHpvsMaxInputs];
  alignas(16) float outputs[2][kHpvsBlock];
  int32_t num_inputs;
  int32_t layout;
  int32_t position;  // 0 .. 127 in the current core block
  int32_t tail;
  int32_t enabled;
  int32_t centre_gain;  // the input gain also applies to the centre
  float output_gain_stored, output_gain;
  float input_gain_stored, input_gain;
};

constexpr int32_t kHpvsRecordBytes = static_cast<int32_t>(mwAlignUp(sizeof(FxHpvs), 16));

int32_t HpvsInputs(const DspEffectConfig* config) {
  return std::clamp(config->input_channels, 1, kHpvsMaxInputs);
}
int32_t HpvsLayout(int32_t inputs) { return inputs <= 6 ? 6 : 8; }
int32_t HpvsCoreBytes(int32_t layout) {
  return static_cast<int32_t>(
      mwAlignUp(static_cast<size_t>(mwDspHpSurround_CalculateWorkSize(layout)), 16));
}

int32_t HpvsSettingOption(const DspEffectConfig* config, int32_t index) {
  const float value = mwDspEffect_SettingFloat(config, index, 0.0f);
  return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp(value, -1e6f, 1e6f));
}

const char* HpvsName() { return "MWARE/HeadphoneVirtualSurround"; }

int32_t HpvsWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  if (config->sampling_rate != kHpvsRate) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2018072699:Virtual Surround Effect is usable only at 48 kHz output.");
    return -1;
  }
  if (config->output_channels < 2) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2018072698:Virtual Surround Effect requires stereo output.");
    return -1;
  }
  const int32_t n = HpvsInputs(config);
  return 15 + kHpvsRecordBytes + HpvsCoreBytes(HpvsLayout(n)) +
         n * kHpvsBlock * static_cast<int32_t>(sizeof(float));
}

void HpvsClear(FxHpvs* h) {
  for (int32_t c = 0; c < h->num_inputs; ++c) mwDsp_ZeroFloats(h->inputs[c], kHpvsBlock);
  memset(h->outputs, 0, sizeof h->outputs);
  h->position = 0;
}

void* HpvsCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (config == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018072602", -2);
    return nullptr;
  }
  const int32_t needed = HpvsWorkSize(config);
  if (needed < 0) return nullptr;
  if (work == nullptr || work_size < needed) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018072603", -3);
    return nullptr;
  }
  auto* h = static_cast<FxHpvs*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(h), 0, sizeof(FxHpvs));
  h->num_inputs = HpvsInputs(config);
  h->layout = HpvsLayout(h->num_inputs);
  uint8_t* cursor = reinterpret_cast<uint8_t*>(h) + kHpvsRecordBytes;
  // The core's options: A (centre not spatialised), the first setting
  // converted to an integer, and B (low-frequency channel kept), set by a
  // second setting that is not zero.
  MwDspHpSurroundConfig core_config = {h->layout, static_cast<float>(config->sampling_rate), 0, 0};
  if (config->reserved >= 1) core_config.centre_direct = HpvsSettingOption(config, 0);
  if (config->reserved >= 2) {
    const float keep = mwDspEffect_SettingFloat(config, 1, 0.0f);
    core_config.keep_lfe = !std::isnan(keep) && keep != 0.0f ? 1 : 0;
  }
  h->core = mwDspHpSurround_Create(&core_config, cursor, HpvsCoreBytes(h->layout));
  if (h->core == nullptr) return nullptr;
  cursor += HpvsCoreBytes(h->layout);
  for (int32_t c = 0; c < h->num_inputs; ++c) {
    h->inputs[c] = reinterpret_cast<float*>(cursor);
    cursor += kHpvsBlock * sizeof(float);
  }
  HpvsClear(h);
  h->centre_gain = core_config.centre_direct == 0 ? 1 : 0;
  h->output_gain_stored = h->output_gain = 1.0f;
  h->input_gain_stored = h->input_gain = 1.0f;
  h->tail = kHpvsTail;
  return h;
}

void HpvsDestroy(void* instance) {
  auto* h = static_cast<FxHpvs*>(instance);
  h->core = nullptr;  // the core lives in the work: nothing to free
  h->enabled = 0;
}

void HpvsReset(void* instance) { static_cast<FxHpvs*>(instance)->enabled = 1; }

void HpvsProcess(void* instance, const float* const* inputs, float* const* outputs, int32_t samples,
                 int32_t silent_input, int32_t* silent_output) {
  auto* h = static_cast<FxHpvs*>(instance);
  if (h->enabled == 0 || h->core == nullptr) {
    *silent_output = 1;
    return;
  }
  if (h->tail < kHpvsTail) {
    h->tail = silent_input != 0 ? h->tail + samples : 0;
  } else if (silent_input != 0) {
    *silent_output = 1;
    return;
  } else {
    mwDspHpSurround_Reset(h->core);
    HpvsClear(h);
    h->tail = 0;
  }
  *silent_output = 0;
  const float in_gain = h->input_gain;
  const int32_t scaled = in_gain == 1.0f ? 0 : (h->centre_gain != 0 ? 3 : 2);
  for (int32_t done = 0; done < samples;) {
    const int32_t n = std::min(samples - done, kHpvsBlock - h->position);
    for (int32_t c = 0; c < h->num_inputs; ++c) {
      float* to = h->inputs[c] + h->position;
      if (silent_input != 0)
        mwDsp_ZeroFloats(to, n);
      else if (c < scaled)
        mwDsp_ScaleTail(to, inputs[c] + done, n, in_gain);
      else
        mwDsp_CopyTail(to, inputs[c] + done, n);
    }
    for (int32_t k = 0; k < 2; ++k)
      mwDsp_ScaleTail(outputs[k] + done, h->outputs[k] + h->position, n, h->output_gain);
    h->position += n;
    done += n;
    if (h->position == kHpvsBlock) {
      float* core_out[2] = {h->outputs[0], h->outputs[1]};
      mwDspHpSurround_Process(h->core, h->inputs, h->num_inputs, core_out);
      h->position = 0;
    }
  }
}

float HpvsDbToGain(float db, float old_gain) {
  if (std::isnan(db)) return old_gain;
  return std::pow(10.0f, std::clamp(db, -96.0f, 48.0f) / 20.0f);
}

void HpvsSetParameter(void* instance, int32_t index, float value) {
  auto* h = static_cast<FxHpvs*>(instance);
  if (index == MW_FX_HPVS_OUTPUT_GAIN)
    h->output_gain_stored = HpvsDbToGain(value, h->output_gain_stored);
  else if (index == MW_FX_HPVS_INPUT_GAIN)
    h->input_gain_stored = HpvsDbToGain(value, h->input_gain_stored);
}

float HpvsGetParameter(void* instance, int32_t index) {
  const auto* h = static_cast<const FxHpvs*>(instance);
  if (index == MW_FX_HPVS_OUTPUT_GAIN) return mwDsp_AmplitudeToDecibel(h->output_gain_stored);
  if (index == MW_FX_HPVS_INPUT_GAIN) return mwDsp_AmplitudeToDecibel(h->input_gain_stored);
  return 0.0f;
}

void HpvsApply(void* instance) {
  auto* h = static_cast<FxHpvs*>(instance);
  h->output_gain = h->output_gain_stored;
  h->input_gain = h->input_gain_stored;
}

void HpvsChannels(void* instance, int32_t* in, int32_t* out) {
  *in = static_cast<const FxHpvs*>(instance)->num_inputs;
  *out = 2;
}

const DspInterface kHpvsInterface = {HpvsName,  HpvsWorkSize, HpvsCreate,       HpvsDestroy,
                                     HpvsReset, HpvsProcess,  HpvsSetParameter, HpvsGetParameter,
                                     HpvsApply, HpvsChannels};

}  // namespace

const DspInterface* mwDspEffect_HeadphoneVirtualSurround() { return &kHpvsInterface; }
