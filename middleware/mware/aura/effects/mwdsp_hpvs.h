#pragma once
// "MWARE/HeadphoneVirtualSurround": renders up to eight input channels of a
// 5.1 or 7.1 bus into two headphone channels through the binaural core of
// dsp/mwdsp_binaural.h (6-channel layout for up to six inputs, else 8).
// Its interface is mwDspEffect_HeadphoneVirtualSurround
// (aura/effects/mwdsp_effects.h).
//
// Usable only at 48000 Hz with at least two output channels; otherwise the
// work size is -1 (reported). Settings block (reserved = the number of
// values): value 0, as an integer, is the core's centre mode; value 1 its
// LFE level.
//
// The output lags the input by one core block of 128 samples. The effect
// produces nothing (reports silent output) until it has been reset once.
// After 512 samples of silent input it reports silent output; the next
// sound starts from a cleared core.
#include "middleware/mware/aura/effects/mwdsp_effects.h"

// Parameters, given and read in dB (stored linear, 10^(dB / 20); values
// outside -96 .. 48 dB are clamped, values that are not numbers ignored).
enum : int32_t {
  MW_FX_HPVS_OUTPUT_GAIN = 0,  // both outputs
  MW_FX_HPVS_INPUT_GAIN = 1,   // L and R, and C when the centre mode is 0
  MW_FX_HPVS_NUM_PARAMETERS = 2,
};
