#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"
#include "middleware/mware/aura/testsupport/signals.h"

namespace {

constexpr double kFxRate = 48000.0;

std::vector<float> FxTone(size_t n, double hz, float amplitude) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] =
        amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / kFxRate));
  return out;
}

// |H| of the textbook second-order section (Audio EQ Cookbook), computed
// independently in double precision.
double FxCookbookMagnitude(int kind, double f0, double q, double gain, double f) {
  const double w0 = 2 * M_PI * f0 / kFxRate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double a = std::sqrt(gain);
  const double sa = 2 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  switch (kind) {
    case 0:  // low-pass
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case 1:  // high-pass
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c,
      a2 = 1 - alpha;
      break;
    case 2:  // notch
      b0 = 1, b1 = -2 * c, b2 = 1, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case 3:  // low shelf
      b0 = a * ((a + 1) - (a - 1) * c + sa), b1 = 2 * a * ((a - 1) - (a + 1) * c),
      b2 = a * ((a + 1) - (a - 1) * c - sa), a0 = (a + 1) + (a - 1) * c + sa,
      a1 = -2 * ((a - 1) + (a + 1) * c), a2 = (a + 1) + (a - 1) * c - sa;
      break;
    case 4:  // high shelf
      b0 = a * ((a + 1) + (a - 1) * c + sa), b1 = -2 * a * ((a - 1) + (a + 1) * c),
      b2 = a * ((a + 1) + (a - 1) * c - sa), a0 = (a + 1) - (a - 1) * c + sa,
      a1 = 2 * ((a - 1) - (a + 1) * c), a2 = (a + 1) - (a - 1) * c - sa;
      break;
    default:  // peaking
      b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * c,
      a2 = 1 - alpha / a;
      break;
  }
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / kFxRate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}

// Steady-state gain of the effect at f: a tone of whole periods in the
// measured window after 4800 samples of settling.
double FxMeasuredGain(mwtest::EffectRig& rig, double f) {
  const std::vector<float> tone = FxTone(256 * 38, f, 0.25f);
  const std::vector<float> out = rig.Stream({tone, tone}, 256, 1);
  EXPECT_GE(out.size(), 9600u);
  return mwtest::GoertzelLevel(out, 4800, 4800, f, kFxRate) / 0.25;
}

TEST(DspFilterEffectTest, BiquadMagnitudeFollowsTheCookbookSections) {
  struct Case {
    int kind;
    double q;
    double gain;
  };
  const Case cases[] = {{0, 0.7071, 0}, {1, 0.7071, 0},    {2, 2.0, 0},
                        {3, 0.7071, 4}, {4, 0.7071, 0.25}, {5, 1.5, 3}};
  for (const Case& c : cases) {
    mwtest::EffectRig rig("MWARE/Biquad", 2);
    ASSERT_TRUE(rig.ok());
    rig.Set({{0, static_cast<float>(c.kind)},
             {1, 1000.0f},
             {2, static_cast<float>(c.q)},
             {3, static_cast<float>(c.gain)}});
    for (double f : {200.0, 1000.0, 4000.0}) {
      const double want = FxCookbookMagnitude(c.kind, 1000.0, c.q, c.gain, f);
      EXPECT_NEAR(FxMeasuredGain(rig, f), want, 0.01 * want + 1e-3)
          << "kind " << c.kind << " at " << f << " Hz";
    }
  }
}

TEST(DspFilterEffectTest, BiquadKeepsItsFilterForAnUnknownKindAndClampsTheFrequency) {
  mwtest::EffectRig rig("MWARE/Biquad", 2);
  rig.Set({{0, 1.0f}, {1, 2000.0f}, {2, 0.7071f}});
  // Kind 6, and kinds no integer can hold: the 2 kHz high-pass stays.
  for (float kind : {6.0f, 1e20f, -1e20f, std::nanf("")}) {
    rig.Set({{0, kind}, {1, 100.0f}});
    EXPECT_NEAR(FxMeasuredGain(rig, 500.0), FxCookbookMagnitude(1, 2000.0, 0.7071, 0, 500.0), 2e-3)
        << kind;
  }

  // 30 kHz at 48 kHz is designed at 23900 Hz.
  mwtest::EffectRig high("MWARE/Biquad", 2);
  mwtest::EffectRig edge("MWARE/Biquad", 2);
  high.Set({{0, 0.0f}, {1, 30000.0f}, {2, 0.7071f}});
  edge.Set({{0, 0.0f}, {1, 23900.0f}, {2, 0.7071f}});
  const std::vector<float> tone = FxTone(1024, 15000.0, 0.5f);
  EXPECT_EQ(high.Stream({tone, tone}, 256), edge.Stream({tone, tone}, 256));
}

TEST(DspFilterEffectTest, BandpassPassesBetweenItsEdgesAndIsSilentWhenTheyCross) {
  mwtest::EffectRig rig("MWARE/Bandpass", 2);
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(rig.Get(1), 24000.0f);
  rig.Set({{0, 1000.0f}, {1, 4000.0f}});
  // Half power at both edges, full at the centre, little far outside.
  EXPECT_NEAR(FxMeasuredGain(rig, 1000.0), std::sqrt(0.5), 0.01);
  EXPECT_NEAR(FxMeasuredGain(rig, 4000.0), std::sqrt(0.5), 0.01);
  EXPECT_NEAR(FxMeasuredGain(rig, 2000.0), 1.0, 0.01);
  EXPECT_LT(FxMeasuredGain(rig, 100.0), 0.15);

  rig.Set({{0, 5000.0f}, {1, 4000.0f}});
  const std::vector<float> tone = FxTone(2048, 4500.0, 0.5f);
  for (float x : rig.Stream({tone, tone}, 256)) ASSERT_EQ(x, 0.0f);
}

TEST(DspFilterEffectTest, SilenceRingsOutThenReportsAndNewInputStartsClean) {
  mwtest::EffectRig rig("MWARE/Biquad", 2);
  rig.Set({{0, 5.0f}, {1, 200.0f}, {2, 8.0f}, {3, 4.0f}});  // a long-ringing peak
  const std::vector<float> loud = FxTone(256, 200.0, 0.9f);
  std::vector<std::vector<float>> out;
  EXPECT_EQ(rig.Process({loud, loud}, 256, &out), 0);
  EXPECT_EQ(rig.Process({}, 256, &out), 0);  // still ringing
  EXPECT_GT(std::fabs(out[0][10]), 1e-3f);
  int32_t blocks = 1;
  while (rig.Process({}, 256, &out) == 0) ASSERT_LT(++blocks, 2000);
  EXPECT_GT(blocks, 2);

  // After reported silence the histories are cleared: the same input gives
  // what a new instance gives.
  mwtest::EffectRig fresh("MWARE/Biquad", 2);
  fresh.Set({{0, 5.0f}, {1, 200.0f}, {2, 8.0f}, {3, 4.0f}});
  std::vector<std::vector<float>> fresh_out;
  EXPECT_EQ(rig.Process({loud, loud}, 256, &out), 0);
  fresh.Process({loud, loud}, 256, &fresh_out);
  EXPECT_EQ(out[0], fresh_out[0]);
}

TEST(DspFilterEffectTest, EqualiserBandsRunInSeriesWithFourParametersEach) {
  mwtest::EffectRig eq32("MWARE/32BandsEQ", 2);
  ASSERT_TRUE(eq32.ok());
  eq32.Set(127, 2.5f);
  EXPECT_EQ(eq32.Get(124), 3.0f);  // band 31's kind default
  EXPECT_EQ(eq32.Get(126), 1.0f);
  EXPECT_EQ(eq32.Get(127), 2.5f);
  EXPECT_EQ(eq32.Get(128), 0.0f);

  // Bands never set pass the signal; a low shelf (kind 0) and a peak (kind
  // 2) multiply their magnitudes.
  mwtest::EffectRig eq("MWARE/3BandsEQ", 2);
  const std::vector<float> tone = FxTone(2048, 3000.0, 0.5f);
  const std::vector<float> through = eq.Stream({tone, tone}, 256);
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(through[i], tone[i], 1e-5f);
  eq.Set({{0, 0.0f},
          {1, 500.0f},
          {2, 0.7071f},
          {3, 4.0f},
          {8, 2.0f},
          {9, 3000.0f},
          {10, 2.0f},
          {11, 0.5f}});
  for (double f : {200.0, 3000.0}) {
    const double want =
        FxCookbookMagnitude(3, 500.0, 0.7071, 4.0, f) * FxCookbookMagnitude(5, 3000.0, 2.0, 0.5, f);
    EXPECT_NEAR(FxMeasuredGain(eq, f), want, 0.01 * want) << f;
  }
}

TEST(DspFilterEffectTest, EqualiserBandCountComesFromTheSettingsBlock) {
  mwtest::EffectRig five("MWARE/3BandsEQ", 2, 48000, mwtest::EffectSettings({5.0f}));
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five.Get(19), 0.0f);  // band 4: gain default 0
  EXPECT_EQ(five.Get(16), 3.0f);  // band 4 exists
  EXPECT_EQ(five.Get(20), 0.0f);
  // No bands: the input is copied and even silence is not reported.
  mwtest::EffectRig none("MWARE/32BandsEQ", 2, 48000, mwtest::EffectSettings({0.0f}));
  ASSERT_TRUE(none.ok());
  std::vector<std::vector<float>> out;
  EXPECT_EQ(none.Process({}, 256, &out), 0);
  // A count beyond 32 bands (or negative) is refused.
  const std::vector<int32_t> many = mwtest::EffectSettings({40.0f});
  const DspEffectConfig config{2, 2, 48000, 256, 0, many.data(), "MWARE/32BandsEQ"};
  EXPECT_EQ(mwDspEffect_32BandsEq()->calculate_work_size(&config), -1);
}

TEST(DspFilterEffectTest, FilterAndEqualiserRunOnABus) {
  mwtest::EffectBusRig rig(2);
  std::vector<float> mix = FxTone(256 * 24, 187.5, 0.25f);
  const std::vector<float> high = FxTone(256 * 24, 12000.0, 0.25f);
  for (size_t i = 0; i < mix.size(); ++i) mix[i] += high[i];
  rig.Feed(1, {mix, mix});
  ASSERT_TRUE(rig.Attach(1, {{"MWARE/Biquad", {}}, {"MWARE/3BandsEQ", {}}}));
  DspInstance* lp = rig.Find(1, "MWARE/Biquad");
  ASSERT_NE(lp, nullptr);
  mwDsp_SetParameter(lp, 1, 1000.0f);
  mwDsp_SetParameter(lp, 2, 0.7071f);
  mwDsp_ApplyParameters(lp);
  DspInstance* eq = rig.Find(1, "MWARE/3BandsEQ");
  ASSERT_NE(eq, nullptr);
  for (auto [index, value] : {std::pair{4, 2.0f}, {5, 187.5f}, {6, 1.0f}, {7, 2.0f}})
    mwDsp_SetParameter(eq, index, value);
  mwDsp_ApplyParameters(eq);
  std::vector<std::vector<float>> out;
  EXPECT_NE(rig.Run(12, 256, &out), 0);
  const double low_gain = FxCookbookMagnitude(0, 1000.0, 0.7071, 0, 187.5) * 2.0;
  EXPECT_NEAR(mwtest::GoertzelLevel(out[1], 1536, 1536, 187.5, kFxRate), 0.25 * low_gain, 0.005);
  EXPECT_LT(mwtest::GoertzelLevel(out[0], 1536, 1536, 12000.0, kFxRate), 0.25 * 0.01);
}

}  // namespace
