#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mxr/mwmxr.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scfwriter/scfwriter.h"

namespace {

// SCF buses: 0 "MasterOut", 1 "echo", 2 "reverb". The setting "studio"
// puts "MasterOut" on rack bus 0, "reverb" on 1 and "echo" on 2; "wide"
// asks for more buses than a rack has; "holey" names bus rows the SCF does
// not hold; "plain" has no effects.
scfwriter::Scf BsTestProject() {
  scfwriter::Scf scf;
  scf.version = 0x01200100;
  scf.voice_limit_groups = std::vector<int32_t>{4};
  scf.dsp_bus_names = {"MasterOut", "echo", "reverb"};
  scf.dsp_fx = {
      {"MWARE/Delay", 255, 0, 0, {500.0f}, {120.0f}, {}},
      {"MWARE/AmplitudeAnalyzer", 255, 0, 0, {}, {7.0f}, {}},
      {"MWARE/Delay", 255, 0, 1, {200.0f}, {80.0f}, {}},   // extra 1: bypassed
      {"MWARE/Delay", 255, 0, 0, {500.0f}, {320.0f}, {}},  // 3: the snapshot's delay
  };
  scf.dsp_snapshots = {{"dark", "studio", {{1, 0, 3}}, {{1, 0.1f}}}};
  const std::vector<scfwriter::DspBus> studio = {
      {"MasterOut", 1.0f, {}, {}, {1}},
      {"reverb", 0.5f, {30.0f, 1.0f, 1.0f}, {{0, 0, 0.7f}}, {0, 2}},
      {"echo", 0.25f, {}, {{0, 0, 1.0f}, {1, 0, 0.5f}}, {1}},
  };
  scf.dsp_bus_settings = {
      {"studio", 0, studio},
      {"wide", 0, std::vector<scfwriter::DspBus>(9, scfwriter::DspBus{"echo"})},
      {"plain", 0, {{"MasterOut"}, {"echo"}}},
  };
  // A setting whose rows lie beyond the bus table.
  scf.dsp_bus_settings.push_back({"holey", 3});
  scf.limits = scfwriter::Limits{};
  return scf;
}

class BusSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mwAura_SetUserAllocator([](void*, size_t size) { return std::malloc(size); },
                            [](void*, void* block) { std::free(block); }, nullptr);
    mwAuraEx_InstallStandardModules();
  }
  void TearDown() override {
    if (mwAuraEx_GetInitializationMode() != 0) mwAuraEx_Finalize();
    mwAuraExScf_ShutDown();
    mwAuraEx_RemoveStandardModules();
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    for (int32_t r = 0; r < MW_MXR_BUS_SETTING_MAX_RACKS; ++r)
      EXPECT_EQ(mwMxrBusSetting_GetAttachedName(r), nullptr) << r;
  }
  // The whole engine with its racks, with the SCF (when given) registered at
  // start-up.
  void Start(const scfwriter::Scf* scf) {
    MwAuraExPlatformConfig c{};
    mwAuraEx_SetDefaultPlatformConfig(&c);
    c.aura_ex.thread_model = 1;
    c.aura_ex.output_kind = 1;
    if (scf != nullptr) {
      image_ = scfwriter::Write(*scf);
      info_ = MwAuraExScfInfo{3, reinterpret_cast<uintptr_t>(image_.data()), image_.size()};
      c.aura_ex.scf_info = &info_;
    }
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
  }
  static MwMxrBus* Bus(int32_t rack, int32_t number) {
    return mwMxr_GetBus(mxrRack_GetMixer(rack), number);
  }
  static bool Neutral(int32_t rack) {
    MwMxrHn mixer = mxrRack_GetMixer(rack);
    for (int32_t b = 0; b < mwMxr_GetNumBuses(mixer); ++b) {
      const MwMxrBus* bus = mwMxr_GetBus(mixer, b);
      for (const DspInstance& slot : bus->slots)
        if (slot.handle != nullptr) return false;
      if (bus->sends.volume != 1.0f || bus->sends.identity == 0) return false;
      for (int32_t s = 0; s < MW_MXR_BUS_SEND_SLOTS; ++s)
        if (bus->sends.destination[s] >= 0 && !(b == 0 && bus->sends.destination[s] == 0))
          return false;
    }
    return true;
  }

  static void Step(int64_t now_ms) {
    MwAuraExStageArgs args{};
    args.now_ms = now_ms;
    mwMxrBusSetting_ServerStage(&args);
  }
  static int64_t NowMs() { return mwAuraExClock_GetTime() / 1000; }

  std::vector<uint8_t> image_;
  MwAuraExScfInfo info_{};
};

// A voice on a rack's mixer: a 1500 Hz tone of amplitude 1 on channel 0
// (eight whole periods in every 256-sample block at 48000 Hz, whoever runs
// the mixer), sent to SCF buses through the rack's bus numbers as the voice
// layer sends (an index without a bus is not sent to).
struct BsToneVoice : MwMxrVoiceLink {
  MwMxrBusSend sends{};
  BsToneVoice(int32_t rack, std::initializer_list<std::pair<int32_t, float>> scf_sends)
      : MwMxrVoiceLink{} {
    mwMxrBusSend_Init(&sends);
    for (const auto& [scf_bus, level] : scf_sends) {
      const uint16_t number = mwMxrBusSetting_GetBusNumber(rack, scf_bus);
      if (number != MW_MXR_BUS_NONE) mwMxrBusSend_Set(&sends, number, MW_MXR_SEND_CUSTOM, level);
    }
    mwMxrBusSend_Commit(&sends);
    render = [](MwMxrVoiceLink* link, const MwMxrStep* step) {
      auto* self = static_cast<BsToneVoice*>(link);
      for (int32_t c = 0; c < step->channels; ++c)
        for (int32_t i = 0; i < step->samples; ++i)
          step->step_buffers[c][i] =
              c == 0 ? static_cast<float>(std::sin(2.0 * M_PI * 1500.0 * i / 48000.0)) : 0.0f;
      mwMxrBusSend_Process(&self->sends, step->buses, step->num_buses, step->channels,
                           step->samples, step->step_buffers);
      return 1;
    };
  }
};

// The level of the tone on output channel 0 of a rack after a few steps.
double BsToneLevel(int32_t rack) {
  MwMxrHn mixer = mxrRack_GetMixer(rack);
  const int32_t channels = mwMxr_GetNumOutputChannels(mixer);
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(256));
  std::vector<float*> pointers;
  for (auto& c : out) pointers.push_back(c.data());
  for (int32_t i = 0; i < 4; ++i) {  // volume ramps settle
    for (auto& c : out) std::fill(c.begin(), c.end(), 0.0f);
    mwMxr_Execute(mixer, channels, 256, pointers.data());
  }
  return mwtest::GoertzelLevel(out[0], 0, 256, 1500.0, mwMxr_GetSamplingRate(mixer));
}

TEST_F(BusSettingTest, ASettingBuildsTheBusesOfARackAndDetachingNeutralizesThem) {
  const scfwriter::Scf scf = BsTestProject();
  Start(&scf);
  mwtest::ErrorCapture errors;
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "studio", nullptr, 0), 0) << errors.Dump();
  EXPECT_STREQ(mwMxrBusSetting_GetAttachedName(0), "studio");

  // Rack bus 1 ("reverb"): volume, pan, its send, the delay with its SCF
  // parameters and the bypassed delay.
  MwMxrBus* reverb = Bus(0, 1);
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.5f);
  EXPECT_EQ(reverb->sends.destination[0], 0);
  EXPECT_FLOAT_EQ(reverb->sends.level[0], 0.7f);
  EXPECT_EQ(reverb->sends.identity, 0);
  for (const int c : {2, 3, 6, 7}) EXPECT_FLOAT_EQ(reverb->sends.matrix[c][c], 1.0f) << c;
  EXPECT_NE(reverb->sends.matrix[0][0], reverb->sends.matrix[0][1]);  // panned off centre
  ASSERT_NE(reverb->slots[0].handle, nullptr);
  EXPECT_STREQ(reverb->slots[0].name, "MWARE/Delay");
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[0], 0), 120.0f);
  EXPECT_EQ(reverb->bypass[0], 0);
  ASSERT_NE(reverb->slots[1].handle, nullptr);
  EXPECT_EQ(reverb->bypass[1], 1);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[1], 0), 80.0f);
  // The analysers report for the bus they sit on, whatever the SCF says.
  DspInstance* master_analyzer = mwMxrBus_FindDsp(Bus(0, 0), "MWARE/AmplitudeAnalyzer");
  DspInstance* echo_analyzer = mwMxrBus_FindDsp(Bus(0, 2), "MWARE/AmplitudeAnalyzer");
  ASSERT_NE(master_analyzer, nullptr);
  ASSERT_NE(echo_analyzer, nullptr);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(master_analyzer, 0), 0.0f);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(echo_analyzer, 0), 2.0f);
  // The echo bus feeds the reverb bus: the reverb is processed after it.
  std::vector<int32_t> order(static_cast<size_t>(mwMxr_GetNumBuses(mxrRack_GetMixer(0))));
  mwMxr_GetBusOrder(mxrRack_GetMixer(0), order.data(), static_cast<int32_t>(order.size()));
  const auto at = [&](int32_t bus) { return std::find(order.begin(), order.end(), bus); };
  EXPECT_LT(at(2), at(1));
  EXPECT_LT(at(1), at(0));

  // SCF bus indices map to rack buses; other racks use rack 0's map.
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 2), 1);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 1), 2);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(5, 0), 0);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 3), MW_MXR_BUS_NONE);  // beyond the map
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, -1), MW_MXR_BUS_NONE);

  // Effect parameters by name; the analyser is not changed that way.
  const float delay[] = {250.0f};
  EXPECT_EQ(mwMxrBusSetting_SetEffectParameters(0, 1, "MWARE/Delay", delay, 4), 0);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[0], 0), 250.0f);
  EXPECT_EQ(mwMxrBusSetting_SetEffectParameters(0, 2, "MWARE/AmplitudeAnalyzer", delay, 4), -1);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(echo_analyzer, 0), 2.0f);
  EXPECT_EQ(mwMxrBusSetting_SetEffectParameters(0, 2, "MWARE/Reverb", delay, 4), -1);
  EXPECT_EQ(errors.Messages().size(), 0u) << errors.Dump();
  EXPECT_EQ(mwMxrBusSetting_SetEffectParameters(200, 1, "MWARE/Delay", delay, 4), -1);
  EXPECT_TRUE(errors.Has("E2017062023:Failed to get MXR handle.")) << errors.Dump();

  // Attaching again replaces the setting; detaching leaves neutral buses.
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "plain", nullptr, 0), 0);
  EXPECT_STREQ(mwMxrBusSetting_GetAttachedName(0), "plain");
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 1), 1);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 2), MW_MXR_BUS_NONE);
  EXPECT_TRUE(Neutral(0));  // "plain" has neither effects, sends nor volumes
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "studio", nullptr, 0), 0);
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
  EXPECT_EQ(mwMxrBusSetting_GetAttachedName(0), nullptr);
  EXPECT_TRUE(Neutral(0));
}

TEST_F(BusSettingTest, RefusedAttachesReportAndLeaveTheRackEmpty) {
  const scfwriter::Scf scf = BsTestProject();
  Start(&scf);
  const int32_t need = mwMxrBusSetting_CalculateWorkSize(0, "studio");
  ASSERT_GT(need, 0);
  std::vector<uint8_t> small(static_cast<size_t>(need - 1));
  struct Case {
    const char* what;
    int32_t rack;
    const char* name;
    void* work;
    int32_t size;
    int32_t result;
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {"rack 128", 128, "studio", nullptr, 0, -2, {"E2013040401"}},
      {"no name", 0, nullptr, nullptr, 0, -2, {"E2013040401"}},
      {"unknown setting",
       0,
       "nowhere",
       nullptr,
       0,
       -1,
       {"E2012022841:\"nowhere\" is invalid DspBusSetting.", "E2017091301"}},
      {"more buses than the rack",
       0,
       "wide",
       nullptr,
       0,
       -1,
       {"E2015011522:Number of bus is not enough. Must set 9 or more to num_buses of "
        "MwAuraExMxrConfig."}},
      {"bus rows missing", 0, "holey", nullptr, 0, -1, {"E2026121574"}},
      {"work too small", 0, "studio", small.data(), need - 1, -3, {"E2014112801"}},
  };
  for (const Case& c : cases) {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwMxrBusSetting_Attach(c.rack, c.name, c.work, c.size), c.result) << c.what;
    for (const char* m : c.messages) EXPECT_TRUE(errors.Has(m)) << c.what << "\n" << errors.Dump();
    EXPECT_EQ(mwMxrBusSetting_GetAttachedName(0), nullptr) << c.what;
    EXPECT_TRUE(Neutral(0)) << c.what;
  }
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwMxrBusSetting_CalculateWorkSize(0, nullptr), -1);
  EXPECT_TRUE(errors.Has("E2013040400")) << errors.Dump();
  EXPECT_EQ(mwMxrBusSetting_CalculateWorkSize(9, "studio"), -1);  // no rack 9
  EXPECT_TRUE(errors.Has("E2011122601")) << errors.Dump();
  // The caller's work of the exact size is enough.
  std::vector<uint8_t> exact(static_cast<size_t>(need));
  EXPECT_EQ(mwMxrBusSetting_Attach(0, "studio", exact.data(), need), 0);
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
}

TEST_F(BusSettingTest, WithoutASettingBusIndicesPassThrough) {
  Start(nullptr);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 3), 3);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, -1), MW_MXR_BUS_NONE);
  // An SCF with a bus table but no setting attached: "MasterOut" is bus 0.
  scfwriter::Scf scf = BsTestProject();
  scf.dsp_bus_names = {"echo", "MasterOut", "reverb"};
  const std::vector<uint8_t> image = scfwriter::Write(scf);
  ASSERT_EQ(mwAuraExScf_Attach(image.data(), static_cast<int64_t>(image.size())), 1);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 1), 0);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 2), 2);
  mwAuraExScf_Detach();
  mwAuraEx_Finalize();
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwMxrBusSetting_Detach(0), -6);
  EXPECT_TRUE(errors.Has("E2012032341")) << errors.Dump();
}

TEST_F(BusSettingTest, SnapshotFadesMoveEffectsAndVolumesStepByStep) {
  const scfwriter::Scf scf = BsTestProject();
  Start(&scf);
  // The test steps the fade itself.
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_DSP_FADES, nullptr);
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "studio", nullptr, 0), 0);
  MwMxrBus* reverb = Bus(0, 1);
  const auto step = [](int64_t now_ms) {
    MwAuraExStageArgs args{};
    args.now_ms = now_ms;
    mwMxrBusSetting_ServerStage(&args);
  };
  const int64_t t0 = mwAuraExClock_GetTime() / 1000;
  ASSERT_EQ(mwMxrBusSetting_StartSnapshot(0, "dark", 100000), 0);
  EXPECT_STREQ(mwMxrBusSetting_GetSnapshotName(0), "dark");
  step(t0 + 50000);
  EXPECT_NEAR(mwMxrBusSetting_GetSnapshotFactor(0), 0.5f, 0.01f);
  EXPECT_NEAR(mwDsp_GetParameter(&reverb->slots[0], 0), 220.0f, 2.0f);
  EXPECT_NEAR(reverb->sends.volume, 0.3f, 0.005f);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[1], 0), 80.0f);  // not in the snapshot
  step(t0 + 200000);
  EXPECT_FLOAT_EQ(mwMxrBusSetting_GetSnapshotFactor(0), 1.0f);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[0], 0), 320.0f);
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.1f);
  // Back to the setting at once.
  ASSERT_EQ(mwMxrBusSetting_StartSnapshot(0, nullptr, 0), 0);
  EXPECT_EQ(mwMxrBusSetting_GetSnapshotName(0), nullptr);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[0], 0), 120.0f);
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.5f);

  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwMxrBusSetting_StartSnapshot(0, "bright", 10), -1);
  EXPECT_TRUE(errors.Has("W2013103112:Could not find specified snapshot(bright)."))
      << errors.Dump();
  EXPECT_EQ(mwMxrBusSetting_StartSnapshot(1, "dark", 10), -1);  // nothing attached to rack 1
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "plain", nullptr, 0), 0);
  errors.Clear();
  EXPECT_EQ(mwMxrBusSetting_StartSnapshot(0, "dark", 10), -1);
  EXPECT_TRUE(errors.Has("W2012102612:The dsp setting (plain) has no snapshot.")) << errors.Dump();
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
}

TEST_F(BusSettingTest, AVoiceIsMixedThroughTheSettingsBusesToTheOutput) {
  // SCF buses 0 "MasterOut", 1 "send", 2 "unused"; the setting "mix" puts
  // "send" on rack bus 1 at volume 0.5, sending to the master at 0.6.
  scfwriter::Scf scf = BsTestProject();
  scf.dsp_bus_names = {"MasterOut", "send", "unused"};
  scf.dsp_bus_settings = {
      {"mix", 0, {{"MasterOut"}, {"send", 0.5f, {}, {{0, 0, 0.6f}}}}},
  };
  scf.dsp_snapshots.clear();
  Start(&scf);
  ASSERT_EQ(mwMxr_GetSamplingRate(mxrRack_GetMixer(0)), 48000);
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "mix", nullptr, 0), 0);
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int32_t, float>> sends;
    double level;
  };
  const Case cases[] = {
      {"dry only", {{0, 0.8f}}, 0.8},
      {"through the send bus", {{1, 0.5f}}, 0.5 * 0.5 * 0.6},
      {"both", {{0, 0.8f}, {1, 0.5f}}, 0.8 + 0.5 * 0.5 * 0.6},
      {"a bus the setting does not have", {{2, 1.0f}}, 0.0},
  };
  for (const Case& c : cases) {
    BsToneVoice voice(0, c.sends);
    mwMxr_AttachVoice(mxrRack_GetMixer(0), &voice);
    EXPECT_NEAR(BsToneLevel(0), c.level, 0.01) << c.what;
    mwMxr_DetachVoice(&voice);
  }
  // A bus-volume fade of the send bus changes what reaches the output.
  ASSERT_EQ(mwMxrBusSetting_StartBusFade(0, 1, 1.0f, 0, 0, 1.0f), 0);
  BsToneVoice voice(0, {{1, 0.5f}});
  mwMxr_AttachVoice(mxrRack_GetMixer(0), &voice);
  EXPECT_NEAR(BsToneLevel(0), 0.5 * 1.0 * 0.6, 0.01);
  mwMxr_DetachVoice(&voice);
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
}

TEST_F(BusSettingTest, SnapshotFadesStartFromTheRacksCurrentState) {
  const scfwriter::Scf scf = BsTestProject();
  Start(&scf);
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_DSP_FADES, nullptr);
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "studio", nullptr, 0), 0);
  MwMxrBus* reverb = Bus(0, 1);
  // The delay moved away from the setting's 120 before the fade.
  const float delay[] = {200.0f};
  ASSERT_EQ(mwMxrBusSetting_SetEffectParameters(0, 1, "MWARE/Delay", delay, 4), 0);
  int64_t t0 = NowMs();
  ASSERT_EQ(mwMxrBusSetting_StartSnapshot(0, "dark", 100000), 0);
  Step(t0 + 50000);
  EXPECT_NEAR(mwDsp_GetParameter(&reverb->slots[0], 0), 260.0f, 2.0f);  // 200 -> 320
  EXPECT_NEAR(reverb->sends.volume, 0.3f, 0.005f);                      // 0.5 -> 0.1
  // Turned back half-way: from where the rack is, not from the snapshot.
  t0 = NowMs();
  ASSERT_EQ(mwMxrBusSetting_StartSnapshot(0, nullptr, 100000), 0);
  EXPECT_STREQ(mwMxrBusSetting_GetSnapshotName(0), "dark");  // until it is left
  Step(t0 + 50000);
  EXPECT_NEAR(mwDsp_GetParameter(&reverb->slots[0], 0), 190.0f, 2.0f);  // 260 -> 120
  EXPECT_NEAR(reverb->sends.volume, 0.4f, 0.005f);                      // 0.3 -> 0.5
  EXPECT_NEAR(mwMxrBusSetting_GetSnapshotFactor(0), 0.25f, 0.01f);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[1], 0), 80.0f);  // named by no snapshot
  // A volume not named by the snapshot keeps what it was given.
  mwMxrBus_SetVolume(Bus(0, 2), 0.7f);
  mwMxrBus_CommitOutput(Bus(0, 2));
  Step(t0 + 200000);
  EXPECT_EQ(mwMxrBusSetting_GetSnapshotName(0), nullptr);
  EXPECT_FLOAT_EQ(mwDsp_GetParameter(&reverb->slots[0], 0), 120.0f);
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.5f);
  EXPECT_FLOAT_EQ(Bus(0, 2)->sends.volume, 0.7f);
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
}

TEST_F(BusSettingTest, BusVolumeFadesFollowTheirCurve) {
  const scfwriter::Scf scf = BsTestProject();
  Start(&scf);
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_DSP_FADES, nullptr);
  ASSERT_EQ(mwMxrBusSetting_Attach(0, "studio", nullptr, 0), 0);
  MwMxrBus* reverb = Bus(0, 1);
  struct Case {
    int32_t curve;
    float strength;
    float half_way;  // the volume at half the time, from 0.5 to 1.0
  };
  const Case cases[] = {
      {0, 1.0f, 0.75f},   // linear
      {1, 1.0f, 0.625f},  // x^2
      {1, 0.0f, 0.75f},   // strength 0: linear
      {2, 1.0f, 0.875f},  // (2 - x) x
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mwMxrBusSetting_StartBusFade(0, 1, 0.5f, 0, 0, 1.0f), 0);  // at once
    EXPECT_FLOAT_EQ(reverb->sends.volume, 0.5f);
    EXPECT_EQ(mwMxrBusSetting_GetBusFadeProgress(0, 1), -1.0f);
    const int64_t t0 = NowMs();
    ASSERT_EQ(mwMxrBusSetting_StartBusFade(0, 1, 1.0f, 100000, c.curve, c.strength), 0);
    Step(t0 + 50000);
    EXPECT_NEAR(mwMxrBusSetting_GetBusFadeProgress(0, 1), 0.5f, 0.01f) << c.curve;
    EXPECT_NEAR(reverb->sends.volume, c.half_way, 0.005f) << c.curve << " " << c.strength;
    Step(t0 + 100000);
    EXPECT_FLOAT_EQ(reverb->sends.volume, 1.0f) << c.curve;
    EXPECT_EQ(mwMxrBusSetting_GetBusFadeProgress(0, 1), -1.0f);
  }
  // A snapshot fade started later takes the volume over; a bus fade started
  // during a snapshot fade takes it back.
  int64_t t0 = NowMs();
  ASSERT_EQ(mwMxrBusSetting_StartBusFade(0, 1, 0.2f, 100000, 0, 1.0f), 0);
  ASSERT_EQ(mwMxrBusSetting_StartSnapshot(0, "dark", 100000), 0);
  EXPECT_EQ(mwMxrBusSetting_GetBusFadeProgress(0, 1), -1.0f);
  Step(t0 + 50000);
  EXPECT_NEAR(reverb->sends.volume, 0.55f, 0.005f);  // 1.0 -> 0.1
  ASSERT_EQ(mwMxrBusSetting_StartBusFade(0, 1, 0.9f, 0, 0, 1.0f), 0);
  Step(t0 + 75000);
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.9f);
  EXPECT_NEAR(mwDsp_GetParameter(&reverb->slots[0], 0), 270.0f, 2.0f);  // the effect still moves

  const struct {
    int32_t rack, bus, curve;
    float strength, volume;
  } refused[] = {{1, 1, 0, 1.0f, 1.0f}, {0, 64, 0, 1.0f, 1.0f}, {0, -1, 0, 1.0f, 1.0f},
                 {0, 1, 5, 1.0f, 1.0f}, {0, 1, 0, 2.5f, 1.0f},  {0, 1, 0, 1.0f, -0.5f},
                 {0, 1, 0, NAN, 1.0f}};
  for (const auto& r : refused) {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwMxrBusSetting_StartBusFade(r.rack, r.bus, r.volume, 10, r.curve, r.strength), -1)
        << r.rack << " " << r.bus << " " << r.curve;
    EXPECT_TRUE(errors.Has("E2026121575")) << errors.Dump();
  }
  EXPECT_FLOAT_EQ(reverb->sends.volume, 0.9f);
  EXPECT_EQ(mwMxrBusSetting_Detach(0), 0);
}

TEST(BusSettingLevelTest, DecibelsConvertToAmplitude) {
  EXPECT_FLOAT_EQ(mwMxrBusSetting_DecibelsToAmplitude(0.0f), 1.0f);
  EXPECT_NEAR(mwMxrBusSetting_DecibelsToAmplitude(-20.0f), 0.1f, 1e-6f);
  EXPECT_NEAR(mwMxrBusSetting_DecibelsToAmplitude(6.0f), 1.9952623f, 1e-5f);
}

}  // namespace
