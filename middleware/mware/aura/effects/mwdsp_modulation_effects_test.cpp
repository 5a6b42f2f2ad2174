#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effectbus.h"

namespace {

constexpr int32_t kModTestRate = 48000;
// What the send mixing leaves in a block (2^-20 on two samples), with room.
constexpr float kModGuard = 4e-6f;

std::vector<std::vector<float>> ModImpulse(int32_t channels) {
  return std::vector<std::vector<float>>(static_cast<size_t>(channels), std::vector<float>{1.0f});
}

float ModSum(const std::vector<float>& x, size_t from, size_t to) {
  float sum = 0.0f;
  for (size_t i = from; i < to && i < x.size(); ++i) sum += std::fabs(x[i]);
  return sum;
}

TEST(MwDspChorusTest, FixedTapsEchoAtTheBaseDelayThroughTheLineStart) {
  // A 100 ms line (its 4800 samples are also the tail); delay 30 ms and no
  // depth: all three taps read 1440 samples back, which from the first
  // samples on lies before the line's start and must wrap to its end.
  const float settings[4] = {100.0f, 0.0f, 0.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/Chorus", 2, kModTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  bus.Set({{0, 30.0f}, {1, 0.0f}, {3, 0.3f}});
  const auto out = bus.Run(ModImpulse(2), 4096);
  for (const auto& y : out) {
    // y0 = dry; the line held 1 + 0.3 y0; each echo is 3 x 0.71 of what the
    // line held, the next one fed back at 0.3.
    const float first = 2.13f * (1.0f + 0.3f * 0.71f);
    EXPECT_NEAR(y[0], 0.71f, kModGuard);
    EXPECT_NEAR(y[1440], first, 1e-5f);
    EXPECT_NEAR(y[2880], 2.13f * 0.3f * first, 1e-5f);
    EXPECT_LT(ModSum(y, 1, 1440) + ModSum(y, 1441, 2880), 1e-3f);
  }
}

TEST(MwDspChorusTest, DepthSweepsBelowTheBaseDelayWithTapsAThirdOfATurnApart) {
  // Delay 30 ms with depth 1 (20 ms): the base is 10 ms (480 samples) and
  // the sweep is limited to half of it (239 samples), so that no tap reads
  // ahead of the write position. With a slow LFO starting at phase 0 the
  // taps sit at 480 - (1 + sin(k x 120 degrees)) x 239 samples.
  const float settings[4] = {50.0f, 0.0f, 0.0f, 0.0f};
  mwtest::EffectBus bus("MWARE/Chorus", 1, kModTestRate, settings);
  ASSERT_NE(bus.Effect(), nullptr);
  bus.Set({{0, 30.0f}, {1, 1.0f}, {2, 0.01f}});
  const auto y = bus.Run(ModImpulse(1), 1024)[0];
  float placed = 0.0f;
  for (double s : {0.0, std::sin(2 * M_PI / 3), std::sin(4 * M_PI / 3)}) {
    const auto at = static_cast<size_t>(std::lround(480.0 - (1.0 + s) * 239.0));
    SCOPED_TRACE(at);
    EXPECT_NEAR(ModSum(y, at - 1, at + 2), 0.71f, 0.02f);
    placed += ModSum(y, at - 1, at + 2);
  }
  EXPECT_NEAR(ModSum(y, 1, 1024), placed, 1e-3f);  // nothing anywhere else
}

TEST(MwDspChorusTest, FeedbackIsLimitedByTheSumOfTheTapLevels) {
  const float settings[4] = {50.0f, 0.0f, 0.0f, 0.0f};
  auto render = [&](float feedback) {
    mwtest::EffectBus bus("MWARE/Chorus", 1, kModTestRate, settings);
    bus.Set({{3, feedback}});
    return bus.Run(ModImpulse(1), 8192)[0];
  };
  auto difference = [](const std::vector<float>& a, const std::vector<float>& b) {
    float most = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
  };
  const std::vector<float> limit = render(1.0f / 2.13f);
  EXPECT_LT(difference(render(1.0f), limit), 1e-5f);
  EXPECT_LT(difference(render(5.0f), limit), 1e-5f);
  EXPECT_GT(difference(render(0.3f), limit), 1e-2f);
}

TEST(MwDspFlangerTest, OneTapOnATenMillisecondLineWithATenthOfTheDepth) {
  mwtest::EffectBus bus("MWARE/Flanger", 1, kModTestRate);
  ASSERT_NE(bus.Effect(), nullptr);
  // Delay 30 ms does not fit the 10 ms line: the base is the whole line, 480
  // samples. Levels of taps 2 and 3 do not exist.
  bus.Set({{1, 0.0f}, {5, 0.5f}, {6, 0.9f}, {7, 0.9f}});
  EXPECT_EQ(bus.Effect()->operations->get_parameter(bus.Effect()->handle, 6), 0.0f);
  auto y = bus.Run(ModImpulse(1), 1024)[0];
  EXPECT_NEAR(y[480], 0.5f, 1e-5f);
  EXPECT_LT(ModSum(y, 1, 480) + ModSum(y, 481, 1024), 1e-3f);
  // Depth 1 sweeps 2 ms: the tap at LFO phase 0 reads 96 samples nearer.
  mwtest::EffectBus fresh("MWARE/Flanger", 1, kModTestRate);
  fresh.Set({{1, 1.0f}, {2, 0.01f}, {5, 0.5f}});
  y = fresh.Run(ModImpulse(1), 1024)[0];
  EXPECT_NEAR(ModSum(y, 383, 386), 0.5f, 0.02f);
}

TEST(MwDspModulationTest, EffectsFallSilentAsTheirTailRules) {
  // Chorus and Flanger ring on for their line length, the Phaser stops at
  // once.
  struct Case {
    const char* name;
    int32_t tail_steps;
  };
  const Case cases[] = {{"MWARE/Chorus", 10}, {"MWARE/Flanger", 2}, {"MWARE/Phaser", 0}};
  const float settings[4] = {50.0f, 0.0f, 0.0f, 0.0f};  // Chorus: 2400 samples
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwtest::EffectBus bus(c.name, 2, kModTestRate, settings);
    ASSERT_NE(bus.Effect(), nullptr);
    bus.Run({std::vector<float>(512, 0.25f), std::vector<float>(512, 0.25f)}, 256 * 16);
    std::vector<int32_t> want(16, 0);
    for (int32_t i = 0; i < 2 + c.tail_steps; ++i) want[static_cast<size_t>(i)] = 256;
    EXPECT_EQ(bus.StepResults(), want);
  }
}

TEST(MwDspPhaserTest, StagesAreEvenFromFourToTwelveAndTheChainPassesAllFrequencies) {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> x(48000);
  for (float& v : x) v = noise(random);
  auto render = [&](std::initializer_list<std::pair<int32_t, float>> p) {
    mwtest::EffectBus bus("MWARE/Phaser", 1, kModTestRate);
    bus.Set(p);
    return bus.Run({x}, x.size())[0];
  };
  EXPECT_EQ(render({{0, 7.0f}}), render({{0, 6.0f}}));
  EXPECT_EQ(render({{0, 20.0f}}), render({{0, 12.0f}}));
  EXPECT_EQ(render({{0, 3.0f}}), render({{0, 4.0f}}));
  EXPECT_NE(render({{0, 4.0f}}), render({{0, 6.0f}}));
  // Wet only, no feedback: the all-pass chain keeps the power of the noise.
  const std::vector<float> wet = render({{0, 12.0f}, {4, 0.0f}, {5, 1.0f}});
  double in = 0.0, out = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    in += double(x[i]) * x[i];
    out += double(wet[i]) * wet[i];
  }
  EXPECT_NEAR(out / in, 1.0, 0.02);
}

}  // namespace
