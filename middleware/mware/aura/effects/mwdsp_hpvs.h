#pragma once
// "MWARE/HeadphoneVirtualSurround": renders up to eight input channels of a
// 5.1 or 7.1 bus into two headphone channels through the headphone surround
// core of dsp/mwdsp_hpsurround.h (6-channel set for up to six inputs,
// else 8).
// Its interface is mwDspEffect_HeadphoneVirtualSurround
// (aura/effects/mwdsp_effects.h).
//
// Usable only at 48000 Hz with at least two output channels; otherwise the
// work size is -1 (reported). Settings block (reserved = the number of
// values): value 0, as an integer, is the core's option A (non-zero: the
// centre reaches both ears unspatialised); value 1 its option B (not
// zero: the low-frequency channel is mixed into the bass path; otherwise it
// is not heard).
//
// The output lags the input by one core block of 128 samples (the core's
// common bass and centre path by one more). The effect
// produces nothing (reports silent output) until it has been reset once.
// After 512 samples of silent input it reports silent output; the next
// sound starts from a cleared core.
#include "middleware/mware/aura/effects/mwdsp_effects.h"

// Parameters, given and read in dB (stored linear, 10^(dB / 20); values
// outside -96 .. 48 dB are clamped, values that are not numbers ignored).
enum : int32_t {
  MW_FX_HPVS_OUTPUT_GAIN = 0,  // both outputs
  MW_FX_HPVS_INPUT_GAIN = 1,   // L and R, and C when option A is 0
  MW_FX_HPVS_NUM_PARAMETERS = 2,
};
