#pragma once
// Second-order filter sections of the audio renderer.
//
// Designs give the numerator b0..b2 and the denominator a0..a2 of
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2).
// The cookbook designs (all but mwDspBandPass_Design) first clamp the
// frequency to [10, rate/2 - 100] Hz and Q to at least 0.001; the shelves and
// the peaking filter take a linear gain (1 = flat, at least 2^-16).
//
// A section runs in direct form (any length, four samples per turn) or in
// block form (whole groups of 8 samples, four outputs at a time from
// precomputed block coefficients). Both carry their state between calls.
#include "middleware/mware/base/mw_types.h"

// The normalised section: every coefficient divided by a0.
struct MwDspBiquad {
  float a1, a2, b0, b1, b2;
};

// Per-channel state: the two previous inputs and outputs.
struct MwDspBiquadState {
  float x1, x2, y1, y2;
};

// Block coefficients: for each of the inputs x[n], x[n+1], x[n+2], x[n+3],
// x[n-1], x[n-2], y[n-1], y[n-2] (in this order) a group of four giving its
// share of y[n], y[n+1], y[n+2], y[n+3].
inline constexpr int32_t MW_DSP_BIQUAD_BLOCK_COEFFICIENTS = 32;
struct MwDspBiquadBlock {
  float c[MW_DSP_BIQUAD_BLOCK_COEFFICIENTS];
};

void mwDspBiquad_DesignLowPass(float rate, float frequency, float q, float a[3], float b[3]);
void mwDspBiquad_DesignHighPass(float rate, float frequency, float q, float a[3], float b[3]);
void mwDspBiquad_DesignNotch(float rate, float frequency, float q, float a[3], float b[3]);
void mwDspBiquad_DesignLowShelf(float rate, float frequency, float q, float gain, float a[3],
                                float b[3]);
void mwDspBiquad_DesignHighShelf(float rate, float frequency, float q, float gain, float a[3],
                                 float b[3]);
void mwDspBiquad_DesignPeaking(float rate, float frequency, float q, float gain, float a[3],
                               float b[3]);
// Band-pass with a peak gain of 1 at the frequency.
void mwDspBiquad_DesignBandPass(float rate, float frequency, float q, float a[3], float b[3]);

// Band-pass between two edge frequencies (gain 1/sqrt(2) at both edges, 1 at
// their prewarped geometric centre), designed in double precision by the
// bilinear transform. The edges are limited to [10, rate/2 - 100] Hz; when
// less than 1 Hz lies between them the result is silence (a = 1, 0, 0 and
// b = 0, 0, 0).
void mwDspBandPass_Design(float rate, float low, float high, float a[3], float b[3]);

void mwDspBiquad_Normalize(MwDspBiquad* section, const float a[3], const float b[3]);
// Direct form over samples samples of each channel (outputs may be inputs).
void mwDspBiquad_Process(const MwDspBiquad* section, MwDspBiquadState* states, int32_t channels,
                         int32_t samples, const float* const* inputs, float* const* outputs);
void mwDspBiquad_PrepareBlock(MwDspBiquadBlock* block, const float a[3], const float b[3]);
// Block form over the whole groups of 8 samples of each channel; a
// remainder of fewer than 8 samples is left untouched (outputs may be
// inputs).
void mwDspBiquad_ProcessBlock(const MwDspBiquadBlock* block, MwDspBiquadState* states,
                              int32_t channels, int32_t samples, const float* const* inputs,
                              float* const* outputs);
