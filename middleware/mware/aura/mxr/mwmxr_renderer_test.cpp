#include "middleware/mware/aura/mxr/mwmxr_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/dsp/mwdsp_ambisonic.h"

namespace {

constexpr int32_t kRackRate = 48000;
constexpr int32_t kPrime = 256;  // the silent packet a rack primes its output voice with
constexpr float kGuard = 1.0f / 1048576.0f;

// Decoded float blocks as a decoder's output side offers them: queue 0
// free, queue 1 ready.
class MxrBlockSource {
 public:
  MxrBlockSource(int32_t channels, int32_t blocks, int32_t samples)
      : channels_(channels), samples_(samples) {
    mwAuraBlockQueue_Init(&queues_);
    planes_.assign(static_cast<size_t>(blocks * channels * samples), 0.0f);
    blocks_.resize(static_cast<size_t>(blocks));
    for (MwAuraBlock& b : blocks_) {
      mwAuraBlock_Init(&b, channels);
      mwAuraBlock_SetHome(&b, &queues_, 0);
      mwAuraBlockQueue_Append(&queues_, 0, &b);
    }
  }
  MwAuraBlockQueue* queues() { return &queues_; }
  int32_t free_blocks() const { return mwAuraBlockQueue_GetCount(&queues_, 0); }
  // Delivers the whole signal in blocks; the last one marked as the end.
  void DeliverAll(const std::vector<std::vector<float>>& signal) {
    const size_t length = signal[0].size();
    for (size_t from = 0; from < length; from += static_cast<size_t>(samples_)) {
      MwAuraBlock* block = mwAuraBlockQueue_Take(&queues_, 0);
      ASSERT_NE(block, nullptr);
      const auto index = static_cast<size_t>(block - blocks_.data());
      const int32_t count =
          static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(samples_), length - from));
      for (int32_t c = 0; c < channels_; ++c) {
        float* plane = &planes_[(index * static_cast<size_t>(channels_) + static_cast<size_t>(c)) *
                                static_cast<size_t>(samples_)];
        for (int32_t i = 0; i < count; ++i) plane[i] = signal[c][from + static_cast<size_t>(i)];
        mwAuraBlock_SetPointer(block, c, plane);
      }
      mwAuraBlock_Reset(block, count * static_cast<int32_t>(sizeof(float)));
      block->flags = from + static_cast<size_t>(samples_) >= length ? MW_AURA_VOICE_BLOCK_END : 0;
      ASSERT_EQ(mwAuraBlockQueue_Append(&queues_, 1, block), MW_RESULT_OK);
    }
  }

 private:
  int32_t channels_;
  int32_t samples_;
  MwAuraBlockQueue queues_{};
  std::vector<MwAuraBlock> blocks_;
  std::vector<float> planes_;
};

std::vector<float> SineWave(double hz, double amplitude, size_t length, int32_t rate) {
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i)
    out[i] =
        static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  return out;
}

using mwtest::GoertzelLevel;

// The voice layer with a capture as the device output (slot 1) and the MXR
// renderer in slot 2 with one stereo 48 kHz rack; leaves every global as it
// found it.
class MxrRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { table_ = *capture_.Interface(); }
  void Start(int32_t buffered_samples = 0) {
    buffered_ = buffered_samples;
    if (buffered_ > 0) {
      table_.buffered_samples = [](void*) { return g_buffered_for_test; };
      g_buffered_for_test = buffered_;
    }
    mwAuraVoiceOutput_SetDefault(&table_);
    const MwAuraVoiceLibraryConfig layer{60, 8, 0};
    layer_work_.assign(static_cast<size_t>(mwAuraVoice_CalculateLibraryWorkSize(&layer)), 0);
    ASSERT_EQ(mwAuraVoice_Initialize(&layer, layer_work_.data(),
                                     static_cast<int32_t>(layer_work_.size())),
              MW_RESULT_OK);
    const MxrRendererConfig config = Config();
    const int32_t size = mwAuraMxr_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    mxr_work_.assign(static_cast<size_t>(size), 0);
    ASSERT_EQ(mwAuraMxr_Initialize(&config, mxr_work_.data(), size), 1);
    ASSERT_EQ(capture_.voice_count(), 1);
  }
  void TearDown() override {
    DestroyVoices();
    mwAuraMxr_Finalize();
    mwAuraVoice_Finalize();
    for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s)
      mwAuraVoiceOutput_Register(s, nullptr);
    mwAuraVoiceOutput_SetDefault(nullptr);
    g_buffered_for_test = 0;
  }
  void DestroyVoices() {
    for (MwAuraVoice* v : voices_) mwAuraVoice_Destroy(v);
    voices_.clear();
  }
  // Destroys the voices when it leaves its scope: declared after an object
  // the voices use, so that the object outlives them.
  struct VoicesGuard {
    MxrRendererTest* test;
    ~VoicesGuard() { test->DestroyVoices(); }
  };
  MxrRendererConfig Config() const {
    return MxrRendererConfig{2, 0, ambisonic_, MxrRackConfig{60.0f, 8, 2, kRackRate, 1, 0, 0}};
  }
  MwAuraVoice* Voice(int32_t channels, int32_t rate, MxrBlockSource* source,
                     const int32_t* rack = nullptr) {
    const MwAuraVoiceConfig config{60, channels, rate, 0, 0, nullptr};
    const int32_t size = mwAuraVoice_CalculateWorkSize(MW_AURA_VOICE_OUTPUT_MXR, &config);
    if (size < 0) return nullptr;
    voice_work_.emplace_back(static_cast<size_t>(size));
    MwAuraVoice* v =
        mwAuraVoice_Create(MW_AURA_VOICE_OUTPUT_MXR, &config, voice_work_.back().data(), size);
    if (v == nullptr) return nullptr;
    voices_.push_back(v);
    mwAuraVoice_SetSource(v, source->queues());
    mwAuraVoice_SetDefaultLevels(v, channels);
    if (mwAuraVoice_SetFormat(v, channels, rate, rack) != MW_RESULT_OK) return nullptr;
    return v;
  }
  MxrBlockSource& Source(int32_t channels, int32_t blocks, int32_t samples) {
    return sources_.emplace_back(channels, blocks, samples);
  }
  void Steps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) mwAuraVoice_ExecuteServer();
  }
  // What the rack handed to the device, per channel.
  const std::vector<float>& Device(int32_t channel) { return capture_.voice(0).input[channel]; }

  static int32_t g_buffered_for_test;
  mwtest::CaptureVoiceOutput capture_;
  MwAuraVoiceOutputInterface table_{};
  int32_t buffered_ = 0;
  int32_t ambisonic_ = 0;
  std::vector<uint8_t> layer_work_;
  std::vector<uint8_t> mxr_work_;
  std::vector<std::vector<uint8_t>> voice_work_;
  std::vector<MwAuraVoice*> voices_;
  std::deque<MxrBlockSource> sources_;  // outlive the voices that hold their blocks
};
int32_t MxrRendererTest::g_buffered_for_test = 0;

TEST_F(MxrRendererTest, BadConfigurationsAreRefusedWithTheirTexts) {
  mwAuraVoiceOutput_SetDefault(capture_.Interface());
  const MwAuraVoiceLibraryConfig layer{60, 8, 0};
  layer_work_.assign(static_cast<size_t>(mwAuraVoice_CalculateLibraryWorkSize(&layer)), 0);
  ASSERT_EQ(
      mwAuraVoice_Initialize(&layer, layer_work_.data(), static_cast<int32_t>(layer_work_.size())),
      MW_RESULT_OK);
  mwtest::ErrorCapture errors;
  MxrRendererConfig c = Config();
  c.rack0.output_channels = 0;
  EXPECT_EQ(mwAuraMxr_CalculateWorkSize(&c), -1);
  EXPECT_TRUE(errors.Has("E2016052601:mwAura MXR initialize config:output_channels is invalid."));
  c = Config();
  c.rack0.output_sampling_rate = 0;
  EXPECT_EQ(mwAuraMxr_CalculateWorkSize(&c), -1);
  EXPECT_TRUE(
      errors.Has("E2016052602:mwAura MXR initialize config:output_sampling_rate is invalid."));
  // A voice before the renderer is initialised.
  const MwAuraVoiceConfig voice{60, 2, 48000, 0, 0, nullptr};
  std::vector<uint8_t> work(4096);
  EXPECT_EQ(mwAuraMxr_GetInterface()->create_voice(&voice, work.data(), 4096), nullptr);
  EXPECT_TRUE(errors.Has("E10033103NC:The MXR is not Initialized.")) << errors.Dump();
  // Too little work: nothing is made and slot 2 stays empty.
  c = Config();
  std::vector<uint8_t> small(static_cast<size_t>(mwAuraMxr_CalculateWorkSize(&c)) - 1);
  EXPECT_EQ(mwAuraMxr_Initialize(&c, small.data(), static_cast<int32_t>(small.size())), 0);
  EXPECT_TRUE(errors.Has("E16061401NC:Failed to create MXR.")) << errors.Dump();
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), nullptr);
  EXPECT_EQ(mxrRack_GetMixer(0), nullptr);
}

TEST_F(MxrRendererTest, StereoVoiceReachesTheDeviceSampleForSample) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(capture_.voice(0).format_channels, 2);
  EXPECT_EQ(capture_.voice(0).sampling_rate, kRackRate);
  constexpr size_t kLength = 4000;
  const std::vector<std::vector<float>> signal{SineWave(1000.0, 0.5, kLength, kRackRate),
                                               SineWave(3000.0, 0.25, kLength, kRackRate)};
  MxrBlockSource& source = Source(2, 8, 1024);
  source.DeliverAll(signal);
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_RequestStart(v);
  Steps(10);
  // 864 samples a server step (48000 / 60 x 1.05 rounded up to 32) after the
  // priming packet; the voice starts with the second step's rendering.
  ASSERT_EQ(mxrRack_GetHandedSamples(0), 10 * 864);
  ASSERT_GE(Device(0).size(), kPrime + 864 + kLength);
  const size_t at = kPrime + 864;
  for (size_t i = 0; i < kLength; ++i) {
    ASSERT_NEAR(Device(0)[at + i], signal[0][i], 2 * kGuard) << i;
    ASSERT_NEAR(Device(1)[at + i], signal[1][i], 2 * kGuard) << i;
  }
  for (size_t i = 0; i < at; ++i) ASSERT_EQ(Device(0)[i], 0.0f) << i;
  // The data ended: the voice stopped, left the mixer and gave its blocks back.
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAY_END);
  EXPECT_EQ(mwMxr_GetNumVoices(mxrRack_GetMixer(0)), 0);
  EXPECT_EQ(source.free_blocks(), 8);
}

TEST_F(MxrRendererTest, SourceAt44100IsConvertedAndCountedInSourceSamples) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 44100;  // one second
  MxrBlockSource& source = Source(1, 48, 1024);
  source.DeliverAll({SineWave(750.0, 0.5, kLength, 44100)});
  MwAuraVoice* v = Voice(1, 44100, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_RequestStart(v);
  Steps(30);
  int64_t played = 0;
  int32_t rate = 0;
  mwAuraVoice_GetPlayedSamples(v, &played, &rate);
  EXPECT_EQ(rate, 44100);
  EXPECT_GT(played, 44100 / 3);
  EXPECT_LT(played, 44100);
  Steps(45);
  // Mono is placed centre: 0.5 x sin(pi/4) on both sides, still at 750 Hz,
  // and one second of source becomes one second at 48 kHz.
  const std::vector<float>& left = Device(0);
  size_t first = 0, last = 0;
  for (size_t i = 0; i < left.size(); ++i)
    if (std::fabs(left[i]) > 1e-4f) {
      if (first == 0) first = i;
      last = i;
    }
  EXPECT_NEAR(static_cast<double>(last - first), 48000.0, 8.0);
  const double expected = 0.5 * std::sin(M_PI / 4);
  EXPECT_NEAR(GoertzelLevel(left.data() + first + 4800, 38400, 750.0, kRackRate), expected, 0.005);
  EXPECT_NEAR(GoertzelLevel(Device(1).data() + first + 4800, 38400, 750.0, kRackRate), expected,
              0.005);
  EXPECT_LT(GoertzelLevel(left.data() + first + 4800, 38400, 1500.0, kRackRate), 0.002);
  mwAuraVoice_GetPlayedSamples(v, &played, &rate);
  EXPECT_EQ(played, 0);  // stopped: the count starts again
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAY_END);
}

TEST_F(MxrRendererTest, StopWithoutEnvelopeRampsToSilenceInOneBlockThenStops) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 48000;
  MxrBlockSource& source = Source(2, 48, 1024);
  source.DeliverAll({std::vector<float>(kLength, 0.5f), std::vector<float>(kLength, 0.5f)});
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_RequestStart(v);
  Steps(4);
  const size_t before = Device(0).size();
  mwAuraVoice_RequestStop(v);
  Steps(1);
  // The step after the request ramps the gain from 1 to 0 across its first
  // block (256 samples) and is silent after it.
  ASSERT_GE(Device(0).size(), before + 864);
  for (size_t i = 2; i < 256; ++i)
    ASSERT_NEAR(Device(0)[before + i], 0.5 * (1.0 - static_cast<double>(i) / 256.0), 1e-6) << i;
  for (size_t i = 256; i < 864; ++i) ASSERT_EQ(Device(1)[before + i], 0.0f) << i;
  EXPECT_NE(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_STOP);
  Steps(1);
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_STOP);
  EXPECT_EQ(mwMxr_GetNumVoices(mxrRack_GetMixer(0)), 0);
}

TEST_F(MxrRendererTest, EnvelopeAttackRisesLinearlyAcrossBlocks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 4800;
  MxrBlockSource& source = Source(1, 8, 1024);
  source.DeliverAll({std::vector<float>(kLength, 1.0f)});
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_EnableFeature(v, MXR_FEATURE_ENVELOPE, 1);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_ENVELOPE, 0, 10.0f);  // attack 10 ms
  mwAuraVoice_RequestStart(v);
  Steps(4);
  // The gain ramps linearly across each 256-sample block to the envelope's
  // level at the block's end: 480 samples of attack give i / 480 over the
  // first block, then a line from 256 / 480 up to the sustain level 1 at
  // the second block's end. Mono is placed centre.
  const double g = std::sin(M_PI / 4);
  const size_t at = kPrime + 864;
  for (size_t i = 2; i < 1200; ++i) {
    const double x = static_cast<double>(i);
    const double level = i < 256   ? x / 480.0
                         : i < 512 ? 256.0 / 480.0 + (x - 256.0) / 256.0 * (1.0 - 256.0 / 480.0)
                                   : 1.0;
    ASSERT_NEAR(Device(0)[at + i], g * level, 1e-5) << i;
  }
}

TEST_F(MxrRendererTest, VoiceSendsReachTheMasterThroughOtherBuses) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MwMxrHn mixer = mxrRack_GetMixer(0);
  ASSERT_NE(mixer, nullptr);
  MwMxrBus* reverb = mwMxr_GetBus(mixer, 3);
  mwMxr_Lock(mixer);
  mwMxrBus_SetSend(reverb, 0, MW_MXR_SEND_STANDARD, 0.5f);
  mwMxrBus_CommitOutput(reverb);
  mwMxr_UpdateBusOrder(mixer);
  mwMxr_Unlock(mixer);
  constexpr size_t kLength = 3000;
  MxrBlockSource& source = Source(2, 8, 1024);
  source.DeliverAll({std::vector<float>(kLength, 0.5f), std::vector<float>(kLength, 0.25f)});
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_ClearSends(v);
  EXPECT_EQ(mwAuraVoice_SetSend(v, 3, MW_MXR_SEND_CUSTOM, 1.0f), 0);
  EXPECT_EQ(mwAuraVoice_SetSend(v, 0, MW_MXR_SEND_CUSTOM, 0.25f), 1);
  mwAuraVoice_RequestStart(v);
  Steps(6);
  const size_t at = kPrime + 864;
  for (size_t i = 2; i < kLength; ++i) {
    ASSERT_NEAR(Device(0)[at + i], 0.5 * (0.5 + 0.25), 4 * kGuard) << i;
    ASSERT_NEAR(Device(1)[at + i], 0.25 * (0.5 + 0.25), 4 * kGuard) << i;
  }
}

TEST_F(MxrRendererTest, MissingRackFallsBackToRackZeroWarningOncePerRun) {
  ASSERT_NO_FATAL_FAILURE(Start());
  mwtest::ErrorCapture errors;
  const int32_t rack = 5;
  MxrBlockSource& a = Source(1, 2, 256);
  MxrBlockSource& b = Source(1, 2, 256);
  a.DeliverAll({std::vector<float>(256, 0.5f)});
  b.DeliverAll({std::vector<float>(256, 0.25f)});
  MwAuraVoice* va = Voice(1, kRackRate, &a, &rack);
  MwAuraVoice* vb = Voice(1, kRackRate, &b, &rack);
  ASSERT_NE(va, nullptr);
  ASSERT_NE(vb, nullptr);
  // The warning is given once in the program's run, and this is the only
  // test that names a missing rack: once for its first run in the process
  // (the second voice adds none), never again.
  static bool first_in_process = true;
  EXPECT_EQ(errors.Count("W2014052601:Specified rack ID (= 5) was not found. Output rack is "
                         "changed to the rack 0."),
            first_in_process ? 1 : 0)
      << errors.Dump();
  first_in_process = false;
  mwAuraVoice_RequestStart(va);
  mwAuraVoice_RequestStart(vb);
  Steps(3);
  const double g = std::sin(M_PI / 4);
  EXPECT_NEAR(Device(0)[kPrime + 864 + 100], g * 0.75, 1e-6);
  errors.Clear();
  EXPECT_EQ(mxrRack_GetMixer(5), nullptr);
  EXPECT_TRUE(errors.Has("E2012062215:Invalid Rack ID has been set.")) << errors.Dump();
}

TEST_F(MxrRendererTest, EndedVoiceStaysSilentForTheOutputLatencyBeforeItStops) {
  ASSERT_NO_FATAL_FAILURE(Start(960));  // 20 ms buffered in the device
  MxrBlockSource& source = Source(1, 2, 512);
  source.DeliverAll({std::vector<float>(512, 0.5f)});
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_RequestStart(v);
  Steps(2);  // start, then 864 rendered: the data (512) and 352 of the 960 of tail
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAYING);
  int64_t played = -1;
  int32_t rate = 0;
  mwAuraVoice_GetPlayedSamples(v, &played, &rate);
  EXPECT_EQ(played, 0);  // 512 delivered, 960 still in the device
  Steps(1);
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAYING);
  Steps(1);
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAY_END);
}

TEST_F(MxrRendererTest, VoiceFeaturesDelayAndFilterTheBlock) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 9600;
  std::vector<float> mix = SineWave(187.5, 0.25, kLength, kRackRate);
  const std::vector<float> high = SineWave(12000.0, 0.25, kLength, kRackRate);
  for (size_t i = 0; i < kLength; ++i) mix[i] += high[i];
  MxrBlockSource& source = Source(2, 12, 1024);
  source.DeliverAll({mix, mix});
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_PRE_DELAY, 0, 10.0f);
  mwAuraVoice_EnableFeature(v, MXR_FEATURE_FILTER_A, 1);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_FILTER_A, 0, 1000.0f);  // low-pass cut-off
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_FILTER_A, 1, 0.7071f);
  mwAuraVoice_ApplyFeatureParameters(v, MXR_FEATURE_FILTER_A);
  mwAuraVoice_RequestStart(v);
  Steps(14);
  // 10 ms of pre-delay (480 samples at the rack's rate), then the filtered
  // data: the low tone whole, the high one gone.
  const size_t at = kPrime + 864;
  for (size_t i = 0; i < 480; ++i) ASSERT_LE(std::fabs(Device(0)[at + i]), 2 * kGuard) << i;
  EXPECT_GT(std::fabs(Device(0)[at + 480 + 40]), 1e-3f);
  const float* body = Device(1).data() + at + 480 + 1536;
  EXPECT_NEAR(GoertzelLevel(body, 6144, 187.5, kRackRate), 0.25, 0.01);
  EXPECT_LT(GoertzelLevel(body, 6144, 12000.0, kRackRate), 0.0025);
  // Reset features: the filter is off again for the next start.
  mwAuraVoice_ResetFeatures(v);
  EXPECT_EQ(mxrVoice_GetFlags(mwAuraVoice_GetOutputVoice(v)) & MXR_VOICE_FILTER_A_ON, 0u);
}

TEST_F(MxrRendererTest, PauseFadesOutAndResumesWhereItStopped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 20000;
  std::vector<float> ramp(kLength);
  for (size_t i = 0; i < kLength; ++i) ramp[i] = static_cast<float>(i) / kLength;
  MxrBlockSource& source = Source(2, 24, 1024);
  source.DeliverAll({ramp, ramp});
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  mwAuraVoice_RequestStart(v);
  Steps(3);
  mwAuraVoice_SetPause(v, 1);
  Steps(3);
  const size_t paused_at = Device(0).size();
  Steps(2);
  for (size_t i = paused_at - 864; i < Device(0).size(); ++i) ASSERT_EQ(Device(0)[i], 0.0f) << i;
  // Silence began at the block after the one whose gain ramped to 0.
  const size_t at = kPrime + 864;
  size_t silent = at + 2;
  while (silent + 1 < paused_at && (Device(0)[silent] != 0.0f || Device(0)[silent + 1] != 0.0f))
    ++silent;
  ASSERT_LT(silent, paused_at);
  const size_t consumed = silent - at;
  const size_t resumed = Device(0).size();
  mwAuraVoice_SetPause(v, 0);
  Steps(2);
  // The data goes on from the first sample not mixed before the pause (the
  // first block fades in again).
  for (size_t i = 256; i < 1000; ++i)
    ASSERT_NEAR(Device(0)[resumed + i], ramp[consumed + i], 2 * kGuard) << i;
}

// ---- Insert effect, spatialiser, user filter, ambisonics ---------------------

// An insert effect for the tests: scales by its gain, may stretch time by 2
// (it needs half the output and repeats every input sample) and may make a
// second channel, the first one negated.
struct TestInsert {
  float gain = 1.0f;
  bool half_speed = false;
  bool to_stereo = false;
  int32_t format_channels = 0;
  int32_t format_rate = 0;
  float parameters[4] = {};
  int32_t applied = 0;
  int32_t resets = 0;

  static TestInsert* Of(void* p) { return static_cast<TestInsert*>(p); }
  static int32_t Needed(void* p, int32_t samples) {
    return Of(p)->half_speed ? samples / 2 : samples;
  }
  static void Format(void* p, int32_t channels, int32_t rate) {
    Of(p)->format_channels = channels;
    Of(p)->format_rate = rate;
  }
  static void Process(void* p, int32_t* channels, int32_t* samples, float* const* b) {
    TestInsert* t = Of(p);
    if (t->half_speed) {
      for (int32_t c = 0; c < *channels; ++c)
        for (int32_t i = 2 * *samples - 1; i >= 0; --i) b[c][i] = b[c][i / 2];
      *samples *= 2;
    }
    for (int32_t c = 0; c < *channels; ++c)
      for (int32_t i = 0; i < *samples; ++i) b[c][i] *= t->gain;
    if (t->to_stereo) {
      for (int32_t i = 0; i < *samples; ++i) b[1][i] = -b[0][i];
      *channels = 2;
    }
  }
  static void SetParameter(void* p, int32_t index, float value) {
    if (index >= 0 && index < 4) Of(p)->parameters[index] = value;
  }
  static void Apply(void* p) { ++Of(p)->applied; }
  static void Reset(void* p) { ++Of(p)->resets; }
};
constexpr MxrInsertEffectInterface kTestInsertOperations{
    TestInsert::Needed,       TestInsert::Format, TestInsert::Process,
    TestInsert::SetParameter, TestInsert::Apply,  TestInsert::Reset};

struct InsertCase {
  const char* name;
  bool enabled;
  float gain;
  bool half_speed;
  bool to_stereo;
};

class MxrInsertTest : public MxrRendererTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(MxrInsertTest, EffectReshapesTheBlockOfTheVoice) {
  const InsertCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 8192;
  std::vector<float> ramp(kLength);
  for (size_t i = 0; i < kLength; ++i) ramp[i] = 0.25f + 0.5f * static_cast<float>(i) / kLength;
  MxrBlockSource& source = Source(1, 8, 1024);
  source.DeliverAll({ramp});
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  TestInsert effect;
  effect.gain = c.gain;
  effect.half_speed = c.half_speed;
  effect.to_stereo = c.to_stereo;
  MxrInsertEffect object{&effect, &kTestInsertOperations};
  mwAuraVoice_GetOutput(v)->set_insert_effect(mwAuraVoice_GetOutputVoice(v), &object);
  // Attaching again tells the effect the block's format.
  ASSERT_EQ(mwAuraVoice_SetFormat(v, 1, kRackRate, nullptr), MW_RESULT_OK);
  EXPECT_EQ(effect.format_channels, 1);
  EXPECT_EQ(effect.format_rate, kRackRate);
  mwAuraVoice_EnableFeature(v, MXR_FEATURE_INSERT, c.enabled ? 1 : 0);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_INSERT, 2, 0.75f);
  mwAuraVoice_ApplyFeatureParameters(v, MXR_FEATURE_INSERT);
  EXPECT_EQ(effect.parameters[2], 0.75f);
  EXPECT_EQ(effect.applied, 1);
  mwAuraVoice_RequestStart(v);
  Steps(4);
  // Mono is placed centre; a second channel made by the effect goes to the
  // right one to one.
  const double g = std::sin(M_PI / 4);
  const size_t at = kPrime + 864;
  ASSERT_GE(Device(0).size(), at + 2000);
  for (size_t i = 2; i < 2000; ++i) {
    const double x = c.enabled ? c.gain * ramp[c.half_speed ? i / 2 : i] : ramp[i];
    ASSERT_NEAR(Device(0)[at + i], g * x, 4 * kGuard) << i;
    ASSERT_NEAR(Device(1)[at + i], c.enabled && c.to_stereo ? g * x - x : g * x, 4 * kGuard) << i;
  }
  mwAuraVoice_ResetFeatures(v);
  EXPECT_EQ(effect.resets, 1);
  EXPECT_EQ(mxrVoice_GetFlags(mwAuraVoice_GetOutputVoice(v)) & MXR_VOICE_INSERT_ON, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MxrInsertTest,
    ::testing::Values(InsertCase{"HalvesTheGain", true, 0.5f, false, false},
                      InsertCase{"MakesASecondChannel", true, 0.5f, false, true},
                      InsertCase{"NeedsHalfTheInput", true, 1.0f, true, false},
                      InsertCase{"SwitchedOffDoesNothing", false, 0.5f, true, true}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

// An effect that claims far more than the step can hold: it is read at most
// 480 samples a block, and its claimed counts are clamped (nothing usable
// made: silence).
struct GreedyInsert {
  static int32_t Needed(void*, int32_t) { return 1 << 20; }
  static void Process(void*, int32_t* channels, int32_t* samples, float* const*) {
    *channels = 99;
    *samples = -5;
  }
};
constexpr MxrInsertEffectInterface kGreedyInsertOperations{
    GreedyInsert::Needed, nullptr, GreedyInsert::Process, nullptr, nullptr, nullptr};

TEST_F(MxrRendererTest, InsertEffectClaimsAreBounded) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MxrBlockSource& source = Source(1, 8, 1024);
  source.DeliverAll({std::vector<float>(8192, 0.5f)});
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  int32_t effect = 0;
  MxrInsertEffect object{&effect, &kGreedyInsertOperations};
  mwAuraVoice_GetOutput(v)->set_insert_effect(mwAuraVoice_GetOutputVoice(v), &object);
  mwAuraVoice_EnableFeature(v, MXR_FEATURE_INSERT, 1);
  // Operations the effect lacks are not called.
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_INSERT, 0, 1.0f);
  mwAuraVoice_ApplyFeatureParameters(v, MXR_FEATURE_INSERT);
  mwAuraVoice_RequestStart(v);
  Steps(3);
  // The step that starts the voice has only the first source block (1024
  // samples) to read; the next one reads 480 for each of its four blocks
  // (three of 256 and one of 96 samples).
  int64_t played = 0;
  int32_t rate = 0;
  mwAuraVoice_GetPlayedSamples(v, &played, &rate);
  EXPECT_EQ(played, 1024 + 4 * 480);
  for (size_t i = 0; i < Device(0).size(); ++i) ASSERT_LE(std::fabs(Device(0)[i]), 4 * kGuard) << i;
  mwAuraVoice_ResetFeatures(v);
}

// A spatialiser for the tests. Its process records the block it is given
// (the last sample of the first four channels) and renders channels `left` and
// `right` of it into the two output channels.
struct TestSpatializer {
  TestSpatializer(int32_t kind, int32_t rate, int32_t left_channel = 0, int32_t right_channel = 0)
      : object{kind, rate, &kOperations}, left(left_channel), right(right_channel) {}
  static const MxrSpatializerInterface kOperations;

  MxrSpatializer object;  // first: the renderer hands back this address
  int32_t left;
  int32_t right;
  float x = 0, y = 0, z = 0;
  int32_t positions = 0;
  int32_t releases = 0;
  int32_t channels_seen = 0;
  float seen[4] = {};

  static TestSpatializer* Of(void* p) { return reinterpret_cast<TestSpatializer*>(p); }
  static void Position(void* p, float x, float y, float z) {
    TestSpatializer* t = Of(p);
    t->x = x;
    t->y = y;
    t->z = z;
    ++t->positions;
  }
  static void Process(void* p, int32_t channels, int32_t samples, float* const* b) {
    TestSpatializer* t = Of(p);
    t->channels_seen = channels;
    for (int32_t c = 0; c < std::min(channels, 4); ++c) t->seen[c] = b[c][samples - 1];
    for (int32_t i = 0; i < samples; ++i) {
      const float l = b[t->left][i];
      const float r = b[t->right][i];
      b[0][i] = l;
      b[1][i] = r;
    }
  }
  static void Release(void* p) { ++Of(p)->releases; }
};
const MxrSpatializerInterface TestSpatializer::kOperations{
    TestSpatializer::Position, TestSpatializer::Process, TestSpatializer::Release};

TEST_F(MxrRendererTest, SpatializerModeAndActiveFlagFollowTheObjectAndTheRackRate) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MxrBlockSource& source = Source(1, 2, 256);
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  const MwAuraVoiceOutputInterface* mxr = mwAuraVoice_GetOutput(v);
  void* instance = mwAuraVoice_GetOutputVoice(v);
  struct Case {
    const char* name;
    int32_t kind;
    int32_t rate;
    bool attach_after;  // attach the voice again after setting the object
    int32_t mode;
    int32_t active;
    bool warned;
  };
  const Case cases[] = {
      {"object at the rack's rate", 1, kRackRate, true, 1, 1, false},
      {"object at another rate", 1, 44100, true, 1, 0, true},
      {"object set after the attach", 1, kRackRate, false, 1, 0, false},
      {"ambisonic object", 2, 44100, false, 2, 1, false},
      {"ambisonic mode ends at the attach", 2, kRackRate, true, 0, 1, false},
      {"ambisonic object at another rate, attached", 2, 44100, true, 0, 0, true},
      {"unknown kind", 5, kRackRate, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mxr->set_spatializer(instance, nullptr);
    TestSpatializer spatializer(c.kind, c.rate);
    mwtest::ErrorCapture errors;
    mxr->set_spatializer(instance, &spatializer.object);
    if (c.attach_after) {
      EXPECT_EQ(mwAuraVoice_SetFormat(v, 1, kRackRate, nullptr), MW_RESULT_OK);
    }
    EXPECT_EQ(mxrVoice_GetSpatialMode(instance), c.mode);
    EXPECT_EQ(mxrVoice_IsSpatializerActive(instance), c.active);
    EXPECT_EQ(mxr->get_spatializer(instance), &spatializer.object);
    EXPECT_EQ(errors.Has("W2017020800:Mismatch between MXR output sampling rate and spatializer "
                         "output sampling rate. (MXR output sampling rate is 48000, but "
                         "spatializer output sampling rate is 44100)"),
              c.warned)
        << errors.Dump();
    mxr->set_spatializer(instance, nullptr);
    EXPECT_EQ(mxrVoice_GetSpatialMode(instance), 0);
    EXPECT_EQ(mxrVoice_IsSpatializerActive(instance), 0);
    EXPECT_EQ(mxr->get_spatializer(instance), nullptr);
  }
  // Destroying the voice releases the object it uses.
  TestSpatializer spatializer(MXR_SPATIALIZER_KIND_OBJECT, kRackRate);
  const VoicesGuard guard{this};
  mxr->set_spatializer(instance, &spatializer.object);
  DestroyVoices();
  EXPECT_EQ(spatializer.releases, 1);
}

TEST_F(MxrRendererTest, SpatializerGetsThePositionAndRendersTwoChannelsAtItsGains) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 48000;
  MxrBlockSource& source = Source(1, 48, 1024);
  source.DeliverAll({std::vector<float>(kLength, 0.5f)});
  MwAuraVoice* v = Voice(1, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  void* instance = mwAuraVoice_GetOutputVoice(v);
  TestSpatializer spatializer(MXR_SPATIALIZER_KIND_OBJECT, kRackRate);
  const VoicesGuard guard{this};
  mwAuraVoice_GetOutput(v)->set_spatializer(instance, &spatializer.object);
  ASSERT_EQ(mwAuraVoice_SetFormat(v, 1, kRackRate, nullptr), MW_RESULT_OK);
  ASSERT_EQ(mxrVoice_IsSpatializerActive(instance), 1);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_GAIN_A, 0.5f);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_GAIN_B, 0.8f);
  mwAuraVoice_RequestStart(v);
  Steps(3);
  // The spatialiser's two channels reach the device one to one (no centre
  // placement) at gain 0.5 x 0.8 after the first block's ramp.
  EXPECT_EQ(spatializer.channels_seen, 1);
  const size_t at = kPrime + 864;
  ASSERT_GE(Device(0).size(), at + 1200);
  for (size_t i = 256; i < 1200; ++i) {
    ASSERT_NEAR(Device(0)[at + i], 0.4 * 0.5, 4 * kGuard) << i;
    ASSERT_NEAR(Device(1)[at + i], 0.4 * 0.5, 4 * kGuard) << i;
  }
  struct Case {
    float azimuth, elevation, distance;
    double x, y, z;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 1},
      {90, 0, 2, 2, 0, 0},
      {-90, 0, 1, -1, 0, 0},
      {180, 0, 1, 0, 0, -1},
      {0, 90, 3, 0, 3, 0},
      {45, 30, 2, std::sqrt(0.5) * std::sqrt(0.75) * 2, 1, std::sqrt(0.5) * std::sqrt(0.75) * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.azimuth << " " << c.elevation << " " << c.distance);
    mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_AZIMUTH, c.azimuth);
    mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_ELEVATION, c.elevation);
    mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_DISTANCE, c.distance);
    const int32_t before = spatializer.positions;
    Steps(1);
    EXPECT_EQ(spatializer.positions, before + 1);
    EXPECT_NEAR(spatializer.x, c.x, 1e-5);
    EXPECT_NEAR(spatializer.y, c.y, 1e-5);
    EXPECT_NEAR(spatializer.z, c.z, 1e-5);
  }
}

TEST_F(MxrRendererTest, AmbisonicVoiceIsRotatedBeforeTheSpatializer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 4800;
  MxrBlockSource& source = Source(4, 8, 1024);
  // W, X, Y, Z of a source in front.
  source.DeliverAll({std::vector<float>(kLength, 0.1f), std::vector<float>(kLength, 0.5f),
                     std::vector<float>(kLength, 0.0f), std::vector<float>(kLength, 0.0f)});
  MwAuraVoice* v = Voice(4, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  void* instance = mwAuraVoice_GetOutputVoice(v);
  // Set after the attach, which would end the rotation mode; renders X to
  // the left and Y to the right.
  TestSpatializer spatializer(MXR_SPATIALIZER_KIND_AMBISONIC, kRackRate, 1, 2);
  const VoicesGuard guard{this};
  mwAuraVoice_GetOutput(v)->set_spatializer(instance, &spatializer.object);
  ASSERT_EQ(mxrVoice_GetSpatialMode(instance), MXR_SPATIAL_MODE_AMBISONIC);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_ROTATION_YAW, 90.0f);
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_GAIN_A, 0.5f);  // not used
  mwAuraVoice_SetFeatureParameter(v, MXR_FEATURE_SPATIAL, MXR_SPATIAL_GAIN_B, 0.8f);
  mwAuraVoice_RequestStart(v);
  Steps(3);
  // A quarter turn of the horizontal plane: X moved into -Y (to the right),
  // up to the fast cosine's 2.5e-5 at 90 degrees.
  EXPECT_EQ(spatializer.channels_seen, 4);
  EXPECT_NEAR(spatializer.seen[0], 0.1f, 1e-6);
  EXPECT_NEAR(spatializer.seen[1], 0.0f, 2e-5);
  EXPECT_NEAR(spatializer.seen[2], -0.5f, 1e-5);
  EXPECT_NEAR(spatializer.seen[3], 0.0f, 1e-6);
  const size_t at = kPrime + 864;
  ASSERT_GE(Device(0).size(), at + 1200);
  for (size_t i = 256; i < 1200; ++i) {
    ASSERT_NEAR(Device(0)[at + i], 0.0, 4 * kGuard + 2e-5) << i;
    ASSERT_NEAR(Device(1)[at + i], -0.8 * 0.5, 4 * kGuard + 1e-5) << i;
  }
}

struct FilterCall {
  int32_t channels;
  int32_t samples;
  float first;
  float current;
  float target;
};

void RecordAndChange(void* user, int32_t channels, int32_t samples, float* const* buffers,
                     float current, float target) {
  static_cast<std::vector<FilterCall>*>(user)->push_back(
      {channels, samples, buffers[0][10], current, target});
  for (int32_t i = 0; i < samples; ++i) buffers[0][i] *= -2.0f;
}

TEST_F(MxrRendererTest, UserFilterSeesTheBlockAndItsVolumesAndMayChangeIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr size_t kLength = 48000;
  MxrBlockSource& source = Source(2, 48, 1024);
  source.DeliverAll({std::vector<float>(kLength, 0.5f), std::vector<float>(kLength, 0.25f)});
  MwAuraVoice* v = Voice(2, kRackRate, &source);
  ASSERT_NE(v, nullptr);
  std::vector<FilterCall> calls;
  mxrVoice_SetFilterCallback(mwAuraVoice_GetOutputVoice(v), RecordAndChange, &calls);
  mwAuraVoice_RequestStart(v);
  Steps(3);
  ASSERT_FALSE(calls.empty());
  for (const FilterCall& c : calls) {
    EXPECT_EQ(c.channels, 2);
    EXPECT_TRUE(c.samples == 256 || c.samples == 96) << c.samples;
    EXPECT_NEAR(c.first, 0.5f, 1e-6);
    EXPECT_EQ(c.current, 1.0f);
    EXPECT_EQ(c.target, 1.0f);
  }
  const size_t at = kPrime + 864;
  EXPECT_NEAR(Device(0)[at + 300], -1.0, 4 * kGuard);
  EXPECT_NEAR(Device(1)[at + 300], 0.25, 4 * kGuard);
  // Removed: the data passes unchanged.
  mxrVoice_SetFilterCallback(mwAuraVoice_GetOutputVoice(v), nullptr, nullptr);
  calls.clear();
  Steps(1);
  EXPECT_TRUE(calls.empty());
  EXPECT_NEAR(Device(0).back(), 0.5, 4 * kGuard);
  // The block that fades out on the stop is announced as one.
  mxrVoice_SetFilterCallback(mwAuraVoice_GetOutputVoice(v), RecordAndChange, &calls);
  mwAuraVoice_RequestStop(v);
  Steps(1);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].current, 1.0f);
  EXPECT_EQ(calls[0].target, 0.0f);
  EXPECT_EQ(calls[1].current, 0.0f);
  EXPECT_EQ(calls[1].target, 0.0f);
}

TEST_F(MxrRendererTest, AmbisonicFlagPreparesTheDecoderAndNoAmbisonicRack) {
  ambisonic_ = 1;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 1);
  EXPECT_EQ(mxrRenderer_GetAmbisonicRackId(), -1);
  // The scratch for order 1 and 256 frames comes on top of the renderer's work.
  MxrRendererConfig plain = Config();
  plain.ambisonic = 0;
  const MxrRendererConfig flagged = Config();
  const MwAmbisonicsConfig scratch = {1, 256};
  EXPECT_EQ(mwAuraMxr_CalculateWorkSize(&flagged) - mwAuraMxr_CalculateWorkSize(&plain),
            mwAmbisonics_CalculateWorkSize(&scratch));
  // It decodes through the scratch in the renderer's work.
  std::vector<float> planes(4 * 256, 0.0f);
  float* p[4] = {&planes[0], &planes[256], &planes[512], &planes[768]};
  for (int32_t i = 0; i < 256; ++i) {
    p[0][i] = static_cast<float>(0.5 / std::sqrt(2.0));
    p[2][i] = 0.5f;  // from the left
  }
  EXPECT_EQ(mwAmbisonics_Decode(256, p, 2, p), 0);
  EXPECT_NEAR(p[0][255], 0.5, 1e-6);
  EXPECT_NEAR(p[1][255], 0.0, 1e-6);
  mwAuraMxr_Finalize();
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 0);
  // Without the flag there is none.
  ASSERT_EQ(mwAuraMxr_Initialize(&plain, mxr_work_.data(), static_cast<int32_t>(mxr_work_.size())),
            1);
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 0);
  EXPECT_EQ(mxrRenderer_GetAmbisonicRackId(), -1);
}

}  // namespace

// What every game channel plays: mono data on a voice made for two channels,
// at a rate the rack converts from. The converter must run over the one
// data channel (a second input would be a pointer the block never set).
using MxrRendererMonoTest = MxrRendererTest;

TEST_F(MxrRendererMonoTest, MonoDataOnAStereoVoiceIsConvertedAndPlayed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  constexpr int32_t kRate = 24000;
  constexpr size_t kLength = 6000;
  const std::vector<std::vector<float>> signal{SineWave(1000.0, 0.5, kLength, kRate)};
  MxrBlockSource& source = Source(1, 8, 1024);
  source.DeliverAll(signal);
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  const int32_t size = mwAuraVoice_CalculateWorkSize(MW_AURA_VOICE_OUTPUT_MXR, &config);
  ASSERT_GT(size, 0);
  voice_work_.emplace_back(static_cast<size_t>(size));
  MwAuraVoice* v =
      mwAuraVoice_Create(MW_AURA_VOICE_OUTPUT_MXR, &config, voice_work_.back().data(), size);
  ASSERT_NE(v, nullptr);
  voices_.push_back(v);
  mwAuraVoice_SetSource(v, source.queues());
  mwAuraVoice_SetDefaultLevels(v, 1);
  ASSERT_EQ(mwAuraVoice_SetFormat(v, 1, kRate, nullptr), MW_RESULT_OK);
  mwAuraVoice_RequestStart(v);
  Steps(20);
  EXPECT_EQ(mwAuraVoice_GetStatus(v), MW_AURA_VOICE_STATUS_PLAY_END);
  // Twice the samples at the rack's rate; the tone is there at its level and
  // nothing else is (a stray input would add noise or garbage).
  const size_t at = kPrime + 864;
  const size_t n = 2 * kLength - 64;
  ASSERT_GE(Device(0).size(), at + n);
  double peak = 0.0;
  for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(double{Device(0)[at + i]}));
  const double level = GoertzelLevel(Device(0).data() + at + 32, 9600, 1000.0, kRackRate);
  EXPECT_GT(level, 0.2) << "peak " << peak;
  EXPECT_LE(peak, 0.51);
}
