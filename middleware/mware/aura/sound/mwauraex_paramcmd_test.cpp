#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_seqtestbed.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scfwriter/scfwriter.h"
#include "tools/seqasm/seqasm.h"

namespace {

class ParameterCommandTest : public mwtest::SequencerTestbed {
 protected:
  void SetUp() override {
    SequencerTestbed::SetUp();
    set_ = mwAuraCueParameterPool_Allocate();
    ASSERT_NE(set_, nullptr);
  }
  void TearDown() override {
    mwAuraCueParameterPool_Free(set_);
    SequencerTestbed::TearDown();
  }
  MwAuraExParameterSetHn Set() { return mwAuraCueParameter_GetSet(set_); }
  int32_t Run(seqasm::Stream& s, MwAuraCuePlayConfig* config = nullptr,
              int32_t kind = MW_AURAEX_COMMANDS_TRACK, MwAuraExCueLimitRecord* limit = nullptr,
              const MwAuraExCueSheetView* sheet = nullptr) {
    MwAuraExParameterCommandArgs a{Set(), s.begin(), s.end(), config, limit, nullptr, kind, sheet};
    return mwAuraExSequencer_ApplyParameterCommands(&a);
  }
  float Value(int32_t id) {
    float v = -12345.0f;
    if (mwAuraExParameter_Get(Set(), id, &v) == 0) return -12345.0f;
    return v;
  }
  MwAuraCueParameter* set_ = nullptr;
};

TEST_F(ParameterCommandTest, CommandsWriteTheirParametersWithTheirScales) {
  struct Case {
    uint16_t code;
    std::vector<uint8_t> payload;
    int32_t id;
    float expected;
  };
  const Case cases[] = {
      {2, {0x13, 0x88}, 0, 0.5f},                 // volume x0.0001
      {5, {0xFF, 0x38}, 3, -200.0f},              // pitch, signed cents
      {11, {0x01, 0x2C}, 5, 30.0f},               // pan angle x0.1
      {14, {0x27, 0x10}, 6, 1.0f},                // interior distance
      {23, {0x00, 0x32}, 159, 0.5f},              // first insert-effect value x0.01
      {30, {0x00, 0x64}, 166, 1.0f},              // last one
      {39, {0x13, 0x88}, 130, 0.5f},              // sustain level
      {44, {0x13, 0x88}, 102, 0.5f},              // send to BUS0
      {47, {0x27, 0x10}, 104, 1.0f},              // send to BUS2
      {57, {0x13, 0x88}, 109, 0.5f},              // send to BUS7
      {68, {0x41, 0x20, 0x00, 0x00}, 88, 10.0f},  // float bits
      {70, {0x02}, 98, 2.0f},
      {74, {0x00, 0x96}, 92, 1.5f},
      {87, {0x00, 0x32}, 0, 0.5f},
      {90, {0x00, 0x19}, 158, 0.25f},
      {121, {0x00, 0x64}, 4, 100.0f},
      {122, {0x01}, 100, 4.0f},
      {36, {0x01, 0xF4, 0x02, 0x32}, 125, 0.5f},  // attack level
      {36, {0x01, 0xF4, 0x02, 0x32}, 124, 2.0f},  // attack curve
      {40, {0x00, 0x64, 0x01, 0x64}, 131, 100.0f},
  };
  for (const Case& c : cases) {
    mwAuraExParameterSet_Reset(Set());
    seqasm::Stream s;
    s.Begin(c.code);
    for (uint8_t b : c.payload) s.PutU8(b);
    s.End();
    mwtest::ErrorCapture errors;
    EXPECT_EQ(Run(s), 1) << c.code;
    EXPECT_NEAR(Value(c.id), c.expected, 1e-4) << "code " << c.code << " id " << c.id;
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  }
}

TEST_F(ParameterCommandTest, FilterRemovalAndShortEnvelopePayloads) {
  seqasm::Stream s;
  s.Begin(31).PutU8(1).PutU16(5000).PutU16(150).PutU16(200).End();
  ASSERT_EQ(Run(s), 1);
  EXPECT_NEAR(Value(81), 1.0f, 1e-6);
  EXPECT_NEAR(Value(82), 0.5f, 1e-6);
  EXPECT_NEAR(Value(83), 1.5f, 1e-6);
  seqasm::Stream remove;
  remove.Begin(31).PutU8(255).PutU16(0).PutU16(0).PutU16(0).End();
  ASSERT_EQ(Run(remove), 1);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 82), MW_AURAEX_PARAMETER_UNSET);
  // Three bytes of envelope: the time only, curve and level untouched.
  seqasm::Stream env;
  env.Begin(38).PutU16(300).PutU8(7).End();
  ASSERT_EQ(Run(env), 1);
  EXPECT_NEAR(Value(127), 300.0f, 1e-6);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 128), MW_AURAEX_PARAMETER_UNSET);
}

TEST_F(ParameterCommandTest, RandomCommandsStayInsideTheirRangesAndVary) {
  float lo = 1e9f;
  float hi = -1e9f;
  for (int32_t i = 0; i < 200; ++i) {
    seqasm::Stream s;
    s.Begin(8).PutS16(3000).End();             // pitch 0 +- 3000 within +-2400
    s.Begin(4).PutU16(2000).End();             // volume 1 - 0.2 .. 1
    s.Begin(61).PutS16(100).PutS16(50).End();  // pan 10 +- 5 degrees
    ASSERT_EQ(Run(s), 1);
    const float pitch = Value(3);
    EXPECT_GE(pitch, -2400.0f);
    EXPECT_LE(pitch, 2400.0f);
    EXPECT_GE(Value(0), 0.8f - 1e-5f);
    EXPECT_LE(Value(0), 1.0f);
    EXPECT_GE(Value(5), 5.0f - 1e-4f);
    EXPECT_LE(Value(5), 15.0f + 1e-4f);
    lo = std::fmin(lo, pitch);
    hi = std::fmax(hi, pitch);
  }
  EXPECT_GT(hi - lo, 1000.0f);  // really drawn
}

TEST_F(ParameterCommandTest, DamagedListsStopAtTheFaultAndKeepWhatCameBefore) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    const char* report;  // null: none expected
  };
  const Case cases[] = {
      {"length past the range", {0x00, 0x05, 0xC8, 0x00, 0x01}, "E2026121501"},
      {"payload shorter than the command needs", {0x00, 0x02, 0x01, 0x10}, "E2026121501"},
      {"header cut after its code", {0x00, 0x05}, "E2026121501"},
      {"a lone byte", {0x07}, nullptr},
  };
  for (const Case& c : cases) {
    mwAuraExParameterSet_Reset(Set());
    seqasm::Stream s;
    s.Begin(2).PutU16(2500).End();
    for (uint8_t b : c.tail) s.bytes().push_back(b);
    mwtest::ErrorCapture errors;
    EXPECT_EQ(Run(s), 1) << c.name;
    EXPECT_NEAR(Value(0), 0.25f, 1e-6) << c.name;
    if (c.report != nullptr) {
      EXPECT_TRUE(errors.Has(c.report)) << c.name << ": " << errors.Dump();
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << c.name << ": " << errors.Dump();
    }
  }
  // An unknown code is skipped by its length and the list goes on; a list
  // whose last command ends at the range end needs no code 0.
  seqasm::Stream s;
  s.Command(999, {1, 2, 3, 4, 5}).Begin(5).PutS16(700).End();
  mwtest::ErrorCapture errors;
  EXPECT_EQ(Run(s), 1);
  EXPECT_TRUE(errors.Has("W2010022401:Not support parameter(999)")) << errors.Dump();
  EXPECT_NEAR(Value(3), 700.0f, 1e-6);
  MwAuraExParameterCommandArgs backwards{Set(),   s.end(), s.begin(), nullptr,
                                         nullptr, nullptr, 3,         nullptr};
  EXPECT_EQ(mwAuraExSequencer_ApplyParameterCommands(&backwards), MW_RESULT_INVALID_PARAMETER);
}

TEST_F(ParameterCommandTest, KindsFillTheirDefaults) {
  seqasm::Stream empty;
  empty.Stop();
  ASSERT_EQ(Run(empty, nullptr, MW_AURAEX_COMMANDS_CUE), 1);
  EXPECT_EQ(Value(11), 0.0f);
  EXPECT_EQ(Value(12), 0.0f);
  mwAuraExParameterSet_Reset(Set());
  seqasm::Stream centre;
  centre.Begin(83).PutU16(3).End();
  ASSERT_EQ(Run(centre, nullptr, MW_AURAEX_COMMANDS_CUE), 1);
  EXPECT_EQ(Value(11), 3.0f);
  EXPECT_EQ(Value(12), 0.0f);
  mwAuraExParameterSet_Reset(Set());
  const MwAuraExCueSheetView old_sheet{nullptr, 0x01100000, nullptr, nullptr};
  const MwAuraExCueSheetView new_sheet{nullptr, 0x01200000, nullptr, nullptr};
  ASSERT_EQ(Run(empty, nullptr, MW_AURAEX_COMMANDS_WAVEFORM, nullptr, &old_sheet), 1);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 98), 0u);
  mwAuraExParameterSet_Reset(Set());
  ASSERT_EQ(Run(empty, nullptr, MW_AURAEX_COMMANDS_WAVEFORM, nullptr, &new_sheet), 1);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 98), MW_AURAEX_PARAMETER_UNSET);
}

struct CancelLog {
  static inline std::vector<int32_t> kinds;
  static void Cancel(int32_t kind, MwAuraExPlayer*, MwAuraExPlaybackId) { kinds.push_back(kind); }
};

TEST_F(ParameterCommandTest, ProbabilityZeroAlwaysCancelsAndHundredAlwaysPlays) {
  command_hooks_.cancel = CancelLog::Cancel;
  CancelLog::kinds.clear();
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  ASSERT_NE(config, nullptr);
  for (int32_t i = 0; i < 50; ++i) {
    seqasm::Stream never;
    never.Begin(43).PutU8(0).End().Begin(2).PutU16(100).End();
    mwAuraExParameterSet_Reset(Set());
    EXPECT_EQ(Run(never, config), 0);
    EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 0), MW_AURAEX_PARAMETER_UNSET)
        << "commands after a cancel are not applied";
    seqasm::Stream always;
    always.Begin(43).PutU8(100).End();
    EXPECT_EQ(Run(always, config), 1);
  }
  EXPECT_EQ(CancelLog::kinds, std::vector<int32_t>(50, 2));
  // Without a play config the probability does not apply.
  seqasm::Stream never;
  never.Begin(43).PutU8(0).End();
  EXPECT_EQ(Run(never), 1);
  mwAuraCuePlayConfig_Free(config);
}

TEST_F(ParameterCommandTest, RetriggerIntervalRefusesStartsTooCloseTogether) {
  UseTestClock();
  Frame(1);
  seqasm::Stream s;
  s.Begin(120).PutU16(500).PutU64(0).End();
  const auto stamp = [&] {
    uint64_t v = 0;
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | s.bytes()[5 + i];
    return v;
  };
  ASSERT_EQ(Run(s, nullptr, MW_AURAEX_COMMANDS_CUE), 1);
  const uint64_t first = stamp();
  EXPECT_EQ(first, static_cast<uint64_t>(mwAuraExClock_GetTime()));
  Frame(300);
  EXPECT_EQ(Run(s, nullptr, MW_AURAEX_COMMANDS_CUE), 0);
  EXPECT_EQ(stamp(), first) << "a refused start keeps the stored time";
  Frame(300);
  EXPECT_EQ(Run(s, nullptr, MW_AURAEX_COMMANDS_CUE), 1);
  EXPECT_EQ(stamp(), first + 600000);
  // A track list only records where the data is.
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  Frame(10);
  EXPECT_EQ(Run(s, config, MW_AURAEX_COMMANDS_TRACK), 1);
  EXPECT_EQ(config->command_data, s.begin());
  EXPECT_EQ(stamp(), first + 600000);
  mwAuraCuePlayConfig_Free(config);
}

TEST_F(ParameterCommandTest, PlayConfigCommandsFillTheConfig) {
  UseTestClock();
  Frame(5);
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  ASSERT_NE(config, nullptr);
  seqasm::Stream s;
  s.Begin(94).PutU32(77).PutU16(9).PutU64(0x0102030405060708ull).End();
  s.Begin(109).PutU8(4).End().Begin(109).PutU8(4).End().Begin(109).PutU8(6).End();
  s.Begin(34).PutU8(3).PutU8(2).End();
  s.Begin(101).PutU16(11).PutU16(12).End();
  s.Begin(9).PutU16(40).End().Begin(9).PutU16(60).End();
  ASSERT_EQ(Run(s, config), 1);
  EXPECT_EQ(config->stamp_value, 77u);
  EXPECT_EQ(config->stamp_id, 9);
  EXPECT_EQ(config->stamp_time_us, 0x0102030405060708ull);
  uint64_t written = 0;
  for (int32_t i = 0; i < 8; ++i) written = (written << 8) | s.bytes()[9 + i];
  EXPECT_EQ(written, static_cast<uint64_t>(mwAuraExClock_GetTime()));
  EXPECT_EQ(config->slots[0], 4);
  EXPECT_EQ(config->slots[1], 6);
  EXPECT_EQ(config->slots[2], 0xFF);
  EXPECT_EQ(config->start_byte, 3);
  EXPECT_EQ(Value(143), 2.0f);
  EXPECT_EQ(config->values_101[1], 12);
  EXPECT_EQ(Value(142), 100.0f) << "start delays add up";
  config->slot_lock = 1;
  seqasm::Stream locked;
  locked.Begin(109).PutU8(9).End();
  ASSERT_EQ(Run(locked, config), 1);
  EXPECT_EQ(config->slots[2], 0xFF);
  mwAuraCuePlayConfig_Free(config);
}

TEST_F(ParameterCommandTest, InitialCommandsTakeOnlyTheRestartCommands) {
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  ASSERT_NE(config, nullptr);
  seqasm::Stream s;
  s.Begin(2).PutU16(5000).End().Begin(99).PutU16(42).End().Begin(109).PutU8(3).End();
  s.Raw({0x00, 0x63, 0x09, 0x00});  // a 99 whose length runs past the list: not read
  mwAuraExSequencer_ApplyInitialCommands(s.begin(), s.end(), config);
  EXPECT_EQ(config->selector_name_index, 42u);
  EXPECT_EQ(config->slots[0], 0xFF) << "other commands are not applied again";
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(Set(), 0), MW_AURAEX_PARAMETER_UNSET);
  mwAuraCuePlayConfig_Free(config);
}

struct PcmdSourceLists {
  static inline std::vector<void*> released;
  static void Release(void* list) { released.push_back(list); }
};

TEST_F(ParameterCommandTest, PositioningDropsTheSourceListAndResetsTheSet) {
  PcmdSourceLists::released.clear();
  playback_hooks_.release_source_list = PcmdSourceLists::Release;
  int32_t list = 0;
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_NE(info, nullptr);
  info->source_list = &list;
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  config->info = info;
  seqasm::Stream off;
  off.Begin(2).PutU16(5000).End().Begin(114).PutU8(0).End();
  EXPECT_EQ(Run(off, config), 1);
  EXPECT_EQ(info->positioning, 0);
  EXPECT_EQ(info->source_list, &list) << "positioning off keeps the list";
  EXPECT_FLOAT_EQ(Value(0), 0.5f);
  seqasm::Stream on;
  on.Begin(114).PutU8(1).End();
  EXPECT_EQ(Run(on, config), 1);
  EXPECT_EQ(info->positioning, 1);
  EXPECT_EQ(info->source_list, nullptr);
  EXPECT_EQ(PcmdSourceLists::released, (std::vector<void*>{&list}));
  EXPECT_NE(Value(0), 0.5f) << "the set was reset";
  mwAuraExPlaybackInfo_Destroy(info);
  EXPECT_EQ(PcmdSourceLists::released.size(), 1u) << "released once";
  mwAuraCuePlayConfig_Free(config);
  mwAuraEx_Unlock();
  playback_hooks_.release_source_list = nullptr;
}

TEST_F(ParameterCommandTest, TrackMuteUsesTheDepthOfThePlayback) {
  MwAuraExPlaybackInfo* root = mwAuraExPlaybackInfo_Create(nullptr);
  MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_CreateChild(root);
  ASSERT_NE(child, nullptr);
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  config->info = child;
  seqasm::Stream mute;
  mute.Begin(33).PutU8(1).End();
  ASSERT_EQ(Run(mute, config), 1);
  EXPECT_EQ(mwAuraExParameter_GetInt(Set(), 175, -1), 1 << mwAuraExPlaybackInfo_GetDepth(child));
  EXPECT_EQ(Value(176), 0.0f);
  seqasm::Stream unmute;
  unmute.Begin(33).PutU8(0).End();
  ASSERT_EQ(Run(unmute, config), 1);
  EXPECT_EQ(mwAuraExParameter_GetInt(Set(), 175, -1), 0);
  EXPECT_EQ(Value(176), 1.0f);
  // Priority and behaviour bytes land in the info.
  seqasm::Stream bytes;
  bytes.Begin(72).PutU8(5).End().Begin(105).PutU8(1).End();
  ASSERT_EQ(Run(bytes, config), 1);
  EXPECT_EQ(child->cue_priority, 5);
  EXPECT_EQ(child->behaviour, 2);
  mwAuraCuePlayConfig_Free(config);
  mwAuraExPlaybackInfo_Destroy(root);
}

TEST_F(ParameterCommandTest, BeatSyncCommandsGiveThePlaybackAState) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  config->info = info;
  struct Sheet {
    static int32_t Row(const void*, int32_t index, MwAuraExBeatSyncRow* out) {
      if (index < 2 || index > 3) return 0;
      *out = MwAuraExBeatSyncRow{120.0f,
                                 4,
                                 0,
                                 1,
                                 static_cast<uint32_t>(index) * 1000,
                                 static_cast<uint32_t>(index) * 1000 + 999,
                                 48000};
      return 1;
    }
  };
  const MwAuraExCueSheetView sheet{nullptr, 0x02000000, nullptr, Sheet::Row};
  seqasm::Stream rows;
  rows.Begin(113).PutU16(5).PutU16(2).End();  // asks for 5 rows, the table has 2 from index 2
  ASSERT_EQ(Run(rows, config, MW_AURAEX_COMMANDS_CUE, nullptr, &sheet), 1);
  ASSERT_NE(info->beat_sync, nullptr);
  EXPECT_EQ(mwAuraExBeatSync_GetNumSettings(static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync)),
            2);
  mwAuraCuePlayConfig_Free(config);
  mwAuraExPlaybackInfo_Destroy(info);  // releases the state through the hooks
  // Every state taken: a start that needs one is cancelled.
  std::vector<MwAuraExBeatSyncInfo*> taken;
  while (MwAuraExBeatSyncInfo* st = mwAuraExBeatSync_Create()) taken.push_back(st);
  info = mwAuraExPlaybackInfo_Create(nullptr);
  config = mwAuraCuePlayConfig_Allocate();
  config->info = info;
  seqasm::Stream tempo;
  tempo.Begin(98).PutF32(90.0f).PutU8(3).PutU8(0).PutU32(1).End();
  mwtest::ErrorCapture errors;
  EXPECT_EQ(Run(tempo, config), 0);
  EXPECT_TRUE(errors.Has("W2013061709")) << errors.Dump();
  for (MwAuraExBeatSyncInfo* st : taken) mwAuraExBeatSync_Destroy(st);
  mwAuraCuePlayConfig_Free(config);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(ParameterCommandTest, PlayConfigsFreedInAStepAreReusedOnlyAfterIt) {
  MwAuraCuePlayConfig* a = mwAuraCuePlayConfig_Allocate();
  ASSERT_NE(a, nullptr);
  a->track_index = 7;
  mwAuraCuePlayConfig_Free(a);
  MwAuraCuePlayConfig* b = mwAuraCuePlayConfig_Allocate();
  EXPECT_NE(b, a);
  EXPECT_EQ(mwAuraCuePlayConfig_GetRecycleCount(), 1);
  mwAuraCuePlayConfig_Free(b);
  Step();
  EXPECT_EQ(mwAuraCuePlayConfig_GetRecycleCount(), 0);
  // Everything taken: the recycled ones come back cleared, then none.
  std::vector<MwAuraCuePlayConfig*> all;
  while (all.size() < 64) {
    mwtest::ErrorCapture errors;
    MwAuraCuePlayConfig* c = mwAuraCuePlayConfig_Allocate();
    if (c == nullptr) {
      EXPECT_TRUE(errors.Has("E2018110504")) << errors.Dump();
      break;
    }
    EXPECT_EQ(c->track_index, -1);
    all.push_back(c);
  }
  EXPECT_EQ(static_cast<int32_t>(all.size()), normalized_.max_sequences);
  mwAuraCuePlayConfig_Free(all[0]);
  MwAuraCuePlayConfig* again = mwAuraCuePlayConfig_Allocate();
  EXPECT_EQ(again, all[0]) << "with nothing free a recycled record is taken";
  mwtest::ErrorCapture errors;
  mwAuraCuePlayConfig_Free(again);
  mwAuraCuePlayConfig_Free(again);  // twice: refused
  EXPECT_TRUE(errors.Has("E2018110505")) << errors.Dump();
  for (size_t i = 1; i < all.size(); ++i) mwAuraCuePlayConfig_Free(all[i]);
}

TEST_F(ParameterCommandTest, CueParameterPoolLendsUntilEmptyAndReportsMisuse) {
  std::vector<MwAuraCueParameter*> lent;
  {
    mwtest::ErrorCapture errors;
    while (MwAuraCueParameter* e = mwAuraCueParameterPool_Allocate()) lent.push_back(e);
    EXPECT_TRUE(errors.Has("W2010042801")) << errors.Dump();
  }
  EXPECT_EQ(lent.size(), 64u + 16u - 1u);  // the fixture holds one
  for (MwAuraCueParameter* e : lent) mwAuraCueParameterPool_Free(e);
  EXPECT_EQ(mwAuraCueParameterPool_GetNumFree(), 64 + 16 - 1);
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraCueParameterPool_Initialize(nullptr, nullptr, 0), 1);
  EXPECT_TRUE(errors.Has("E2010022403")) << errors.Dump();
  mwAuraCueParameterPool_Finalize();  // the extra reference
  EXPECT_EQ(mwAuraCueParameterPool_GetNumFree(), 64 + 16 - 1);
}

// Category commands against a registered SCF, on the standard modules.
class CategoryCommandTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    mwAuraEx_InstallStandardModules();
    SoundTestbed::SetUp();
    scfwriter::Scf scf;
    scf.categories = {{"bgm", 0, 0.5f, 10}, {"jingle", 1, 1.0f, 12, -1, 0, 100}};
    scf.category_groups = {"music", "effects"};
    scf.categories_per_playback = 4;
    scf.dsp_bus_names = {"MasterOut", "BUS1", "BUS2", "BUS3",  "BUS4",
                         "BUS5",      "BUS6", "BUS7", "Reverb"};
    image_ = scfwriter::Write(scf);
    MwAuraExScfRequirements r{};
    ASSERT_EQ(mwAuraExScf_ReadRequirements(image_.data(), static_cast<int64_t>(image_.size()), &r),
              1);
    ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
    ASSERT_EQ(mwAuraExScf_Register(image_.data(), static_cast<int64_t>(image_.size())), 1);
  }
  void TearDown() override {
    mwAuraExScf_Unregister();
    SoundTestbed::TearDown();
    mwAuraEx_RemoveStandardModules();
  }
  int32_t Run(seqasm::Stream& s, MwAuraExParameterSetHn set, MwAuraCuePlayConfig* config,
              const MwAuraExCueSheetView* sheet) {
    MwAuraExParameterCommandArgs a{
        set, s.begin(), s.end(), config, nullptr, nullptr, MW_AURAEX_COMMANDS_CUE, sheet};
    mwAuraEx_Lock();
    const int32_t r = mwAuraExSequencer_ApplyParameterCommands(&a);
    mwAuraEx_Unlock();
    return r;
  }
  std::vector<uint8_t> image_;
};

TEST_F(CategoryCommandTest, CategoriesJoinThePlaybackAndTheirIntervalRefusesQuickRestarts) {
  const MwAuraExCueSheetView sheet{nullptr, 0x01000000, nullptr, nullptr};
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  MwAuraCuePlayConfig* config = mwAuraCuePlayConfig_Allocate();
  mwAuraEx_Unlock();
  ASSERT_NE(config, nullptr);
  config->info = info;
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  seqasm::Stream s;
  s.Begin(65).PutU32(10).PutU32(12).End();
  ASSERT_EQ(Run(s, set, config, &sheet), 1);
  EXPECT_EQ(info->categories[0], 0);
  EXPECT_EQ(info->categories[1], 1);
  EXPECT_EQ(config->categories[1], 1);
  EXPECT_EQ(mwAuraExParameterSet_GetCategory(set, 0), mwAuraExCategory_GetSlotEntry(0));
  EXPECT_EQ(info->cue_limit_state, 1) << "registered in its categories' cue limits";
  // Jingle's interval of 100 ms refuses a second start right away.
  MwAuraCuePlayConfig* again = mwAuraCuePlayConfig_Allocate();
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* second = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraEx_Unlock();
  again->info = second;
  EXPECT_EQ(Run(s, mwAuraExPlaybackInfo_GetParameterSet(second), again, &sheet), 0);
  // An unknown id is reported and skipped; an old sheet ignores categories
  // in sequences (a playback without categories: nothing refuses it).
  mwtest::ErrorCapture errors;
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* plain = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraEx_Unlock();
  MwAuraCuePlayConfig* third = mwAuraCuePlayConfig_Allocate();
  third->info = plain;
  MwAuraExParameterSetHn plain_set = mwAuraExPlaybackInfo_GetParameterSet(plain);
  seqasm::Stream unknown;
  unknown.Begin(65).PutU32(99).End();
  EXPECT_EQ(Run(unknown, plain_set, third, &sheet), 1);
  EXPECT_TRUE(errors.Has("E2013013001")) << errors.Dump();
  const MwAuraExCueSheetView old_sheet{nullptr, 0x00600000, nullptr, nullptr};
  third->item = reinterpret_cast<MwAuraExSequenceItem*>(third);  // any item: a sequence start
  seqasm::Stream bgm;
  bgm.Begin(65).PutU32(10).End();
  EXPECT_EQ(Run(bgm, plain_set, third, &old_sheet), 1);
  EXPECT_TRUE(errors.Has("W2013082900")) << errors.Dump();
  EXPECT_EQ(plain->categories[0], MW_AURAEX_CATEGORY_NONE);
  mwAuraEx_Lock();
  mwAuraCuePlayConfig_Free(third);
  mwAuraExPlaybackInfo_Destroy(plain);
  mwAuraCuePlayConfig_Free(config);
  mwAuraCuePlayConfig_Free(again);
  mwAuraExPlaybackInfo_Destroy(second);
  mwAuraExPlaybackInfo_Destroy(info);
  mwAuraEx_Unlock();
}

TEST_F(CategoryCommandTest, BusNamesResolveThroughTheScf) {
  float values[8] = {};
  EXPECT_EQ(mwAuraExScf_SetBusValue(values, 8, "BUS3", 0.5f), 1);
  EXPECT_EQ(values[3], 0.5f);
  EXPECT_EQ(mwAuraExScf_SetBusValue(values, 3, "BUS3", 0.5f), 0) << "past the array";
  EXPECT_EQ(mwAuraExScf_SetBusValue(values, 8, "NoSuchBus", 1.0f), 0);
  // A bus past the eight sends of a parameter set is refused with a warning.
  {
    mwtest::ErrorCapture errors;
    struct Names {
      static const char* At(const void*, uint32_t) { return "Reverb"; }
    };
    const MwAuraExCueSheetView named{nullptr, 0x01000000, Names::At, nullptr};
    mwAuraEx_Lock();
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
    mwAuraEx_Unlock();
    seqasm::Stream s;
    s.Begin(111).PutU16(0).PutU16(100).End();
    EXPECT_EQ(Run(s, mwAuraExPlaybackInfo_GetParameterSet(info), nullptr, &named), 1);
    EXPECT_EQ(mwAuraExParameterCommand_BusIndex("Reverb"), 8);
    mwAuraEx_Lock();
    mwAuraExPlaybackInfo_Destroy(info);
    mwAuraEx_Unlock();
    EXPECT_TRUE(errors.Has("W2026121503")) << errors.Dump();
  }
  EXPECT_EQ(mwAuraExParameterCommand_BusIndex("MasterOut"), 0);
  // A send to a named bus (command 111) takes the name from the sheet's strings.
  struct Strings {
    static const char* At(const void*, uint32_t index) { return index == 4 ? "BUS5" : nullptr; }
  };
  const MwAuraExCueSheetView sheet{nullptr, 0x01000000, Strings::At, nullptr};
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraEx_Unlock();
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  seqasm::Stream s;
  s.Begin(111).PutU16(4).PutU16(2500).End();
  ASSERT_EQ(Run(s, set, nullptr, &sheet), 1);
  float level = 0.0f;
  mwAuraEx_Lock();
  ASSERT_EQ(mwAuraExParameter_Get(set, MW_AURAEX_PARAM_BUS_SEND + 5, &level), 1);
  mwAuraExPlaybackInfo_Destroy(info);
  mwAuraEx_Unlock();
  EXPECT_NEAR(level, 0.25f, 1e-6);
}

TEST(CueParameterPoolAlone, WorkAreaChecksAndLifecycleReports) {
  mwtest::ErrorCapture errors;
  mwAuraCueParameterPool_Finalize();
  EXPECT_TRUE(errors.Has("E2010022404")) << errors.Dump();
  MwAuraCueParameterPoolConfig c{};
  mwAuraCueParameterPool_SetDefaultConfig(&c);
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraCueParameterPool_CalculateWorkSize(&c)));
  EXPECT_EQ(
      mwAuraCueParameterPool_Initialize(&c, work.data(), static_cast<int64_t>(work.size()) - 1), 0);
  EXPECT_TRUE(errors.Has("E2010022400")) << errors.Dump();
  c.num_entries = -1;
  EXPECT_EQ(mwAuraCueParameterPool_CalculateWorkSize(&c), -1);
}

}  // namespace
