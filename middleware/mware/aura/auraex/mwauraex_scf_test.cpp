#include "middleware/mware/aura/auraex/mwauraex_scf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "tools/scfwriter/scfwriter.h"

namespace {

// A project configuration: three categories in two groups, three voice limit
// groups and limits above the defaults.
scfwriter::Scf ScfTestProject() {
  scfwriter::Scf scf;
  scf.categories = {{"bgm", 0, 0.5f}, {"se", 1, 0.8f}, {"voice", -1, 0.3f}};
  scf.category_groups = {"music", "effects"};
  scf.categories_per_playback = 2;
  scf.aisac_control_names = {{"distance", 0}, {"speed", 1}};
  scf.voice_limit_groups = std::vector<int32_t>{4, 8, 2};
  scf.limits = scfwriter::Limits{300, 3000, 40, 64, 128, 4800.0f, 9, "bus_default"};
  // The default setting's buses: "reverb" (SCF bus 1) is rack bus 2.
  scf.dsp_bus_settings = {
      {"bus_default", 4, {{"master"}, {"aux"}, {"reverb", 0.5f, {}, {{0, 0, 0.7f}}}, {"aux2"}}},
      {"bus_cave", 6}};
  scf.game_variables = {"", "level", "weather"};
  scf.dsp_bus_names = {"master", "reverb"};
  return scf;
}

TEST(ScfImageTest, CountsAndLimitsAreReadFromTheImage) {
  const std::vector<uint8_t> image = scfwriter::Write(ScfTestProject());
  MwAuraExScfRequirements r{};
  ASSERT_EQ(mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r), 1);
  const MwAuraExScfInformation& i = r.information;
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(i.header[0], 0x01200100u);
  EXPECT_EQ(i.aisac_rows, 2);
  EXPECT_EQ(i.categories, 3);
  EXPECT_EQ(i.categories_per_playback, 2);
  EXPECT_EQ(i.category_groups, 2);
  EXPECT_EQ(i.dsp_bus_settings, 2);
  EXPECT_EQ(i.largest_bus_count, 6);
  EXPECT_EQ(i.game_variables, 2);  // the empty first name does not count
  EXPECT_EQ(i.voice_limit_groups, 3);
  EXPECT_EQ(r.limits.virtual_voices, 300);
  EXPECT_EQ(r.limits.track_items, 128);
  EXPECT_FLOAT_EQ(r.limits.max_pitch, 4800.0f);
  EXPECT_EQ(r.limits.faders, 9);
  EXPECT_STREQ(r.limits.default_dsp_bus_setting, "bus_default");

  // The requirements raise a configuration, never lower it.
  MwAuraExConfig c{};
  mwAuraEx_SetDefaultConfig(&c);
  c.max_sequences = 100;
  mwAuraExScf_RaiseConfig(&r, &c);
  EXPECT_EQ(c.max_virtual_voices, 300);
  EXPECT_EQ(c.max_parameter_blocks, 3000);
  EXPECT_EQ(c.max_sequences, 100);
  EXPECT_FLOAT_EQ(c.max_pitch, 4800.0f);
  EXPECT_EQ(c.max_faders, 9);
  EXPECT_EQ(c.max_voice_limit_groups, 16);
  EXPECT_EQ(c.categories_per_playback, 4);

  // Older images carry no counts of their bus and variable tables.
  scfwriter::Scf old = ScfTestProject();
  old.version = 0x01080000;
  const std::vector<uint8_t> old_image = scfwriter::Write(old);
  MwAuraExScfInformation oi{};
  ASSERT_EQ(
      mwAuraExScf_ReadInformation(old_image.data(), static_cast<int64_t>(old_image.size()), &oi),
      1);
  EXPECT_EQ(oi.largest_bus_count, 8);
  EXPECT_EQ(oi.game_variables, 8);
  EXPECT_EQ(mwAuraExScf_GetScfInfoWorkSize(image.data(), static_cast<int64_t>(image.size())),
            mwAuraExScf_CalculateAreaSize(3, 2, 2));
}

TEST(ScfImageTest, DamagedImagesAreRefusedWithoutReadingOutside) {
  const std::vector<uint8_t> image = scfwriter::Write(ScfTestProject());
  mwtest::ErrorCapture errors;
  // Every cut of the image, and every byte flipped in turn: a refusal or a
  // bounded read, never a crash (the sanitizers watch the reads).
  for (size_t n = 0; n < image.size(); n += 7) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(n));
    MwAuraExScfRequirements r{};
    mwAuraExScf_ReadRequirements(cut.data(), static_cast<int64_t>(cut.size()), &r);
  }
  for (size_t at = 0; at < image.size(); ++at) {
    std::vector<uint8_t> bad = image;
    bad[at] ^= 0xA5;
    MwAuraExScfRequirements r{};
    if (mwAuraExScf_ReadRequirements(bad.data(), static_cast<int64_t>(bad.size()), &r) == 1) {
      EXPECT_GE(r.information.voice_limit_groups, 0);
      EXPECT_LE(r.information.voice_limit_groups, static_cast<int32_t>(bad.size()) / 4);
    }
  }
  errors.Clear();
  const uint8_t junk[64] = {'@', 'U', 'T', 'F', 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(mwAuraExScf_GetScfInfoWorkSize(junk, sizeof(junk)), -1);
  EXPECT_TRUE(errors.Has("E2018011005")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_Register(junk, sizeof(junk)), 0);
  EXPECT_TRUE(errors.Has("E2010012613")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
}

class ScfRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAllocator();
    mwAuraEx_InstallStandardModules();
  }
  static void InstallAllocator() {
    mwAura_SetUserAllocator([](void*, size_t size) { return std::malloc(size); },
                            [](void*, void* block) { std::free(block); }, nullptr);
  }
  void TearDown() override {
    if (mwAuraEx_GetInitializationMode() != 0) mwAuraEx_Finalize();
    mwAuraExScf_ShutDown();
    mwAuraEx_RemoveStandardModules();
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
  }
  static MwAuraExPlatformConfig Config() {
    MwAuraExPlatformConfig c{};
    mwAuraEx_SetDefaultPlatformConfig(&c);
    c.aura_ex.thread_model = 1;
    c.aura_ex.output_kind = 1;
    return c;
  }
  bool StartWithoutScf(int32_t voice_limit_groups) {
    MwAuraExPlatformConfig c = Config();
    c.aura_ex.max_voice_limit_groups = voice_limit_groups;
    return mwAuraEx_Initialize(&c, nullptr, 0) == 1;
  }
  static MwAuraExScfRequirements RequirementsOf(const std::vector<uint8_t>& image) {
    MwAuraExScfRequirements r{};
    mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r);
    return r;
  }
};

TEST_F(ScfRegistrationTest, AnScfNamedAtStartUpRaisesTheLimitsAndIsRegistered) {
  scfwriter::Scf project = ScfTestProject();
  project.voice_limit_groups = std::vector<int32_t>(20, 3);  // more than the default 16
  (*project.voice_limit_groups)[19] = 11;
  project.categories.resize(20, scfwriter::Category{"extra", -1, 1.0f});
  project.categories[19].name = "last";
  const std::vector<uint8_t> image = scfwriter::Write(project);
  MwAuraExScfInfo info{3, reinterpret_cast<uintptr_t>(image.data()), image.size()};
  MwAuraExPlatformConfig c = Config();
  c.aura_ex.scf_info = &info;
  {
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
    EXPECT_EQ(errors.Messages().size(), 0u) << errors.Dump();
  }
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 1);
  EXPECT_EQ(mwAuraExScf_GetState(), 1);
  EXPECT_EQ(mwAuraEx_GetMaxCategories(), 20);
  EXPECT_EQ(mwAuraSound_GetNumVoiceLimitGroups(), 20);
  ASSERT_NE(mwAuraSound_GetVoiceLimitGroup(19), nullptr);
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(19)->limit, 11);
  MwAuraExScfCategoryInfo cat{};
  ASSERT_EQ(mwAuraExScf_GetCategoryInfoByName("se", &cat), 1);
  EXPECT_EQ(cat.index, 1);
  EXPECT_EQ(cat.group, 1);
  EXPECT_FLOAT_EQ(cat.volume, 0.8f);
  ASSERT_EQ(mwAuraExScf_GetCategoryInfoByName("voice", &cat), 1);
  EXPECT_EQ(cat.group, -1);
  EXPECT_FLOAT_EQ(cat.volume, 1.0f);  // no group: full volume
  EXPECT_EQ(mwAuraExScf_GetCategoryInfoByName("last", &cat), 1);
  EXPECT_EQ(mwAuraExScf_GetCategoryInfoByName("none", &cat), 0);
  EXPECT_EQ(cat.group, -1);
  // The SCF's default DSP bus setting is on rack 0 and maps its buses.
  EXPECT_STREQ(mwMxrBusSetting_GetAttachedName(0), "bus_default");
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(0, 1), 2);
  EXPECT_EQ(mwMxrBusSetting_GetBusNumber(3, 0), 0);  // rack 3 has none: rack 0's map

  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 0);
    EXPECT_TRUE(errors.Has("E2010012602")) << errors.Dump();
  }
  mwAuraEx_Finalize();
  EXPECT_EQ(mwMxrBusSetting_GetAttachedName(0), nullptr);
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
  EXPECT_EQ(mwAuraExScf_GetCategoryInfoByName("se", &cat), 0);
}

TEST_F(ScfRegistrationTest, RefusedImagesLeaveNoScfRegistered) {
  ASSERT_TRUE(StartWithoutScf(2));
  struct {
    const char* name;
    void (*change)(scfwriter::Scf&);
    bool make_area;
    const char* message;
  } const cases[] = {
      {"old format", [](scfwriter::Scf& s) { s.version = 0x00045FFF; }, true, "E2010031601"},
      {"no voice limit list", [](scfwriter::Scf& s) { s.voice_limit_groups.reset(); }, true,
       "E2010030613"},
      {"too many voice limit groups", [](scfwriter::Scf&) {}, true, "E2010022701"},
      {"no area", [](scfwriter::Scf& s) { s.voice_limit_groups = std::vector<int32_t>{1}; }, false,
       "E2011112851"},
      {"categories per playback over the configuration",
       [](scfwriter::Scf& s) { s.categories_per_playback = 9; }, true, "E2012112101"},
  };
  const MwAuraExScfRequirements small = RequirementsOf(scfwriter::Write(ScfTestProject()));
  for (const auto& c : cases) {
    scfwriter::Scf project = ScfTestProject();
    c.change(project);
    const std::vector<uint8_t> image = scfwriter::Write(project);
    if (c.make_area) {
      ASSERT_EQ(mwAuraExScf_InitializeArea(&small, nullptr, 0), 1) << c.name;
    }
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 0) << c.name;
    EXPECT_TRUE(errors.Has(c.message)) << c.name << ": " << errors.Dump();
    EXPECT_EQ(mwAuraExScf_IsRegistered(), 0) << c.name;
    if (c.make_area) {
      EXPECT_EQ(mwAuraExScf_FinalizeArea(), 1);
    }
  }

  // An area made for fewer categories refuses an image with more.
  scfwriter::Scf bigger = ScfTestProject();
  bigger.voice_limit_groups = std::vector<int32_t>{1, 1};
  const MwAuraExScfRequirements fits = RequirementsOf(scfwriter::Write(bigger));
  bigger.categories.push_back({"fourth", -1, 1.0f});
  const std::vector<uint8_t> image = scfwriter::Write(bigger);
  ASSERT_EQ(mwAuraExScf_InitializeArea(&fits, nullptr, 0), 1);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_InitializeArea(&fits, nullptr, 0), 0);
    EXPECT_TRUE(errors.Has("E2017111751")) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 0);
    EXPECT_TRUE(errors.Has("E2010051300")) << errors.Dump();
  }
  // A foreign target only warns.
  bigger.categories.pop_back();
  bigger.target = 5;
  const std::vector<uint8_t> foreign = scfwriter::Write(bigger);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_Register(foreign.data(), static_cast<int64_t>(foreign.size())), 1);
    EXPECT_TRUE(errors.Has("W2010071401")) << errors.Dump();
  }
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(1)->limit, 1);
  mwAuraExScf_Unregister();
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(1)->limit, 0);
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExScf_FinalizeArea(), 0);  // unregistering took the area down
  EXPECT_TRUE(errors.Has("E2017111752")) << errors.Dump();
}

// The test project padded with a table of its own to exactly `bytes` bytes.
std::string ScfTestFileOf(size_t bytes) {
  scfwriter::Scf project = ScfTestProject();
  project.extra_tables.push_back({"Padding", {}});
  for (int round = 0; round < 8; ++round) {
    const std::vector<uint8_t> image = scfwriter::Write(project);
    if (image.size() == bytes) return std::string(image.begin(), image.end());
    std::vector<uint8_t>& pad = project.extra_tables.back().second;
    pad.resize(pad.size() + bytes - image.size());
  }
  ADD_FAILURE() << "cannot pad the image to " << bytes << " bytes";
  return {};
}

TEST_F(ScfRegistrationTest, AnScfFileIsSizedReadAndRegisteredAtStartUp) {
  mwfstest::FsLibrary fs;
  ASSERT_EQ(fs.result(), 0);
  mwfstest::TempFolder folder;
  const std::string path = folder.Write("project.scf", ScfTestFileOf(5000));
  const std::string junk = folder.Write("junk.scf", std::string(3000, 'x'));

  // 5000 bytes: 6144 rounded up to sectors, 2048 to align, then the area.
  EXPECT_EQ(mwAuraExScf_CalculateWorkSizeForFile(nullptr, path.c_str()),
            8192 + mwAuraExScf_CalculateAreaSize(3, 2, 2));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_CalculateWorkSizeForFile(nullptr, junk.c_str()), 0);
    EXPECT_TRUE(errors.Has("E2018011005")) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_CalculateWorkSizeForFile(nullptr, nullptr), -1);
    EXPECT_TRUE(errors.Has("E2010052671:Can not open SCF file. (path = NULL)")) << errors.Dump();
  }
  {
    // Without a user allocator the configured capacities stand for the counts.
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    const int32_t c = mwAuraEx_GetMaxCategories();
    EXPECT_EQ(mwAuraExScf_CalculateWorkSizeForFile(nullptr, path.c_str()),
              8192 + mwAuraExScf_CalculateAreaSize(c, mwAuraEx_GetCategoriesPerPlayback(), c));
    InstallAllocator();
  }

  MwAuraExScfInfo by_path{1, 0, reinterpret_cast<uintptr_t>(path.c_str())};
  MwAuraExPlatformConfig c = Config();
  c.aura_ex.thread_model = 0;  // the server manager's mode of the file system's threads
  c.aura_ex.scf_info = &by_path;
  {
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
  }
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 1);
  int64_t size = 0;
  EXPECT_NE(mwAuraExScf_GetImage(&size), nullptr);
  EXPECT_EQ(size, 5000);
  MwAuraExScfCategoryInfo cat{};
  EXPECT_EQ(mwAuraExScf_GetCategoryInfoByName("bgm", &cat), 1);
  EXPECT_FLOAT_EQ(cat.volume, 0.5f);
  EXPECT_EQ(mwAuraSound_GetVoiceLimitGroup(1)->limit, 8);
  mwAuraEx_Finalize();
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
  EXPECT_EQ(mwAuraExScf_GetState(), 0);

  // A content id names the file "ID=<id>".
  MwAuraExScfInfo by_id{2, 0, 12};
  c.aura_ex.scf_info = &by_id;
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 0);
  EXPECT_TRUE(errors.Has("E2010052671:Can not open SCF file. (path = ID=12)")) << errors.Dump();
  EXPECT_EQ(mwAuraExScf_IsRegistered(), 0);
}

TEST_F(ScfRegistrationTest, AFileNeedsTheFileSystem) {
  MwAuraExScfInfo by_path{1, 0, reinterpret_cast<uintptr_t>("project.scf")};
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExScf_Locate(&by_path, nullptr, nullptr), 0);
  EXPECT_TRUE(errors.Has("E2016030454")) << errors.Dump();
}

}  // namespace
