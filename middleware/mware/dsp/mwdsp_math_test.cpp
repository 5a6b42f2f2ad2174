#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(MwDspMathTest, ConversionsAndRoundingGiveTheDefinedValues) {
  struct Case {
    const char* what;
    float got;
    float want;
  };
  const Case cases[] = {
      {"1200 cents is an octave", mwDsp_CentsToRatio(1200.0f), 2.0f},
      {"-2400 cents", mwDsp_CentsToRatio(-2400.0f), 0.25f},
      {"unit amplitude is 0 dB", mwDsp_AmplitudeToDecibel(1.0f), 0.0f},
      {"amplitude 10 is 20 dB", mwDsp_AmplitudeToDecibel(10.0f), 20.0f},
      {"phase 4 wraps once", mwDsp_WrapPhase(4.0f), 4.0f - 6.2831855f},
      {"phase -4 wraps once upward", mwDsp_WrapPhase(-4.0f), -4.0f + 6.2831855f},
      {"phase 3 stays", mwDsp_WrapPhase(3.0f), 3.0f},
      {"round 2.5 away from zero", mwDsp_Round(2.5f), 3.0f},
      {"round -2.5 away from zero", mwDsp_Round(-2.5f), -3.0f},
      {"round -2.4", mwDsp_Round(-2.4f), -2.0f},
      {"clamp below", mwDsp_Clamp(-3.0f, -1.0f, 2.0f), -1.0f},
      {"clamp inside", mwDsp_Clamp(0.25f, -1.0f, 2.0f), 0.25f},
      {"clamp above", mwDsp_Clamp(7.0f, -1.0f, 2.0f), 2.0f},
      {"clamp at an edge", mwDsp_Clamp(2.0f, -1.0f, 2.0f), 2.0f},
      {"wrap -1 into degrees", mwDsp_Wrap(-1.0f, 0.0f, 360.0f), 359.0f},
      {"wrap 725 into degrees", mwDsp_Wrap(725.0f, 0.0f, 360.0f), 5.0f},
      {"wrap into an offset range", mwDsp_Wrap(-190.0f, -180.0f, 180.0f), 170.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f * std::fmax(1.0f, c.want)) << c.what;
  float lanes[4] = {-2.7f, -0.5f, 0.5f, 3.9f};
  mwDsp_Truncate4(lanes, lanes);
  EXPECT_EQ(lanes[0], -2.0f);
  EXPECT_EQ(lanes[1], -0.0f);
  EXPECT_EQ(lanes[3], 3.0f);
  EXPECT_EQ(mwDsp_RoundUp16(0), 0);
  EXPECT_EQ(mwDsp_RoundUp16(1), 16);
  EXPECT_EQ(mwDsp_RoundUp16(32), 32);
  EXPECT_EQ(mwDsp_RoundUp16(33), 48);
}

TEST(MwDspMathTest, FastTrigonometryFollowsTheLibraryOverOneWrappedTurn) {
  // Truncated Taylor series: within 5e-4 up to pi/2, and within 2.5e-2 at
  // the ends of the wrapped range (the error of the dropped term at pi).
  for (float x = -kPi; x <= kPi; x += 0.01f) {
    const float tolerance = std::fabs(x) <= kPi / 2 ? 5e-4f : 2.5e-2f;
    EXPECT_NEAR(mwDsp_FastCos(x), std::cos(x), tolerance) << x;
    EXPECT_NEAR(mwDsp_FastSin(x), std::sin(x), tolerance) << x;
    const float in[4] = {x, -x, x / 2, 0.0f};
    float c[4];
    float s[4];
    mwDsp_FastCos4(in, c);
    mwDsp_FastSin4(in, s);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(c[i], std::cos(in[i]), tolerance) << in[i];
      EXPECT_NEAR(s[i], std::sin(in[i]), tolerance) << in[i];
    }
  }
  // An angle far outside is brought back by the phase wrap first.
  EXPECT_NEAR(mwDsp_FastSin(mwDsp_WrapPhase(100.0f)), std::sin(100.0f), 2.5e-2f);
  const float y[4] = {1.0f, 1.0f, -1.0f, 0.0f};
  const float x[4] = {1.0f, -1.0f, -1.0f, -1.0f};
  float a[4];
  mwDsp_Atan2x4(y, x, a);
  EXPECT_NEAR(a[0], kPi / 4, 1e-6f);
  EXPECT_NEAR(a[1], 3 * kPi / 4, 1e-6f);
  EXPECT_NEAR(a[2], -3 * kPi / 4, 1e-6f);
  EXPECT_NEAR(a[3], kPi, 1e-6f);
}

TEST(MwDspMathTest, BlockLevelHoldsTheLatestBlock) {
  MwDspBlockLevel level{};
  const float loud[4] = {1.0f, -3.0f, 1.0f, 1.0f};  // sum of squares 12
  EXPECT_EQ(mwDsp_UpdateBlockLevel(&level, loud, 4), 0);
  EXPECT_FLOAT_EQ(level.peak_power, 9.0f);
  EXPECT_FLOAT_EQ(level.rms_sum, std::sqrt(3.0f));
  const float quiet[2] = {0.5f, -0.5f};
  mwDsp_UpdateBlockLevel(&level, quiet, 2);
  EXPECT_FLOAT_EQ(level.peak_power, 0.25f);
  EXPECT_FLOAT_EQ(level.rms_sum, 0.5f);  // the earlier block has left the window
  mwDsp_UpdateBlockLevel(&level, quiet, 0);
  EXPECT_FLOAT_EQ(level.rms_sum, 0.0f);
  EXPECT_EQ(level.index, 0);
}

TEST(MwDspMathTest, PresetSlotsOneToSixtyThreeKeepTheirRecords) {
  uint32_t record[MW_DSP_PRESET_WORDS];
  for (int i = 0; i < MW_DSP_PRESET_WORDS; ++i) record[i] = 0xA0000000u + static_cast<uint32_t>(i);
  uint32_t out[MW_DSP_PRESET_WORDS];
  for (int slot : {0, 64, -1}) {
    mwDsp_SetPreset(slot, record);  // ignored
    std::fill(std::begin(out), std::end(out), 7u);
    mwDsp_GetPreset(out, slot);
    for (uint32_t w : out) EXPECT_EQ(w, 0u) << slot;
  }
  for (int slot : {1, 63}) {
    mwDsp_SetPreset(slot, record);
    mwDsp_GetPreset(out, slot);
    EXPECT_EQ(0, memcmp(out, record, sizeof record)) << slot;
    const uint32_t zeros[MW_DSP_PRESET_WORDS] = {};
    mwDsp_SetPreset(slot, zeros);  // leave the table as found
  }
  EXPECT_EQ(mwMxr_GetGlobalOption(), 0u);
}

TEST(MwDspVectorTest, TailFormsTouchExactlyNAndScaleWholeGroups) {
  constexpr int kSize = 48;
  std::vector<float> in(kSize);
  for (int i = 0; i < kSize; ++i) in[i] = static_cast<float>(i + 1);
  struct Case {
    const char* what;
    void (*run)(float* out, const float* in, int32_t n);
    int32_t n;
    int32_t touched;  // samples changed
    float (*want)(float out, float in);
  };
  const Case cases[] = {
      {"add tail", [](float* o, const float* i, int32_t n) { mwDsp_AddTail(o, i, n); }, 19, 19,
       [](float o, float i) { return o + i; }},
      {"muladd tail", [](float* o, const float* i, int32_t n) { mwDsp_MulAddTail(o, i, n, 0.5f); },
       19, 19, [](float o, float i) { return o + i * 0.5f; }},
      {"scale tail", [](float* o, const float* i, int32_t n) { mwDsp_ScaleTail(o, i, n, -2.0f); },
       19, 19, [](float, float i) { return i * -2.0f; }},
      {"copy", [](float* o, const float* i, int32_t n) { mwDsp_CopyFloats(o, i, n); }, 19, 19,
       [](float, float i) { return i; }},
      {"zero", [](float* o, const float*, int32_t n) { mwDsp_ZeroFloats(o, n); }, 19, 19,
       [](float, float) { return 0.0f; }},
      {"scale in groups", [](float* o, const float* i, int32_t n) { mwDsp_Scale(o, i, n, 3.0f); },
       17, 32, [](float, float i) { return i * 3.0f; }},
  };
  for (const Case& c : cases) {
    std::vector<float> out(kSize, 10.0f);
    c.run(out.data(), in.data(), c.n);
    for (int i = 0; i < kSize; ++i) {
      const float want = i < c.touched ? c.want(10.0f, in[i]) : 10.0f;
      EXPECT_FLOAT_EQ(out[i], want) << c.what << " at " << i;
    }
  }
}

TEST(MwDspVectorTest, ScaleRampGrowsLinearlyOverN) {
  constexpr int kN = 8;
  std::vector<float> ones(16, 1.0f);
  std::vector<float> out(16, 0.0f);
  mwDsp_ScaleRamp(out.data(), ones.data(), kN, 0.0f, 1.0f);
  for (int i = 0; i < kN; ++i) EXPECT_FLOAT_EQ(out[i], i / 8.0f);
  EXPECT_EQ(out[kN], 0.0f);
}

TEST(MwDspVectorTest, SumDifferenceWorksInPlace) {
  float a[3] = {1.0f, 2.0f, -4.0f};
  float b[3] = {3.0f, 2.0f, 1.0f};
  mwDsp_SumDifference(a, b, a, b, 3);
  EXPECT_EQ(a[0], 4.0f);
  EXPECT_EQ(b[0], -2.0f);
  EXPECT_EQ(a[2], -3.0f);
  EXPECT_EQ(b[2], -5.0f);
  mwDsp_HalfSumDifference(a, b, a, b, 3);  // back to the originals
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(b[0], 3.0f);
  EXPECT_EQ(a[2], -4.0f);
  EXPECT_EQ(b[2], 1.0f);
}

}  // namespace
