#include "middleware/mware/aura/mxr/mwmxr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr float kGuard = 1.0f / 1048576.0f;  // what the send mixing adds to two samples

// A source on a mixer's list: every step it mixes its next samples into the
// buses through its own send table, as the renderer's voices do.
struct MixTestVoice;
struct MixTestLink : MwMxrVoiceLink {
  MixTestVoice* owner = nullptr;
};

struct MixTestVoice {
  MixTestLink link{};
  MwMxrBusSend sends{};
  std::vector<std::vector<float>> signal;  // per channel
  size_t position = 0;
  int32_t steps_left = 1 << 30;  // render result 0 once this reaches 0

  static int32_t Render(MwMxrVoiceLink* l, const MwMxrStep* step) {
    MixTestVoice* v = static_cast<MixTestLink*>(l)->owner;
    const int32_t channels = static_cast<int32_t>(v->signal.size());
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < step->samples; ++i) {
        const size_t at = v->position + static_cast<size_t>(i);
        step->step_buffers[c][i] = at < v->signal[c].size() ? v->signal[c][at] : 0.0f;
      }
    v->position += static_cast<size_t>(step->samples);
    mwMxrBusSend_Process(&v->sends, step->buses, step->num_buses, channels, step->samples,
                         step->step_buffers);
    return --v->steps_left > 0 ? 1 : 0;
  }

  explicit MixTestVoice(std::vector<std::vector<float>> s, int32_t bus = 0) : signal(std::move(s)) {
    mwMxrBusSend_Init(&sends);
    mwMxrBusSend_Set(&sends, bus, MW_MXR_SEND_CUSTOM, 1.0f);
    mwMxrBusSend_Commit(&sends);
    link.render = Render;
    link.owner = this;
  }
  MixTestVoice(const MixTestVoice&) = delete;
  MixTestVoice& operator=(const MixTestVoice&) = delete;
};

std::vector<float> Constant(size_t n, float v) { return std::vector<float>(n, v); }

std::vector<float> Tone(size_t n, double hz, double rate, float amplitude) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] =
        amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return out;
}

class MixerTest : public ::testing::Test {
 protected:
  void Make(uint32_t channels = 2, int32_t buses = 8, int32_t rate = 48000) {
    const MwMxrConfig config{channels, rate, buses, 0};
    const int32_t size = mwMxr_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    work_.assign(static_cast<size_t>(size), 0);
    mixer_ = mwMxr_Create(&config, work_.data(), size);
    ASSERT_NE(mixer_, nullptr);
  }
  void TearDown() override {
    if (mixer_ != nullptr) mwMxr_Destroy(mixer_);
  }
  // Runs steps of n samples and appends each channel's output.
  void Run(int32_t steps, int32_t n, std::vector<std::vector<float>>* out, int32_t channels = 2) {
    out->resize(static_cast<size_t>(channels));
    for (int32_t s = 0; s < steps; ++s) {
      std::vector<std::vector<float>> block(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(n), 0.0f));
      std::vector<float*> pointers;
      for (auto& b : block) pointers.push_back(b.data());
      const int32_t got = mwMxr_Execute(mixer_, channels, n, pointers.data());
      last_result_ = got;
      for (int32_t c = 0; c < channels; ++c)
        (*out)[c].insert((*out)[c].end(), block[c].begin(), block[c].end());
    }
  }
  std::vector<uint8_t> work_;
  MwMxrHn mixer_ = nullptr;
  int32_t last_result_ = 0;
};

TEST_F(MixerTest, ConfigurationLimitsAreReportedWithTheirTexts) {
  struct Case {
    uint32_t channels;
    int32_t buses;
    bool sized;
    bool created;
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {9, 8, false, false, "E2015052601", "(9) is greater than max output channels (8)"},
      {3, 8, true, true, "E2016062748", "(3) is not supported"},
      {7, 8, true, true, "E2016062748", "(7) is not supported"},
      {2, 0, false, false, "E2014080640", "num_buses(0) must be greater than 0 or less than 64"},
      {2, 73, false, false, "E2014080640", "num_buses(73) must be greater than 0 or less than 64"},
      {2, 72, true, true, nullptr, nullptr},
      {8, 1, true, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.buses << " buses");
    mwtest::ErrorCapture errors;
    const MwMxrConfig config{c.channels, 48000, c.buses, 0};
    const int32_t size = mwMxr_CalculateWorkSize(&config);
    EXPECT_EQ(size > 0, c.sized);
    std::vector<uint8_t> work(size > 0 ? static_cast<size_t>(size) : 1 << 20);
    MwMxrHn m = mwMxr_Create(&config, work.data(), static_cast<int32_t>(work.size()));
    EXPECT_EQ(m != nullptr, c.created) << errors.Dump();
    if (c.id != nullptr) {
      EXPECT_TRUE(errors.Has(c.id)) << errors.Dump();
      EXPECT_NE(errors.Dump().find(c.text), std::string::npos) << errors.Dump();
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
    if (m != nullptr) {
      EXPECT_EQ(mwMxr_GetNumBuses(m), c.buses);
      EXPECT_EQ(mwMxr_GetNumOutputChannels(m), static_cast<int32_t>(c.channels));
      EXPECT_EQ(mwMxr_GetSamplingRate(m), 48000);
      EXPECT_NE(mwMxr_GetBus(m, c.buses - 1), nullptr);
      mwMxr_Destroy(m);
    }
  }
  // No configuration: 8 channels, 48000 Hz, 8 buses.
  const MwMxrConfig defaults{8, 48000, 8, 0};
  EXPECT_EQ(mwMxr_CalculateWorkSize(nullptr), mwMxr_CalculateWorkSize(&defaults));
  // Work one byte short of the size is refused, and so is a bus number out
  // of range.
  mwtest::ErrorCapture errors;
  const int32_t size = mwMxr_CalculateWorkSize(&defaults);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  EXPECT_EQ(mwMxr_Create(&defaults, work.data(), size - 1), nullptr);
  EXPECT_TRUE(errors.Has("E2014080641")) << errors.Dump();
  MwMxrHn m = mwMxr_Create(&defaults, work.data(), size);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mwMxr_GetBus(m, 8), nullptr);
  EXPECT_EQ(mwMxr_GetBus(m, -1), nullptr);
  EXPECT_EQ(
      errors.Count("E09091401AS:Invalid bus number: 8 . It is greater than number of buses (8)"), 1)
      << errors.Dump();
  mwMxr_Destroy(m);
}

TEST_F(MixerTest, MasterPassesVoicesThroughAndStartsEveryStepClean) {
  Make();
  MixTestVoice a({Constant(1024, 0.5f), Constant(1024, -0.25f)});
  MixTestVoice b({Constant(1024, 0.125f), Constant(1024, 0.125f)});
  mwMxr_AttachVoice(mixer_, &a.link);
  mwMxr_AttachVoice(mixer_, &b.link);
  EXPECT_EQ(mwMxr_GetNumVoices(mixer_), 2);
  std::vector<std::vector<float>> out;
  Run(3, 256, &out);
  EXPECT_EQ(last_result_, 256);
  // Exact sums in every step (no step adds onto the last); the two voices'
  // guards cancel after the first two samples.
  for (size_t i = 0; i < out[0].size(); ++i) {
    const float guard = i % 256 == 0 ? 2 * kGuard : i % 256 == 1 ? -2 * kGuard : 0.0f;
    ASSERT_EQ(out[0][i], 0.625f + guard) << i;
    ASSERT_EQ(out[1][i], -0.125f + guard) << i;
  }
  // A silent master returns 0.
  mwMxr_DetachVoice(&a.link);
  mwMxr_DetachVoice(&b.link);
  EXPECT_EQ(mwMxr_GetNumVoices(mixer_), 0);
  Run(1, 256, &out);
  EXPECT_EQ(last_result_, 0);
}

TEST_F(MixerTest, BusVolumeRampsLinearlyOverOneStepThenHolds) {
  Make();
  MixTestVoice v({Constant(1024, 0.5f), Constant(1024, 0.5f)});
  mwMxr_AttachVoice(mixer_, &v.link);
  mwMxrBus_SetVolume(mwMxr_GetBus(mixer_, 0), 0.25f);
  std::vector<std::vector<float>> out;
  Run(2, 256, &out);
  for (size_t i = 2; i < 256; ++i)
    ASSERT_NEAR(out[0][i], 0.5 * (1.0 - 0.75 * static_cast<double>(i) / 256.0), 1e-6) << i;
  for (size_t i = 258; i < 512; ++i) ASSERT_NEAR(out[1][i], 0.125, 1e-7) << i;
}

TEST_F(MixerTest, SendsRouteThroughBusesByType) {
  Make(2, 4);
  // Voice -> bus 1 (type 1 at 0.5, bus volume 0.5) and -> bus 2 (type 2 at
  // 0.5: the volume does not apply); bus 2 -> master through a matrix that
  // swaps the channels.
  MixTestVoice v({Constant(1024, 0.5f), Constant(1024, 0.25f)}, 3);
  mwMxr_AttachVoice(mixer_, &v.link);
  MwMxrBus* b1 = mwMxr_GetBus(mixer_, 1);
  MwMxrBus* b2 = mwMxr_GetBus(mixer_, 2);
  MwMxrBus* b3 = mwMxr_GetBus(mixer_, 3);
  mwMxrBus_SetSend(b3, 1, MW_MXR_SEND_STANDARD, 0.5f);
  mwMxrBus_SetSend(b3, 2, MW_MXR_SEND_LEVEL, 0.5f);
  mwMxrBus_SetVolume(b3, 0.5f);
  mwMxrBus_CommitOutput(b3);
  mwMxrBus_SetSend(b1, 0, MW_MXR_SEND_CUSTOM, 1.0f);
  mwMxrBus_SetSend(b2, 0, MW_MXR_SEND_CUSTOM, 1.0f);
  const float swap[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  mwMxrBus_SetMatrix(b2, 2, 2, swap);
  mwMxrBus_CommitOutput(b1);
  mwMxrBus_CommitOutput(b2);
  mwMxr_UpdateBusOrder(mixer_);
  int32_t order[4];
  ASSERT_EQ(mwMxr_GetBusOrder(mixer_, order, 4), 4);
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(order[3], 0);
  std::vector<std::vector<float>> out;
  Run(2, 256, &out);
  // Left: 0.5 * 0.25 through bus 1 + 0.25 * 0.5 swapped in from bus 2.
  for (size_t i = 256 + 4; i < 512; ++i) {
    ASSERT_NEAR(out[0][i], 0.5 * 0.25 + 0.25 * 0.5, 1e-6) << i;
    ASSERT_NEAR(out[1][i], 0.25 * 0.25 + 0.5 * 0.5, 1e-6) << i;
  }
  // A level change on an existing send ramps; an unknown destination is
  // ignored.
  mwMxrBus_SetSendLevel(b3, 1, 0.0f);
  mwMxrBus_SetSendLevel(b3, 3, 1.0f);
  Run(2, 256, &out);
  for (size_t i = 768 + 4; i < 1024; ++i) ASSERT_NEAR(out[0][i], 0.25 * 0.5, 1e-6) << i;
  EXPECT_NEAR(out[0][512 + 128], 0.5 * 0.25 * 0.5 + 0.125, 1e-6);
}

TEST_F(MixerTest, ProcessingOrderPutsFeedersFirstAndSurvivesCycles) {
  Make(2, 6);
  // 5 -> 4 -> 2 -> 0, 3 -> 0, 1 -> 0 and 0 -> 1 (a cycle through the master).
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 5), 4, 0, 1.0f);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 4), 2, 0, 1.0f);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 2), 0, 0, 1.0f);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 3), 0, 0, 1.0f);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 1), 0, 0, 1.0f);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 0), 1, 0, 1.0f);
  mwMxr_UpdateBusOrder(mixer_);
  int32_t order[6];
  ASSERT_EQ(mwMxr_GetBusOrder(mixer_, order, 6), 6);
  auto position = [&](int32_t bus) { return std::find(order, order + 6, bus) - order; };
  EXPECT_LT(position(5), position(4));
  EXPECT_LT(position(4), position(2));
  EXPECT_LT(position(2), position(0));
  EXPECT_LT(position(3), position(0));

  // A dense web (every bus sends to the eight below it) is ordered strictly
  // from the top at once, not by walking every path.
  const MwMxrConfig config{2, 48000, MW_MXR_MAX_BUSES, 0};
  std::vector<uint8_t> work(static_cast<size_t>(mwMxr_CalculateWorkSize(&config)));
  MwMxrHn web = mwMxr_Create(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(web, nullptr);
  for (int32_t b = 1; b < MW_MXR_MAX_BUSES; ++b)
    for (int32_t d = std::max(0, b - 8); d < b; ++d)
      mwMxrBus_SetSend(mwMxr_GetBus(web, b), d, 0, 0.125f);
  mwMxr_UpdateBusOrder(web);
  int32_t all[MW_MXR_MAX_BUSES];
  ASSERT_EQ(mwMxr_GetBusOrder(web, all, MW_MXR_MAX_BUSES), MW_MXR_MAX_BUSES);
  for (int32_t i = 0; i < MW_MXR_MAX_BUSES; ++i) ASSERT_EQ(all[i], MW_MXR_MAX_BUSES - 1 - i);
  mwMxr_Destroy(web);
}

TEST_F(MixerTest, VoiceListKeepsOrderAndDropsFinishedVoices) {
  Make();
  MixTestVoice a({Constant(256, 0.5f), Constant(256, 0.5f)});
  MixTestVoice b({Constant(256, 0.25f), Constant(256, 0.25f)});
  a.steps_left = 1;
  mwMxr_AttachVoice(mixer_, &a.link);
  mwMxr_AttachVoice(mixer_, &b.link);
  mwMxr_AttachVoice(mixer_, &a.link);  // moves a to the tail
  std::vector<std::vector<float>> out;
  Run(1, 64, &out);
  EXPECT_NEAR(out[0][10], 0.75f, 1e-7);  // both rendered in this step
  EXPECT_EQ(mwMxr_GetNumVoices(mixer_), 1);
  EXPECT_EQ(a.link.mixer, nullptr);
  // Moving a voice to another mixer takes it off the first one's list.
  const MwMxrConfig config{2, 48000, 1, 0};
  std::vector<uint8_t> work(static_cast<size_t>(mwMxr_CalculateWorkSize(&config)));
  MwMxrHn other = mwMxr_Create(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(other, nullptr);
  mwMxr_AttachVoice(other, &b.link);
  EXPECT_EQ(mwMxr_GetNumVoices(mixer_), 0);
  EXPECT_EQ(mwMxr_GetNumVoices(other), 1);
  mwMxr_Destroy(other);
  EXPECT_EQ(b.link.mixer, nullptr);
}

TEST_F(MixerTest, ShortStepNeverCopiesMoreThanAsked) {
  Make();
  MixTestVoice v({Constant(512, 0.5f), Constant(512, 0.5f)}, 1);
  mwMxr_AttachVoice(mixer_, &v.link);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer_, 1), 0, 0, 1.0f);
  mwMxrBus_CommitOutput(mwMxr_GetBus(mixer_, 1));
  mwMxrBus_SetVolume(mwMxr_GetBus(mixer_, 0), 0.5f);  // the master mixes through its sends
  mwMxr_UpdateBusOrder(mixer_);
  // 100 samples: the sends round the master's count up to 128, the output
  // buffers (ASan-checked) hold 100.
  std::vector<std::vector<float>> out;
  Run(2, 100, &out);
  EXPECT_EQ(last_result_, 100);
  EXPECT_NEAR(out[0][150], 0.25f, 1e-7);
}

// ---- Effect slots ----------------------------------------------------------

DspBusAttachSetting Setting(MwMxrHn mixer,
                            std::initializer_list<std::pair<int32_t, const char*>> e) {
  DspBusAttachSetting s{};
  s.mixer = mixer;
  for (int32_t i = 0; i < MW_MXR_MAX_EFFECTS; ++i) s.bypass[i] = 1;
  for (const auto& [type, name] : e) {
    const int32_t i = s.num_effects++;
    s.plugin_types[i] = type;
    s.names[i] = name;
    s.bypass[i] = 0;
    s.configs[i] = DspEffectConfig{mwMxr_GetNumOutputChannels(mixer),
                                   mwMxr_GetNumOutputChannels(mixer),
                                   mwMxr_GetSamplingRate(mixer),
                                   256,
                                   0,
                                   nullptr,
                                   name};
  }
  return s;
}

TEST_F(MixerTest, EffectSettingFillsSlotsByPositionAndReportsFailures) {
  Make();
  MwMxrBus* bus = mwMxr_GetBus(mixer_, 1);
  mwtest::ErrorCapture errors;
  DspBusAttachSetting s =
      Setting(mixer_, {{1, "MWARE/Biquad"}, {1, "MWARE/NoSuchEffect"}, {1, "MWARE/Bandpass"}});
  EXPECT_EQ(mwMxrBus_CalculateDspWorkSize(&s), -1);
  EXPECT_TRUE(errors.Has("E2017091300:Failed to find effect(name:MWARE/NoSuchEffect)"))
      << errors.Dump();
  s.plugin_types[1] = 0;
  s.names[1] = nullptr;  // an empty entry counts nothing
  const int32_t size = mwMxrBus_CalculateDspWorkSize(&s);
  ASSERT_GT(size, 0);
  s.plugin_types[1] = 1;
  s.names[1] = "MWARE/NoSuchEffect";
  std::vector<uint8_t> work(static_cast<size_t>(size));
  errors.Clear();
  EXPECT_EQ(mwMxrBus_AttachDsps(bus, &s, work.data(), size), 0);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();  // unknown names pass silently
  EXPECT_NE(bus->slots[0].handle, nullptr);
  EXPECT_EQ(bus->slots[1].handle, nullptr);
  EXPECT_NE(bus->slots[2].handle, nullptr);
  EXPECT_EQ(mwMxrBus_FindDsp(bus, "MWARE/Bandpass"), &bus->slots[2]);
  EXPECT_EQ(mwMxrBus_FindDsp(bus, "MWARE/bandpass"), nullptr);
  mwMxrBus_DetachDsps(bus);
  EXPECT_EQ(mwMxrBus_FindDsp(bus, "MWARE/Biquad"), nullptr);

  // An unknown plugin type stops the attach there; a short work area makes
  // the create fail. Slots filled before stay.
  DspBusAttachSetting bad = Setting(mixer_, {{1, "MWARE/Biquad"}, {7, "x"}, {1, "MWARE/Biquad"}});
  errors.Clear();
  EXPECT_EQ(mwMxrBus_CalculateDspWorkSize(&bad), -1);
  EXPECT_TRUE(
      errors.Has("E2017110101:Failed to get Interface name in CalculateWorkSize for Attach "
                 "Dsp. (plugin type:7)"))
      << errors.Dump();
  EXPECT_EQ(mwMxrBus_AttachDsps(bus, &bad, work.data(), size), -1);
  EXPECT_TRUE(errors.Has("E2017110100:Failed to get Interface name in Attach Dsp. (plugin type:7)"))
      << errors.Dump();
  EXPECT_NE(bus->slots[0].handle, nullptr);
  EXPECT_EQ(bus->slots[2].handle, nullptr);
  mwMxrBus_DetachDsps(bus);
  DspBusAttachSetting two = Setting(mixer_, {{1, "MWARE/Biquad"}, {1, "MWARE/Biquad"}});
  EXPECT_EQ(mwMxrBus_AttachDsps(bus, &two, work.data(), mwMxrBus_CalculateDspWorkSize(&two) - 1),
            -1);
  EXPECT_TRUE(errors.Has("E2017021700:Failed to create effect(plugin name:MWARE/Biquad). "))
      << errors.Dump();
  EXPECT_NE(bus->slots[0].handle, nullptr);
  EXPECT_EQ(bus->slots[1].handle, nullptr);
  mwMxrBus_DetachDsps(bus);
}

TEST_F(MixerTest, LowPassOnMasterFiltersTheMixUnlessBypassed) {
  Make();
  constexpr size_t kLength = 256 * 24;
  std::vector<float> mix = Tone(kLength, 187.5, 48000.0, 0.25f);
  const std::vector<float> high = Tone(kLength, 12000.0, 48000.0, 0.25f);
  for (size_t i = 0; i < kLength; ++i) mix[i] += high[i];
  MixTestVoice v({mix, mix});
  mwMxr_AttachVoice(mixer_, &v.link);
  MwMxrBus* master = mwMxr_GetBus(mixer_, 0);
  DspBusAttachSetting s = Setting(mixer_, {{1, "MWARE/Biquad"}});
  std::vector<uint8_t> work(static_cast<size_t>(mwMxrBus_CalculateDspWorkSize(&s)));
  ASSERT_EQ(mwMxrBus_AttachDsps(master, &s, work.data(), static_cast<int32_t>(work.size())), 0);
  DspInstance* lp = mwMxrBus_FindDsp(master, "MWARE/Biquad");
  ASSERT_NE(lp, nullptr);
  lp->operations->set_parameter(lp->handle, 0, 0.0f);     // low-pass
  lp->operations->set_parameter(lp->handle, 1, 1000.0f);  // at 1 kHz
  lp->operations->set_parameter(lp->handle, 2, 0.7071f);
  lp->operations->apply_parameters(lp->handle);
  std::vector<std::vector<float>> out;
  Run(12, 256, &out);
  EXPECT_NEAR(mwtest::GoertzelLevel(out[1], 1536, 1536, 187.5, 48000.0), 0.25, 0.01);
  EXPECT_LT(mwtest::GoertzelLevel(out[1], 1536, 1536, 12000.0, 48000.0), 0.25 * 0.01);
  master->bypass[0] = 1;
  Run(12, 256, &out);
  EXPECT_NEAR(mwtest::GoertzelLevel(out[1], 3072 + 1536, 1536, 12000.0, 48000.0), 0.25, 0.01);
  mwMxrBus_DetachDsps(master);
}

// An effect that reports silence for whatever it gets.
const char* MuteName() { return "TEST/Mute"; }
int32_t MuteWorkSize(const DspEffectConfig*) { return 16; }
void* MuteCreate(const DspEffectConfig*, void* work, int32_t) { return work; }
void MuteNothing(void*) {}
void MuteProcess(void*, const float* const*, float* const*, int32_t, int32_t, int32_t* silent) {
  *silent = 1;
}
void MuteSet(void*, int32_t, float) {}
float MuteGet(void*, int32_t) { return 0.0f; }
void MuteChannels(void*, int32_t* in, int32_t* out) { *in = *out = 2; }
const DspInterface kMute = {MuteName,    MuteWorkSize, MuteCreate, MuteNothing, MuteNothing,
                            MuteProcess, MuteSet,      MuteGet,    MuteNothing, MuteChannels};

TEST_F(MixerTest, BusSilencedByItsChainDoesNotCarryItsInputIntoTheNextStep) {
  ASSERT_EQ(mwDspRegistry_Register(&kMute), 0);
  EXPECT_EQ(mwDspRegistry_Register(&kMute), -1);
  Make();
  MixTestVoice v({Constant(256, 0.5f), Constant(256, 0.5f)}, 1);
  mwMxr_AttachVoice(mixer_, &v.link);
  MwMxrBus* bus = mwMxr_GetBus(mixer_, 1);
  mwMxrBus_SetSend(bus, 0, 0, 1.0f);
  mwMxrBus_CommitOutput(bus);
  DspBusAttachSetting s = Setting(mixer_, {{1, "TEST/Mute"}});
  std::vector<uint8_t> work(64);
  ASSERT_EQ(mwMxrBus_AttachDsps(bus, &s, work.data(), 64), 0);
  mwMxr_UpdateBusOrder(mixer_);
  std::vector<std::vector<float>> out;
  Run(1, 256, &out);
  EXPECT_EQ(last_result_, 0);
  EXPECT_EQ(bus->buffer.num_samples, 0);
  float peak = 0.0f;
  for (const auto& channel : bus->buffer.channels)
    for (float x : channel) peak = std::max(peak, std::fabs(x));
  EXPECT_EQ(peak, 0.0f);
  // Bypassed, the bus passes a fresh step (not the old one on top).
  bus->bypass[0] = 1;
  v.position = 0;
  Run(1, 256, &out);
  EXPECT_NEAR(out[0][256 + 100], 0.5f, 1e-7);
  mwMxrBus_DetachDsps(bus);
  mwDspRegistry_Finalize();
  EXPECT_EQ(mwDspRegistry_Find("TEST/Mute"), nullptr);
  EXPECT_NE(mwDspRegistry_Find("MWARE/Biquad"), nullptr);
}

}  // namespace
