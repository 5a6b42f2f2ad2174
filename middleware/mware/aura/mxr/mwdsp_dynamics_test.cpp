#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"
#include "middleware/mware/dsp/mwdsp_math.h"

namespace {

// Keeps the level-table records the test touches and puts them back.
class DynLevelTableGuard {
 public:
  explicit DynLevelTableGuard(std::vector<int32_t> ids) : ids_(std::move(ids)) {
    for (int32_t id : ids_) {
      saved_.emplace_back(MW_DSP_PRESET_WORDS);
      mwDsp_GetPreset(saved_.back().data(), id);
    }
  }
  ~DynLevelTableGuard() {
    for (size_t i = 0; i < ids_.size(); ++i) mwDsp_SetPreset(ids_[i], saved_[i].data());
  }

 private:
  std::vector<int32_t> ids_;
  std::vector<std::vector<uint32_t>> saved_;
};

float DynRecordFloat(int32_t id, int32_t word) {
  uint32_t words[MW_DSP_PRESET_WORDS];
  mwDsp_GetPreset(words, id);
  float v;
  memcpy(&v, &words[word], sizeof v);
  return v;
}

uint32_t DynRecordValid(int32_t id) {
  uint32_t words[MW_DSP_PRESET_WORDS];
  mwDsp_GetPreset(words, id);
  return words[0];
}

std::vector<float> DynConstant(float v) { return std::vector<float>(256, v); }

TEST(DspDynamicsTest, CompressorFollowsItsStaticCurve) {
  // Constant input: its RMS is its level; attack and release 0 give the
  // static gain at once. out = ((x - T) / R + T) x output gain above T.
  struct Case {
    float threshold, ratio, output_gain, level, want;
  };
  const Case cases[] = {
      {0.5f, 2.0f, 1.0f, 0.9f, 0.7f},  {0.5f, 4.0f, 1.0f, 1.0f, 0.625f},
      {0.5f, 2.0f, 1.0f, 0.3f, 0.3f},  {0.5f, 2.0f, 2.0f, 0.9f, 1.4f},
      {0.25f, 1.0f, 1.0f, 0.8f, 0.8f}, {0.0f, 8.0f, 1.0f, 0.8f, 0.8f},  // threshold 0: off
      {2.0f, 2.0f, 1.0f, 1.2f, 1.1f},  // the threshold is applied as 1
  };
  for (const Case& c : cases) {
    mwtest::EffectRig rig("MWARE/Compressor", 2);
    ASSERT_TRUE(rig.ok());
    rig.Set({{0, c.threshold}, {1, c.ratio}, {4, c.output_gain}});
    std::vector<std::vector<float>> out;
    EXPECT_EQ(rig.Process({DynConstant(c.level), DynConstant(-c.level)}, 256, &out), 0);
    EXPECT_NEAR(out[0][0], c.want, 1e-5f) << c.threshold << " " << c.ratio << " " << c.level;
    EXPECT_NEAR(out[1][255], -c.want, 1e-5f);
  }
}

TEST(DspDynamicsTest, CompressorAtRatioOneIsTransparentAndAttackRampsTheGain) {
  mwtest::EffectRig plain("MWARE/Compressor", 2);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> signal(256);
  for (float& x : signal) x = noise(random);
  std::vector<std::vector<float>> out;
  plain.Process({signal, signal}, 256, &out);
  EXPECT_EQ(out[0], signal);

  // Attack 10 ms = 480 samples: after one block of 256 the gain has moved
  // 256/480 of the way to the target, ramped from 1 across the block.
  mwtest::EffectRig slow("MWARE/Compressor", 2);
  slow.Set({{0, 0.5f}, {1, 2.0f}, {2, 10.0f}});
  slow.Process({DynConstant(0.9f), DynConstant(0.9f)}, 256, &out);
  const float target = 0.7f / 0.9f;
  const float gain = 1.0f + (256.0f / 480.0f) * (target - 1.0f);
  EXPECT_NEAR(out[0][0], 0.9f, 1e-6f);
  EXPECT_NEAR(out[0][128], 0.9f * (1.0f + 0.5f * (gain - 1.0f)), 1e-5f);
  // The next block starts where the last ended.
  slow.Process({DynConstant(0.9f), DynConstant(0.9f)}, 256, &out);
  EXPECT_NEAR(out[0][0], 0.9f * gain, 1e-5f);
  // Silent input relaxes the gain and reports silence.
  EXPECT_EQ(slow.Process({}, 256, &out), 1);

  // Release 20 ms = 960 samples: from the compressed gain g a quiet block
  // (target 1) moves to g + 256/960 (1 - g).
  mwtest::EffectRig release("MWARE/Compressor", 1);
  release.Set({{0, 0.5f}, {1, 2.0f}, {3, 20.0f}});
  release.Process({DynConstant(0.9f)}, 256, &out);  // attack 0: g at once
  release.Process({DynConstant(0.1f)}, 256, &out);
  const float released = target + (256.0f / 960.0f) * (1.0f - target);
  EXPECT_NEAR(out[0][0], 0.1f * target, 1e-6f);
  EXPECT_NEAR(out[0][255], 0.1f * (target + (255.0f / 256.0f) * (released - target)), 1e-6f);
}

TEST(DspDynamicsTest, ChannelLinkPullsGainsTowardTheSmallest) {
  for (float link : {0.0f, 0.5f, 1.0f}) {
    mwtest::EffectRig rig("MWARE/Compressor", 2);
    rig.Set({{0, 0.5f}, {1, 2.0f}, {5, link}});
    std::vector<std::vector<float>> out;
    rig.Process({DynConstant(0.9f), DynConstant(0.2f)}, 256, &out);
    const float loud_gain = 0.7f / 0.9f;
    EXPECT_NEAR(out[0][0], 0.7f, 1e-5f);
    // Linked at once (attack and release 0), and held in the next block.
    const float linked = 0.2f * ((1.0f - link) + link * loud_gain);
    EXPECT_NEAR(out[1][0], linked, 1e-5f) << link;
    rig.Process({DynConstant(0.9f), DynConstant(0.2f)}, 256, &out);
    EXPECT_NEAR(out[1][0], linked, 1e-5f) << link;
    EXPECT_NEAR(out[1][255], linked, 1e-5f) << link;
  }
}

TEST(DspDynamicsTest, CompressorSideChainFilterCompressesOnlyItsBand) {
  // A high-pass side chain at 4 kHz: a low tone passes unchanged; a high
  // one is compressed.
  mwtest::EffectRig rig("MWARE/Compressor", 1);
  rig.Set({{0, 0.1f}, {1, 100.0f}, {6, 2.0f}, {7, 4000.0f}, {8, 0.7071f}});
  std::vector<float> low(256);
  for (size_t i = 0; i < low.size(); ++i)
    low[i] = 0.5f * std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 256.0f);
  std::vector<std::vector<float>> out;
  rig.Process({low}, 256, &out);
  double error = 0.0;
  for (size_t i = 0; i < low.size(); ++i)
    error = std::max(error, std::fabs(static_cast<double>(out[0][i]) - low[i]));
  EXPECT_LT(error, 0.01);
  EXPECT_GT(error, 0.0);  // the filtered part did see a gain below 1

  // A tone far above the corner is (almost) all filtered part: its level
  // comes out near the gain of its level, 0.5/sqrt(2) RMS against
  // threshold 0.1 at ratio 100 (the filter's phase aside).
  mwtest::EffectRig high("MWARE/Compressor", 1);
  high.Set({{0, 0.1f}, {1, 100.0f}, {6, 2.0f}, {7, 1000.0f}, {8, 0.7071f}});
  std::vector<float> tone(256);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 4.0f + 0.5f);
  high.Process({tone}, 256, &out);
  high.Process({tone}, 256, &out);  // past the filter's start
  const float rms = 0.5f / std::sqrt(2.0f);
  const float gain = ((rms - 0.1f) / 100.0f + 0.1f) / rms;
  float peak = 0.0f;
  for (float x : out[0]) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f * gain, 0.5f * gain * 0.1f);
}

TEST(DspDynamicsTest, LimiterHoldsTheCeilingInBothLevelModes) {
  struct Case {
    int32_t mode;
    float threshold;
    float want_peak;
  };
  // Peak mode: a sine of peak 0.8 comes out at peak 0.5. RMS mode: its RMS
  // 0.8/sqrt(2) is brought to 0.5, so its peak becomes 0.5 sqrt(2).
  const Case cases[] = {{0, 0.5f, 0.5f}, {1, 0.5f, 0.5f * std::sqrt(2.0f)}, {2, 0.5f, 0.8f}};
  std::vector<float> sine(256);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.8f * std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 64.0f);
  for (const Case& c : cases) {
    mwtest::EffectRig rig("MWARE/Limiter", 2);
    ASSERT_TRUE(rig.ok());
    rig.Set({{0, c.threshold}, {5, static_cast<float>(c.mode)}});
    std::vector<std::vector<float>> out;
    rig.Process({sine, sine}, 256, &out);
    float peak = 0.0f;
    for (float x : out[0]) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, c.want_peak, 1e-4f) << "mode " << c.mode;
  }
}

TEST(DspDynamicsTest, AnalyzerPublishesItsBusLevelsForACompressorOnAnotherBus) {
  DynLevelTableGuard guard({1, 5});
  mwtest::EffectBusRig rig(2);
  const std::vector<float> key0(1024, 0.9f);
  const std::vector<float> key1(1024, 0.6f);
  const std::vector<float> quiet(1024, 0.2f);
  rig.Feed(1, {key0, key1});    // the key signal
  rig.Feed(2, {quiet, quiet});  // quiet on its own
  std::vector<int32_t> side = mwtest::EffectSettings({0.0f, 1.0f});
  ASSERT_TRUE(rig.Attach(1, {{"MWARE/AmplitudeAnalyzer", {}}}));
  ASSERT_TRUE(rig.Attach(2, {{"MWARE/Compressor", side}}));
  DspInstance* analyzer = rig.Find(1, "MWARE/AmplitudeAnalyzer");
  mwDsp_SetParameter(analyzer, 0, 1.0f);  // publishes as id 1, as the bus number
  mwDsp_ApplyParameters(analyzer);
  DspInstance* compressor = rig.Find(2, "MWARE/Compressor");
  mwDsp_SetParameter(compressor, 0, 0.5f);
  mwDsp_SetParameter(compressor, 1, 2.0f);
  mwDsp_SetParameter(compressor, 5, 0.0f);
  mwDsp_ApplyParameters(compressor);
  std::vector<std::vector<float>> out;
  rig.Run(3, 256, &out);
  EXPECT_EQ(DynRecordValid(1), 1u);
  EXPECT_NEAR(DynRecordFloat(1, 1), 0.81f, 1e-5f);  // channel 0 peak power
  EXPECT_NEAR(DynRecordFloat(1, 2), 0.9f, 1e-5f);   // channel 0 RMS
  EXPECT_NEAR(DynRecordFloat(1, 6), 0.6f, 1e-5f);   // channel 1 RMS
  // Master = bus 1 (analyser passes it) + bus 2 compressed by the key's
  // levels: channel 0 by 0.7/0.9, channel 1 by (0.55/0.6).
  EXPECT_NEAR(out[0][512 + 100], 0.9f + 0.2f * (0.7f / 0.9f), 1e-4f);
  EXPECT_NEAR(out[1][512 + 100], 0.6f + 0.2f * (0.55f / 0.6f), 1e-4f);

  // An id beyond the table reads no levels: the compressor sees level 0
  // even though its own input is loud.
  mwtest::EffectRig beyond("MWARE/Compressor", 1, 48000, mwtest::EffectSettings({0.0f, 64.0f}));
  beyond.Set({{0, 0.1f}, {1, 4.0f}});
  std::vector<std::vector<float>> alone;
  beyond.Process({DynConstant(0.9f)}, 256, &alone);
  EXPECT_NEAR(alone[0][0], 0.9f, 1e-6f);
}

TEST(DspDynamicsTest, AnalyzerPublishesZerosForSilenceAndOnlyUnderValidIds) {
  DynLevelTableGuard guard({5});
  mwtest::EffectRig rig("MWARE/AmplitudeAnalyzer", 2);
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(rig.Get(0), -1.0f);
  EXPECT_EQ(rig.Get(1), 0.0f);
  rig.Set({{0, 5.0f}});
  std::vector<std::vector<float>> out;
  EXPECT_EQ(rig.Process({DynConstant(0.5f), DynConstant(-0.25f)}, 256, &out), 0);
  EXPECT_EQ(out[1], DynConstant(-0.25f));
  EXPECT_EQ(DynRecordValid(5), 1u);
  EXPECT_NEAR(DynRecordFloat(5, 5), 0.0625f, 1e-7f);
  EXPECT_EQ(rig.Process({}, 256, &out), 1);
  EXPECT_EQ(DynRecordValid(5), 1u);
  EXPECT_EQ(DynRecordFloat(5, 1), 0.0f);
  EXPECT_EQ(DynRecordFloat(5, 6), 0.0f);
  // Ids 0 and 64 are no records: nothing is published or read there.
  rig.Set({{0, 64.0f}});
  rig.Process({DynConstant(0.5f), DynConstant(0.5f)}, 256, &out);
  EXPECT_EQ(DynRecordValid(64), 0u);
  EXPECT_EQ(DynRecordValid(0), 0u);
}

}  // namespace
