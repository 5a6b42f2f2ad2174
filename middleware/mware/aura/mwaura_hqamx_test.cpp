#include "middleware/mware/aura/mwaura_hqamx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwaura_hqamx_voice.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

// The mixers' output (the MXR slot) for the tests: a capture output.
class HqaMxCaptureSlot {
 public:
  HqaMxCaptureSlot() { mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, output_.Interface()); }
  ~HqaMxCaptureSlot() { mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, nullptr); }
  mwtest::CaptureVoiceOutput& output() { return output_; }

 private:
  mwtest::CaptureVoiceOutput output_;
};

MwAuraHqaMxConfig Defaults() {
  MwAuraHqaMxConfig c;
  mwAuraHqaMx_SetDefaultConfig(&c);
  return c;
}

TEST(AuraHqaMxTest, StartsMixersInTheWorkAreaAndEndsThem) {
  mwtest::ErrorCapture capture;
  HqaMxCaptureSlot slot;
  mwtest::FakeAuraEngine engine(60.0f);
  ASSERT_TRUE(engine.ok());
  MwAuraHqaMxConfig c = Defaults();
  c.num_mixers = 3;
  c.output_channels = 4;
  const int32_t size = mwAuraHqaMx_CalculateWorkSize(&c);
  ASSERT_GE(size, 3 * mwHqaMixer_CalculateWorkSize(16, 2, 4));
  EXPECT_EQ(mwAuraHqaMx_CalculateWorkSize(nullptr),
            mwAuraHqaMx_CalculateMixersWorkSize(60.0f, nullptr));
  std::vector<uint8_t> work(static_cast<size_t>(size));
  ASSERT_EQ(mwAuraHqaMx_Initialize(&c, work.data(), size), MW_RESULT_OK) << capture.Dump();
  EXPECT_TRUE(mwAuraVoicePool_IsKindInitialized(MW_AURA_VOICE_POOL_KIND_HQA_MX));
  ASSERT_EQ(mwAuraHqaMx_GetNumMixers(), 3);
  for (int32_t m = 0; m < 3; ++m) {
    MwHqaMixer* mixer = mwAuraHqaMx_GetMixer(m);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mwHqaMixer_GetNumOutputChannels(mixer), 4);
    EXPECT_EQ(mwHqaMixer_GetMaxVoices(mixer), 16);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(mixer);
    EXPECT_TRUE(p >= work.data() && p < work.data() + work.size());
    // Each mixer plays through an output voice of its own, started.
    mwtest::CapturedVoice* out = slot.output().Find(mwAuraHqaMx_GetOutputVoice(m));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->started);
    EXPECT_EQ(out->format_channels, 4);
  }
  EXPECT_EQ(slot.output().voice_count(), 3);
  EXPECT_TRUE(engine.RunServerPasses(2));
  EXPECT_EQ(mwAuraHqaMx_Initialize(&c, work.data(), size), MW_RESULT_NG);
  EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
  EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_NG);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{
                "E2011013103:HQA Mixer has been initialized twice.",
                "E2011013104:HQA Mixer has been finalized before initialization."}));
  EXPECT_EQ(mwAuraVoicePool_GetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX), nullptr);
}

TEST(AuraHqaMxTest, ConfigurationsAndStatesAreChecked) {
  struct Case {
    const char* what;
    MwAuraHqaMxConfig config;
    bool engine;
    float engine_frequency;
    int32_t work_short_by;  // bytes less than the work size
    int32_t result;
    std::string report;  // "" none
  };
  auto with = [](auto change) {
    MwAuraHqaMxConfig c = Defaults();
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"no engine", Defaults(), false, 60, 0, MW_RESULT_NOT_INITIALIZED,
       "E2010061022:Initialize Aura library before initializing HQA-MX."},
      {"another frequency", Defaults(), true, 59.0f, 0, MW_RESULT_INVALID_PARAMETER,
       "E2010061032:Invalid HQA-MX server frequency. Set same frequency as Aura library's."},
      {"integer parts match", with([](auto& c) { c.server_frequency = 60.9f; }), true, 60.0f, 0,
       MW_RESULT_OK, ""},
      {"no players, any frequency", with([](auto& c) {
         c.max_players = 0;
         c.server_frequency = 30;
       }),
       true, 60.0f, 0, MW_RESULT_OK, ""},
      {"nine mixers", with([](auto& c) { c.num_mixers = 9; }), true, 60.0f, 0,
       MW_RESULT_INVALID_PARAMETER,
       "E2011013101:Too many mixers. (num_mixers needs to be 8 or less.)"},
      {"nine outputs", with([](auto& c) { c.output_channels = 9; }), true, 60.0f, 0,
       MW_RESULT_INVALID_PARAMETER,
       "E2010020550:The number of output channels need to be 8 and below."},
      {"nine inputs", with([](auto& c) { c.max_input_channels = 9; }), true, 60.0f, 0,
       MW_RESULT_INVALID_PARAMETER,
       "E2012032391:The number of input channels need to be 8 and below."},
      {"no mixers counts as one", with([](auto& c) { c.num_mixers = 0; }), true, 60.0f, 0,
       MW_RESULT_OK, ""},
      {"no input channels", with([](auto& c) { c.max_input_channels = 0; }), true, 60.0f, 0,
       MW_RESULT_INVALID_PARAMETER, "E2010021561:Invalid parameter."},
      {"short work", Defaults(), true, 60.0f, 1, MW_RESULT_NO_MEMORY,
       "E2011042803:Failed to create HQA mixer."},
  };
  HqaMxCaptureSlot slot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mwtest::ErrorCapture capture;
    std::unique_ptr<mwtest::FakeAuraEngine> engine;
    if (c.engine) engine = std::make_unique<mwtest::FakeAuraEngine>(c.engine_frequency);
    std::vector<uint8_t> work(1 << 16);
    int32_t size = mwAuraHqaMx_CalculateMixersWorkSize(c.engine_frequency, &c.config);
    if (size < 0) size = 1 << 16;
    capture.Clear();
    EXPECT_EQ(mwAuraHqaMx_Initialize(&c.config, work.data(), size - c.work_short_by), c.result);
    EXPECT_EQ(capture.Messages(),
              c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    EXPECT_EQ(mwAuraVoicePool_IsKindInitialized(MW_AURA_VOICE_POOL_KIND_HQA_MX) != 0,
              c.result == MW_RESULT_OK);
    if (c.result == MW_RESULT_OK) {
      EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), c.config.max_players > 0 ? 1 : 0);
      EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
    }
  }
  mwtest::ErrorCapture capture;
  MwAuraHqaMxConfig any = Defaults();
  any.sound_renderer_type = MWAURA_SOUND_RENDERER_ANY;
  EXPECT_EQ(mwAuraHqaMx_CalculateWorkSize(&any), -1);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"E2014033102:MWAURA_SOUND_RENDERER_ANY is not available."});
  any.max_players = 0;
  any.sound_renderer_type = 2;
  EXPECT_EQ(mwAuraHqaMx_CalculateWorkSize(&any), 8);
}

TEST(AuraHqaMxTest, VoicesAreHqaMxDecodersThatLeaveTheirMixerWhenDestroyed) {
  mwtest::ErrorCapture capture;
  const MwAuraVoicePoolOperations* ops = mwAuraHqaMx_GetVoicePoolOperations();
  std::vector<uint8_t> voice_work(1 << 14);
  EXPECT_EQ(ops->create_voice(nullptr, voice_work.data(), int32_t(voice_work.size())), nullptr);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2010042011:Need to initialize HQA-MX."});

  mwtest::FakeAuraEngine engine(60.0f);
  HqaMxCaptureSlot slot;
  MwAuraHqaMxConfig c = Defaults();
  c.max_input_channels = 1;
  c.output_channels = 2;
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraHqaMx_CalculateWorkSize(&c)));
  ASSERT_EQ(mwAuraHqaMx_Initialize(&c, work.data(), int32_t(work.size())), MW_RESULT_OK);
  const int32_t voice_size = ops->calculate_voice_work_size(nullptr);
  ASSERT_GE(voice_size, mwHqaDec_CalculateWorkSize(1, 1));
  auto* voice =
      static_cast<MwAuraHqaMxVoice*>(ops->create_voice(nullptr, voice_work.data(), voice_size));
  ASSERT_NE(voice, nullptr);
  const MwAuraHqaMxStartInfo info{0, 0, {}, 0};
  ASSERT_EQ(mwAuraHqaMxVoice_Prepare(voice, 1, &info), 1);
  const int32_t index = mwAuraHqaMxVoice_GetSlot(voice);
  MwHqaMixer* mixer = mwAuraHqaMx_GetMixer(0);
  EXPECT_NE(mwHqaMixer_GetVoice(mixer, index), nullptr);
  ops->destroy_voice(voice);
  EXPECT_EQ(mwHqaMixer_GetVoice(mixer, index), nullptr);
  EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
}

}  // namespace
