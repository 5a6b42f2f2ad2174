#include "middleware/mware/aura/mxr/mwmxr_dsp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/aura/testsupport/effect_rig.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

const char* const kRegistryTestNames[MW_DSP_NUM_BUILTINS] = {"MWARE/Biquad",
                                                             "MWARE/Bandpass",
                                                             "MWARE/Delay",
                                                             "MWARE/Echo",
                                                             "MWARE/PitchShifter",
                                                             "MWARE/Reverb",
                                                             "MWARE/Chorus",
                                                             "MWARE/Flanger",
                                                             "MWARE/Distortion",
                                                             "MWARE/Compressor",
                                                             "MWARE/3BandsEQ",
                                                             "MWARE/32BandsEQ",
                                                             "MWARE/AmplitudeAnalyzer",
                                                             "MWARE/Surrounder",
                                                             "MWARE/I3DL2Reverb",
                                                             "MWARE/MultiTapDelay",
                                                             "MWARE/Limiter",
                                                             "MWARE/Matrix",
                                                             "MWARE/BitCrusher",
                                                             "MWARE/Phaser",
                                                             "MWARE/HeadphoneVirtualSurround"};

TEST(DspRegistryTest, FindsBuiltinsByExactNameOnly) {
  mwDspRegistry_RegisterBuiltins();
  EXPECT_STREQ(mwDspRegistry_GetVersionString(), MW_DSP_EFFECTS_VERSION);
  // Every effect of this library that is built is found under its own name,
  // and its getter gives the same interface.
  const DspInterface* (*const getters[])() = {
      mwDspEffect_Biquad,    mwDspEffect_Bandpass,          mwDspEffect_Delay,
      mwDspEffect_Echo,      mwDspEffect_Compressor,        mwDspEffect_3BandsEq,
      mwDspEffect_32BandsEq, mwDspEffect_AmplitudeAnalyzer, mwDspEffect_MultiTapDelay,
      mwDspEffect_Limiter};
  for (auto getter : getters) {
    const DspInterface* operations = getter();
    ASSERT_NE(operations, nullptr);
    EXPECT_EQ(mwDspRegistry_Find(operations->get_name()), operations) << operations->get_name();
  }
  for (const char* name : kRegistryTestNames) {
    const DspInterface* operations = mwDspRegistry_Find(name);
    if (operations != nullptr) {
      EXPECT_STREQ(operations->get_name(), name);
    }
  }
  EXPECT_EQ(mwDspRegistry_Find("MWARE/biquad"), nullptr);
  EXPECT_EQ(mwDspRegistry_Find("MWARE/ParagraphicEQ"), nullptr);
  EXPECT_EQ(mwDspRegistry_Find(MW_DSP_PREVIEWER_BRIDGE_NAME), nullptr);
  EXPECT_EQ(mwDspRegistry_Find(""), nullptr);
  EXPECT_EQ(mwDspRegistry_Find(nullptr), nullptr);
  EXPECT_STREQ(mwDsp_ResolveName(1, "MWARE/Echo"), "MWARE/Echo");
  EXPECT_STREQ(mwDsp_ResolveName(2, "MWARE/Echo"), MW_DSP_PREVIEWER_BRIDGE_NAME);
  EXPECT_EQ(mwDsp_ResolveName(3, "MWARE/Echo"), nullptr);

  // Emptied, the registry fills itself again on the next lookup.
  mwDspRegistry_Finalize();
  EXPECT_NE(mwDspRegistry_Find("MWARE/Limiter"), nullptr);
}

TEST(DspRegistryTest, NamedCreationReportsUnknownNamesAndFailingEffects) {
  mwtest::ErrorCapture errors;
  DspEffectConfig config{2, 2, 48000, 256, 0, nullptr, nullptr};
  EXPECT_EQ(mwDspRegistry_CalculateWorkSize("MWARE/ParagraphicEQ", &config), -1);
  EXPECT_TRUE(errors.Has("E2017020201:Specified DSP name(=MWARE/ParagraphicEQ) was not found."))
      << errors.Dump();
  std::vector<uint8_t> work(4096);
  DspInstance none = mwDspRegistry_CreateInstance("MWARE/ParagraphicEQ", &config, work.data(),
                                                  static_cast<int32_t>(work.size()));
  EXPECT_EQ(none.operations, nullptr);
  EXPECT_EQ(none.handle, nullptr);
  EXPECT_TRUE(
      errors.Has("E2017020200:Specified DSP(name:MWARE/ParagraphicEQ) was not found in "
                 "registered DSP interfaces."))
      << errors.Dump();

  config.sampling_rate = 0;
  errors.Clear();
  EXPECT_EQ(mwDspRegistry_CalculateWorkSize("MWARE/Biquad", &config), -1);
  EXPECT_TRUE(errors.Has("E2017041802:Failed to caluculate DSP(name:MWARE/Biquad) work size."))
      << errors.Dump();
  config.sampling_rate = 48000;
  const int32_t size = mwDspRegistry_CalculateWorkSize("MWARE/Biquad", &config);
  ASSERT_GT(size, 0);
  errors.Clear();
  DspInstance short_work =
      mwDspRegistry_CreateInstance("MWARE/Biquad", &config, work.data(), size - 1);
  EXPECT_NE(short_work.operations, nullptr);
  EXPECT_EQ(short_work.handle, nullptr);
  EXPECT_TRUE(errors.Has("E2017041923:Failed to create DSP (name:MWARE/Biquad).")) << errors.Dump();
  DspInstance made = mwDspRegistry_CreateInstance("MWARE/Biquad", &config, work.data(), size);
  EXPECT_NE(made.handle, nullptr);
  EXPECT_EQ(made.name, nullptr);
}

TEST(DspRegistryTest, CheckedCallsRefuseMissingPointersWithTheirCodes) {
  mwtest::ErrorCapture errors;
  DspInstance empty{nullptr, nullptr, nullptr};
  float buffer[8] = {};
  float* channels[1] = {buffer};
  int32_t silent = 0;
  int32_t in = 0;
  int32_t out = 0;
  DspEffectConfig config{2, 2, 48000, 256, 0, nullptr, nullptr};
  struct Case {
    const char* code;
    void (*call)(DspInstance*, float* const*, int32_t*, int32_t*, int32_t*, DspEffectConfig*);
  };
  const Case cases[] = {
      {"E2017041801",
       [](DspInstance*, float* const*, int32_t*, int32_t*, int32_t*, DspEffectConfig* c) {
         EXPECT_EQ(mwDsp_CalculateWorkSize(nullptr, c), -1);
       }},
      {"E2017041922",
       [](DspInstance*, float* const*, int32_t*, int32_t*, int32_t*, DspEffectConfig* c) {
         uint8_t w[64];
         EXPECT_EQ(mwDsp_Create(mwDspEffect_Biquad(), c, w, -1), nullptr);
       }},
      {"E2017041803", [](DspInstance* i, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { mwDsp_Destroy(i); }},
      {"E2017041804", [](DspInstance* i, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { mwDsp_Reset(i); }},
      {"E2017041805", [](DspInstance* i, float* const* ch, int32_t* s, int32_t*, int32_t*,
                         DspEffectConfig*) { mwDsp_Process(i, ch, ch, 8, 0, s); }},
      {"E2017041806", [](DspInstance* i, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { mwDsp_SetParameter(i, 0, 1.0f); }},
      {"E2017041808", [](DspInstance* i, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { mwDsp_ApplyParameters(i); }},
      {"E2017041809", [](DspInstance* i, float* const*, int32_t*, int32_t* a, int32_t* b,
                         DspEffectConfig*) { mwDsp_GetChannels(i, a, b); }},
      {"E2017060810", [](DspInstance*, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { EXPECT_EQ(mwDsp_GetName(nullptr), nullptr); }},
      {"E2017071301", [](DspInstance* i, float* const*, int32_t*, int32_t*, int32_t*,
                         DspEffectConfig*) { EXPECT_EQ(mwDsp_GetName(i), nullptr); }},
  };
  for (const Case& c : cases) {
    errors.Clear();
    c.call(&empty, channels, &silent, &in, &out, &config);
    EXPECT_EQ(errors.Count(c.code), 1) << c.code << errors.Dump();
  }
  EXPECT_TRUE(errors.Has("E2017071301:Invalid effect name."));
  errors.Clear();
  EXPECT_EQ(mwDsp_CalculateWorkSize(mwDspEffect_Biquad(), nullptr), -1);
  EXPECT_TRUE(errors.Has("E2017041801:Invalid parameter.")) << errors.Dump();
}

// The common contract, checked on every effect the registry holds.
TEST(DspRegistryTest, EveryEffectKeepsTheCommonContract) {
  for (const char* name : kRegistryTestNames) {
    const DspInterface* operations = mwDspRegistry_Find(name);
    if (operations == nullptr) continue;
    SCOPED_TRACE(name);
    DspEffectConfig zero{2, 0, 48000, 256, 0, nullptr, name};
    EXPECT_EQ(operations->calculate_work_size(&zero), -1);
    EXPECT_EQ(operations->calculate_work_size(nullptr), -1);
    mwtest::EffectRig rig(name, 2);
    ASSERT_TRUE(rig.ok());
    // (99 is a band parameter of the 32-band equaliser.)
    const int32_t beyond = std::string(name) == "MWARE/32BandsEQ" ? 128 : 99;
    rig.Set(beyond, 5.0f);
    EXPECT_EQ(rig.Get(beyond), 0.0f);
    EXPECT_EQ(rig.Get(-1), 0.0f);
    int32_t in = 0;
    int32_t out = 0;
    mwDsp_GetChannels(rig.instance(), &in, &out);
    EXPECT_GT(in, 0);
    EXPECT_GT(out, 0);
    // The instance lies in the work: a short area gives no instance.
    const DspEffectConfig config{2, 2, 48000, 256, 0, nullptr, name};
    const int32_t size = operations->calculate_work_size(&config);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    EXPECT_EQ(operations->create(&config, work.data(), size - 1), nullptr);
    EXPECT_EQ(operations->create(&config, nullptr, size), nullptr);
    // Fed silence from the start, an effect reports silence once its
    // (empty) tail has run out, within ten seconds of blocks.
    std::vector<std::vector<float>> block;
    int32_t silent = 0;
    for (int32_t b = 0; b < 2000 && silent == 0; ++b) silent = rig.Process({}, 256, &block);
    EXPECT_EQ(silent, 1);
  }
}

}  // namespace
