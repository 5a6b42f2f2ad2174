#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effectbus.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr int32_t kPsTestRate = 48000;

std::vector<float> PsTone(size_t n, double hz, float amplitude) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * double(i) / kPsTestRate));
  return out;
}

TEST(MwDspPitchShifterTest, ShiftMovesASpectralPeakByTheRatio) {
  // 750 Hz is bin 16 of a 1024-point window. The peak is measured over the
  // last half second: it must have moved, and nothing stays where it was.
  struct Case {
    float mode;
    float pitch;
    float formant;
    int32_t channels;
  };
  const Case cases[] = {
      {2.0f, 1.5f, 1.0f, 1},  // plain shift
      {2.0f, 0.5f, 1.0f, 1},  // down an octave
      {0.0f, 1.5f, 1.0f, 2},  // mid and side of a stereo pair
      {3.0f, 2.0f, 2.0f, 1},  // formant control with equal ratios: a plain shift
  };
  constexpr size_t kLength = kPsTestRate;
  const std::vector<float> tone = PsTone(kLength, 750.0, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ratio " << c.pitch);
    const float settings[4] = {c.mode, 1024.0f, 4.0f, 0.0f};
    mwtest::EffectBus bus("MWARE/PitchShifter", c.channels, kPsTestRate, settings);
    ASSERT_NE(bus.Effect(), nullptr);
    bus.Set({{0, c.pitch}, {1, c.formant}});
    const auto out =
        bus.Run(std::vector<std::vector<float>>(static_cast<size_t>(c.channels), tone), kLength);
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      const auto& y = out[static_cast<size_t>(ch)];
      const double moved =
          mwtest::GoertzelLevel(y, kLength / 2, kLength / 2, 750.0 * c.pitch, kPsTestRate);
      const double stayed = mwtest::GoertzelLevel(y, kLength / 2, kLength / 2, 750.0, kPsTestRate);
      EXPECT_GT(moved, 0.2) << "channel " << ch;
      EXPECT_LT(stayed, moved * 0.05) << "channel " << ch;
    }
  }
}

// Eight harmonics of f0 falling as 1/k: a spectrum with an envelope.
std::vector<float> PsHarmonics(size_t n, double f0, float amplitude) {
  std::vector<float> out(n, 0.0f);
  for (int k = 1; k <= 8; ++k) {
    const std::vector<float> h = PsTone(n, f0 * k, amplitude / static_cast<float>(k));
    for (size_t i = 0; i < n; ++i) out[i] += h[i];
  }
  return out;
}

// Power-weighted mean frequency of x[from, from + n), from the levels of
// the 46.875 Hz grid up to 8 kHz.
double PsCentroid(const std::vector<float>& x, size_t from, size_t n) {
  double sum = 0.0, weighted = 0.0;
  for (double hz = 46.875; hz < 8000.0; hz += 46.875) {
    const double level = mwtest::GoertzelLevel(x, from, n, hz, kPsTestRate);
    sum += level * level;
    weighted += hz * level * level;
  }
  return weighted / sum;
}

TEST(MwDspPitchShifterTest, FormantControlKeepsOrMovesTheEnvelope) {
  constexpr size_t kLength = kPsTestRate / 2;
  const std::vector<float> x = PsHarmonics(kLength, 375.0, 0.25f);
  auto render = [&](float mode, float pitch, float formant) {
    const float settings[4] = {mode, 1024.0f, 4.0f, 0.0f};
    mwtest::EffectBus bus("MWARE/PitchShifter", 1, kPsTestRate, settings);
    bus.Set({{0, pitch}, {1, formant}});
    return bus.Run({x}, kLength)[0];
  };
  const double input = PsCentroid(x, kLength / 2, kLength / 2);
  const double shifted = PsCentroid(render(2.0f, 2.0f, 1.0f), kLength / 2, kLength / 2);
  const double kept = PsCentroid(render(3.0f, 2.0f, 1.0f), kLength / 2, kLength / 2);
  const double lowered = PsCentroid(render(3.0f, 2.0f, 0.5f), kLength / 2, kLength / 2);
  // The plain shift doubles the mean frequency; with the envelope kept it
  // stays near the input's, and an envelope ratio of 0.5 pulls it down.
  EXPECT_NEAR(shifted, 2.0 * input, 0.2 * input);
  EXPECT_NEAR(kept, input, 0.3 * input);
  EXPECT_LT(lowered, kept * 0.5);
}

TEST(MwDspPitchShifterTest, UnitRatiosDelayTheInputByOneWindow) {
  const float settings[4] = {2.0f, 512.0f, 4.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/PitchShifter", 1, kPsTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  std::vector<float> x = PsTone(9600, 440.0, 0.3f);
  const std::vector<float> high = PsTone(9600, 5100.0, 0.2f);
  for (size_t i = 0; i < x.size(); ++i) x[i] += high[i];
  const auto out = bus.Run({x}, 9600);
  // From the first whole overlap on (after one window of latency and one of
  // build-up), the output is the input 512 samples late.
  EXPECT_GT(mwtest::SnrDb(x, 512, out[0], 1024, 8000), 70.0);
}

TEST(MwDspPitchShifterTest, RatiosAndCutoffAreLimitedAsApplied) {
  // Out-of-range values give exactly the output of the limit they fall to.
  struct Case {
    int32_t index;
    float value;
    float same_as;
  };
  const Case cases[] = {
      {0, 8.0f, 4.0f},      {0, 0.1f, 0.25f},
      {1, 9.0f, 4.0f},      {3, 30000.0f, 459.375f},  // above half the rate: the default cut-off
      {3, -5.0f, 459.375f},
  };
  const std::vector<float> tone = PsTone(8192, 1000.0, 0.4f);
  auto render = [&](int32_t index, float value) {
    const float settings[4] = {3.0f, 2048.0f, 4.0f, 0.0f};
    mwtest::EffectBus bus("MWARE/PitchShifter", 1, kPsTestRate, settings);
    bus.Set({{0, 1.5f}, {1, 0.9f}, {index, value}});
    return bus.Run({tone}, 8192)[0];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.index << " = " << c.value);
    EXPECT_EQ(render(c.index, c.value), render(c.index, c.same_as));
  }
  EXPECT_NE(render(3, 2000.0f), render(3, 459.375f));  // the cut-off does take effect
}

TEST(MwDspPitchShifterTest, WindowsThatAreNoPowerOfTwoOrLargerThanTheRingAreRefused) {
  struct Case {
    float size;
    float frames;
    bool usable;
  };
  const Case cases[] = {
      {1024.0f, 4.0f, true},  {2048.0f, 8.0f, true},  {1000.0f, 4.0f, false},  {0.0f, 4.0f, false},
      {4096.0f, 4.0f, false}, {1024.0f, 0.0f, false}, {256.0f, 512.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " / " << c.frames);
    const float settings[4] = {2.0f, c.size, c.frames, 0.0f};
    int32_t words[4];
    memcpy(words, settings, sizeof words);
    const DspEffectConfig config{2, 2, kPsTestRate, 256, 0, words, "MWARE/PitchShifter"};
    mwtest::ErrorCapture errors;
    const int32_t size = mwDspRegistry_CalculateWorkSize("MWARE/PitchShifter", &config);
    EXPECT_EQ(size > 0, c.usable);
    std::vector<uint8_t> work(1 << 20);
    const DspInstance made =
        mwDspRegistry_CreateInstance("MWARE/PitchShifter", &config, work.data(), 1 << 20);
    EXPECT_EQ(made.handle != nullptr, c.usable);
    mwtest::EffectBus bus("MWARE/PitchShifter", 2, kPsTestRate, settings);
    EXPECT_EQ(bus.Effect() != nullptr, c.usable);
  }
  // No settings block (its values could not be read): a 1024-point window.
  mwtest::EffectBus bare("MWARE/PitchShifter", 1, kPsTestRate);
  ASSERT_NE(bare.Effect(), nullptr);
  const std::vector<float> tone = PsTone(4096, 750.0, 0.5f);
  EXPECT_GT(mwtest::SnrDb(tone, 0, bare.Run({tone}, 4096)[0], 1024, 2048), 70.0);
}

TEST(MwDspPitchShifterTest, FallsSilentAfterItsTailAndRestartsClean) {
  const float settings[4] = {2.0f, 256.0f, 4.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/PitchShifter", 2, kPsTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  bus.Set({{0, 1.5f}});
  const std::vector<float> tone = PsTone(1024, 600.0, 0.5f);
  const auto first = bus.Run({tone, tone}, 256 * 10);
  // Tail N x V = 1024 samples: four silent steps are processed, then silence.
  const std::vector<int32_t> steps = {256, 256, 256, 256, 256, 256, 256, 256, 0, 0};
  EXPECT_EQ(bus.StepResults(), steps);
  EXPECT_EQ(bus.Run({tone, tone}, 256 * 10), first);
}

}  // namespace
