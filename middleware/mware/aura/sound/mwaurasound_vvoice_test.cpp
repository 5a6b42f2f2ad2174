#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/testsupport/soundrig.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scfwriter/scfwriter.h"

namespace {

constexpr int32_t kVvPool = 5;

// The sound layer over real pooled players: a parameter-block pool, the
// layer itself (8 virtual voices, 4 groups), and one parameter set per
// sound.
class VirtualVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<mwtest::SoundRig>();
    ASSERT_TRUE(rig_->ok());
    blocks_.assign(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(128)), 0);
    mwAuraExParameter_InitializePool(blocks_.data(), static_cast<int64_t>(blocks_.size()));
    const MwAuraSoundConfig config{8, 4, 1200.0f, nullptr, 4};
    const int64_t size = mwAuraSound_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    work_.assign(static_cast<size_t>(size), 0);
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraSound_Initialize(&config, work_.data(), size), 1);
    EXPECT_EQ(errors.Count("W2010062701"), 1) << errors.Dump();  // the rig started the library
    const int32_t limits[] = {2, 0, 8};
    mwAuraSound_SetVoiceLimitGroups(3, limits);
  }
  void TearDown() override {
    for (MwAuraSoundElementHn e : elements_) mwAuraSoundElement_Release(e, 0);
    elements_.clear();
    EXPECT_EQ(mwAuraSound_GetNumVirtualVoicesInUse(), 0);
    mwAuraSound_Finalize();
    for (MwAuraExParameterSetHn s : sets_) mwAuraExParameterSet_Destroy(s);
    EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
    mwAuraExParameter_FinalizePool();
    mwAuraSound_SetSwbOperations(nullptr);
    rig_.reset();
  }

  MwAuraExParameterSetHn Params(int32_t priority = 0, float volume = 1.0f) {
    const int64_t size = mwAuraExParameterSet_CalculateWorkSize(4, 0);
    set_work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
    MwAuraExParameterSetHn s = mwAuraExParameterSet_Create(4, 0, 6, set_work_.back().get(), size);
    sets_.push_back(s);
    mwAuraExParameter_Set(s, MW_AURAEX_PARAM_PRIORITY, static_cast<float>(priority));
    mwAuraExParameter_Set(s, MW_AURAEX_PARAM_VOLUME, volume);
    mwAuraExParameter_Set(s, MW_AURAEX_PARAM_VOICE_POOL, kVvPool);
    return s;
  }
  MwAuraSoundWaveform Wave(int32_t group = -1, uint8_t limit_type = 0) {
    MwAuraSoundWaveform w{};
    w.group = group;
    w.source_kind = MW_AURA_SOUND_SOURCE_MEMORY;
    w.source.memory.data = tone_.data();
    w.source.memory.size = static_cast<int32_t>(tone_.size());
    w.format = MW_AURA_FORMAT_BIT_HQA;
    w.spec = mwAuraSoundSpec_Pack(48000, 0, 2, 0);
    w.limit_type = limit_type;
    w.channel_byte = 2;
    return w;
  }
  MwAuraSoundElementHn Create(const MwAuraSoundWaveform& w, MwAuraExParameterSetHn params,
                              uint8_t retry = 0) {
    MwAuraSoundOwner owner{};
    owner.retry = retry;
    owner.playback_id = 0x00010001;
    MwAuraSoundElementHn e = mwAuraSoundElement_Create(&owner, &w, params, nullptr);
    if (e != nullptr) elements_.push_back(e);
    return e;
  }
  void Release(MwAuraSoundElementHn e) {
    std::erase(elements_, e);
    mwAuraSoundElement_Release(e, 0);
  }
  int32_t GroupCount(int32_t g) { return mwAuraSound_GetVoiceLimitGroup(g)->current; }
  // Sends the sound-player's request sequence (prepare, start, resume,
  // then updates) with a server pass after each, until the element answers
  // `until` or something other than 0/1; gives the last answer.
  int32_t Drive(MwAuraSoundElementHn e, int32_t until, int32_t max_passes, int64_t* elapsed) {
    int32_t request = MW_AURA_SOUND_REQUEST_PREPARE;
    int32_t result = 0;
    for (int32_t i = 0; i < max_passes; ++i) {
      int32_t error = 0;
      result = mwAuraSoundElement_Execute(e, request, 0, 0, *elapsed, 0, &error);
      if (result == until || result > 1) return result;
      if (result == 0 && request < MW_AURA_SOUND_REQUEST_UPDATE) ++request;
      if (!rig_->Pass()) return -1;
      *elapsed += 16;
    }
    return result;
  }

  std::unique_ptr<mwtest::SoundRig> rig_;
  std::vector<uint8_t> blocks_;
  std::vector<uint8_t> work_;
  std::vector<std::unique_ptr<uint8_t[]>> set_work_;
  std::vector<MwAuraExParameterSetHn> sets_;
  std::vector<MwAuraSoundElementHn> elements_;
  std::vector<uint8_t> tone_ = mwtest::SoundRig::Tone(2, 4800);
};

TEST_F(VirtualVoiceTest, LibrarySettingsAndRefusals) {
  EXPECT_STREQ(mwAuraSound_GetVersionLine(),
               "\nMW Aura Sound/PCx86 Ver.1.61.00 Build:Feb 26 2019 16:49:05\n");
  EXPECT_FLOAT_EQ(mwAuraSound_GetMaxFrequencyRatio(), 2.0f);
  mwtest::ErrorCapture errors;
  mwAuraSound_SetMaxPitch(-1.0f);
  EXPECT_FLOAT_EQ(mwAuraSound_GetMaxFrequencyRatio(), 2.0f);
  const int32_t limits[5] = {1, 1, 1, 1, 1};
  mwAuraSound_SetVoiceLimitGroups(5, limits);
  mwAuraSound_SetVoiceLimitGroups(2, nullptr);
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(4), nullptr);
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(3)->limit, 0);  // groups past the given count
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(0)->limit, 2);  // refusals changed nothing
  MwAuraSoundWaveform bad = Wave(4);
  EXPECT_EQ(Create(bad, Params()), nullptr);
  for (const char* id :
       {"E2011051101", "E2010022701", "E2010022702", "E2010022740", "E2009120702"}) {
    EXPECT_EQ(errors.Count(id), 1) << id << errors.Dump();
  }
  EXPECT_EQ(mwAuraSound_GetNumVirtualVoicesInUse(), 0);
}

TEST_F(VirtualVoiceTest, FinalisingWithElementsTakenIsReported) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  MwAuraSoundElementHn e = Create(Wave(), Params());
  ASSERT_NE(e, nullptr);
  elements_.clear();  // left taken on purpose
  mwtest::ErrorCapture errors;
  uint8_t spare[256];
  EXPECT_EQ(mwAuraSoundElement_Initialize(1, spare, sizeof spare), 0);
  mwAuraSound_Finalize();
  EXPECT_EQ(errors.Count("E2009121461"), 1) << errors.Dump();
  EXPECT_EQ(errors.Count("E2010031604"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraSound_IsInitialized(), 0);
  // The pool no longer names the dropped record, and the layer comes up again.
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(mwAuraSoundVoicePool_GetFirst()), 0);
  const MwAuraSoundConfig config{8, 4, 1200.0f, nullptr, 4};
  EXPECT_EQ(mwAuraSound_Initialize(&config, work_.data(), static_cast<int64_t>(work_.size())), 1);
}

TEST_F(VirtualVoiceTest, LimitGroupCompetition) {
  rig_->MakePool(4, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  struct Step {
    const char* name;
    int32_t group;
    int32_t priority;
    uint8_t limit_type;
    bool created;
    int32_t loses;  // index of the earlier sound that loses its voice, -1 none
    int32_t group_count;
    const char* warning;
  } steps[] = {
      {"first of group 0", 0, 0, 0, true, -1, 1, nullptr},
      {"second of group 0", 0, 0, 0, true, -1, 2, nullptr},
      {"equal priority, limit type 1: refused", 0, 0, 1, false, -1, 2, nullptr},
      {"lower priority: refused", 0, -1, 0, false, -1, 2, nullptr},
      {"equal priority steals the group's oldest", 0, 0, 0, true, 0, 2, nullptr},
      {"higher priority, limit type 1 steals the lowest", 0, 1, 1, true, 1, 2, nullptr},
      {"group limited to 0", 1, 10, 0, false, -1, 2, "W2011012702"},
  };
  std::vector<MwAuraSoundElementHn> made;
  for (const Step& s : steps) {
    mwtest::ErrorCapture errors;
    MwAuraSoundElementHn e = Create(Wave(s.group, s.limit_type), Params(s.priority));
    EXPECT_EQ(e != nullptr, s.created) << s.name;
    if (e != nullptr) {
      EXPECT_NE(mwAuraSoundElement_GetVoice(e), nullptr) << s.name;
      made.push_back(e);
    }
    if (s.loses >= 0) {
      EXPECT_EQ(mwAuraSoundElement_GetVoice(made[static_cast<size_t>(s.loses)]), nullptr) << s.name;
      EXPECT_EQ(mwAuraSoundElement_CanSound(made[static_cast<size_t>(s.loses)]), 0) << s.name;
    }
    EXPECT_EQ(GroupCount(0), s.group_count) << s.name;
    if (s.warning != nullptr) {
      EXPECT_EQ(errors.Count(s.warning), 1) << s.name << errors.Dump();
    }
  }
  // A sound that lost its voice and cannot retry answers 17.
  int32_t error = 0;
  EXPECT_EQ(mwAuraSoundElement_Execute(made[0], MW_AURA_SOUND_REQUEST_UPDATE, 0, 0, 0, 0, &error),
            17);
  // Ungrouped sounds still find the two voices the group does not hold.
  EXPECT_NE(Create(Wave(), Params()), nullptr);
  EXPECT_NE(Create(Wave(), Params()), nullptr);
  Release(made[2]);
  EXPECT_EQ(GroupCount(0), 1);
}

TEST_F(VirtualVoiceTest, PlaysThroughItsRealVoiceToTheEnd) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA, 2, 96000);  // room for a doubled rate
  MwAuraExParameterSetHn params = Params(0, 0.5f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_PITCH, 1200.0f);
  MwAuraSoundElementHn e = Create(Wave(), params);
  ASSERT_NE(e, nullptr);
  MwAuraPlayer* voice = mwAuraSoundElement_GetVoice(e);
  ASSERT_NE(voice, nullptr);
  int64_t elapsed = 0;
  EXPECT_EQ(Drive(e, 7, 2000, &elapsed), 7);  // play end
  EXPECT_FLOAT_EQ(mwAuraPlayer_GetVolume(voice), 0.5f);
  const mwtest::CapturedVoice& out = rig_->capture().voice(0);
  EXPECT_GE(out.played(), 4800);
  ASSERT_FALSE(out.frequencies.empty());
  EXPECT_FLOAT_EQ(out.frequencies.back(), 96000.0f);  // one octave up, within the maximum
  int32_t error = 0;
  EXPECT_EQ(mwAuraSoundElement_Execute(e, 99, 0, 0, 0, 0, &error), 7);  // ended before the request
}

TEST_F(VirtualVoiceTest, ParametersReachTheVoice) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  tone_ = mwtest::SoundRig::Tone(2, 48000);
  static int32_t offset;
  offset = 3;
  mwAuraSound_SetBusMap([](int32_t, int32_t bus) { return bus + offset; });
  MwAuraExParameterSetHn params = Params(0, 0.5f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_FADE_VOLUME, 0.5f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_BUS_SEND + 1, 0.25f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_BANDPASS_LOW, 0.5f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_BIQUAD_TYPE, 3.0f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_INSERT_EFFECT + 1, 0.75f);
  MwAuraSoundElementHn e = Create(Wave(), params);
  ASSERT_NE(e, nullptr);
  int64_t elapsed = 0;
  int32_t request = MW_AURA_SOUND_REQUEST_PREPARE;
  for (int i = 0; i < 100 && request <= MW_AURA_SOUND_REQUEST_RESUME; ++i) {
    int32_t error = 0;
    const int32_t r = mwAuraSoundElement_Execute(e, request, 0, 0, elapsed, 0, &error);
    ASSERT_LE(r, 1);
    if (r == 0) ++request;
    ASSERT_TRUE(rig_->Pass());
  }
  const mwtest::CapturedVoice& out = rig_->capture().voice(0);
  using Call = mwtest::CapturedVoice::Call;
  auto has = [&out](int32_t op, int32_t a, int32_t b, float value) {
    for (const Call& c : out.calls) {
      if (c.operation == op && c.a == a && c.b == b && std::fabs(c.value - value) < 0.1f)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has(26, 1 + 3, 0, 0.25f));  // bus send 1 through the bus map
  EXPECT_TRUE(has(23, 29, 27, 0.25f));    // volume x fade as spatial parameter 27
  EXPECT_TRUE(has(23, 2, 0, 758.95f));    // band-pass low edge in Hz
  EXPECT_TRUE(has(22, 2, 1, 0.0f));       // band-pass on
  EXPECT_TRUE(has(22, 1, 1, 0.0f));       // biquad type 3 switches filter A on
  EXPECT_TRUE(has(23, 18, 1, 0.75f));     // insert effect value 1
  EXPECT_TRUE(has(25, 18, 0, 0.0f));
  EXPECT_FLOAT_EQ(mwAuraPlayer_GetVolume(mwAuraSoundElement_GetVoice(e)), 0.25f);
  // A new bus map is applied to the sounding voice.
  offset = 5;
  mwAuraSound_RefreshBusSends();
  EXPECT_TRUE(has(26, 1 + 5, 0, 0.25f));
  mwAuraSound_SetBusMap(nullptr);
}

// With an SCF registered and no DSP bus setting attached, a voice's send to
// the SCF's "MasterOut" reaches bus 0 and its other sends keep their index.
TEST_F(VirtualVoiceTest, SendsToMasterOutReachBusZeroWithAnScfButNoSetting) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  tone_ = mwtest::SoundRig::Tone(2, 48000);
  scfwriter::Scf scf;
  scf.version = 0x01200100;
  scf.voice_limit_groups = std::vector<int32_t>{4};
  scf.dsp_bus_names = {"echo", "reverb", "MasterOut"};
  scf.limits = scfwriter::Limits{};
  const std::vector<uint8_t> image = scfwriter::Write(scf);
  // What registering the SCF does for the voices (the library is not up).
  ASSERT_EQ(mwAuraExScf_Attach(image.data(), static_cast<int64_t>(image.size())), 1);
  EXPECT_EQ(mwMxrBusSetting_AttachDefault(), 0);  // no default setting, no racks
  MwAuraExParameterSetHn params = Params(0, 0.5f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_BUS_SEND + 2, 0.25f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_BUS_SEND + 1, 0.75f);
  MwAuraSoundElementHn e = Create(Wave(), params);
  ASSERT_NE(e, nullptr);
  int64_t elapsed = 0;
  Drive(e, 99, 8, &elapsed);  // prepared, started and updated
  const mwtest::CapturedVoice& out = rig_->capture().voice(0);
  auto sent = [&out](int32_t bus, float level) {
    for (const mwtest::CapturedVoice::Call& c : out.calls)
      if (c.operation == 26 && c.a == bus && std::fabs(c.value - level) < 1e-4f) return true;
    return false;
  };
  EXPECT_TRUE(sent(0, 0.25f));   // "MasterOut"
  EXPECT_TRUE(sent(1, 0.75f));   // "reverb" keeps its index
  EXPECT_FALSE(sent(2, 0.25f));  // not to the raw index
  Release(e);
  mwAuraExScf_Detach();
  mwMxrBusSetting_DetachAll();  // the voices' indices pass through again
}

// The pan settings of the parameters reach the real voice as its speaker
// gains (the capture output plays 7.1, so nothing is folded).
TEST_F(VirtualVoiceTest, PanSettingsReachTheVoiceAsItsMatrix) {
  rig_->capture().set_speaker_layout(5);
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  tone_ = mwtest::SoundRig::Tone(2, 48000);
  MwAuraExParameterSetHn params = Params();
  MwAuraSoundElementHn e = Create(Wave(), params);
  ASSERT_NE(e, nullptr);
  int64_t elapsed = 0;
  int32_t request = MW_AURA_SOUND_REQUEST_PREPARE;
  auto run = [&](int32_t passes) {
    for (int32_t i = 0; i < passes; ++i) {
      int32_t error = 0;
      const int32_t r = mwAuraSoundElement_Execute(e, request, 0, 0, elapsed, 0, &error);
      ASSERT_LE(r, 1);
      if (r == 0 && request < MW_AURA_SOUND_REQUEST_UPDATE) ++request;
      ASSERT_TRUE(rig_->Pass());
      elapsed += 16;
    }
  };
  run(12);
  ASSERT_EQ(request, MW_AURA_SOUND_REQUEST_UPDATE);
  ASSERT_EQ(mwAuraPlayer_GetStateStatus(mwAuraSoundElement_GetVoice(e)),
            MW_AURA_PLAYER_STATUS_PLAYING);
  const mwtest::CapturedVoice& out = rig_->capture().voice(0);
  auto gains = [&out](int32_t input) {
    return std::vector<float>(out.matrix[input], out.matrix[input] + 8);
  };
  auto near = [](const std::vector<float>& got, const std::vector<float>& want) {
    for (size_t i = 0; i < 8; ++i) {
      if (std::fabs(got[i] - want[i]) > 2e-4f) return false;
    }
    return true;
  };
  // Without pan settings the voice keeps its own placement: left and right.
  EXPECT_TRUE(near(gains(0), {1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(near(gains(1), {0, 1, 0, 0, 0, 0, 0, 0}));
  // Turned 90 degrees right: input L (at -30) lands at 60, between R (30)
  // and Rs (120); input R lands on Rs.
  const double rad = 3.14159265358979 / 180.0;
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_PAN_ANGLE, 90.0f);
  run(2);
  EXPECT_TRUE(near(gains(0), {0, static_cast<float>(std::cos(30 * rad)), 0, 0, 0, 0.5f, 0, 0}));
  EXPECT_TRUE(near(gains(1), {0, 0, 0, 0, 0, 1, 0, 0}));
  // Turned left, at half level: R (at 30) lands at -60, between Ls (-120) and L.
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_PAN_ANGLE, -90.0f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_PAN_LEVEL, 0.5f);
  run(2);
  EXPECT_TRUE(near(gains(0), {0, 0, 0, 0, 0.5f, 0, 0, 0}));
  EXPECT_TRUE(near(gains(1), {static_cast<float>(0.5 * std::sin(60 * rad)), 0, 0, 0,
                              static_cast<float>(0.5 * std::cos(60 * rad)), 0, 0, 0}));
}

TEST_F(VirtualVoiceTest, RawPcmPoolPlaysPcmThroughAnElement) {
  MwAuraSoundRawPcmPoolConfig c{};
  mwAuraSoundVoicePool_SetDefaultRawPcmConfig(&c);
  EXPECT_EQ(c.num_voices, 8);
  c.identifier = kVvPool;
  c.num_voices = 2;
  c.player.pcm_format = 1;
  c.player.sound_renderer_type = mwtest::SoundRig::kRenderer;
  const int32_t size = mwAuraSoundVoicePool_CalculateRawPcmWorkSize(&c);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraSoundVoicePool_AllocateRawPcm(&c, work.data(), size - 1), nullptr);
    EXPECT_EQ(errors.Count("E2013062840"), 1) << errors.Dump();
  }
  MwAuraSoundVoicePoolHn pool = mwAuraSoundVoicePool_AllocateRawPcm(&c, work.data(), size);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), pool);
  EXPECT_NE(mwAuraSoundVoicePool_GetVoice(pool, 1), nullptr);

  std::vector<float> pcm(2 * 4800);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<float>(i % 200) / 400.0f - 0.25f;
  MwAuraSoundWaveform w = Wave();
  w.format = MW_AURA_FORMAT_BIT_RAW_PCM;
  w.source.memory.data = pcm.data();
  w.source.memory.size = static_cast<int32_t>(pcm.size() * sizeof(float));
  MwAuraSoundElementHn e = Create(w, Params());
  ASSERT_NE(e, nullptr);
  int64_t elapsed = 0;
  EXPECT_EQ(Drive(e, 7, 2000, &elapsed), 7);
  const mwtest::CapturedVoice& out = rig_->capture().voice(0);
  ASSERT_EQ(out.input.size(), 2u);
  ASSERT_GE(out.input[1].size(), 4800u);
  for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(out.input[1][i], pcm[2 * i + 1]) << i;
  Release(e);
  mwAuraSoundVoicePool_DestroyRawPcm(pool);
  EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), nullptr);
  EXPECT_EQ(mwAuraSoundVoicePool_GetVoice(pool, 0), nullptr);
}

TEST_F(VirtualVoiceTest, RetryingSoundStartsWhereItWouldBe) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  tone_ = mwtest::SoundRig::Tone(2, 48000);
  MwAuraSoundElementHn holder = Create(Wave(), Params(5));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(Create(Wave(), Params(0)), nullptr);  // no voice, no retry
  MwAuraSoundElementHn waiting = Create(Wave(), Params(0), 1);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(mwAuraSoundElement_GetVoice(waiting), nullptr);
  EXPECT_EQ(mwAuraSoundElement_CanSound(waiting), 1);
  int32_t error = 0;
  EXPECT_EQ(mwAuraSoundElement_Execute(waiting, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, 250, 0, &error),
            0);
  EXPECT_EQ(mwAuraSoundElement_GetVoice(waiting), nullptr);
  // A sound whose start-time limit has passed gives up (6).
  MwAuraExParameterSetHn limited = Params(0);
  mwAuraExParameter_Set(limited, MW_AURAEX_PARAM_TIME_LIMIT, 100.0f);
  MwAuraSoundElementHn late = Create(Wave(), limited, 1);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(mwAuraSoundElement_Execute(late, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, 50, 0, &error), 0);
  EXPECT_EQ(mwAuraSoundElement_Execute(late, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, 250, 0, &error),
            6);
  Release(late);
  Release(holder);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig_->Pass());
  int64_t elapsed = 500;
  int32_t result = 1;
  for (int i = 0; i < 50 && result == 1; ++i) {
    result =
        mwAuraSoundElement_Execute(waiting, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, elapsed, 0, &error);
    ASSERT_TRUE(rig_->Pass());
  }
  ASSERT_NE(mwAuraSoundElement_GetVoice(waiting), nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig_->Pass());
  int32_t rate = 0;
  const int64_t played =
      mwAuraPlayer_GetNumPlayedSamples(mwAuraSoundElement_GetVoice(waiting), &rate);
  // Started at 500 ms (rounded down to a codec block), a few passes ago.
  EXPECT_GE(played, 500 * 48 - 1024);
  EXPECT_LT(played, 800 * 48);
}

TEST_F(VirtualVoiceTest, SilentSoundsStayVirtualUntilAudible) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  tone_ = mwtest::SoundRig::Tone(2, 48000);
  struct Case {
    int32_t mode;
    bool created;
  } cases[] = {{1, false}, {3, true}};
  for (const Case& c : cases) {
    MwAuraExParameterSetHn params = Params(0, 0.0f);
    mwAuraExParameter_Set(params, MW_AURAEX_PARAM_SILENCE_MODE, static_cast<float>(c.mode));
    MwAuraSoundElementHn e = Create(Wave(), params);
    ASSERT_EQ(e != nullptr, c.created) << c.mode;
    if (e == nullptr) continue;
    EXPECT_EQ(mwAuraSoundElement_GetVoice(e), nullptr);
    EXPECT_EQ(mwAuraSoundElement_CanSound(e), 1);
    int32_t error = 0;
    EXPECT_EQ(mwAuraSoundElement_Execute(e, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, 400, 0, &error), 0);
    EXPECT_EQ(mwAuraSoundElement_GetVoice(e), nullptr);
    mwAuraExParameter_Set(params, MW_AURAEX_PARAM_VOLUME, 1.0f);
    int32_t result = 1;
    for (int i = 0; i < 50 && result == 1; ++i) {
      result = mwAuraSoundElement_Execute(e, MW_AURA_SOUND_REQUEST_RESUME, 0, 0, 800, 0, &error);
      ASSERT_TRUE(rig_->Pass());
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(mwAuraSoundElement_GetVoice(e), nullptr);
    int32_t rate = 0;
    // Mode 3 restarts from the beginning, not from 800 ms.
    EXPECT_LT(mwAuraPlayer_GetNumPlayedSamples(mwAuraSoundElement_GetVoice(e), &rate), 200 * 48);
  }
}

TEST_F(VirtualVoiceTest, RefusedStartsAndStops) {
  rig_->MakePool(2, kVvPool, MW_AURA_FORMAT_BIT_HQA | MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT);
  static const MwAuraSoundSwbOperations streamed = {
      [](MwAuraSwbHn) { return 0; },
      [](MwAuraSwbHn, int32_t, int32_t*) -> const void* { return nullptr; }};
  mwAuraSound_SetSwbOperations(&streamed);
  MwAuraSoundWaveform raw = Wave();
  raw.format = MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT;
  raw.source_kind = MW_AURA_SOUND_SOURCE_SWB;
  raw.source.swb.swb = reinterpret_cast<MwAuraSwbHn>(&raw);
  raw.source.swb.id = 3;
  MwAuraSoundElementHn e = Create(raw, Params());
  ASSERT_NE(e, nullptr);
  {
    mwtest::ErrorCapture errors;
    int64_t elapsed = 0;
    EXPECT_EQ(Drive(e, 8, 10, &elapsed), 8);
    EXPECT_EQ(errors.Count("E2017100200"), 1) << errors.Dump();
  }
  // A stopping element: its voice is the first to go, prepare and start
  // answer 16, an unknown request 11.
  MwAuraSoundElementHn s = Create(Wave(), Params(3));
  ASSERT_NE(s, nullptr);
  int32_t error = 0;
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraSoundElement_Execute(s, 42, 0, 0, 0, 0, &error), 11);
  EXPECT_EQ(errors.Count("E2011051899"), 1);
  mwAuraSoundElement_RequestStop(s, 3);
  EXPECT_EQ(mwAuraSoundElement_GetStopReason(s), 3);
  EXPECT_EQ(mwAuraSoundElement_Execute(s, MW_AURA_SOUND_REQUEST_START, 0, 0, 0, 0, &error), 16);
  Release(e);
  MwAuraSoundElementHn a = Create(Wave(), Params(-100));
  ASSERT_NE(a, nullptr);  // the free voice
  MwAuraSoundElementHn b = Create(Wave(), Params(-100));
  ASSERT_NE(b, nullptr);  // the stopping element's voice, despite its priority 3
  EXPECT_EQ(mwAuraSoundElement_GetVoice(s), nullptr);
}

TEST_F(VirtualVoiceTest, ThreeDWithoutSourceOrListenerIsSilent) {
  rig_->MakePool(1, kVvPool, MW_AURA_FORMAT_BIT_HQA);
  MwAuraExParameterSetHn params = Params();
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_PAN_TYPE, 2.0f);
  mwAuraExParameter_Set(params, MW_AURAEX_PARAM_SILENCE_MODE, 2.0f);
  mwtest::ErrorCapture errors;
  MwAuraSoundElementHn e = Create(Wave(), params);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(mwAuraSoundElement_GetVoice(e), nullptr);
  EXPECT_EQ(errors.Count("E2015012302"), 1) << errors.Dump();
  EXPECT_NE(errors.Dump().find("PlaybackId:0x00010001"), std::string::npos);
}

// Parameter blocks and the sound layer come up as AuraEx modules, sized
// from the AuraEx configuration, and the server step clears the change
// flags of every parameter set.
TEST(SoundLayerModuleTest, ComesUpWithTheAuraExCore) {
  mwAura_SetUserAllocator([](void*, size_t size) { return std::malloc(size); },
                          [](void*, void* block) { std::free(block); }, nullptr);
  ASSERT_EQ(mwAuraEx_SetModule(MW_AURAEX_MODULE_PARAMETER_BLOCKS,
                               mwAuraExParameter_GetModuleOperations()),
            0);
  ASSERT_EQ(mwAuraEx_SetModule(MW_AURAEX_MODULE_SOUND_LAYER, mwAuraSound_GetModuleOperations()), 0);
  ASSERT_EQ(mwAuraEx_SetServerStage(MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS,
                                    mwAuraExParameter_ClearMarksStage),
            0);
  MwAuraExConfig c{};
  mwAuraEx_SetDefaultConfig(&c);
  c.thread_model = 1;
  c.max_parameter_blocks = 40;
  c.max_virtual_voices = 12;
  c.max_voice_limit_groups = 3;
  c.max_pitch = 2400.0f;
  {
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraEx_InitializeCore(&c, nullptr, 0), 1) << errors.Dump();
  }
  EXPECT_GE(mwAuraExParameter_GetNumBlocks(), 40);
  EXPECT_EQ(mwAuraSound_IsInitialized(), 1);
  EXPECT_FLOAT_EQ(mwAuraSound_GetMaxFrequencyRatio(), 4.0f);
  EXPECT_NE(mwAuraSound_GetVoiceLimitGroup(2), nullptr);

  std::vector<uint8_t> work(static_cast<size_t>(mwAuraExParameterSet_CalculateWorkSize(0, 0)));
  MwAuraExParameterSetHn s =
      mwAuraExParameterSet_Create(0, 0, 0, work.data(), static_cast<int64_t>(work.size()));
  mwAuraExParameter_Set(s, MW_AURAEX_PARAM_VOLUME, 0.5f);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(s), 1);
  mwAuraEx_ExecuteServer();
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(s), 0);
  mwAuraExParameterSet_Destroy(s);

  mwAuraEx_FinalizeCore();
  EXPECT_EQ(mwAuraSound_IsInitialized(), 0);
  EXPECT_EQ(mwAuraExParameter_GetNumBlocks(), 0);
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS, nullptr);
  mwAuraEx_SetModule(MW_AURAEX_MODULE_SOUND_LAYER, nullptr);
  mwAuraEx_SetModule(MW_AURAEX_MODULE_PARAMETER_BLOCKS, nullptr);
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  EXPECT_EQ(mwAuraLib_IsInitialized(), 0);
}

}  // namespace
