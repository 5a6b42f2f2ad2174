#include "middleware/mware/aura/effects/mwdsp_hpvs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/testsupport/configured_effect.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

using mwtest::Channels;
using EffectRig = mwtest::ConfiguredEffect;

const DspInterface* Hpvs() { return mwDspEffect_HeadphoneVirtualSurround(); }

// n channels of length samples, an impulse of height 1 at `at` in channel
// `channel`.
Channels HpvsImpulse(int32_t n, int32_t channel, size_t at, size_t length) {
  Channels c(static_cast<size_t>(n), std::vector<float>(length, 0.0f));
  c[static_cast<size_t>(channel)][at] = 1.0f;
  return c;
}

// The first sample above the threshold (the core's transforms leave
// rounding noise far below 1e-4 around a sound).
size_t HpvsFirstNonZero(const std::vector<float>& x, float threshold = 0.0f) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return i;
  return x.size();
}

double HpvsEnergy(const std::vector<float>& x) {
  double e = 0;
  for (float v : x) e += static_cast<double>(v) * v;
  return e;
}

// ---- The effect -------------------------------------------------------------------

TEST(HeadphoneVirtualSurroundTest, RefusesOtherRatesMonoOutputAndShortWork) {
  mwtest::ErrorCapture errors;
  const DspEffectConfig at44 = mwtest::ConfiguredEffectConfig(6, 2, 44100);
  EXPECT_EQ(Hpvs()->calculate_work_size(&at44), -1);
  EXPECT_TRUE(errors.Has("E2018072699:Virtual Surround Effect is usable only at 48 kHz output."))
      << errors.Dump();
  const DspEffectConfig mono = mwtest::ConfiguredEffectConfig(6, 1);
  EXPECT_EQ(Hpvs()->calculate_work_size(&mono), -1);
  EXPECT_TRUE(errors.Has("E2018072698:Virtual Surround Effect requires stereo output."))
      << errors.Dump();
  errors.Clear();
  std::vector<uint8_t> work(1 << 16);
  EXPECT_EQ(Hpvs()->create(&at44, work.data(), 1 << 16), nullptr);
  EXPECT_TRUE(errors.Has("E2018072699")) << errors.Dump();
  EXPECT_EQ(Hpvs()->create(nullptr, work.data(), 1 << 16), nullptr);
  EXPECT_TRUE(errors.Has("E2018072602:Invalid parameter.")) << errors.Dump();
  const DspEffectConfig good = mwtest::ConfiguredEffectConfig(6, 2);
  const int32_t size = Hpvs()->calculate_work_size(&good);
  ASSERT_GT(size, 0);
  EXPECT_EQ(Hpvs()->create(&good, work.data(), size - 1), nullptr);
  EXPECT_EQ(Hpvs()->create(&good, nullptr, size), nullptr);
  EXPECT_EQ(errors.Count("E2018072603:Failed to allocate memory."), 2) << errors.Dump();
  // 7.1 input takes the 8-channel layout; more than eight inputs count as 8.
  const DspEffectConfig eight = mwtest::ConfiguredEffectConfig(8, 2),
                        ten = mwtest::ConfiguredEffectConfig(10, 2);
  EXPECT_GT(Hpvs()->calculate_work_size(&eight), size + 2 * 128 * 4);
  EXPECT_EQ(Hpvs()->calculate_work_size(&ten), Hpvs()->calculate_work_size(&eight));
}

TEST(HeadphoneVirtualSurroundTest, LagsOneCoreBlockAndNeedsAResetToRun) {
  const DspEffectConfig config = mwtest::ConfiguredEffectConfig(6, 2);
  std::vector<uint8_t> work(static_cast<size_t>(Hpvs()->calculate_work_size(&config)));
  void* h = Hpvs()->create(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(h, nullptr);
  int32_t in = 0, out = 0;
  Hpvs()->get_channels(h, &in, &out);
  EXPECT_EQ(in, 6);
  EXPECT_EQ(out, 2);
  float zeros[256] = {};
  float l[256], r[256];
  const float* inputs[6] = {zeros, zeros, zeros, zeros, zeros, zeros};
  float* outputs[2] = {l, r};
  int32_t silent = 0;
  Hpvs()->process(h, inputs, outputs, 256, 0, &silent);
  EXPECT_EQ(silent, 1);  // never reset: nothing
  Hpvs()->destroy(h);

  // Centre impulse at 0 in blocks of 100 (not a divisor of 128): both ears
  // hear it 128 samples later at -3 dB.
  EffectRig rig(Hpvs(), config);
  const Channels result = rig.Run(HpvsImpulse(6, 2, 0, 400), 100, 2);
  EXPECT_EQ(HpvsFirstNonZero(result[0]), 128u);
  EXPECT_NEAR(result[0][128], 0.70710678f, 1e-5);
  EXPECT_EQ(result[1][128], result[0][128]);
}

TEST(HeadphoneVirtualSurroundTest, GainsAreGivenInDecibelsAndInputGainSkipsTheSurrounds) {
  struct Case {
    float centre_mode;  // settings value 0
    int32_t channel;
    double ratio;  // output level with +6.0206 dB input gain over the level without
  };
  const Case cases[] = {
      {0, 0, 2.0}, {0, 1, 2.0}, {0, 2, 2.0}, {0, 4, 1.0},
      {0, 5, 1.0}, {1, 0, 2.0}, {1, 2, 1.0},  // centre mode 1: the centre keeps its level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.centre_mode << " channel " << c.channel);
    int32_t settings[4] = {};
    memcpy(&settings[0], &c.centre_mode, sizeof(float));
    const DspEffectConfig config = mwtest::ConfiguredEffectConfig(6, 2, 48000, settings, 1);
    const Channels impulse = HpvsImpulse(6, c.channel, 5, 512);
    EffectRig plain(Hpvs(), config), stored(Hpvs(), config), louder(Hpvs(), config);
    stored.Set(MW_FX_HPVS_INPUT_GAIN, 6.0206f);  // not applied: no change
    louder.Set(MW_FX_HPVS_INPUT_GAIN, 6.0206f);
    louder.Apply();
    EXPECT_NEAR(louder.Get(MW_FX_HPVS_INPUT_GAIN), 6.0206f, 1e-4);
    const Channels a = plain.Run(impulse, 256, 2);
    const Channels b = stored.Run(impulse, 256, 2);
    const Channels d = louder.Run(impulse, 256, 2);
    const double base = HpvsEnergy(a[0]) + HpvsEnergy(a[1]);
    ASSERT_GT(base, 0.0);
    EXPECT_EQ(HpvsEnergy(b[0]) + HpvsEnergy(b[1]), base);
    EXPECT_NEAR((HpvsEnergy(d[0]) + HpvsEnergy(d[1])) / base, c.ratio * c.ratio, 1e-3);
  }
  // The output gain scales both ears; out-of-range indexes are ignored.
  EffectRig rig(Hpvs(), mwtest::ConfiguredEffectConfig(2, 2));
  EXPECT_NEAR(rig.Get(MW_FX_HPVS_OUTPUT_GAIN), 0.0f, 1e-6);
  rig.Set(MW_FX_HPVS_OUTPUT_GAIN, -6.0206f);
  rig.Set(MW_FX_HPVS_OUTPUT_GAIN, NAN);  // ignored
  rig.Set(99, 3.0f);
  EXPECT_EQ(rig.Get(99), 0.0f);
  rig.Apply();
  const Channels out = rig.Run(HpvsImpulse(2, 0, 0, 256), 256, 2);
  EXPECT_NEAR(out[0][128], 0.5f, 1e-4);  // the near ear of L, halved
}

TEST(HeadphoneVirtualSurroundTest, SettingsReachTheCoreOnlyAsFarAsTheirCountSays) {
  // A constant 1 on the centre and on the LFE channel, heard once the
  // 200 Hz low-pass of the common path has settled (its gain at 0 Hz is 1).
  // Option A (value 0) sends the centre to both ears at 0.70710677 instead
  // of spatialising it (0.5 + 0.5 on the straight-ahead response, doubled)
  // and adding it to the fold-down; option B (value 1) mixes the LFE
  // channel into the fold-down, at 0.70710677 there and again on the way
  // out.
  struct Case {
    float values[2];
    int32_t count;
    float ear;
  };
  const float k = 0.70710677f;
  const Case cases[] = {
      {{1, 1}, 0, k + k * k},            // A and B unread: centre spatialised and folded down
      {{1, 1}, 1, k},                    // A: centre direct only; LFE not heard
      {{1, 1}, 2, k + k * k},            // A and B: centre direct, LFE through the fold-down
      {{0, 1}, 2, k + 2 * k * k},        // B: centre and LFE folded down
      {{0.5f, 0.5f}, 2, k + 2 * k * k},  // A is the integer 0, B is set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "values " << c.values[0] << " " << c.values[1] << " count " << c.count);
    int32_t settings[4] = {};
    memcpy(settings, c.values, sizeof c.values);
    EffectRig rig(Hpvs(), mwtest::ConfiguredEffectConfig(6, 2, 48000, settings, c.count));
    Channels in(6, std::vector<float>(4096, 0.0f));
    in[2].assign(4096, 1.0f);
    in[3].assign(4096, 1.0f);
    const Channels out = rig.Run(in, 256, 2);
    EXPECT_NEAR(out[0][4000], c.ear, 1e-3);
    EXPECT_EQ(out[1][4000], out[0][4000]);
  }
}

TEST(HeadphoneVirtualSurroundTest, ReportsSilenceAfterItsTailAndRestartsClean) {
  EffectRig rig(Hpvs(), mwtest::ConfiguredEffectConfig(6, 2));
  Channels tone(6, std::vector<float>(256, 0.0f));
  for (size_t i = 0; i < 256; ++i) tone[0][i] = std::sin(0.2f * static_cast<float>(i));
  rig.Run(tone, 256, 2);
  int32_t silent_blocks = 0;
  // 512 samples of silence still play out (the last block of the tone
  // arrives 128 later); then silence is reported at once.
  const Channels tail =
      rig.Run(Channels(6, std::vector<float>(1024, 0.0f)), 128, 2, true, &silent_blocks);
  EXPECT_GT(HpvsEnergy(tail[0]), 0.0);
  EXPECT_EQ(silent_blocks, 4);
  // The next sound starts from a cleared core: nothing of the tone's end.
  const Channels click = HpvsImpulse(6, 2, 200, 512);
  const Channels out = rig.Run(click, 256, 2);
  EXPECT_EQ(HpvsFirstNonZero(out[0], 1e-4f), 128u + 200u);
}

TEST(HeadphoneVirtualSurroundTest, RendersAFiveOneBusToHeadphones) {
  EXPECT_EQ(mwDspRegistry_Find("MWARE/HeadphoneVirtualSurround"), Hpvs());
  // Only the left surround sounds: the left ear hears it first and louder;
  // bus channels past the two outputs are cleared.
  Channels signal(6, std::vector<float>(1024, 0.0f));
  for (size_t i = 0; i < 1024; ++i) signal[4][i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  {
    mwtest::EffectBusRig bus(6);
    ASSERT_TRUE(bus.Attach(1, {{"MWARE/HeadphoneVirtualSurround", {}}}));
    bus.Feed(1, signal);
    Channels out;
    bus.Run(4, 256, &out);
    EXPECT_GT(HpvsEnergy(out[0]), 1.5 * HpvsEnergy(out[1]));
    EXPECT_GT(HpvsEnergy(out[1]), 0.0);
    // Apart from the mixer's denormal guard on the first two samples of a
    // step: nothing on the other channels, and nothing before the first
    // core block is out.
    for (size_t i = 0; i < 1024; ++i) {
      if (i % 256 < 2) continue;
      ASSERT_EQ(out[4][i], 0.0f) << i;
      if (i < 128) {
        ASSERT_EQ(out[0][i], 0.0f) << i;
      }
    }
  }
}

}  // namespace
