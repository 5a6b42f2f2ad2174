#pragma once
// Four small bus effects without filters of their own:
//   "MWARE/Distortion"  hard clipping of the driven signal, mixed with the
//                       dry signal;
//   "MWARE/BitCrusher"  sample-and-hold of the clipped signal, quantised to
//                       a number of bits, mixed with the dry signal;
//   "MWARE/Matrix"      an 8 x 8 gain matrix from input to output channels;
//   "MWARE/Surrounder"  the two surround channels of a six-channel output
//                       made from a delayed copy of a stereo input.
// Their interfaces are the getters of aura/effects/mwdsp_effects.h; this
// header names their parameters. Parameters are stored by
// set_parameter and take effect at apply_parameters, which clamps them into
// the ranges listed below (a value that is not a number counts as the low
// end). Decibels become linear gains as 10^(dB / 20).
#include "middleware/mware/aura/effects/mwdsp_effects.h"

// Distortion: y = (clamp(x g, -c, c) wet + x dry) out, with g = 10^(drive /
// 20) and c = 10^(-drive / 40). Channels: the configured output count, in
// and out. Silent input gives silent output at once.
enum : int32_t {
  MW_FX_DISTORTION_DRIVE = 0,   // dB, 0 .. 48, default 0.5
  MW_FX_DISTORTION_DRY = 1,     // 0 .. 1, default 0.71
  MW_FX_DISTORTION_WET = 2,     // 0 .. 1, default 0.71
  MW_FX_DISTORTION_OUTPUT = 3,  // linear, 0 .. 10^(48/20), default 0.5
  MW_FX_DISTORTION_NUM_PARAMETERS = 4,
};

// BitCrusher: every channel sums the clipped, driven input (as Distortion)
// over hold samples; then the held value becomes the mean quantised to bits
// bits (m = 2^bits, round(mean m) / m, halves away from zero).
// y = (x dry + held wet) out. Silent input gives silent output at once; the
// held values stay.
enum : int32_t {
  MW_FX_BITCRUSHER_DRIVE = 0,   // dB, 0 .. 48, default 3
  MW_FX_BITCRUSHER_BITS = 1,    // whole, 1 .. 24, default 8
  MW_FX_BITCRUSHER_HOLD = 2,    // samples, whole, 1 .. 100, default 8
  MW_FX_BITCRUSHER_DRY = 3,     // 0 .. 1, default 0.71
  MW_FX_BITCRUSHER_WET = 4,     // 0 .. 1, default 0.71
  MW_FX_BITCRUSHER_OUTPUT = 5,  // dB, -96 .. 48, default 1
  MW_FX_BITCRUSHER_NUM_PARAMETERS = 6,
};

// Matrix: parameter i * 8 + j is the gain from input channel i to output
// channel j, stored clamped to 0 .. 1 (the identity by default). Channels:
// the configured input count in, the configured output count out.
inline constexpr int32_t MW_FX_MATRIX_SIZE = 8;
inline constexpr int32_t MW_FX_MATRIX_NUM_PARAMETERS = MW_FX_MATRIX_SIZE * MW_FX_MATRIX_SIZE;

// Surrounder: copies the input channels (at most six) to the output, clears
// the other channels up to 5 and adds the delayed left and right, times the
// gain, to channels 4 and 5. The longest delay, in ms, is the first value of
// the configuration's settings block, read as a float (none: no delay
// line; at most 500 ms).
// Channels: 2 in, 6 out.
enum : int32_t {
  MW_FX_SURROUNDER_MODE = 0,   // whole: 1 crossed, 2 difference, else straight
  MW_FX_SURROUNDER_DELAY = 1,  // ms, 0 .. 500, at most the configured longest
  MW_FX_SURROUNDER_GAIN = 2,   // linear, 0 .. 10^(48/20), default 1
  MW_FX_SURROUNDER_NUM_PARAMETERS = 3,
};
enum : int32_t {
  MW_FX_SURROUNDER_STRAIGHT = 0,    // 4 += L g, 5 += R g
  MW_FX_SURROUNDER_CROSSED = 1,     // 4 += R g, 5 += L g
  MW_FX_SURROUNDER_DIFFERENCE = 2,  // 4 += (L - R) g, 5 += (R - L) g
};
