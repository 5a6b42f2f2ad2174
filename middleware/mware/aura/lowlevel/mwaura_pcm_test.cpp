#include "middleware/mware/aura/lowlevel/mwaura_pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace mwaura_pcm_test {

std::vector<float> Tone(double frequency, int32_t rate, int32_t n, double amplitude, double phase) {
  std::vector<float> out(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    out[static_cast<size_t>(i)] =
        static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate + phase));
  return out;
}

struct Resampler {
  explicit Resampler(int32_t channels)
      : work(static_cast<size_t>(mwAuraResampler_CalculateWorkSize(channels))),
        r(mwAuraResampler_Create(channels, work.data(), static_cast<int32_t>(work.size()))) {}
  std::vector<uint8_t> work;
  MwAuraResampler* r;
};

// Feeds stereo input in blocks of `block` samples, checking each block's
// output count against the query made before it; returns the outputs.
std::vector<std::vector<float>> FeedBlocks(MwAuraResampler* r, const std::vector<float>& left,
                                           const std::vector<float>& right, int32_t block) {
  std::vector<std::vector<float>> out(2);
  std::vector<float> a(static_cast<size_t>(block) * 9 + 16), b(a.size());
  for (size_t at = 0; at < left.size(); at += static_cast<size_t>(block)) {
    const int32_t n = static_cast<int32_t>(std::min(left.size() - at, static_cast<size_t>(block)));
    const float* in[2] = {left.data() + at, right.data() + at};
    float* o[2] = {a.data(), b.data()};
    const int32_t expected = mwAuraResampler_GetOutputCount(r, n);
    const int32_t made = mwAuraResampler_Process(r, in, n, o, static_cast<int32_t>(a.size()));
    EXPECT_EQ(made, expected);
    out[0].insert(out[0].end(), a.begin(), a.begin() + made);
    out[1].insert(out[1].end(), b.begin(), b.begin() + made);
  }
  return out;
}

TEST(ResamplerTest, RatioStepAndToneLevel) {
  struct Case {
    int32_t in, out, step;
    double tone;  // Hz at the input rate
  } cases[] = {
      {44100, 48000, 3763, 1000.0},       {48000, 44100, 4458, 1500.0},
      {384000, 48000, 8 * 4096, 3000.0},   // the 8:1 limit, exactly reached
      {1000000, 48000, 8 * 4096, 5000.0},  // limited to 8:1
      {8000, 48000, 682, 440.0},          {48000, 48000, 4096, 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
    Resampler s(2);
    ASSERT_NE(s.r, nullptr);
    ASSERT_EQ(mwAuraResampler_SetRatio(s.r, c.in, c.out), 0);
    EXPECT_EQ(s.r->step, c.step);
    EXPECT_EQ(s.r->reload, c.step < 4096 ? 4096 / c.step : 0);
    EXPECT_EQ(mwAuraResampler_IsConverting(s.r), c.step != 4096 ? 1 : 0);
    const int32_t n = 40000;
    const std::vector<float> left = Tone(c.tone, c.in, n, 0.5, 0.0);
    const std::vector<float> right = Tone(c.tone, c.in, n, 0.25, 1.0);
    // Odd block sizes put block edges at every fractional position.
    const auto out = FeedBlocks(s.r, left, right, 509);
    const int64_t expected = (static_cast<int64_t>(n) * 4096 + c.step - 1) / c.step;
    EXPECT_EQ(static_cast<int64_t>(out[0].size()), expected);
    // The tone comes out at its input frequency scaled by the ratio in force
    // (a frequency off by a tenth of the window's bin already loses the 2 %).
    const double cycles = c.tone / c.in * c.step / 4096.0;
    const size_t window = std::min<size_t>(out[0].size() - 16, 16000);
    EXPECT_NEAR(mwtest::GoertzelLevel(out[0], 16, window, cycles, 1.0), 0.5, 0.01);
    EXPECT_NEAR(mwtest::GoertzelLevel(out[1], 16, window, cycles, 1.0), 0.25, 0.005);
  }
}

TEST(ResamplerTest, BlockEdgesAreSeamlessAndCapacityKeepsTheRatio) {
  const std::vector<float> left = Tone(997.0, 44100, 6000, 0.8, 0.3);
  const std::vector<float> right = Tone(3001.0, 44100, 6000, 0.4, 0.0);
  Resampler whole(2), pieces(2), cut(2);
  for (MwAuraResampler* r : {whole.r, pieces.r, cut.r})
    ASSERT_EQ(mwAuraResampler_SetRatio(r, 44100, 48000), 0);
  const auto one = FeedBlocks(whole.r, left, right, 6000);
  const auto many = FeedBlocks(pieces.r, left, right, 7);  // shorter than the history
  ASSERT_EQ(one[0].size(), many[0].size());
  EXPECT_EQ(one[0], many[0]);
  EXPECT_EQ(one[1], many[1]);
  // Each output lies on the line between its two neighbouring inputs (one
  // input of delay: output k sits at input position k x step / 4096 - 1).
  for (size_t k = 1; k < one[0].size(); k += 97) {
    const int64_t p = static_cast<int64_t>(k) * 3763;
    const int64_t i = p >> 12;
    if (i < 1) continue;
    const float f = static_cast<float>(p & 4095) / 4096.0f;
    const float a = left[static_cast<size_t>(i - 1)], b = left[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(one[0][k], a + f * (b - a)) << k;
  }
  // A capacity below the block's outputs writes only that many but moves on
  // as if all were made, so the next block starts where it should.
  std::vector<float> a(1000), b(1000);
  float* o[2] = {a.data(), b.data()};
  const float* in[2] = {left.data(), right.data()};
  EXPECT_EQ(mwAuraResampler_Process(cut.r, in, 500, o, 100), 100);
  const float* next[2] = {left.data() + 500, right.data() + 500};
  const int32_t made = mwAuraResampler_Process(cut.r, next, 500, o, 1000);
  ASSERT_EQ(made, (1000 * 4096 + 3762) / 3763 - (500 * 4096 + 3762) / 3763);
  EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + made),
            std::vector<float>(one[0].begin() + (500 * 4096 + 3762) / 3763,
                               one[0].begin() + (500 * 4096 + 3762) / 3763 + made));
}

TEST(ResamplerTest, BadArgumentsAndNoConversion) {
  mwtest::ErrorCapture errors;
  Resampler s(1);
  struct Case {
    MwAuraResampler* r;
    int32_t in, out;
  } bad[] = {{nullptr, 48000, 48000}, {s.r, 0, 48000}, {s.r, 48000, -1}};
  for (const Case& c : bad) EXPECT_EQ(mwAuraResampler_SetRatio(c.r, c.in, c.out), -1);
  EXPECT_EQ(errors.Count("E2016110710:Invalid parameter."), 3) << errors.Dump();
  EXPECT_EQ(mwAuraResampler_CalculateWorkSize(0), -1);
  EXPECT_EQ(mwAuraResampler_CalculateWorkSize(9), -1);
  std::vector<uint8_t> small(static_cast<size_t>(mwAuraResampler_CalculateWorkSize(2)) - 1);
  EXPECT_EQ(mwAuraResampler_Create(2, small.data(), static_cast<int32_t>(small.size())), nullptr);

  // Without conversion a block is copied sample for sample; going back to
  // 1:1 after converting starts clean.
  ASSERT_EQ(mwAuraResampler_SetRatio(s.r, 32000, 48000), 0);
  const std::vector<float> x = Tone(100.0, 48000, 300, 0.9, 0.2);
  std::vector<float> y(600);
  const float* in[1] = {x.data()};
  float* out[1] = {y.data()};
  mwAuraResampler_Process(s.r, in, 300, out, 600);
  ASSERT_EQ(mwAuraResampler_SetRatio(s.r, 48000, 48000), 0);
  EXPECT_EQ(s.r->position, 0);
  EXPECT_EQ(mwAuraResampler_GetOutputCount(s.r, 300), 300);
  EXPECT_EQ(mwAuraResampler_Process(s.r, in, 300, out, 600), 300);
  EXPECT_EQ(std::vector<float>(y.begin(), y.begin() + 300), x);
}

TEST(PcmConversionTest, ExactValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    int16_t s16;
    uint32_t s24;
  } cases[] = {
      {1.0f, 32767, 0x7FFFFF00u},
      {-1.0f, -32768, 0x80000000u},
      {0.5f, 16384, 0x40000000u},
      {-0.5f, -16384, 0xC0000000u},
      {0.99999f, 32767, 0x7FFFAC00u},
      {-0.00002f, 0, 0xFFFF5900u},
      {3.0f, 32767, 0x7FFFFF00u},
      {-7.5f, -32768, 0x80000000u},
      {1.0f / 32768.0f, 1, 0x00010000u},
      {-1.5f / 32768.0f, -1, 0xFFFE8000u},
      {0.0f, 0, 0},
      {nan, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const float* in[1] = {&c.x};
    int16_t s16 = 7;
    int32_t s24 = 7;
    float f = 7;
    ASSERT_EQ(mwAuraPcm_FloatToInt16(in, 1, 1, &s16, 1, 2), 1);
    ASSERT_EQ(mwAuraPcm_FloatToInt24In32(in, 1, 1, &s24, 1, 4), 1);
    ASSERT_EQ(mwAuraPcm_FloatToFloat(in, 1, 1, &f, 1, 4), 1);
    EXPECT_EQ(s16, c.s16);
    EXPECT_EQ(static_cast<uint32_t>(s24), c.s24);
    if (c.x == c.x) {
      EXPECT_EQ(f, c.x);
    }
  }
}

TEST(PcmConversionTest, SlotsAndOutputSize) {
  const std::vector<float> c0 = {0.25f, -0.25f, 0.5f}, c1 = {1.0f, 0.0f, -1.0f},
                           c2 = {0.125f, 0.125f, 0.125f};
  const float* in[3] = {c0.data(), c1.data(), c2.data()};
  // Two channels into four slots: slots 2 and 3 are silent.
  std::vector<int16_t> four(12, 99);
  EXPECT_EQ(mwAuraPcm_FloatToInt16(in, 2, 3, four.data(), 4, 24), 3);
  EXPECT_EQ(four, (std::vector<int16_t>{8192, 32767, 0, 0, -8192, 0, 0, 0, 16384, -32768, 0, 0}));
  // Three channels into two slots: the third is dropped.
  std::vector<float> two(6, 99.0f);
  EXPECT_EQ(mwAuraPcm_FloatToFloat(in, 3, 3, two.data(), 2, 24), 3);
  EXPECT_EQ(two, (std::vector<float>{0.25f, 1.0f, -0.25f, 0.0f, 0.5f, -1.0f}));
  // The output size limits the frames; what lies beyond is untouched.
  std::vector<int32_t> cut(6, 99);
  EXPECT_EQ(mwAuraPcm_FloatToInt24In32(in, 2, 3, cut.data(), 2, 2 * 2 * 4 + 3), 2);
  EXPECT_EQ(cut[3], 0);
  EXPECT_EQ(cut[4], 99);
  EXPECT_EQ(mwAuraPcm_FloatToInt16(in, 2, 3, four.data(), 4, 7), 0);
  EXPECT_EQ(mwAuraPcm_FloatToInt16(nullptr, 2, 3, four.data(), 4, 24), 0);
  EXPECT_EQ(mwAuraPcm_FloatToInt16(in, 2, 3, four.data(), 0, 24), 0);
}

}  // namespace mwaura_pcm_test
