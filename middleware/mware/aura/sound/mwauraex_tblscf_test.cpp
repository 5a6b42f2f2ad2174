#include "middleware/mware/aura/sound/mwauraex_tblscf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scbwriter/scbwriter.h"
#include "tools/scfwriter/scfwriter.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

scfwriter::Scf TblScfProject() {
  scfwriter::Scf scf;
  scf.categories = {
      {"bgm", 0, 0.5f, 100, 2, 1, 0, 10, 20, 7}, {"se", 1, 0.8f}, {"voice", -1, 0.3f, 300}};
  scf.category_groups = {"music", "effects"};
  scf.aisac_control_names = {{"distance", 4}, {"speed", 9}};
  scf.voice_limit_groups = std::vector<int32_t>{4, 8};
  scf.voice_limit_group_names = {"steps", "shots"};
  scf.dsp_bus_settings = {{"bus_default", 4}};
  scf.game_variables = {"", "level", "weather"};
  scf.game_variable_values = {0.0f, 3.0f, 0.25f};
  scf.dsp_bus_names = {"MasterOut", "reverb", "echo"};
  scf.selectors = {{"ground", {"grass", "stone"}}, {"size", {"small", "large", "huge"}}};
  scf.category_actions = {{0, 1, 0, 0.2f}};
  return scf;
}

// Attaches an image for one test and detaches it again.
struct TblScfAttached {
  std::vector<uint8_t> image;
  int32_t result;
  explicit TblScfAttached(const scfwriter::Scf& scf)
      : image(scfwriter::Write(scf)),
        result(mwAuraExScf_Attach(image.data(), static_cast<int64_t>(image.size()))) {}
  ~TblScfAttached() { mwAuraExScf_Detach(); }
};

TEST(ScfTableTest, CategoriesVariablesSelectorsAndGroupsAreLookedUp) {
  TblScfAttached scf(TblScfProject());
  ASSERT_EQ(scf.result, 1);
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExScf_GetNumCategories(), 3);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexById(100), 0);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexById(1), 1);  // no id given: the row index
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexById(300), 2);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexByName("voice"), 2);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexByName("none"), -1);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexById(5), -1);
  EXPECT_TRUE(errors.Has("E2013013001")) << errors.Dump();
  MwAuraExScfCategoryRow row{};
  ASSERT_EQ(mwAuraExScf_GetCategoryInfo(0, &row), 1);
  EXPECT_EQ(row.id, 100u);
  EXPECT_EQ(row.group, 0);
  EXPECT_STREQ(row.name, "bgm");
  EXPECT_FLOAT_EQ(row.volume, 0.5f);
  EXPECT_EQ(row.cue_limit, 2);
  EXPECT_EQ(row.cue_limit_type, 1);
  EXPECT_EQ(row.fade_in_ms, 10);
  EXPECT_EQ(row.fade_out_ms, 20);
  EXPECT_EQ(row.last_trigger_us, 7u);
  ASSERT_EQ(mwAuraExScf_GetCategoryInfo(2, &row), 1);
  EXPECT_EQ(row.group, -1);
  EXPECT_EQ(row.cue_limit, -1);
  EXPECT_EQ(mwAuraExScf_GetCategoryInfo(3, &row), 0);

  int32_t max_categories = 2;
  int32_t max_groups = 8;
  EXPECT_EQ(mwAuraExScf_CheckCategoryLimits(&max_categories, &max_groups), 0);
  EXPECT_TRUE(errors.Has("E2010051300"));
  max_categories = 16;
  max_groups = 1;
  EXPECT_EQ(mwAuraExScf_CheckCategoryLimits(&max_categories, &max_groups), 0);
  EXPECT_TRUE(errors.Has("E2010051302"));
  max_groups = 16;
  ASSERT_EQ(mwAuraExScf_CheckCategoryLimits(&max_categories, &max_groups), 1);
  EXPECT_EQ(max_categories, 3);
  EXPECT_EQ(max_groups, 2);

  float v = 0.0f;
  ASSERT_EQ(mwAuraExScf_GetGameVariableByName("weather", &v), 1);
  EXPECT_FLOAT_EQ(v, 0.25f);
  ASSERT_EQ(mwAuraExScf_GetGameVariableById(1, &v), 1);
  EXPECT_FLOAT_EQ(v, 3.0f);
  EXPECT_EQ(mwAuraExScf_GetGameVariableById(9, &v), 0);
  EXPECT_EQ(mwAuraExScf_GetGameVariableByName("", &v), 0);  // the empty first name is no variable
  EXPECT_TRUE(errors.Has("E2012091300"));
  EXPECT_TRUE(errors.Has("E2012091301"));

  MwAuraExScfSelector sel{};
  ASSERT_EQ(mwAuraExScf_GetSelectorByName("size", &sel), 1);
  EXPECT_EQ(sel.index, 1);
  EXPECT_EQ(sel.label_count, 3);
  int32_t label_value = -1;
  const char* label_name = nullptr;
  ASSERT_EQ(mwAuraExScf_GetSelectorLabel(1, 2, &label_value, &label_name), 1);
  EXPECT_EQ(label_value, 2);
  EXPECT_STREQ(label_name, "huge");
  EXPECT_EQ(mwAuraExScf_GetSelectorLabel(0, 2, &label_value, &label_name), 0);
  int32_t si = 0;
  int32_t li = 0;
  EXPECT_EQ(mwAuraExScf_FindSelectorLabel("ground", "stone", &si, &li), 1);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(li, 1);
  errors.Clear();
  // A missing label warns once and keeps the selector found.
  EXPECT_EQ(mwAuraExScf_FindSelectorLabel("ground", "huge", &si, &li), 0);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(li, -1);
  EXPECT_EQ(errors.Count("W2013080943"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_FindSelectorLabel("colour", "red", &si, &li), 0);
  EXPECT_EQ(si, -1);
  EXPECT_TRUE(errors.Has("W2013080942"));

  EXPECT_EQ(mwAuraExScf_GetVoiceLimitGroupIndex("shots"), 1);
  EXPECT_EQ(mwAuraExScf_GetVoiceLimitGroupIndex("none"), -1);
  EXPECT_TRUE(errors.Has("E2013013002"));
  int32_t count = 0;
  const int32_t* limits = nullptr;
  ASSERT_EQ(mwAuraExScf_GetVoiceLimitList(&count, &limits), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(limits[1], 8);
  EXPECT_EQ(mwAuraExScf_GetIndexByName("speed"), 9);
  EXPECT_EQ(mwAuraExScf_GetIndexByName("none"), -1);

  EXPECT_EQ(mwAuraExScf_GetBusIndexByName("echo"), 2);
  EXPECT_EQ(mwAuraExScf_GetMasterBusIndex(), 0);
  EXPECT_EQ(mwAuraExScf_GetBusIndexByName("BUS1"), MW_AURAEX_SCF_NOT_FOUND);
  EXPECT_EQ(mwAuraExScf_GetNumBuses(), 3);
  EXPECT_EQ(mwAuraExScf_ExistsBus("BUS1"), 0);
  EXPECT_TRUE(errors.Has("E2014080522"));
  EXPECT_EQ(mwAuraExScf_GetNumCategoryActions(), 1);
  EXPECT_EQ(mwAuraExScf_GetNumDspSettings(), 1);
}

TEST(ScfTableTest, VersionAndTargetDecideWhichTablesExist) {
  mwtest::ErrorCapture errors;
  {
    scfwriter::Scf old = TblScfProject();
    old.version = 0x00045FFF;
    TblScfAttached scf(old);
    EXPECT_EQ(scf.result, 0);
    EXPECT_TRUE(errors.Has("E2010031601")) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_IsAttached(), 0);
  }
  {
    // The oldest accepted format: categories, groups and voice limits only;
    // the buses are the fixed names.
    scfwriter::Scf old = TblScfProject();
    old.version = 0x00046000;
    TblScfAttached scf(old);
    ASSERT_EQ(scf.result, 1) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_GetNumCategories(), 3);
    EXPECT_EQ(mwAuraExScf_GetNumCategoryActions(), 0);
    EXPECT_EQ(mwAuraExScf_GetNumGameVariables(), 0);
    MwAuraExScfCategoryRow row{};
    ASSERT_EQ(mwAuraExScf_GetCategoryInfo(0, &row), 1);
    EXPECT_EQ(row.cue_limit, -1);  // no cue-limit columns yet
    MwAuraExScfSelector sel{};
    EXPECT_EQ(mwAuraExScf_GetSelectorByName("size", &sel), 0);
    EXPECT_EQ(mwAuraExScf_GetBusIndexByName("MasterOut"), 0);
    EXPECT_EQ(mwAuraExScf_GetBusIndexByName("BUS0"), 0);
    EXPECT_EQ(mwAuraExScf_GetBusIndexByName("BUS7"), 7);
    EXPECT_EQ(mwAuraExScf_GetBusIndexByName("BUS8"), MW_AURAEX_SCF_NOT_FOUND);
    EXPECT_EQ(mwAuraExScf_GetBusIndexByName("echo"), MW_AURAEX_SCF_NOT_FOUND);
    EXPECT_EQ(mwAuraExScf_GetNumBuses(), 8);
  }
  {
    scfwriter::Scf other = TblScfProject();
    other.target = 3;
    other.dsp_fx = {{"MWARE/Delay", 255, 0, 0, {1.0f}, {2.0f}, {}}};
    errors.Clear();
    TblScfAttached scf(other);
    ASSERT_EQ(scf.result, 1);
    EXPECT_TRUE(errors.Has("W2010071401")) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_GetNumCategories(), 3);
    float v = 0.0f;
    EXPECT_EQ(mwAuraExScf_GetGameVariableByName("level", &v), 1);
    EXPECT_EQ(mwAuraExScf_GetNumDspSettings(), 0);
    EXPECT_EQ(mwAuraExScf_GetNumDspFx(), 0);
  }
  // Without an SCF: the fixed bus names and the not-registered reports.
  errors.Clear();
  EXPECT_EQ(mwAuraExScf_GetBusIndexByName("MasterOut"), 0);
  EXPECT_EQ(mwAuraExScf_GetBusIndexByName("BUS3"), 3);
  EXPECT_EQ(mwAuraExScf_GetCategoryIndexById(0), -1);
  EXPECT_TRUE(errors.Has("E2017122201")) << errors.Dump();
  float v = 0.0f;
  EXPECT_EQ(mwAuraExScf_GetGameVariableById(0, &v), 0);
  EXPECT_TRUE(errors.Has("E2017122210"));
  EXPECT_EQ(mwAuraExScf_Attach(nullptr, 0), 0);
  EXPECT_TRUE(errors.Has("E2015042302"));
}

TEST(ScfTableTest, EffectParametersNeverExceedTheCallersRoom) {
  scfwriter::Scf project = TblScfProject();
  project.version = 0x01170000;  // Surrounder parameters stored in their older order
  // Three bands: kind, frequency, quality, gain in dB (0 dB: 1.0).
  std::vector<uint8_t> eq = {3};
  for (int k = 0; k < 3; ++k) {
    eq.push_back(static_cast<uint8_t>(k + 1));
    for (float f : {100.0f * (k + 1), 0.7f, 0.0f}) {
      const std::vector<uint8_t> b = scfwriter::BigEndianFloats({f});
      eq.insert(eq.end(), b.begin(), b.end());
    }
  }
  std::vector<uint8_t> short_eq = eq;
  short_eq.resize(20);  // says three bands, holds one
  const std::vector<uint8_t> echo = scfwriter::BigEndianFloats({500.0f, 120.0f, 0.4f});
  auto be = [](std::vector<float> words) { return scfwriter::BigEndianFloats(words); };
  // Compressor: threshold -6 dB, four words, ratio 0 dB, a word, release
  // count 1000 (unsigned), then the three later words.
  std::vector<uint8_t> compressor = be({-6.0f, 2.0f, 3.0f, 4.0f, 0.0f, 6.0f});
  for (uint8_t b : {0, 0, 3, 232, 0, 0, 0, 7}) compressor.push_back(b);
  const std::vector<uint8_t> tail = be({8.0f, 9.0f});
  compressor.insert(compressor.end(), tail.begin(), tail.end());
  // Pitch shifter: +1200 and -1200 cents, mode 2, window 3 (1024), frames 9 (none such).
  std::vector<uint8_t> pitch = be({1200.0f, -1200.0f});
  for (uint8_t b : {2, 3, 9}) pitch.push_back(b);
  project.dsp_fx = {
      {"MWARE/Reverb", 255, 0, 9, {1.0f, 2.0f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {}},
      {"MWARE/3BandsEQ", 8, 0, 0, {}, {}, eq},
      {"MWARE/3BandsEQ", 8, 0, 0, {}, {}, short_eq},
      {"MWARE/Echo", 2, 0, 4, {}, {}, echo},
      {"MWARE/Delay", 255, 1, 0, {1.0f}, {1.0f}, {}},
      {"MWARE/Matrix", 255, 0, 0, {}, std::vector<float>(300, 1.0f), {}},
      {"MWARE/Surrounder", 255, 0, 0, {1.0f}, {1.0f, 2.0f, 3.0f}, {}},
      {"", 5, 0, 0, {}, {}, compressor},
      {"", 7, 0, 0, {}, {}, pitch},
  };
  TblScfAttached scf(project);
  ASSERT_EQ(scf.result, 1);
  mwtest::ErrorCapture errors;
  constexpr float kGuard = -99.0f;
  struct Call {
    int32_t result;
    int32_t settings;
    int32_t parameters;
    std::vector<float> s;
    std::vector<float> p;
    uint8_t extra;
  };
  // Room of `sc` and `pc` values inside larger buffers: what lies past the
  // room must keep its guard.
  auto call = [&](int32_t index, int32_t sc, int32_t pc) {
    Call c{0,
           sc,
           pc,
           std::vector<float>(static_cast<size_t>(sc) + 8, kGuard),
           std::vector<float>(static_cast<size_t>(pc) + 8, kGuard),
           0};
    c.result = mwAuraExScf_GetDspFxParameters(index, c.s.data(), &c.settings, c.p.data(),
                                              &c.parameters, &c.extra);
    for (size_t i = static_cast<size_t>(sc); i < c.s.size(); ++i) EXPECT_EQ(c.s[i], kGuard);
    for (size_t i = static_cast<size_t>(pc); i < c.p.size(); ++i) EXPECT_EQ(c.p[i], kGuard);
    return c;
  };
  Call reverb = call(0, 4, 8);
  EXPECT_EQ(reverb.result, 20);
  EXPECT_EQ(reverb.settings, 2);
  EXPECT_EQ(reverb.parameters, 5);
  EXPECT_FLOAT_EQ(reverb.p[4], 0.5f);
  EXPECT_FLOAT_EQ(reverb.s[1], 2.0f);
  EXPECT_EQ(reverb.extra, 9);
  EXPECT_EQ(call(0, 4, 4).result, -1);  // five parameters do not fit four
  EXPECT_EQ(call(0, 1, 8).result, -1);

  Call bands = call(1, 1, 12);
  EXPECT_EQ(bands.result, 48);
  EXPECT_FLOAT_EQ(bands.s[0], 3.0f);
  EXPECT_FLOAT_EQ(bands.p[8], 3.0f);     // third band's kind
  EXPECT_FLOAT_EQ(bands.p[9], 300.0f);   // its frequency
  EXPECT_FLOAT_EQ(bands.p[11], 1.0f);    // 0 dB
  EXPECT_EQ(call(1, 1, 11).result, -1);  // four values per band
  EXPECT_EQ(call(2, 1, 12).result, -1);  // the record ends inside the bands

  Call e = call(3, 1, 2);
  EXPECT_EQ(e.result, 12);
  EXPECT_FLOAT_EQ(e.s[0], 500.0f);
  EXPECT_FLOAT_EQ(e.p[1], 0.4f);
  EXPECT_EQ(e.extra, 4);

  errors.Clear();
  EXPECT_EQ(call(4, 4, 4).result, -1);
  EXPECT_TRUE(errors.Has("E2017021604")) << errors.Dump();
  EXPECT_EQ(call(5, 0, 256).result, -1);  // more than 256 values is no effect
  Call sur = call(6, 1, 3);
  EXPECT_EQ(sur.result, 12);
  EXPECT_FLOAT_EQ(sur.p[0], 3.0f);
  EXPECT_FLOAT_EQ(sur.p[1], 1.0f);
  EXPECT_FLOAT_EQ(sur.p[2], 2.0f);
  Call comp = call(7, 2, 9);
  EXPECT_EQ(comp.result, 40);
  EXPECT_NEAR(comp.p[0], 0.501187f, 1e-5f);  // -6 dB
  EXPECT_FLOAT_EQ(comp.p[4], 1.0f);          // 0 dB
  EXPECT_FLOAT_EQ(comp.s[0], 256.0f);
  EXPECT_FLOAT_EQ(comp.s[1], 1000.0f);
  EXPECT_FLOAT_EQ(comp.p[6], 7.0f);
  EXPECT_FLOAT_EQ(comp.p[8], 9.0f);
  errors.Clear();
  EXPECT_EQ(call(7, 2, 8).result, -1);
  EXPECT_TRUE(errors.Has("W2017020713")) << errors.Dump();
  // A table index outside its table makes the record unreadable.
  EXPECT_EQ(call(8, 3, 4).result, -1);
  EXPECT_EQ(call(9, 4, 4).result, -1);  // no such effect

  // A copy holds what fits of the parameters, the rest of the buffer cleared.
  float copy[4] = {kGuard, kGuard, kGuard, kGuard};
  EXPECT_EQ(mwAuraExScf_CopyDspFxParameters(0, copy, 12, nullptr), 20);
  EXPECT_FLOAT_EQ(copy[2], 0.3f);
  EXPECT_EQ(copy[3], kGuard);
  int32_t type = 0;
  int32_t by_name = 0;
  ASSERT_EQ(mwAuraExScf_GetDspFxType(1, &type, &by_name), 1);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(by_name, 1);
  EXPECT_EQ(mwAuraExScf_RemapDspFxId(3), 2);
  EXPECT_EQ(mwAuraExScf_RemapDspFxId(18), 19);
  EXPECT_EQ(mwAuraExScf_RemapDspFxId(40), 0);
  EXPECT_TRUE(errors.Has("E2013040301"));
}

TEST(ScfTableTest, DamagedTablesAreRefusedOrStayInsideThemselves) {
  scfwriter::Scf project = TblScfProject();
  project.dsp_fx = {{"MWARE/Chorus", 255, 0, 0, {1.0f}, {1.0f, 2.0f}, {}},
                    {"", 8, 0, 0, {}, {}, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
  const std::vector<uint8_t> image = scfwriter::Write(project);
  mwtest::ErrorCapture errors;
  auto exercise = [](std::vector<uint8_t>& bytes) {
    if (mwAuraExScf_Attach(bytes.data(), static_cast<int64_t>(bytes.size())) != 1) return;
    const int32_t n = mwAuraExScf_GetNumCategories();
    EXPECT_LE(n, static_cast<int32_t>(bytes.size()));
    MwAuraExScfCategoryRow row{};
    for (int32_t i = 0; i < n; ++i) mwAuraExScf_GetCategoryInfo(i, &row);
    MwAuraExScfSelector sel{};
    if (mwAuraExScf_GetSelectorByName("size", &sel) == 1) {
      for (int32_t l = 0; l < sel.label_count; ++l) {
        const char* name = nullptr;
        ASSERT_EQ(mwAuraExScf_GetSelectorLabel(sel.index, l, nullptr, &name), 1);
        ASSERT_NE(name, nullptr);
      }
    }
    int32_t si = 0;
    int32_t li = 0;
    mwAuraExScf_FindSelectorLabel("ground", "stone", &si, &li);
    int32_t count = 0;
    const int32_t* limits = nullptr;
    if (mwAuraExScf_GetVoiceLimitList(&count, &limits) == 1) {
      EXPECT_LE(count, static_cast<int32_t>(bytes.size()) / 4);
    }
    float v = 0.0f;
    mwAuraExScf_GetGameVariableByName("level", &v);
    mwAuraExScf_GetBusIndexByName("echo");
    MwAuraExScfCategoryActionRow action{};
    for (int32_t i = 0; i < mwAuraExScf_GetNumCategoryActions(); ++i)
      mwAuraExScf_GetCategoryAction(i, &action);
    for (int32_t i = 0; i < mwAuraExScf_GetNumDspFx(); ++i) {
      float settings[256];
      float parameters[256];
      int32_t sc = 256;
      int32_t pc = 256;
      mwAuraExScf_GetDspFxParameters(i, settings, &sc, parameters, &pc, nullptr);
    }
    mwAuraExScf_Detach();
  };
  for (size_t n = 0; n < image.size(); n += 5) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(n));
    exercise(cut);
  }
  for (size_t at = 0; at < image.size(); ++at) {
    std::vector<uint8_t> bad = image;
    bad[at] ^= 0x5A;
    exercise(bad);
  }
  EXPECT_EQ(mwAuraExScf_IsAttached(), 0);
}

TEST(ScfTableTest, DspEffectsInterpolateTowardASnapshotKeepingSwitches) {
  scfwriter::Scf scf = TblScfProject();
  scf.dsp_fx = {
      {"MWARE/Flanger", 255, 0, 0, {}, {1.0f, 2.0f, 3.0f}, {}},
      {"MWARE/Flanger", 255, 0, 0, {}, {5.0f, 6.0f, 7.0f}, {}},
      {"MWARE/Surrounder", 255, 0, 0, {}, {0.0f, 0.0f, 0.0f}, {}},
      {"MWARE/Surrounder", 255, 0, 0, {}, {2.0f, 4.0f, 6.0f}, {}},
      {"MWARE/Delay", 255, 1, 0, {}, {1.0f}, {}},  // renderer 1
  };
  scf.dsp_snapshots = {{"dark", "bus_default", {{0, 0, 1}}, {}}};
  TblScfAttached attached(scf);
  ASSERT_EQ(attached.result, 1);
  struct Case {
    int32_t base, snapshot;
    float factor;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0, 1, 0.5f, {5.0f, 4.0f, 5.0f}},  // the Flanger's first value switches
      {2, 3, 0.5f, {1.0f, 4.0f, 3.0f}},  // the Surrounder's second
      {0, 1, 0.0f, {5.0f, 2.0f, 3.0f}},  // factor 0: the base, but switches
      {0, 1, 1.0f, {5.0f, 6.0f, 7.0f}},
  };
  for (const Case& c : cases) {
    float out[8] = {};
    ASSERT_EQ(mwAuraExScf_InterpolateDspFx(c.base, c.snapshot, c.factor, out, sizeof out), 12);
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.base << " at " << c.factor << " [" << i << "]";
  }
  float out[8] = {};
  EXPECT_EQ(mwAuraExScf_InterpolateDspFx(0, 1, 0.5f, out, 8), 8);  // bounded by the length
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExScf_InterpolateDspFx(0, 4, 0.5f, out, sizeof out), -1);
  EXPECT_EQ(mwAuraExScf_InterpolateDspFx(0, 9, 0.5f, out, sizeof out), -1);
  // Snapshot lookups.
  MwAuraExScfDspSnapshot snapshot{};
  ASSERT_EQ(mwAuraExScf_GetDspSnapshotByName("bus_default", "dark", &snapshot), 1);
  int32_t bus = -1, slot = -1, fx = -1;
  ASSERT_EQ(mwAuraExScf_GetDspSnapshotEffect(&snapshot, 0, &bus, &slot, &fx), 1);
  EXPECT_EQ(fx, 1);
  EXPECT_EQ(mwAuraExScf_GetDspSnapshotEffect(&snapshot, 1, &bus, &slot, &fx), 0);
  EXPECT_EQ(mwAuraExScf_GetDspSnapshotByIndex(1, &snapshot), 0);
  EXPECT_TRUE(errors.Has("E2012110806")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_GetDspSnapshotByName("bus_default", "light", &snapshot), 0);
  EXPECT_TRUE(errors.Has("W2013103112:Could not find specified snapshot(light).")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_ReadRequirements(attached.image.data(),
                                         static_cast<int64_t>(attached.image.size()), nullptr),
            0);
  EXPECT_TRUE(errors.Has("E2016041903:Invalid parameter.")) << errors.Dump();
}

// ---- Global AISACs ---------------------------------------------------------------------

// A global AISAC table: name, type, control id (stored), random range, a
// 16-bit value, graph rows; `columns` pads it with further 16-bit columns.
std::vector<uint8_t> TsAisacTestTable(
    const std::vector<std::pair<std::string, std::vector<uint16_t>>>& rows, int32_t columns = 8) {
  using mwtest::UtfCell;
  using mwtest::UtfStorage;
  mwtest::UtfWriter w("GlobalAisac");
  const uint8_t types[] = {MW_UTF_TYPE_STRING, MW_UTF_TYPE_UINT8,  MW_UTF_TYPE_UINT16,
                           MW_UTF_TYPE_FLOAT,  MW_UTF_TYPE_UINT16, MW_UTF_TYPE_DATA};
  for (int32_t c = 0; c < columns; ++c)
    w.AddColumn("c" + std::to_string(c),
                c < 6 ? types[c] : static_cast<uint8_t>(MW_UTF_TYPE_UINT16), UtfStorage::kPerRow);
  uint16_t control = 10000;
  for (const auto& [name, graphs] : rows) {
    std::vector<UtfCell> row = {
        UtfCell::Str(name), UtfCell::Int(0), UtfCell::Int(control++),
        UtfCell::F32(0.0f), UtfCell::Int(0), UtfCell::Data(scbwriter::BigEndian16(graphs))};
    for (int32_t c = 6; c < columns; ++c) row.push_back(UtfCell::Int(0));
    w.AddRow(row);
  }
  return w.Build();
}

std::vector<uint8_t> TsAisacTestGraphs() {
  using mwtest::UtfCell;
  using mwtest::UtfStorage;
  mwtest::UtfWriter w("AisacGraph");
  w.AddColumn("Type", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("X", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Y", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Curve", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("In", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  w.AddColumn("Out", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  // Graph 0: type 21 (drives control 1), rising 0 -> 1 over x 0..1; graph 1:
  // type 22 falling 1 -> 0. The stored caches (0.5 -> 9) are stale.
  w.AddRow({UtfCell::Int(21), UtfCell::Data(scbwriter::BigEndianFloats({0.0f, 1.0f})),
            UtfCell::Data(scbwriter::BigEndian16({0, 10000})), UtfCell::Data({}),
            UtfCell::F32(0.5f), UtfCell::F32(9.0f)});
  w.AddRow({UtfCell::Int(22), UtfCell::Data(scbwriter::BigEndianFloats({0.0f, 1.0f})),
            UtfCell::Data(scbwriter::BigEndian16({10000, 0})), UtfCell::Data({}),
            UtfCell::F32(0.5f), UtfCell::F32(9.0f)});
  return w.Build();
}

TEST(ScfTableTest, GlobalAisacsAreReadByHandleAndEvaluateOnACopyOfTheGraphs) {
  scfwriter::Scf scf = TblScfProject();
  scf.extra_tables = {{"GlobalAisacTable", TsAisacTestTable({{"wind", {1}}, {"rain", {0}}})},
                      {"GlobalAisacTable2", TsAisacTestTable({{"crowd", {1, 0}}})},
                      {"AisacGraphTable", TsAisacTestGraphs()}};
  TblScfAttached attached(scf);
  ASSERT_EQ(attached.result, 1);
  const std::vector<uint8_t> original = attached.image;
  MwAuraExAisacRow row{};
  ASSERT_EQ(mwAuraExScf_GetAisac(0x8001, &row), 1);
  EXPECT_STREQ(mwAuraExScf_GetAisacName(0x8001), "rain");
  EXPECT_EQ(mwAuraExAisacRow_GetControlParameter(&row), 1001);
  ASSERT_EQ(mwAuraExScf_GetAisac(0x4000, &row), 1);  // bit 15 clear: the second table
  EXPECT_STREQ(mwAuraExScf_GetAisacName(0x4000), "crowd");
  EXPECT_EQ(mwAuraExScf_GetAisac(0x8002, &row), 0);
  float out = 0.0f;
  ASSERT_EQ(mwAuraExScf_EvaluateAisacGraph(1, 22, 0.25f, &out), 1);
  EXPECT_FLOAT_EQ(out, 0.75f);

  // Through a parameter set: "wind" (control 1000) at 0.5 drives control 2
  // (1002) through graph 1 to 0.5, not to the stale cached 9.
  std::vector<uint8_t> pool(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(64)));
  mwAuraExParameter_InitializePool(pool.data(), static_cast<int64_t>(pool.size()));
  mwAuraExAisac_SetTableOperations(mwAuraExTable_GetAisacOperations());
  const int64_t size = mwAuraExParameterSet_CalculateWorkSize(4, 2);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  MwAuraExParameterSetHn set = mwAuraExParameterSet_Create(4, 2, 0, work.data(), size);
  ASSERT_NE(set, nullptr);
  const MwAuraExAisacTables* tables = mwAuraExScf_GetAisacTables(0x8000);
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(mwAuraExAisac_Attach(set, mwAuraExScf_AisacRow(0x8000), tables), 1);
  ASSERT_GE(mwAuraExAisacControl_Set(set, 1000, 0.5f, 1), 0);
  float value = 0.0f;
  EXPECT_EQ(mwAuraExAisacControl_GetValue(set, 1002, &value), 1);
  EXPECT_FLOAT_EQ(value, 0.5f);
  mwAuraExParameterSet_Destroy(set);
  mwAuraExAisac_SetTableOperations(nullptr);
  mwAuraExParameter_FinalizePool();
  // The caches went into the reader's copy, not into the caller's image.
  EXPECT_EQ(attached.image, original);
}

TEST(ScfTableTest, GlobalAisacTablesTooWideOrMissing) {
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_GetAisacTables(0x8000), nullptr);
    EXPECT_TRUE(errors.Has("E2017122222:SCF file is not registered.")) << errors.Dump();
  }
  scfwriter::Scf scf = TblScfProject();
  scf.extra_tables = {{"GlobalAisacTable", TsAisacTestTable({{"wind", {0}}}, 40)}};
  mwtest::ErrorCapture errors;
  TblScfAttached attached(scf);
  EXPECT_EQ(attached.result, 0);
  EXPECT_TRUE(errors.Has("E2010090700B")) << errors.Dump();
  EXPECT_TRUE(errors.Has("E2010012613")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_IsAttached(), 0);
  // An SCF without global AISACs: no table set to attach from.
  TblScfAttached plain(TblScfProject());
  ASSERT_EQ(plain.result, 1);
  EXPECT_EQ(mwAuraExScf_GetAisacTables(0x8000), nullptr);
  MwAuraExAisacRow row{};
  EXPECT_EQ(mwAuraExScf_GetAisac(0x8000, &row), 0);
}

}  // namespace
