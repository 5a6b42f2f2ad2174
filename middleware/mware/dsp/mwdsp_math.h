#pragma once
// Numeric building blocks of the audio renderer and its effects: unit
// conversions, fast trigonometry, clamping and wrapping, a block level
// tracker and the global preset table. All single precision.
#include "middleware/mware/base/mw_types.h"

// 2^(cents / 1200).
float mwDsp_CentsToRatio(float cents);
// 20 log10(x).
float mwDsp_AmplitudeToDecibel(float x);
// x - k * 2pi with k = x / 2pi rounded half away from zero: brings an angle
// into [-pi, pi] for the fast sine and cosine.
float mwDsp_WrapPhase(float x);
// Rounds half away from zero.
float mwDsp_Round(float x);
// min(max(a, lo), hi) without branches.
float mwDsp_Clamp(float a, float lo, float hi);
// a wrapped into [lo, hi) (hi > lo).
float mwDsp_Wrap(float a, float lo, float hi);
// Taylor series, accurate only for |x| up to about pi.
float mwDsp_FastCos(float x);
float mwDsp_FastSin(float x);
float mwDsp_Atan2(float y, float x);
float mwDsp_Sqrt(float x);
// Four lanes at once (in and out may be the same array).
void mwDsp_FastCos4(const float in[4], float out[4]);
void mwDsp_FastSin4(const float in[4], float out[4]);
void mwDsp_Atan2x4(const float y[4], const float x[4], float out[4]);
void mwDsp_Truncate4(const float in[4], float out[4]);  // toward zero
// The count rounded up to a multiple of 16.
int32_t mwDsp_RoundUp16(int32_t count);

// Level of the latest block: peak power (max x^2) and RMS. The window holds
// one block, so rms_sum equals the latest block's RMS.
struct MwDspBlockLevel {
  float peak_power;
  float rms_sum;
  float rms_slot[1];
  int32_t index;
};
// Returns the slot index used.
int32_t mwDsp_UpdateBlockLevel(MwDspBlockLevel* level, const float* block, int32_t n);

// Global preset table: slots 1..63 of 33 words (132 bytes), filled at run
// time by the engine; slot 0 and numbers outside 1..63 read as zeros and are
// never written.
inline constexpr int32_t MW_DSP_NUM_PRESETS = 64;
inline constexpr int32_t MW_DSP_PRESET_WORDS = 33;
void mwDsp_GetPreset(uint32_t out[MW_DSP_PRESET_WORDS], int32_t slot);
void mwDsp_SetPreset(int32_t slot, const uint32_t in[MW_DSP_PRESET_WORDS]);

// The renderer-wide option word (nothing sets it: 0).
uint32_t mwMxr_GetGlobalOption();
