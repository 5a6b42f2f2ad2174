#include "middleware/mware/dsp/mwdsp_math.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}

// All ones when f is negative (sign bit set), else 0.
uint32_t SignMask(float f) {
  return static_cast<uint32_t>(-static_cast<int32_t>(FloatBits(f) >> 31));
}

// Rounds half away from zero.
float RoundHalfAway(float x) { return std::trunc(x >= 0.0f ? x + 0.5f : x - 0.5f); }

uint32_t g_presets[MW_DSP_NUM_PRESETS][MW_DSP_PRESET_WORDS];

}  // namespace

float mwDsp_CentsToRatio(float cents) { return std::exp2(cents * 0.00083333335f); }

float mwDsp_AmplitudeToDecibel(float x) { return 20.0f * std::log10(x); }

float mwDsp_WrapPhase(float x) {
  const float k = RoundHalfAway(x * 0.15915494f);
  return x - k * 6.2831855f;
}

float mwDsp_Round(float x) { return RoundHalfAway(x); }

float mwDsp_Clamp(float a, float lo, float hi) {
  // a < lo exactly when a - lo is negative; then take lo. Likewise for hi.
  const uint32_t below = SignMask(a - lo);
  const float up = BitsFloat((FloatBits(lo) & below) | (FloatBits(a) & ~below));
  const uint32_t above = SignMask(hi - up);
  return BitsFloat((FloatBits(hi) & above) | (FloatBits(up) & ~above));
}

float mwDsp_Wrap(float a, float lo, float hi) {
  const float range = hi - lo;
  float r = (a - lo) - std::trunc((a - lo) / range) * range;
  if (r < 0.0f) r += range;
  return r + lo;
}

float mwDsp_FastCos(float x) {
  const float x2 = x * x;
  return 1.0f - (1.0f - (1.0f - (1.0f - x2 / 56.0f) * x2 / 30.0f) * x2 / 12.0f) * x2 / 2.0f;
}

float mwDsp_FastSin(float x) {
  const float x2 = x * x;
  return (1.0f - (1.0f - (1.0f - (1.0f - x2 / 72.0f) * x2 / 42.0f) * x2 / 20.0f) * x2 / 6.0f) * x;
}

float mwDsp_Atan2(float y, float x) { return std::atan2(y, x); }

float mwDsp_Sqrt(float x) { return std::sqrt(x); }

void mwDsp_FastCos4(const float in[4], float out[4]) {
  for (int i = 0; i < 4; ++i) {
    const float x2 = in[i] * in[i];
    const float x4 = x2 * x2;
    out[i] =
        1.0f - x2 * 0.5f + x4 * 0.041666668f - x4 * x2 * 0.0013888889f + x4 * x4 * 2.4801588e-5f;
  }
}

void mwDsp_FastSin4(const float in[4], float out[4]) {
  for (int i = 0; i < 4; ++i) {
    const float x = in[i];
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x5 = x3 * x2;
    const float x7 = x5 * x2;
    out[i] =
        x - x3 * 0.16666667f + x5 * 0.008333334f - x7 * 0.0001984127f + x7 * x2 * 2.7557319e-6f;
  }
}

void mwDsp_Atan2x4(const float y[4], const float x[4], float out[4]) {
  float r[4];
  for (int i = 0; i < 4; ++i) r[i] = std::atan2(y[i], x[i]);
  memcpy(out, r, sizeof r);
}

void mwDsp_Truncate4(const float in[4], float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = std::trunc(in[i]);
}

int32_t mwDsp_RoundUp16(int32_t count) { return (count + 15) & ~15; }

int32_t mwDsp_UpdateBlockLevel(MwDspBlockLevel* level, const float* block, int32_t n) {
  float peak = 0.0f;
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float p = block[i] * block[i];
    if (p > peak) peak = p;
    sum += p;
  }
  const float rms = n > 0 ? std::sqrt(sum / static_cast<float>(n)) : 0.0f;
  const int32_t used = level->index;
  level->peak_power = peak;
  level->rms_sum += rms - level->rms_slot[used];
  level->rms_slot[used] = rms;
  level->index = 0;  // one slot: the window is the latest block
  return used;
}

void mwDsp_GetPreset(uint32_t out[MW_DSP_PRESET_WORDS], int32_t slot) {
  if (slot >= 1 && slot < MW_DSP_NUM_PRESETS) {
    memcpy(out, g_presets[slot], sizeof g_presets[slot]);
  } else {
    memset(out, 0, sizeof g_presets[0]);
  }
}

void mwDsp_SetPreset(int32_t slot, const uint32_t in[MW_DSP_PRESET_WORDS]) {
  if (slot >= 1 && slot < MW_DSP_NUM_PRESETS) memcpy(g_presets[slot], in, sizeof g_presets[slot]);
}

uint32_t mwMxr_GetGlobalOption() { return 0; }
