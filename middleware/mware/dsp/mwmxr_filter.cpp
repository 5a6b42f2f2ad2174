#include "middleware/mware/dsp/mwmxr_filter.h"

#include <cmath>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

MwMxrFilterEffect* CreateFilter(const MwMxrEffectConfig* config, void* work, int32_t size,
                                const MwMxrEffectOperations* operations, int32_t number,
                                int32_t num_parameters) {
  if (config == nullptr || work == nullptr || size < MW_MXR_FILTER_WORK_SIZE) return nullptr;
  auto* e = static_cast<MwMxrFilterEffect*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(e), 0, sizeof(MwMxrFilterEffect));
  e->header.operations = operations;
  e->header.number = number;
  e->header.num_parameters = num_parameters;
  e->header.parameters = e->parameters;
  e->rate = static_cast<float>(config->sampling_rate);
  return e;
}

void SetBiquadDefaults(MwMxrFilterEffect* e) {
  e->parameters[0] = 0.0f;
  e->parameters[1] = e->rate / 4.0f;
  e->parameters[2] = 1.0f;
  e->parameters[3] = 1.0f;
}

void SetBandPassDefaults(MwMxrFilterEffect* e) {
  e->parameters[0] = 0.0f;
  e->parameters[1] = 0.0f;
  e->parameters[2] = e->rate / 2.0f;
}

int32_t FilterWorkSize(const MwMxrEffectConfig* config) {
  return mwMxrFilterEffect_GetWorkSize(config);
}
void* CreateBiquadOp(const MwMxrEffectConfig* config, void* work, int32_t size) {
  return mwMxrBiquadEffect_Create(config, work, size);
}
void* CreateBandPassOp(const MwMxrEffectConfig* config, void* work, int32_t size) {
  return mwMxrBandPassEffect_Create(config, work, size);
}
void DestroyOp(void* r) { mwMxrFilterEffect_Destroy(static_cast<MwMxrFilterEffect*>(r)); }
void ResetOp(void* r) { mwMxrFilterEffect_Reset(static_cast<MwMxrFilterEffect*>(r)); }
void ProcessOp(void* r, int32_t channels, int32_t input_samples, const float* const* inputs,
               int32_t* out_channels, int32_t* samples, float* const* outputs) {
  mwMxrFilterEffect_Process(static_cast<MwMxrFilterEffect*>(r), channels, input_samples, inputs,
                            out_channels, samples, outputs);
}
void UpdateBiquadOp(void* r) { mwMxrBiquadEffect_Update(static_cast<MwMxrFilterEffect*>(r)); }
void UpdateBandPassOp(void* r) { mwMxrBandPassEffect_Update(static_cast<MwMxrFilterEffect*>(r)); }

const MwMxrEffectOperations kBiquadOperations = {FilterWorkSize, CreateBiquadOp, DestroyOp,
                                                 ResetOp,        ProcessOp,      UpdateBiquadOp};
const MwMxrEffectOperations kBandPassOperations = {
    FilterWorkSize, CreateBandPassOp, DestroyOp, ResetOp, ProcessOp, UpdateBandPassOp};

}  // namespace

int32_t mwMxrFilterEffect_GetWorkSize(const MwMxrEffectConfig*) { return MW_MXR_FILTER_WORK_SIZE; }

MwMxrFilterEffect* mwMxrBiquadEffect_Create(const MwMxrEffectConfig* config, void* work,
                                            int32_t size) {
  MwMxrFilterEffect* e =
      CreateFilter(config, work, size, &kBiquadOperations, MW_MXR_EFFECT_BIQUAD, 4);
  if (e == nullptr) return nullptr;
  SetBiquadDefaults(e);
  mwMxrBiquadEffect_Update(e);
  return e;
}

MwMxrFilterEffect* mwMxrBandPassEffect_Create(const MwMxrEffectConfig* config, void* work,
                                              int32_t size) {
  MwMxrFilterEffect* e =
      CreateFilter(config, work, size, &kBandPassOperations, MW_MXR_EFFECT_BANDPASS, 3);
  if (e == nullptr) return nullptr;
  SetBandPassDefaults(e);
  mwMxrBandPassEffect_Update(e);
  return e;
}

void mwMxrFilterEffect_Destroy(MwMxrFilterEffect* effect) {
  if (effect != nullptr) memset(static_cast<void*>(effect), 0, sizeof(MwMxrFilterEffect));
}

void mwMxrFilterEffect_Reset(MwMxrFilterEffect* effect) {
  memset(effect->states, 0, sizeof effect->states);
  effect->max_channels = 0;
  effect->tail = 0;
}

void mwMxrFilterEffect_Process(MwMxrFilterEffect* e, int32_t channels, int32_t input_samples,
                               const float* const* inputs, int32_t* out_channels, int32_t* samples,
                               float* const* outputs) {
  const int32_t block = *samples;
  if (channels > MW_MXR_MAX_CHANNELS) channels = MW_MXR_MAX_CHANNELS;
  if (channels < 0) channels = 0;
  if (input_samples > block) input_samples = block;
  if (input_samples <= 0 && e->tail <= 0) {
    e->max_channels = 0;
    *out_channels = 0;
    *samples = 0;
    return;
  }
  if (channels > e->max_channels) e->max_channels = channels;
  if (input_samples < block) {
    e->tail -= block - input_samples;
    if (e->tail < 0) e->tail = 0;
  } else {
    e->tail = MW_MXR_FILTER_TAIL_SAMPLES;
  }
  // Every channel up to the high-water mark gets its input (zeros once its
  // input has gone) padded to the block, so that its filter rings out.
  for (int32_t c = 0; c < e->max_channels; ++c) {
    const int32_t have = c < channels ? input_samples : 0;
    if (have > 0 && outputs[c] != inputs[c]) mwDsp_CopyFloats(outputs[c], inputs[c], have);
    mwDsp_ZeroFloats(outputs[c] + (have > 0 ? have : 0), block - (have > 0 ? have : 0));
  }
  mwDspBiquad_ProcessBlock(&e->block, e->states, e->max_channels, block, outputs, outputs);
  *out_channels = e->max_channels;
  *samples = block;
}

void mwMxrBiquadEffect_Update(MwMxrFilterEffect* e) {
  const int32_t type = static_cast<int32_t>(std::trunc(e->parameters[0] + 0.5f));
  const float frequency = e->parameters[1];
  const float q = mwDsp_Clamp(e->parameters[2], 0.0f, 10.0f);
  const float gain = mwDsp_Clamp(e->parameters[3], 0.0f, 5.0f);
  float a[3];
  float b[3];
  switch (type) {
    case 0:
      mwDspBiquad_DesignLowPass(e->rate, frequency, q, a, b);
      break;
    case 1:
      mwDspBiquad_DesignHighPass(e->rate, frequency, q, a, b);
      break;
    case 2:
      mwDspBiquad_DesignNotch(e->rate, frequency, q, a, b);
      break;
    case 3:
      mwDspBiquad_DesignLowShelf(e->rate, frequency, q, gain, a, b);
      break;
    case 4:
      mwDspBiquad_DesignHighShelf(e->rate, frequency, q, gain, a, b);
      break;
    case 5:
      mwDspBiquad_DesignPeaking(e->rate, frequency, q, gain, a, b);
      break;
    default:
      return;  // unknown type: the coefficients stay
  }
  mwDspBiquad_PrepareBlock(&e->block, a, b);
}

void mwMxrBandPassEffect_Update(MwMxrFilterEffect* e) {
  float a[3];
  float b[3];
  mwDspBandPass_Design(e->rate, e->parameters[1], e->parameters[2], a, b);
  mwDspBiquad_PrepareBlock(&e->block, a, b);
}

void mwMxrFilterEffect_SetRate(MwMxrFilterEffect* e, float rate) {
  e->rate = rate;
  if (e->header.number == MW_MXR_EFFECT_BANDPASS) {
    mwMxrBandPassEffect_Update(e);
  } else {
    mwMxrBiquadEffect_Update(e);
  }
}

const MwMxrEffectOperations* mwMxrBiquadEffect_GetOperations() { return &kBiquadOperations; }
const MwMxrEffectOperations* mwMxrBandPassEffect_GetOperations() { return &kBandPassOperations; }
