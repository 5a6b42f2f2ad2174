#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"

namespace {

std::vector<float> DlyImpulse(size_t n, float v = 1.0f, size_t at = 0) {
  std::vector<float> x(n, 0.0f);
  x[at] = v;
  return x;
}

// A delay set after creation is reached by a 256-sample crossfade; an
// impulse this late meets the new delay alone.
constexpr size_t kDlySettled = 512;

// Positions and values of the samples above 1e-6 in magnitude.
std::vector<std::pair<size_t, float>> DlyPeaks(const std::vector<float>& x) {
  std::vector<std::pair<size_t, float>> peaks;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-6f) peaks.emplace_back(i, x[i]);
  return peaks;
}

TEST(DspDelayEffectTest, DelayIsClampedToItsRangeAndTheLineMaximum) {
  struct Case {
    float max_ms;  // settings block; 0: none
    float ms;
    size_t want;  // samples at 48 kHz
  };
  const Case cases[] = {
      {0, 50, 2400}, {0, 0.5f, 48}, {0, 2000, 48000}, {200, 500, 9600}, {200, 10, 480}};
  for (const Case& c : cases) {
    mwtest::EffectRig rig(
        "MWARE/Delay", 2, 48000,
        c.max_ms > 0 ? mwtest::EffectSettings({c.max_ms}) : std::vector<int32_t>{});
    ASSERT_TRUE(rig.ok());
    rig.Set({{0, c.ms}});
    const std::vector<float> in = DlyImpulse(256 * 200, 1.0f, kDlySettled);
    const auto peaks = DlyPeaks(rig.Stream({in, in}, 256, 1));
    ASSERT_EQ(peaks.size(), 1u) << c.ms;
    EXPECT_EQ(peaks[0].first, kDlySettled + c.want) << c.ms;
    EXPECT_EQ(peaks[0].second, 1.0f);
  }
}

TEST(DspDelayEffectTest, DelayChangeCrossfadesBetweenTheTaps) {
  mwtest::EffectRig rig("MWARE/Delay", 1);
  rig.Set({{0, 1.0f}});  // 48 samples
  const std::vector<float> ramp = [] {
    std::vector<float> r(256 * 8);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<float>(i);
    return r;
  }();
  std::vector<std::vector<float>> out;
  rig.Process({std::vector<float>(ramp.begin(), ramp.begin() + 256)}, 256, &out);
  rig.Set({{0, 2.0f}});  // 96 samples, reached over 256 samples
  rig.Process({std::vector<float>(ramp.begin() + 256, ramp.begin() + 512)}, 256, &out);
  // On a ramp the crossfade moves the lag linearly from 48 to 96.
  for (int32_t i : {0, 64, 128, 192, 255}) {
    const float lag = 48.0f + 48.0f * static_cast<float>(i) / 256.0f;
    EXPECT_NEAR(out[0][static_cast<size_t>(i)], 256.0f + static_cast<float>(i) - lag, 1e-2f) << i;
  }
  rig.Process({std::vector<float>(ramp.begin() + 512, ramp.begin() + 768)}, 256, &out);
  EXPECT_EQ(out[0][0], 512.0f - 96.0f);
}

TEST(DspDelayEffectTest, EchoRepeatsWithItsFeedbackClampedBelowOne) {
  for (float feedback : {0.5f, -0.5f, 1.2f}) {
    mwtest::EffectRig rig("MWARE/Echo", 2);
    ASSERT_TRUE(rig.ok());
    EXPECT_FLOAT_EQ(rig.Get(1), 0.3f);
    rig.Set({{0, 10.0f}, {1, feedback}});
    const std::vector<float> in = DlyImpulse(256 * 12, 1.0f, kDlySettled);
    const auto peaks = DlyPeaks(rig.Stream({in, in}, 256));
    const float g = std::min(feedback, 0.99f);
    ASSERT_EQ(peaks.size(), 5u) << feedback;
    for (size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_EQ(peaks[k].first, kDlySettled + 480 * (k + 1));
      EXPECT_NEAR(peaks[k].second, std::pow(g, static_cast<float>(k)), 1e-5f);
    }
  }
}

TEST(DspDelayEffectTest, TailRunsOutThenSilenceIsReportedAndTheLineCleared) {
  mwtest::EffectRig rig("MWARE/Delay", 1);
  rig.Set({{0, 10.0f}});  // tail = the delay, 480 samples
  std::vector<std::vector<float>> out;
  std::vector<float> late(256, 0.0f);
  late[255] = 1.0f;
  EXPECT_EQ(rig.Process({late}, 256, &out), 0);
  EXPECT_EQ(rig.Process({}, 256, &out), 0);  // silent blocks counted: 256
  EXPECT_EQ(rig.Process({}, 256, &out), 0);  // 512, and the copy comes out
  EXPECT_EQ(out[0][255 + 480 - 512], 1.0f);
  EXPECT_EQ(rig.Process({}, 256, &out), 1);

  // An echo rings until its level is about -90 dB; what is left then is
  // cleared, so that new input starts from an empty line.
  mwtest::EffectRig echo("MWARE/Echo", 1);
  echo.Set({{0, 10.0f}, {1, 0.9f}});
  EXPECT_EQ(echo.Process({std::vector<float>(256, 0.5f)}, 256, &out), 0);
  int32_t blocks = 0;
  float last = 0.0f;
  while (echo.Process({}, 256, &out) == 0) {
    ASSERT_LT(++blocks, 1000);
    for (float x : out[0])
      if (x != 0.0f) last = std::fabs(x);
  }
  EXPECT_GT(blocks, 150);  // (ln(3.05e-5) / ln(0.9) + 1) x 480 samples
  EXPECT_GT(last, 0.0f);
  EXPECT_LT(last, 1e-4f);
  EXPECT_EQ(echo.Process({std::vector<float>(256, 0.0f)}, 256, &out), 0);
  for (float x : out[0]) ASSERT_EQ(x, 0.0f);
}

TEST(DspDelayEffectTest, MultiTapPansEachTapOnTheSpeakerRing) {
  struct Case {
    float angle;
    float gains[6];  // output channels 0..5
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {0.0f, {h, h, 0, 0, 0, 0}},
      {-30.0f, {1, 0, 0, 0, 0, 0}},
      {90.0f, {0, 0.5f, 0, 0, 0, std::sqrt(0.75f)}},
      {-90.0f, {0.5f, 0, 0, 0, std::sqrt(0.75f), 0}},
      {180.0f, {0, 0, 0, 0, h, h}},
      {-540.0f, {0, 0, 0, 0, h, h}},
  };
  for (const Case& c : cases) {
    mwtest::EffectRig rig("MWARE/MultiTapDelay", 2, 48000, mwtest::EffectSettings({500.0f}), 6);
    ASSERT_TRUE(rig.ok());
    rig.Set({{0, 100.0f}, {1, 0.5f}, {2, c.angle}});
    std::vector<std::vector<float>> out;
    std::vector<std::vector<float>> block = {DlyImpulse(256), DlyImpulse(256)};
    for (int32_t b = 0; b < 19; ++b) {  // the tap at 4800 samples: block 18, sample 192
      rig.Process(block, 256, &out);
      block = {std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f)};
    }
    for (int32_t ch = 0; ch < 6; ++ch)  // level 0.5 of the left and right line samples
      EXPECT_NEAR(out[static_cast<size_t>(ch)][192], c.gains[ch], 1e-5f)
          << c.angle << " channel " << ch;
  }
}

TEST(DspDelayEffectTest, MultiTapLimitsFeedbackDelaysAndNeedsTwoChannels) {
  const std::vector<int32_t> settings = mwtest::EffectSettings({1000.0f});
  // Three taps at 100 ms with feedback 0.5 each share 0.9: the line's
  // echoes fall by 0.9 per round. Only tap 0 is heard.
  mwtest::EffectRig rig("MWARE/MultiTapDelay", 2, 48000, settings, 6);
  rig.Set({{0, 100.0f},
           {1, 1.0f},
           {2, -30.0f},
           {3, 0.5f},
           {4, 100.0f},
           {7, 0.5f},
           {8, 100.0f},
           {11, 0.5f}});
  const std::vector<float> in = DlyImpulse(256 * 60);
  const auto peaks = DlyPeaks(rig.Stream({in, in}, 256, 0));
  ASSERT_GE(peaks.size(), 3u);
  EXPECT_EQ(peaks[0].first, 4800u);
  EXPECT_NEAR(peaks[0].second, 2.0f, 1e-5f);
  EXPECT_EQ(peaks[1].first, 9600u);
  EXPECT_NEAR(peaks[1].second / peaks[0].second, 0.9f, 1e-5f);
  EXPECT_NEAR(peaks[2].second / peaks[1].second, 0.9f, 1e-5f);

  // Tap 2 asked for 10 ms sounds at its 60 ms floor.
  mwtest::EffectRig floor("MWARE/MultiTapDelay", 2, 48000, settings, 6);
  floor.Set({{8, 10.0f}, {9, 1.0f}, {10, -30.0f}});
  const auto floor_peaks = DlyPeaks(floor.Stream({in, in}, 256, 0));
  ASSERT_EQ(floor_peaks.size(), 1u);
  EXPECT_EQ(floor_peaks[0].first, 2880u);

  // A mono source feeds nothing into the line.
  mwtest::EffectRig mono("MWARE/MultiTapDelay", 1, 48000, settings, 6);
  mono.Set({{0, 20.0f}, {1, 1.0f}});
  for (float x : mono.Stream({in}, 256, 0)) ASSERT_EQ(x, 0.0f);
  int32_t in_channels = 0;
  int32_t out_channels = 0;
  mwDsp_GetChannels(mono.instance(), &in_channels, &out_channels);
  EXPECT_EQ(in_channels, 1);
  EXPECT_EQ(out_channels, 6);
}

TEST(DspDelayEffectTest, DelayAndEchoRunOnABus) {
  mwtest::EffectBusRig rig(2);
  rig.Feed(1, {DlyImpulse(256 * 10, 0.5f, kDlySettled), DlyImpulse(256 * 10, 0.5f, kDlySettled)});
  ASSERT_TRUE(rig.Attach(1, {{"MWARE/Delay", mwtest::EffectSettings({100.0f})},
                             {"MWARE/Echo", mwtest::EffectSettings({100.0f})}}));
  DspInstance* delay = rig.Find(1, "MWARE/Delay");
  mwDsp_SetParameter(delay, 0, 5.0f);
  mwDsp_ApplyParameters(delay);
  DspInstance* echo = rig.Find(1, "MWARE/Echo");
  mwDsp_SetParameter(echo, 0, 10.0f);
  mwDsp_SetParameter(echo, 1, 0.5f);
  mwDsp_ApplyParameters(echo);
  std::vector<std::vector<float>> out;
  rig.Run(10, 256, &out);
  // 240 + 480 samples, then echoes every 480 at half the level.
  EXPECT_NEAR(out[0][kDlySettled + 720], 0.5f, 1e-5f);
  EXPECT_NEAR(out[1][kDlySettled + 1200], 0.25f, 1e-5f);
  EXPECT_NEAR(out[0][kDlySettled + 1680], 0.125f, 1e-5f);
  EXPECT_NEAR(out[0][kDlySettled + 700], 0.0f, 1e-5f);
}

}  // namespace
