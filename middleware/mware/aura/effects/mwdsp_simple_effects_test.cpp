#include "middleware/mware/aura/effects/mwdsp_simple_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/testsupport/configured_effect.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"

namespace {

using mwtest::Channels;
using EffectRig = mwtest::ConfiguredEffect;

std::vector<float> SimpleFxConstant(size_t n, float v) { return std::vector<float>(n, v); }

TEST(SimpleEffectsTest, WorkSizeAndCreateRefuseBadConfigurationsAndShortWork) {
  const DspInterface* effects[] = {mwDspEffect_Distortion(), mwDspEffect_BitCrusher(),
                                   mwDspEffect_Matrix(), mwDspEffect_Surrounder()};
  for (const DspInterface* ops : effects) {
    SCOPED_TRACE(ops->get_name());
    EXPECT_EQ(ops->calculate_work_size(nullptr), -1);
    for (int32_t zero = 0; zero < 4; ++zero) {
      DspEffectConfig c = mwtest::ConfiguredEffectConfig(2, 2);
      int32_t* fields[] = {&c.input_channels, &c.output_channels, &c.sampling_rate,
                           &c.max_samples_per_call};
      *fields[zero] = 0;
      EXPECT_EQ(ops->calculate_work_size(&c), -1) << "count " << zero;
    }
    const DspEffectConfig c = mwtest::ConfiguredEffectConfig(2, 2);
    const int32_t size = ops->calculate_work_size(&c);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    EXPECT_EQ(ops->create(&c, work.data(), size - 1), nullptr);
    EXPECT_EQ(ops->create(&c, nullptr, size), nullptr);
    EXPECT_EQ(ops->create(nullptr, work.data(), size), nullptr);
    void* h = ops->create(&c, work.data(), size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
    // An index out of range is ignored and reads as 0.
    ops->set_parameter(h, 99, 5.0f);
    EXPECT_EQ(ops->get_parameter(h, 99), 0.0f);
    EXPECT_EQ(ops->get_parameter(h, -1), 0.0f);
  }
  // The bit crusher holds three values per output channel.
  const DspEffectConfig two = mwtest::ConfiguredEffectConfig(2, 2),
                        eight = mwtest::ConfiguredEffectConfig(2, 8);
  EXPECT_GT(mwDspEffect_BitCrusher()->calculate_work_size(&eight),
            mwDspEffect_BitCrusher()->calculate_work_size(&two));
}

TEST(SimpleEffectsTest, DistortionFollowsItsCurve) {
  struct Case {
    float drive, dry, wet, output, x, y;
  };
  // y = (clamp(x g, -c, c) wet + x dry) out; g = 10^(drive/20), c = 10^(-drive/40).
  const Case cases[] = {
      {48.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0630957f},  // clipped at 10^(-48/40)
      {48.0f, 0.0f, 1.0f, 1.0f, -0.5f, -0.0630957f},
      {48.0f, 0.0f, 1.0f, 1.0f, 0.0001f, 0.0251189f},  // 251.19 times, below the clip
      {0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f},
      {0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 2.0f},          // clip 1, output gain 2
      {0.0f, 1.0f, 0.0f, 1.0f, 3.0f, 3.0f},          // dry only: not clipped
      {100.0f, 5.0f, 1.0f, 1.0f, 0.5f, 0.5630957f},  // drive 48 and dry 1 at most
      {NAN, 0.0f, 1.0f, 1.0f, 2.0f, 1.0f},           // not a number: drive 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drive " << c.drive << " x " << c.x);
    EffectRig rig(mwDspEffect_Distortion(), mwtest::ConfiguredEffectConfig(2, 2));
    ASSERT_NE(rig.handle(), nullptr);
    rig.Set(MW_FX_DISTORTION_DRIVE, c.drive);
    rig.Set(MW_FX_DISTORTION_DRY, c.dry);
    rig.Set(MW_FX_DISTORTION_WET, c.wet);
    rig.Set(MW_FX_DISTORTION_OUTPUT, c.output);
    rig.Apply();
    const Channels out = rig.Run({SimpleFxConstant(40, c.x), SimpleFxConstant(40, -c.x)}, 16, 2);
    EXPECT_NEAR(out[0][39], c.y, 2e-5);
    EXPECT_NEAR(out[1][0], -c.y, 2e-5);
  }
  // Defaults: drive 0.5 dB, dry and wet 0.71, output 0.5; stored values do
  // nothing until applied.
  EffectRig rig(mwDspEffect_Distortion(), mwtest::ConfiguredEffectConfig(1, 1));
  EXPECT_FLOAT_EQ(rig.Get(MW_FX_DISTORTION_DRIVE), 0.5f);
  rig.Set(MW_FX_DISTORTION_OUTPUT, 0.0f);
  const Channels out = rig.Run({SimpleFxConstant(4, 0.2f)}, 4, 1);
  const float g = std::pow(10.0f, 0.5f / 20.0f);
  EXPECT_NEAR(out[0][3], (0.2f * g * 0.71f + 0.2f * 0.71f) * 0.5f, 1e-6);
}

TEST(SimpleEffectsTest, BitCrusherQuantisesTheHeldMean) {
  struct Case {
    float bits, hold;
    std::vector<float> x, y;
  };
  // Drive 0 dB (clip at 1), dry 0, wet 1, output 0 dB.
  const Case cases[] = {
      // m = 4: 1.2 rounds to 1; halves (1.5, 2.5) away from zero.
      {2,
       1,
       {0.3f, -0.3f, 0.375f, -0.375f, 0.1f, 0.625f, -0.625f},
       {0.25f, -0.25f, 0.5f, -0.5f, 0.0f, 0.75f, -0.75f}},
      // The mean of four samples appears at the fourth, held until the next.
      {3,
       4,
       {0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.9f, 0.9f, 0.9f},
       {0.0f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.875f}},
      // Clipped at 1 before holding; bits above 24 count as 24.
      {30, 1, {2.0f, 0.123456f}, {1.0f, 0.123456f}},
      {1.9f, 2.7f, {0.4f, 0.4f}, {0.0f, 0.5f}},  // 1 bit, hold 2: whole parts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " hold " << c.hold);
    EffectRig rig(mwDspEffect_BitCrusher(), mwtest::ConfiguredEffectConfig(1, 1));
    rig.Set(MW_FX_BITCRUSHER_DRIVE, 0.0f);
    rig.Set(MW_FX_BITCRUSHER_BITS, c.bits);
    rig.Set(MW_FX_BITCRUSHER_HOLD, c.hold);
    rig.Set(MW_FX_BITCRUSHER_DRY, 0.0f);
    rig.Set(MW_FX_BITCRUSHER_WET, 1.0f);
    rig.Set(MW_FX_BITCRUSHER_OUTPUT, 0.0f);
    rig.Apply();
    // Blocks of 3 carry the hold across calls.
    const Channels out = rig.Run({c.x}, 3, 1);
    for (size_t i = 0; i < c.y.size(); ++i) EXPECT_NEAR(out[0][i], c.y[i], 1e-6) << i;
  }
}

TEST(SimpleEffectsTest, BitCrusherAtFullResolutionIsNearlyTransparentAndKeepsItsHoldOverSilence) {
  EffectRig rig(mwDspEffect_BitCrusher(), mwtest::ConfiguredEffectConfig(2, 2));
  rig.Set(MW_FX_BITCRUSHER_DRIVE, 0.0f);
  rig.Set(MW_FX_BITCRUSHER_BITS, 24.0f);
  rig.Set(MW_FX_BITCRUSHER_HOLD, 1.0f);
  rig.Set(MW_FX_BITCRUSHER_DRY, 0.0f);
  rig.Set(MW_FX_BITCRUSHER_WET, 1.0f);
  rig.Set(MW_FX_BITCRUSHER_OUTPUT, 0.0f);
  rig.Apply();
  std::vector<float> tone(512);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.7f * std::sin(0.05f * static_cast<float>(i));
  const Channels out = rig.Run({tone, tone}, 256, 2);
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(out[1][i], tone[i], 6e-8) << i;

  // Output gain in dB: -6.0206 dB halves.
  rig.Set(MW_FX_BITCRUSHER_OUTPUT, -6.0206f);
  rig.Set(MW_FX_BITCRUSHER_HOLD, 4.0f);
  rig.Apply();
  const Channels half = rig.Run({SimpleFxConstant(2, 0.5f)}, 2, 1);
  EXPECT_NEAR(half[0][1], 0.5f * 0.7f * std::sin(0.05f * 511.0f), 1e-6);  // still held
  // Silent input reports silence at once and keeps the partial mean: the
  // next two samples complete the hold of four.
  int32_t silent_blocks = 0;
  rig.Run({SimpleFxConstant(256, 0.0f)}, 256, 1, true, &silent_blocks);
  EXPECT_EQ(silent_blocks, 1);
  const Channels after = rig.Run({SimpleFxConstant(2, 0.5f)}, 2, 1);
  EXPECT_NEAR(after[0][1], 0.25f, 1e-6);
}

TEST(SimpleEffectsTest, MatrixClampsOnStoringAndMixesInputsIntoOutputs) {
  EffectRig rig(mwDspEffect_Matrix(), mwtest::ConfiguredEffectConfig(3, 2));
  EXPECT_EQ(rig.Get(0), 1.0f);
  EXPECT_EQ(rig.Get(9), 1.0f);
  EXPECT_EQ(rig.Get(1), 0.0f);
  rig.Set(9, 2.0f);
  EXPECT_EQ(rig.Get(9), 1.0f);
  rig.Set(8, -0.5f);
  EXPECT_EQ(rig.Get(8), 0.0f);
  rig.Set(8, NAN);
  EXPECT_EQ(rig.Get(8), 0.0f);
  int32_t in = 0, out_count = 0;
  mwDspEffect_Matrix()->get_channels(rig.handle(), &in, &out_count);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out_count, 2);

  // Before apply the identity still runs: in 0 -> out 0, in 1 -> out 1.
  const Channels input = {SimpleFxConstant(8, 0.5f), SimpleFxConstant(8, 0.25f),
                          SimpleFxConstant(8, 0.125f)};
  Channels out = rig.Run(input, 8, 2);
  EXPECT_FLOAT_EQ(out[0][7], 0.5f);
  EXPECT_FLOAT_EQ(out[1][7], 0.25f);
  // out 0 = 0.5 in0 + 1 in2; out 1 = 0.3 in0 + 0 in1 + 0.8 in2.
  rig.Set(0 * 8 + 0, 0.5f);
  rig.Set(0 * 8 + 1, 0.3f);
  rig.Set(1 * 8 + 1, 0.0f);
  rig.Set(2 * 8 + 0, 1.0f);
  rig.Set(2 * 8 + 1, 0.8f);
  rig.Apply();
  out = rig.Run(input, 8, 2);
  EXPECT_FLOAT_EQ(out[0][3], 0.5f * 0.5f + 0.125f);
  EXPECT_FLOAT_EQ(out[1][3], 0.3f * 0.5f + 0.8f * 0.125f);
  int32_t silent_blocks = 0;
  rig.Run(input, 8, 2, true, &silent_blocks);
  EXPECT_EQ(silent_blocks, 1);
}

struct SurrounderCase {
  float mode;
  float gain;
  float left_surround;  // for L = 0.5, R = 0.25
  float right_surround;
};

TEST(SimpleEffectsTest, SurrounderMakesSurroundsFromTheStereoInput) {
  const SurrounderCase cases[] = {
      {0, 1.0f, 0.5f, 0.25f},     // straight
      {1, 2.0f, 0.5f, 1.0f},      // crossed
      {2, 1.0f, 0.25f, -0.25f},   // difference
      {7, 0.5f, 0.25f, 0.125f},   // any other mode: straight
      {1.9f, 1.0f, 0.25f, 0.5f},  // the mode's whole part
  };
  for (const SurrounderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    EffectRig rig(mwDspEffect_Surrounder(), mwtest::ConfiguredEffectConfig(2, 6));
    rig.Set(MW_FX_SURROUNDER_MODE, c.mode);
    rig.Set(MW_FX_SURROUNDER_GAIN, c.gain);
    rig.Apply();
    const Channels out = rig.Run({SimpleFxConstant(64, 0.5f), SimpleFxConstant(64, 0.25f)}, 32, 6);
    EXPECT_EQ(out[0][10], 0.5f);
    EXPECT_EQ(out[1][10], 0.25f);
    EXPECT_EQ(out[2][10], 0.0f);
    EXPECT_EQ(out[3][10], 0.0f);
    EXPECT_FLOAT_EQ(out[4][63], c.left_surround);
    EXPECT_FLOAT_EQ(out[5][63], c.right_surround);
  }
  // Difference mode with identical sides: silent surrounds.
  EffectRig rig(mwDspEffect_Surrounder(), mwtest::ConfiguredEffectConfig(2, 6));
  rig.Set(MW_FX_SURROUNDER_MODE, 2.0f);
  rig.Apply();
  std::vector<float> tone(300);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.1f * static_cast<float>(i));
  const Channels out = rig.Run({tone, tone}, 256, 6);
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(out[4][i], 0.0f) << i;
  int32_t in = 0, out_count = 0;
  mwDspEffect_Surrounder()->get_channels(rig.handle(), &in, &out_count);
  EXPECT_EQ(in, 2);
  EXPECT_EQ(out_count, 6);
}

TEST(SimpleEffectsTest, SurrounderDelaysTheSurroundsAndPlaysOutItsLine) {
  // Settings word 0: the longest delay, 10 ms = 480 samples.
  const float longest_ms = 10.0f;
  int32_t settings[4] = {};
  memcpy(&settings[0], &longest_ms, sizeof longest_ms);
  const DspEffectConfig config = mwtest::ConfiguredEffectConfig(2, 6, 48000, settings, 1);
  const DspEffectConfig bare = mwtest::ConfiguredEffectConfig(2, 6);
  EXPECT_GE(mwDspEffect_Surrounder()->calculate_work_size(&config),
            mwDspEffect_Surrounder()->calculate_work_size(&bare) + 2 * 480 * 4);
  EffectRig rig(mwDspEffect_Surrounder(), config);
  rig.Set(MW_FX_SURROUNDER_DELAY, 2.0f);  // 96 samples
  rig.Apply();
  std::vector<float> impulse(600, 0.0f);
  impulse[5] = 1.0f;
  Channels out = rig.Run({impulse, SimpleFxConstant(600, 0.0f)}, 256, 6);
  for (size_t i = 0; i < 600; ++i) {
    ASSERT_EQ(out[0][i], impulse[i]) << i;  // the front is not delayed
    ASSERT_EQ(out[4][i], i == 101 ? 1.0f : 0.0f) << i;
  }
  // A delay beyond the line: the line's 480 samples.
  rig.Set(MW_FX_SURROUNDER_DELAY, 400.0f);
  rig.Apply();
  std::vector<float> late(800, 0.0f);
  late[0] = 1.0f;
  out = rig.Run({late, SimpleFxConstant(800, 0.0f)}, 256, 6);
  EXPECT_EQ(out[4][480], 1.0f);

  // Silent input: the line plays out for its 480 samples (two blocks of
  // 256), then silence is reported at once.
  std::vector<float> last(256, 0.0f);
  last[200] = 1.0f;
  rig.Run({last, SimpleFxConstant(256, 0.0f)}, 256, 6);
  int32_t silent_blocks = 0;
  out = rig.Run({SimpleFxConstant(1024, 0.0f)}, 256, 6, true, &silent_blocks);
  EXPECT_EQ(silent_blocks, 2);
  EXPECT_EQ(out[4][200 + 480 - 256], 1.0f);
  rig.Run({SimpleFxConstant(256, 0.0f)}, 256, 6, true, &silent_blocks);
  EXPECT_EQ(silent_blocks, 1);
  // Without a line the surrounds follow the input only while it sounds.
  EffectRig bare_rig(mwDspEffect_Surrounder(), bare);
  bare_rig.Set(MW_FX_SURROUNDER_DELAY, 5.0f);  // beyond the empty line: no delay
  bare_rig.Apply();
  out = bare_rig.Run({SimpleFxConstant(8, 0.5f)}, 8, 6);
  EXPECT_EQ(out[4][0], 0.5f);
  EXPECT_EQ(out[5][0], 0.0f);
  bare_rig.Run({SimpleFxConstant(8, 0.0f)}, 8, 6, true, &silent_blocks);
  EXPECT_EQ(silent_blocks, 1);
}

TEST(SimpleEffectsTest, EffectsRunOnAMixerBus) {
  // The registry lists them among the built-ins, at their positions.
  EXPECT_EQ(mwDspRegistry_Find("MWARE/Distortion"), mwDspEffect_Distortion());
  EXPECT_EQ(mwDspRegistry_Find("MWARE/BitCrusher"), mwDspEffect_BitCrusher());
  EXPECT_EQ(mwDspRegistry_Find("MWARE/Matrix"), mwDspEffect_Matrix());
  EXPECT_EQ(mwDspRegistry_Find("MWARE/Surrounder"), mwDspEffect_Surrounder());
  std::vector<float> ramp(1024);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = -1.0f + 2.0f * static_cast<float>(i) / 1024;
  const std::vector<float> quarter = SimpleFxConstant(1024, 0.25f);
  // Every send adds +-2^-20 to the first two samples of a step: those are
  // left out of the comparisons.
  auto compare = [](const std::vector<float>& got, auto expected) {
    for (size_t i = 0; i < got.size(); ++i) {
      if (i % 256 >= 2) {
        ASSERT_NEAR(got[i], expected(i), 1e-6) << i;
      }
    }
  };
  {
    // Distortion then BitCrusher: drive 12 dB clips the ramp at 10^(-12/40),
    // then 3 bits with hold 1 quantise it.
    mwtest::EffectBusRig bus(2);
    ASSERT_TRUE(bus.Attach(1, {{"MWARE/Distortion", {}}, {"MWARE/BitCrusher", {}}}));
    bus.Feed(1, {ramp, quarter});
    DspInstance* d = bus.Find(1, "MWARE/Distortion");
    DspInstance* b = bus.Find(1, "MWARE/BitCrusher");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(b, nullptr);
    const float values_d[] = {12.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) mwDsp_SetParameter(d, i, values_d[i]);
    mwDsp_ApplyParameters(d);
    const float values_b[] = {0.0f, 3.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    for (int32_t i = 0; i < 6; ++i) mwDsp_SetParameter(b, i, values_b[i]);
    mwDsp_ApplyParameters(b);
    Channels out;
    bus.Run(4, 256, &out);
    const float g = std::pow(10.0f, 12.0f / 20.0f), c = std::pow(10.0f, -12.0f / 40.0f);
    compare(out[0], [&](size_t i) {
      const float clipped = std::fmin(std::fmax(ramp[i] * g, -c), c);
      return std::round(clipped * 8.0f) / 8.0f;
    });
    compare(out[1], [&](size_t) { return 0.5f; });  // 0.25 * 3.98 clips at 0.501: 4 of 8
  }
  {
    // Matrix on a stereo bus: the sides swapped, the left at half.
    mwtest::EffectBusRig bus(2);
    ASSERT_TRUE(bus.Attach(1, {{"MWARE/Matrix", {}}}));
    bus.Feed(1, {ramp, quarter});
    DspInstance* m = bus.Find(1, "MWARE/Matrix");
    mwDsp_SetParameter(m, 0, 0.0f);
    mwDsp_SetParameter(m, 1, 0.5f);
    mwDsp_SetParameter(m, 8, 1.0f);
    mwDsp_SetParameter(m, 9, 0.0f);
    mwDsp_ApplyParameters(m);
    Channels out;
    bus.Run(4, 256, &out);
    compare(out[0], [&](size_t) { return 0.25f; });
    compare(out[1], [&](size_t i) { return 0.5f * ramp[i]; });
  }
  {
    // Surrounder on a 5.1 bus, crossed at gain 0.5 without delay.
    mwtest::EffectBusRig bus(6);
    ASSERT_TRUE(bus.Attach(1, {{"MWARE/Surrounder", {}}}));
    bus.Feed(1, {ramp, quarter});
    DspInstance* s = bus.Find(1, "MWARE/Surrounder");
    mwDsp_SetParameter(s, MW_FX_SURROUNDER_MODE, 1.0f);
    mwDsp_SetParameter(s, MW_FX_SURROUNDER_GAIN, 0.5f);
    mwDsp_ApplyParameters(s);
    Channels out;
    bus.Run(4, 256, &out);
    compare(out[0], [&](size_t i) { return ramp[i]; });
    compare(out[2], [&](size_t) { return 0.0f; });
    compare(out[4], [&](size_t) { return 0.125f; });
    compare(out[5], [&](size_t i) { return 0.5f * ramp[i]; });
  }
}

}  // namespace
