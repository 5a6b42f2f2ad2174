#pragma once
// The renderer's filter effects "MWARE/Biquad" (effect 1: type, frequency,
// Q, gain) and "MWARE/Bandpass" (effect 2: an unread parameter, low edge,
// high edge), both running the block form of mwdsp_biquad.h on up to 8
// channels.
//
// Biquad types: 0 low-pass, 1 high-pass, 2 notch, 3 low shelf, 4 high shelf,
// 5 peaking (the parameter is rounded; an unknown type keeps the previous
// coefficients). Q is limited to [0, 10] and the gain to [0, 5].
//
// After the input stops an effect keeps producing its filter's tail for 256
// samples, then reports no output.
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwmxr_effect.h"

inline constexpr int32_t MW_MXR_EFFECT_BIQUAD = 1;
inline constexpr int32_t MW_MXR_EFFECT_BANDPASS = 2;
inline constexpr int32_t MW_MXR_FILTER_TAIL_SAMPLES = 256;

struct alignas(16) MwMxrFilterEffect {
  MwMxrEffectHeader header;
  float parameters[4];
  MwDspBiquadBlock block;
  MwDspBiquadState states[MW_MXR_MAX_CHANNELS];
  int32_t max_channels;  // highest channel count since the last silence
  int32_t tail;          // samples of tail still to produce
  float rate;
};

inline constexpr int32_t MW_MXR_FILTER_WORK_SIZE =
    static_cast<int32_t>(sizeof(MwMxrFilterEffect) + 15);

int32_t mwMxrFilterEffect_GetWorkSize(const MwMxrEffectConfig* config);
MwMxrFilterEffect* mwMxrBiquadEffect_Create(const MwMxrEffectConfig* config, void* work,
                                            int32_t size);
MwMxrFilterEffect* mwMxrBandPassEffect_Create(const MwMxrEffectConfig* config, void* work,
                                              int32_t size);
void mwMxrFilterEffect_Destroy(MwMxrFilterEffect* effect);
void mwMxrFilterEffect_Reset(MwMxrFilterEffect* effect);
void mwMxrFilterEffect_Process(MwMxrFilterEffect* effect, int32_t channels, int32_t input_samples,
                               const float* const* inputs, int32_t* out_channels, int32_t* samples,
                               float* const* outputs);
void mwMxrBiquadEffect_Update(MwMxrFilterEffect* effect);
void mwMxrBandPassEffect_Update(MwMxrFilterEffect* effect);
// Changes the sampling rate and designs the filter again.
void mwMxrFilterEffect_SetRate(MwMxrFilterEffect* effect, float rate);

const MwMxrEffectOperations* mwMxrBiquadEffect_GetOperations();
const MwMxrEffectOperations* mwMxrBandPassEffect_GetOperations();
