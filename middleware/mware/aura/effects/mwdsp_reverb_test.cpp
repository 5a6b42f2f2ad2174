#include "middleware/mware/aura/effects/mwdsp_reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effectbus.h"

namespace {

constexpr int32_t kRvbTestRate = 48000;

std::vector<std::vector<float>> RvbImpulse(int32_t channels) {
  return std::vector<std::vector<float>>(static_cast<size_t>(channels), std::vector<float>{1.0f});
}

float RvbPeak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0.0f;
  for (size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// Steps with output after the input's last step.
int32_t RvbTailSteps(const mwtest::EffectBus& bus) {
  const auto& results = bus.StepResults();
  int32_t steps = 0;
  for (size_t i = 1; i < results.size() && results[i] != 0; ++i) ++steps;
  return steps;
}

TEST(MwDspReverbTest, CombLengthsRiseToTheNextNumberWithoutOddDivisors) {
  struct Case {
    int32_t n;
    int32_t want;
  };
  const Case cases[] = {{1000, 1009}, {1024, 1024}, {1471, 1471}, {9, 11}, {2, 2}};
  for (const Case& c : cases) EXPECT_EQ(mwDspReverb_PrimeLength(c.n), c.want) << c.n;
  // Comb 0 at room size 10: 1.024107 x 10 x 2.9940119 ms at 48 kHz.
  EXPECT_EQ(
      mwDspReverb_PrimeLength(static_cast<int32_t>(48000.0 * 1.024107 * 10 * 2.9940119 * 0.001)),
      1471);
}

// Energy decay curve by Schroeder's backward integration; the reverb time
// is the -5 to -35 dB slope extended to 60 dB.
double RvbSchroederT60(const std::vector<float>& h, double rate) {
  std::vector<double> edc(h.size() + 1, 0.0);
  for (size_t i = h.size(); i-- > 0;) edc[i] = edc[i + 1] + double(h[i]) * h[i];
  auto crossing = [&](double db) {
    for (size_t i = 0; i < h.size(); ++i)
      if (10.0 * std::log10(edc[i] / edc[0]) <= db) return double(i);
    return double(h.size());
  };
  return (crossing(-35.0) - crossing(-5.0)) * 2.0 / rate;
}

TEST(MwDspReverbTest, DecayMeasuredBySchroederIntegrationMatchesTheReverbTime) {
  const float settings[4] = {100.0f, 20.0f, 1.0f, 0.0f};  // stereo mode
  for (float seconds : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(seconds);
    mwtest::EffectBus bus("MWARE/Reverb", 2, kRvbTestRate, settings);
    ASSERT_NE(bus.Effect(), nullptr);
    // A feedback band wide open, so that the band-pass takes nothing away.
    bus.Set({{0, seconds * 1000.0f}, {4, 24000.0f}});
    const auto out = bus.Run(RvbImpulse(2), static_cast<size_t>(kRvbTestRate * seconds * 1.5f));
    EXPECT_NEAR(RvbSchroederT60(out[0], kRvbTestRate), seconds, seconds * 0.1);
    EXPECT_NEAR(RvbSchroederT60(out[1], kRvbTestRate), seconds, seconds * 0.1);
  }
}

TEST(MwDspReverbTest, ModesReadAndWriteTheirChannels) {
  struct Case {
    int32_t mode;
    int32_t bus_channels;
    std::vector<int32_t> fed;       // channels carrying the impulse
    std::vector<int32_t> sounding;  // output channels with reverb
  };
  const Case cases[] = {
      {0, 6, {3}, {0, 1, 4, 5}},  // every input; front pair and the inverted rear pair
      {1, 6, {0, 1}, {0, 1}},     // stereo in and out
      {1, 1, {0}, {}},            // stereo mode on a mono bus: silence
      {2, 6, {4, 5}, {4, 5}},     // surround pair only
      {2, 6, {0, 1, 2, 3}, {}},   // ... which ignores the front channels
      {3, 6, {2}, {2}},           // centre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " on " << c.bus_channels);
    const float settings[4] = {20.0f, 10.0f, static_cast<float>(c.mode), 0.0f};
    mwtest::EffectBus bus("MWARE/Reverb", c.bus_channels, kRvbTestRate, settings);
    ASSERT_NE(bus.Effect(), nullptr);
    std::vector<std::vector<float>> input(static_cast<size_t>(c.bus_channels));
    for (int32_t ch : c.fed) input[static_cast<size_t>(ch)] = {1.0f};
    const auto out = bus.Run(input, 12000);
    for (int32_t ch = 0; ch < c.bus_channels; ++ch) {
      const bool sounds = std::find(c.sounding.begin(), c.sounding.end(), ch) != c.sounding.end();
      // The send mixing adds 2^-20 guards to every block: "silent" is below them.
      EXPECT_EQ(RvbPeak(out[static_cast<size_t>(ch)]) > 1e-4f, sounds) << "channel " << ch;
    }
    if (c.mode == 0) {
      for (size_t i = 0; i < 12000; i += 97) {
        ASSERT_NEAR(out[4][i], -out[1][i], 1e-5f) << i;
        ASSERT_NEAR(out[5][i], -out[0][i], 1e-5f) << i;
      }
    }
  }
}

TEST(MwDspReverbTest, TailNeverShrinksAndRestartsFromCleanLines) {
  const float settings[4] = {20.0f, 10.0f, 1.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/Reverb", 2, kRvbTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  // Creation applied the default 3000 ms: with the pre-delay of 10 ms (480
  // samples) the tail is 144480 samples, 565 steps, also after lowering the
  // time to 100 ms.
  bus.Set({{0, 100.0f}});
  const auto first = bus.Run(RvbImpulse(2), 256 * 570);
  EXPECT_EQ(RvbTailSteps(bus), 565);
  // Once silent, an impulse starts from clean lines: the same response.
  EXPECT_EQ(bus.Run(RvbImpulse(2), 256 * 570), first);
  // A longer time lengthens it: 480 + 240000 samples, 940 steps.
  bus.Set({{0, 5000.0f}});
  bus.Run(RvbImpulse(2), 256 * 945);
  EXPECT_EQ(RvbTailSteps(bus), 940);
}

TEST(MwDspReverbTest, TimeZeroLeavesNoCombFeedback) {
  const float settings[4] = {20.0f, 10.0f, 1.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/Reverb", 2, kRvbTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  bus.Set({{0, 0.0f}});
  // What remains after the pre-delay, the longest comb and the all-pass
  // tails is far below the start; with a time it is not.
  const auto dry = bus.Run(RvbImpulse(2), 24000);
  EXPECT_LT(RvbPeak(dry[0], 12000), RvbPeak(dry[0]) * 1e-4f);
  bus.Set({{0, 1000.0f}});
  const auto wet = bus.Run(RvbImpulse(2), 24000);
  EXPECT_GT(RvbPeak(wet[0], 12000), RvbPeak(wet[0]) * 1e-2f);
}

// ---- I3DL2 ---------------------------------------------------------------

TEST(MwDspI3dl2ReverbTest, RoomLevelSilencesAndDecayTimeIsClampedIntoTheTail) {
  mwtest::EffectBus bus("MWARE/I3DL2Reverb", 2, kRvbTestRate);
  ASSERT_NE(bus.Effect(), nullptr);
  const auto generic = bus.Run(RvbImpulse(2), 48000);
  const float level = RvbPeak(generic[0]);
  EXPECT_GT(level, 0.05f);
  // Reflections arrive after the reflections delay (7 ms) plus the first
  // tap; the late part keeps sounding half a second on.
  EXPECT_LT(RvbPeak(generic[0], 0, 336), 1e-4f);
  EXPECT_GT(RvbPeak(generic[0], 24000), level * 1e-3f);
  bus.Set({{0, -10000.0f}});
  const auto muted = bus.Run(RvbImpulse(2), 48000);
  EXPECT_LT(RvbPeak(muted[0]), level * 1e-3f);
  EXPECT_LT(RvbPeak(muted[1]), level * 1e-3f);

  // Tail = (0.011 + 0.007 + decay) s: 0.01 s counts as 0.1 s, 5664 samples,
  // 23 steps.
  bus.Set({{0, -1000.0f}, {2, 0.01f}});
  bus.Run(RvbImpulse(2), 256 * 40);  // runs out the muted run's tail
  EXPECT_EQ(RvbTailSteps(bus), 23);
  const auto clamped = bus.Run(RvbImpulse(2), 256 * 40);
  bus.Set({{2, 0.1f}});
  EXPECT_EQ(bus.Run(RvbImpulse(2), 256 * 40), clamped);
  bus.Set({{2, 0.2f}});
  bus.Run(RvbImpulse(2), 256 * 60);
  EXPECT_EQ(RvbTailSteps(bus), 41);
}

TEST(MwDspI3dl2ReverbTest, OutputsOnlyTheChannelsTheBusHasAndTheCentreWhenItsLevelIsUp) {
  // Straight through the interface: a stereo configuration writes two of the
  // six buffers given.
  const DspInterface* i3 = mwDspEffect_I3dl2Reverb();
  const DspEffectConfig config{2, 2, kRvbTestRate, 256, 0, nullptr, "MWARE/I3DL2Reverb"};
  std::vector<uint8_t> work(static_cast<size_t>(i3->calculate_work_size(&config)));
  void* r = i3->create(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(r, nullptr);
  std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.0f));
  in[0][0] = in[1][0] = 1.0f;
  std::vector<std::vector<float>> out(6, std::vector<float>(256, 7.0f));
  const float* ip[2] = {in[0].data(), in[1].data()};
  float* op[6];
  for (size_t c = 0; c < 6; ++c) op[c] = out[c].data();
  int32_t silent = -1;
  for (int32_t step = 0; step < 4; ++step) i3->process(r, ip, op, 256, 0, &silent);
  EXPECT_EQ(silent, 0);
  EXPECT_NE(out[0][255], 7.0f);
  for (size_t c = 2; c < 6; ++c) EXPECT_EQ(RvbPeak(out[c]), 7.0f) << c;
  int32_t ins = 0, outs = 0;
  i3->get_channels(r, &ins, &outs);
  EXPECT_EQ(outs, 2);

  // Six channels: the centre sounds only with its output level above -10000.
  mwtest::EffectBus bus("MWARE/I3DL2Reverb", 6, kRvbTestRate);
  ASSERT_NE(bus.Effect(), nullptr);
  auto six = bus.Run(RvbImpulse(6), 24000);
  EXPECT_LT(RvbPeak(six[2]), 1e-5f);
  EXPECT_LT(RvbPeak(six[3]), 1e-5f);
  EXPECT_GT(RvbPeak(six[4]), 1e-2f);
  EXPECT_GT(RvbPeak(six[5]), 1e-2f);
  bus.Set({{16, 0.0f}});
  six = bus.Run(RvbImpulse(6), 24000);
  EXPECT_GT(RvbPeak(six[2]), 1e-2f);
  // A mono bus gets the left side.
  mwtest::EffectBus mono("MWARE/I3DL2Reverb", 1, kRvbTestRate);
  EXPECT_GT(RvbPeak(mono.Run(RvbImpulse(1), 24000)[0]), 1e-2f);
}

}  // namespace
