#include "middleware/mware/aura/sound/mwauraex_category.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scfwriter/scfwriter.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

enum : int32_t { kCatBgm = 0, kCatSe = 1, kCatJingle = 2, kCatVoice = 3 };

// bgm (group 0, volume 0.5), se (group 1, a cue limit of 2), jingle (group
// 0, a re-trigger interval of 100 ms), voice (no group). When bgm starts
// playing it raises key 7 in voice (held 100 ms), and turns se down to 0.2
// until 100 ms after its last playback stopped.
scfwriter::Scf CategoryProject(uint8_t se_limit_type) {
  scfwriter::Scf scf;
  scf.categories = {{"bgm", 0, 0.5f, 10},
                    {"se", 1, 1.0f, 11, 2, se_limit_type},
                    {"jingle", 0, 1.0f, 12, -1, 0, 100},
                    {"voice", -1, 1.0f, 13}};
  scf.category_groups = {"music", "effects"};
  scf.categories_per_playback = 4;
  scf.category_actions = {
      {kCatBgm, kCatVoice, 0xFFFF, 1.0f, 0, 0, 0, 0, 7, 0xFFFF, 0, 1, 100},
      {kCatBgm, kCatSe, MW_AURAEX_PARAM_VOLUME, 0.2f, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 1, 100}};
  return scf;
}

class CategoryTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    mwAuraEx_InstallStandardModules();
    SoundTestbed::SetUp();
  }
  void TearDown() override {
    mwAuraExPlayer_SetCancelCallback(nullptr, nullptr);
    for (MwAuraExPlayerHn p : players_) mwAuraExPlayer_Destroy(p);
    mwAuraExScf_Unregister();
    SoundTestbed::TearDown();
    mwAuraEx_RemoveStandardModules();
  }
  // Registers the project as a caller would: the area for its counts, then
  // the image.
  void Register(const scfwriter::Scf& scf) {
    image_ = scfwriter::Write(scf);
    copy_ = image_;
    MwAuraExScfRequirements r{};
    ASSERT_EQ(mwAuraExScf_ReadRequirements(image_.data(), static_cast<int64_t>(image_.size()), &r),
              1);
    ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
    ASSERT_EQ(mwAuraExScf_Register(image_.data(), static_cast<int64_t>(image_.size())), 1);
  }
  MwAuraExPlayerHn Player(int32_t category, int32_t priority = 0) {
    MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
    EXPECT_NE(p, nullptr);
    players_.push_back(p);
    mwAuraExPlayer_SetFormat(p, MW_AURAEX_FORMAT_RAW_PCM);
    mwAuraExPlayer_SetData(p, pcm_.data(), static_cast<int32_t>(pcm_.size() * 2));
    mwAuraExPlayer_SetSamplingRate(p, kRate);
    mwAuraExPlayer_SetNumChannels(p, 2);
    mwAuraExPlayer_SetVoicePoolIdentifier(p, kPoolId);
    mwAuraExPlayer_SetParameter(p, MW_AURAEX_PARAM_PRIORITY, static_cast<float>(priority));
    MwAuraExScfCategoryRow row{};
    EXPECT_EQ(mwAuraExScf_GetCategoryInfo(category, &row), 1);
    mwAuraExPlayer_SetCategoryById(p, row.id);
    return p;
  }
  // The volume of the voice that plays (the only one), or -1 when none.
  float VoiceVolume() {
    for (int32_t i = 0; i < kVoices; ++i) {
      MwAuraPlayer* v = mwAuraSoundVoicePool_GetVoice(pool_, i);
      if (v != nullptr && mwAuraPlayer_GetStateStatus(v) == MW_AURA_PLAYER_STATUS_PLAYING)
        return mwAuraPlayer_GetVolume(v);
    }
    return -1.0f;
  }
  static MwAuraExCategoryCounts Counts(int32_t category) {
    MwAuraExCategoryCounts c{};
    mwAuraEx_Lock();
    mwAuraExCategory_GetCounts(category, &c);
    mwAuraEx_Unlock();
    return c;
  }
  static void PassMs(int32_t ms) { shift_us.fetch_add(int64_t{ms} * 1000); }

  std::vector<uint8_t> image_;
  std::vector<uint8_t> copy_;
  std::vector<int16_t> pcm_ = Pcm(3000);
  std::vector<MwAuraExPlayerHn> players_;
};

TEST_F(CategoryTest, VolumeMuteAndFadesOfACategoryReachItsPlaybacks) {
  Register(CategoryProject(0));
  MwAuraExPlayerHn p = Player(kCatBgm);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() >= 0.0f; }));
  EXPECT_FLOAT_EQ(VoiceVolume(), 0.5f);  // the category's own volume
  const MwAuraExCategoryCounts counted = Counts(kCatBgm);
  EXPECT_EQ(counted.linked, 1);
  EXPECT_EQ(counted.playing, 1);
  EXPECT_EQ(counted.active, 1);
  EXPECT_EQ(Counts(kCatSe).playing, 0);
  // A paused playback still plays for its category, but is not active.
  mwAuraExPlayback_Pause(id, 1);
  EXPECT_EQ(Counts(kCatBgm).playing, 1);
  EXPECT_EQ(Counts(kCatBgm).active, 0);
  mwAuraExPlayback_Pause(id, 0);
  EXPECT_EQ(Counts(kCatBgm).active, 1);

  mwAuraExCategory_Mute(kCatBgm, 1);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() == 0.0f; }));
  mwAuraExCategory_Mute(kCatBgm, 0);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() > 0.49f; }));
  mwAuraExCategory_SetVolume(kCatBgm, 0.25f);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() < 0.26f; }));
  EXPECT_FLOAT_EQ(VoiceVolume(), 0.25f);

  // A fade out passes through the levels between and ends with the fade flag.
  mwAuraExCategory_Fade(kCatBgm, 400, 0, 1.0f, 1);
  EXPECT_EQ(mwAuraExCategory_GetFadeState(kCatBgm), MW_AURAEX_CATEGORY_FADING);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() > 0.02f && VoiceVolume() < 0.2f; }));
  EXPECT_EQ(mwAuraExCategory_GetFadeState(kCatBgm), MW_AURAEX_CATEGORY_FADING);
  ASSERT_TRUE(StepUntil([&] {
    return mwAuraExCategory_GetFadeState(kCatBgm) == MW_AURAEX_CATEGORY_IDLE &&
           VoiceVolume() == 0.0f;
  }));
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id),
            MW_AURAEX_PLAYBACK_STATUS_PLAYING);  // faded, not stopped

  mwAuraExPlayer_Stop(p, 0);
  ASSERT_TRUE(StepUntil([&] { return Counts(kCatBgm).playing == 0; }));
  EXPECT_EQ(Counts(kCatBgm).linked, 0);
  EXPECT_EQ(Counts(kCatBgm).active, 0);
}

TEST_F(CategoryTest, FadeOutAndStopStopsThePlaybacksWhenTheFadeEnds) {
  Register(CategoryProject(0));
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(Player(kCatSe));
  const MwAuraExPlaybackId other = mwAuraExPlayer_Start(Player(kCatVoice));
  ASSERT_TRUE(StepUntil([&] {
    return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_PLAYING &&
           mwAuraExPlayback_GetStatus(other) == MW_AURAEX_PLAYBACK_STATUS_PLAYING;
  }));
  mwAuraExCategory_FadeOutAndStop(kCatSe, 300, 0, 1.0f);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
  EXPECT_EQ(mwAuraExCategory_GetFadeState(kCatSe), MW_AURAEX_CATEGORY_FADING_TO_STOP);
  // Long before the sound's own end (3 s).
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }, 2.0));
  EXPECT_EQ(mwAuraExCategory_GetFadeState(kCatSe), MW_AURAEX_CATEGORY_IDLE);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(other), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
}

TEST_F(CategoryTest, ACategorysParameterCommandsShapeItsSetFromTheScf) {
  scfwriter::Scf scf = CategoryProject(0);
  // bgm: its first list lowers the pitch an octave (command 5, cents), its
  // second sets the volume to 0.3 (command 2, x 0.0001) over the SCF's 0.5.
  scf.categories[kCatBgm].commands = {0x00, 0x05, 0x02, 0xFB, 0x50};
  scf.categories[kCatBgm].commands2 = {0x00, 0x02, 0x02, 0x0B, 0xB8};
  Register(scf);
  mwAuraEx_Lock();
  MwAuraExParameterSetHn set = mwAuraExCategory_GetParameterSet(kCatBgm);
  ASSERT_NE(set, nullptr);
  EXPECT_FLOAT_EQ(mwAuraExParameter_GetFloat(set, MW_AURAEX_PARAM_PITCH, 0.0f, nullptr), -1200.0f);
  EXPECT_FLOAT_EQ(mwAuraExParameter_GetFloat(set, MW_AURAEX_PARAM_VOLUME, 0.0f, nullptr), 0.3f);
  EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_CATEGORY_FADE, -1), 0);
  // Categories without lists keep the SCF's volume alone.
  MwAuraExParameterSetHn se = mwAuraExCategory_GetParameterSet(kCatSe);
  EXPECT_FLOAT_EQ(mwAuraExParameter_GetFloat(se, MW_AURAEX_PARAM_VOLUME, 0.0f, nullptr), 1.0f);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(se, MW_AURAEX_PARAM_PITCH), MW_AURAEX_PARAMETER_UNSET);
  mwAuraEx_Unlock();
  // The playback of the category plays at the list's volume.
  ASSERT_GE(mwAuraExPlayer_Start(Player(kCatBgm)), 0);
  ASSERT_TRUE(StepUntil([&] { return VoiceVolume() >= 0.0f; }));
  EXPECT_FLOAT_EQ(VoiceVolume(), 0.3f);
  EXPECT_EQ(image_, copy_);  // the lists ran on copies
}

// A global AISAC table of n rows (name and type are all the attachment needs).
std::vector<uint8_t> CategoryAisacTable(int32_t n) {
  mwtest::UtfWriter w("GlobalAisac");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, mwtest::UtfStorage::kPerRow);
  w.AddColumn("Type", MW_UTF_TYPE_UINT8, mwtest::UtfStorage::kPerRow);
  for (int32_t i = 0; i < n; ++i)
    w.AddRow({mwtest::UtfCell::Str("aisac" + std::to_string(i)), mwtest::UtfCell::Int(0)});
  return w.Build();
}

TEST_F(CategoryTest, ACategorysAisacsAttachFromEitherGlobalTableUpToItsCapacity) {
  scfwriter::Scf scf = CategoryProject(0);
  // bgm: row 1 of the first table (bit 15), row 2 of the second; se: nine.
  scf.categories[kCatBgm].aisacs = {0x8001, 0x0002};
  for (uint16_t i = 0; i < 9; ++i) scf.categories[kCatSe].aisacs.push_back(i);
  scf.extra_tables = {{"GlobalAisacTable", CategoryAisacTable(2)},
                      {"GlobalAisacTable2", CategoryAisacTable(9)}};
  mwtest::ErrorCapture errors;
  Register(scf);
  EXPECT_TRUE(errors.Has("W2011092808:This sound uses AISAC more than 8.")) << errors.Dump();
  EXPECT_EQ(errors.Count("W2011092808"), 1);
  mwAuraEx_Lock();
  MwAuraExParameterSetHn bgm = mwAuraExCategory_GetParameterSet(kCatBgm);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(bgm, 0), 1);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(bgm, 1), 2);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(bgm, 2), 0xFFFF);
  MwAuraExParameterSetHn se = mwAuraExCategory_GetParameterSet(kCatSe);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(se, 7), 7);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(se, 8), 0xFFFF);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(mwAuraExCategory_GetParameterSet(kCatVoice), 0), 0xFFFF);
  mwAuraEx_Unlock();
  EXPECT_EQ(image_, copy_);
}

TEST_F(CategoryTest, ACategorysAisacsSetTheirDefaultsAndRunTheirAutoModulations) {
  // A global AISAC table of full width: row 0 gives control 1 the default
  // 0.4; row 1 modulates control 2 with the SCF's looping 100 ms ramp.
  mwtest::UtfWriter w("GlobalAisac");
  const std::pair<const char*, uint8_t> columns[] = {
      {"Name", MW_UTF_TYPE_STRING},       {"Type", MW_UTF_TYPE_UINT8},
      {"Control", MW_UTF_TYPE_UINT16},    {"Random", MW_UTF_TYPE_FLOAT},
      {"Modulation", MW_UTF_TYPE_UINT16}, {"Graphs", MW_UTF_TYPE_DATA},
      {"Flags", MW_UTF_TYPE_UINT8},       {"Default", MW_UTF_TYPE_FLOAT}};
  for (const auto& [name, type] : columns) w.AddColumn(name, type, mwtest::UtfStorage::kPerRow);
  using mwtest::UtfCell;
  w.AddRow({UtfCell::Str("level"), UtfCell::Int(0), UtfCell::Int(10001), UtfCell::F32(0.0f),
            UtfCell::Int(0xFFFF), UtfCell::Data({}), UtfCell::Int(1), UtfCell::F32(0.4f)});
  w.AddRow({UtfCell::Str("sweep"), UtfCell::Int(0), UtfCell::Int(10002), UtfCell::F32(0.0f),
            UtfCell::Int(0), UtfCell::Data({}), UtfCell::Int(0), UtfCell::F32(0.0f)});
  mwtest::UtfWriter m("AisacAutoModulation");
  m.AddColumn("Kind", MW_UTF_TYPE_UINT8, mwtest::UtfStorage::kPerRow);
  m.AddColumn("Curve", MW_UTF_TYPE_UINT8, mwtest::UtfStorage::kPerRow);
  m.AddColumn("Time", MW_UTF_TYPE_UINT32, mwtest::UtfStorage::kPerRow);
  m.AddRow({UtfCell::Int(2), UtfCell::Int(0), UtfCell::Int(100)});
  scfwriter::Scf scf = CategoryProject(0);
  scf.categories[kCatBgm].aisacs = {0x8000, 0x8001};
  scf.extra_tables = {{"GlobalAisacTable", w.Build()}, {"AisacAutoModulationTable", m.Build()}};
  mwtest::ErrorCapture errors;
  Register(scf);
  mwAuraEx_Lock();
  MwAuraExParameterSetHn bgm = mwAuraExCategory_GetParameterSet(kCatBgm);
  ASSERT_NE(bgm, nullptr);
  float level = -1.0f;
  float sweep = -1.0f;
  EXPECT_EQ(mwAuraExAisacControl_GetValue(bgm, 1001, &level), 1);
  EXPECT_FLOAT_EQ(level, 0.4f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(bgm, 1002), MW_AURAEX_TWEEN_RUNNING);
  // The ramp keeps going round while the SCF stays registered: a second
  // and a quarter on, and half a round later, it stands half a round on.
  const int64_t now = mwAuraExClock_GetTime() / 1000;
  mwAuraExTweenRecord_Update(bgm, now + 1025, 1025);
  EXPECT_EQ(mwAuraExAisacControl_GetValue(bgm, 1002, &sweep), 1);
  float later = -1.0f;
  mwAuraExTweenRecord_Update(bgm, now + 1075, 50);
  EXPECT_EQ(mwAuraExAisacControl_GetValue(bgm, 1002, &later), 1);
  EXPECT_NEAR(std::fmod(later - sweep + 1.0f, 1.0f), 0.5f, 0.02f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(bgm, 1002), MW_AURAEX_TWEEN_RUNNING);
  mwAuraEx_Unlock();
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  EXPECT_EQ(image_, copy_);
}

// What the cancel callback was told.
struct CategoryCancels {
  struct Call {
    int32_t kind;
    MwAuraExPlayerHn player;
    MwAuraExPlaybackId id;
  };
  std::vector<Call> calls;
  static void Record(void* user, int32_t kind, MwAuraExPlayerHn player, MwAuraExPlaybackId id) {
    static_cast<CategoryCancels*>(user)->calls.push_back({kind, player, id});
  }
};

TEST_F(CategoryTest, AFullCueLimitReplacesTheLowestPriorityOrRefuses) {
  CategoryCancels cancels;
  mwAuraExPlayer_SetCancelCallback(CategoryCancels::Record, &cancels);
  for (uint8_t type : {0, 1}) {
    SCOPED_TRACE(type);
    cancels.calls.clear();
    Register(CategoryProject(type));
    const MwAuraExPlaybackId high = mwAuraExPlayer_Start(Player(kCatSe, 5));
    const MwAuraExPlaybackId low = mwAuraExPlayer_Start(Player(kCatSe, 3));
    ASSERT_GE(high, 0);
    ASSERT_GE(low, 0);
    EXPECT_EQ(Counts(kCatSe).cue_limited, 2);
    const MwAuraExPlaybackId newcomer = mwAuraExPlayer_Start(Player(kCatSe, 3));
    if (type == 0) {
      ASSERT_GE(newcomer, 0);
      ASSERT_TRUE(StepUntil(
          [&] { return mwAuraExPlayback_GetStatus(low) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
      EXPECT_NE(mwAuraExPlayback_GetStatus(high), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
      EXPECT_NE(mwAuraExPlayback_GetStatus(newcomer), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
      EXPECT_TRUE(cancels.calls.empty());  // a replacement is no cancellation
    } else {
      EXPECT_EQ(newcomer, MW_AURAEX_PLAYBACK_ID_NONE);
      Step();
      EXPECT_NE(mwAuraExPlayback_GetStatus(low), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
      ASSERT_EQ(cancels.calls.size(), 1u);
      EXPECT_EQ(cancels.calls[0].kind, MW_AURAEX_CANCEL_CUE_LIMIT);
      EXPECT_EQ(cancels.calls[0].player, players_.back());
      EXPECT_NE(cancels.calls[0].id, high);
      EXPECT_NE(cancels.calls[0].id, low);
      EXPECT_EQ(cancels.calls[0].id & 1, 1);  // the id the refused start had
    }
    EXPECT_EQ(Counts(kCatSe).cue_limited, 2);
    // A newcomer below every registered priority is refused either way.
    const size_t before = cancels.calls.size();
    EXPECT_EQ(mwAuraExPlayer_Start(Player(kCatSe, 1)), MW_AURAEX_PLAYBACK_ID_NONE);
    ASSERT_EQ(cancels.calls.size(), before + 1);
    EXPECT_EQ(cancels.calls.back().player, players_.back());
    EXPECT_EQ(mwAuraExPlaybackInfo_FromId(cancels.calls.back().id), nullptr);  // released
    for (MwAuraExPlayerHn p : players_) mwAuraExPlayer_Destroy(p);
    players_.clear();
    EXPECT_EQ(Counts(kCatSe).cue_limited, 0);
    mwAuraExScf_Unregister();
  }
  mwAuraExPlayer_SetCancelCallback(nullptr, nullptr);
}

TEST_F(CategoryTest, ARetriggerWithinTheIntervalIsRefusedAndTheImageStaysUntouched) {
  Register(CategoryProject(0));
  MwAuraExPlayerHn p = Player(kCatJingle);
  Step();
  ASSERT_GE(mwAuraExPlayer_Start(p), 0);
  PassMs(50);
  EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
  PassMs(60);  // 110 ms after the first start: the refused one left no time behind
  EXPECT_GE(mwAuraExPlayer_Start(p), 0);
  EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
  EXPECT_EQ(image_, copy_);  // the start times are kept in a copy, never in the image
}

TEST_F(CategoryTest, PlayerCategoriesKeepOnePerGroupAndNeedAnScf) {
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  players_.push_back(p);
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCategoryById(p, 10);
  EXPECT_TRUE(errors.Has("E2017111607")) << errors.Dump();
  EXPECT_EQ(mwAuraExPlayer_GetNumCategories(p), 0);
  EXPECT_TRUE(errors.Has("E2017111609"));
  Register(CategoryProject(0));
  errors.Clear();
  mwAuraExPlayer_SetCategoryById(p, 10);
  mwAuraExPlayer_SetCategoryById(p, 10);  // the same one again: silently once
  EXPECT_EQ(errors.Messages().size(), 0u) << errors.Dump();
  mwAuraExPlayer_SetCategoryById(p, 12);  // jingle shares bgm's group
  EXPECT_TRUE(errors.Has("E2013100922"));
  mwAuraExPlayer_SetCategoryByName(p, "voice");
  mwAuraExPlayer_SetCategoryById(p, 99);
  EXPECT_TRUE(errors.Has("E2010110201"));
  EXPECT_EQ(mwAuraExPlayer_GetNumCategories(p), 2);
  mwAuraExPlayer_UnsetCategory(p);
  EXPECT_EQ(mwAuraExPlayer_GetNumCategories(p), 0);
  mwAuraExPlayer_SetCategoryById(p, 13);
  // A new registration keeps the categories its table has.
  mwAuraExScf_Unregister();
  scfwriter::Scf one = CategoryProject(0);
  one.categories.resize(1);
  one.category_actions.clear();
  Register(one);
  EXPECT_EQ(mwAuraExPlayer_GetNumCategories(p), 0);
}

TEST_F(CategoryTest, ActionsFollowTheWatchedCountAndKeysAgeOut) {
  Register(CategoryProject(0));
  // A set that names se, as a playback of se would.
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraExParameterSet_CalculateWorkSize(8, 0)));
  mwtest::ErrorCapture errors;
  mwAuraEx_Lock();
  MwAuraExParameterSetHn se = mwAuraExParameterSet_Create(
      8, 0, MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK, work.data(), static_cast<int64_t>(work.size()));
  ASSERT_NE(se, nullptr);
  const uint32_t entry = mwAuraExCategory_GetSlotEntry(kCatSe);
  mwAuraExParameterSet_SetCategory(se, 0, entry);
  EXPECT_FLOAT_EQ(mwAuraExParameterSet_GetCategoryLevel(se), 1.0f);

  // Two playbacks of bgm: the se action starts with the first and begins
  // its hold only when the second has stopped.
  mwAuraExCategory_CountUp(kCatBgm, 1, 1);
  EXPECT_EQ(mwAuraExCategory_GetActionState(1), 1);
  EXPECT_FLOAT_EQ(mwAuraExParameterSet_GetCategoryLevel(se), 0.2f);
  EXPECT_EQ(mwAuraExCategory_GetActionState(0), 2);  // the key action holds from its start
  EXPECT_EQ(mwAuraExCategory_HasKey(kCatVoice, 7), 1);
  mwAuraExCategory_CountUp(kCatBgm, 1, 1);
  mwAuraExCategory_CountDown(kCatBgm, 1, 1);
  mwAuraExCategory_UpdateActions(kCatBgm, 500);
  EXPECT_EQ(mwAuraExCategory_GetActionState(1), 1);
  EXPECT_EQ(mwAuraExCategory_GetActionState(0), 0);  // its hold ran out
  mwAuraExCategory_CountDown(kCatBgm, 1, 1);
  EXPECT_EQ(mwAuraExCategory_GetActionState(1), 2);
  mwAuraExCategory_UpdateActions(kCatBgm, 60);
  EXPECT_EQ(mwAuraExCategory_GetActionState(1), 2);
  EXPECT_FLOAT_EQ(mwAuraExParameterSet_GetCategoryLevel(se), 0.2f);
  mwAuraExCategory_UpdateActions(kCatBgm, 60);  // released: back to 1.0 at once
  EXPECT_EQ(mwAuraExCategory_GetActionState(1), 0);
  mwAuraExCategory_UpdateActions(kCatBgm, 0);
  EXPECT_FLOAT_EQ(mwAuraExParameterSet_GetCategoryLevel(se), 1.0f);
  EXPECT_EQ(Counts(kCatBgm).playing, 0);
  // Below zero: reported once, the count stays 0.
  mwAuraExCategory_CountDown(kCatBgm, 1, 1);
  EXPECT_EQ(errors.Count("E2012092800"), 1) << errors.Dump();
  EXPECT_EQ(Counts(kCatBgm).playing, 0);
  mwAuraExParameterSet_Destroy(se);
  // A raised key stays visible for two server steps.
  mwAuraExCategory_CountUp(kCatBgm, 1, 1);
  mwAuraEx_Unlock();
  Step();
  EXPECT_EQ(mwAuraExCategory_HasKey(kCatVoice, 7), 1);
  Step();
  EXPECT_EQ(mwAuraExCategory_HasKey(kCatVoice, 7), 0);
  mwAuraEx_Lock();
  mwAuraExCategory_CountDown(kCatBgm, 1, 1);
  mwAuraEx_Unlock();
}

TEST_F(CategoryTest, DamagedImagesRegisterWhollyOrNotAtAll) {
  const std::vector<uint8_t> image = scfwriter::Write(CategoryProject(0));
  mwtest::ErrorCapture errors;
  for (size_t at = 0; at < image.size(); at += 3) {
    std::vector<uint8_t> bad = image;
    bad[at] ^= 0xA5;
    MwAuraExScfRequirements r{};
    if (mwAuraExScf_ReadRequirements(bad.data(), static_cast<int64_t>(bad.size()), &r) != 1)
      continue;
    ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
    if (mwAuraExScf_Register(bad.data(), static_cast<int64_t>(bad.size())) == 1) {
      const int32_t n = mwAuraExCategory_GetNumCategories();
      EXPECT_LE(n, r.information.categories);
      mwAuraEx_Lock();
      for (int32_t c = 0; c < n; ++c) {
        mwAuraExCategory_CountUp(c, 1, 1);
        mwAuraExCategory_UpdateActions(c, 1000);
        mwAuraExCategory_CountDown(c, 1, 1);
        mwAuraExCategory_UpdateActions(c, 1000);
      }
      mwAuraEx_Unlock();
      Step();
      mwAuraExScf_Unregister();
    } else {
      EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
      EXPECT_EQ(mwAuraExCategory_GetNumCategories(), 0);
      mwAuraExScf_FinalizeArea();
    }
  }
}

// The layer clock reads 0 ms during its first millisecond (a user clock
// holds it there): a server step then runs the categories all the same.
TEST_F(CategoryTest, KeysAgeOutAlsoDuringTheClocksFirstMillisecond) {
  mwAuraExClock_SetUserClock([](void*) -> int64_t { return 0; }, nullptr);
  Register(CategoryProject(0));
  mwAuraEx_Lock();
  mwAuraExCategory_CountUp(kCatBgm, 1, 1);
  EXPECT_EQ(mwAuraExCategory_HasKey(kCatVoice, 7), 1);
  mwAuraEx_Unlock();
  Step();
  Step();
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExCategory_HasKey(kCatVoice, 7), 0) << "two steps age a raised key out";
  mwAuraExCategory_CountDown(kCatBgm, 1, 1);
  mwAuraEx_Unlock();
  mwAuraExClock_SetUserClock(nullptr, nullptr);
}

}  // namespace
