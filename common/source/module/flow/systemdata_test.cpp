// The system data: its layout at the fixed offsets, a byte-for-byte round
// trip, refusals that change nothing, option bytes out of range, the
// stored language switched on the main thread, and the options applied to
// sound, screen and window.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/input/input.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/save/savecontent.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmimport.h"
#include "common/source/system/sound/userbgmplay.h"
#include "engine/layer/defaultlayers.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/input/inputdevice.h"
#include "engine/renderer/drawmanager.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace SaveLoad {
namespace {

using SystemBuffer::ConfigParameter;
using SystemBuffer::GetConfigParameter;

uint64_t Checksum(const std::vector<uint8_t>& image, size_t from, size_t to) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = from; i < to; ++i) hash = (hash ^ image[i]) * 0x100000001b3ull;
  return hash;
}

// Everything the system data holds, back to a fresh program's.
void ForgetSettings() {
  DlcList::ResetPackFlags();
  GetConfigParameter().Reset();
  for (uint32_t bit = 0; bit < 16; ++bit)
    Input::SetKeyBinding(1u << bit, Input::GetDefaultKeyBinding(1u << bit));
  UserBgm::Clear();
  Agreement::GetSystemParameter().Reset();
}

class SystemDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetSettings(); }
  void TearDown() override {
    ForgetSettings();
    ApplyPendingLanguage();
    if (Language::GetLanguage() != Language::kJapanese) Language::SetLanguage(Language::kJapanese);
  }
  // Settings that differ from a fresh program's in every section.
  static void ChangeSettings() {
    DlcList::SetNoticeFlag(0, 5, true);
    DlcList::SetNoticeFlag(1, 0, true);  // the base game: never stored
    DlcList::SetNoticeFlag(1, 127, true);
    GetConfigParameter().Set(0, 0);
    GetConfigParameter().Set(ConfigParameter::kCamera, 0x80 | 100);
    GetConfigParameter().Set(ConfigParameter::kMusicVolume, 10);
    GetConfigParameter().Set(ConfigParameter::kResolution, 17);
    Input::SetKeyBinding(Input::kConfirm, {0x1E, 0x39});
    UserBgm::GetMyCharaTracks()[0].track = 301;
    std::strcpy(UserBgm::GetUserMusicList()[3999].path, "album/track.mp3");
    UserBgm::GetUserMusicList()[3999].volume = 0.75f;
    UserBgm::GetCharacterRecords()[799].slots[5].source = 42 * 4 + UserBgm::kUserTrack;
    UserBgm::GetMenuSlots()[12].SetNumber(272);
    UserBgm::GetSceneSlot(7)->active = 1;
    std::strcpy(UserBgm::GetMusicRoot(), "/home/player/Music");
    Agreement::GetSystemParameter().SetPrivacyPolicyAgreed(true);
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
  }
  static std::vector<uint8_t> Save(size_t* used = nullptr) {
    SaveStream stream;
    stream.Create(kSaveTypeSystem);
    EXPECT_EQ(SaveSystemData(stream), kSaveTypeSystem);
    EXPECT_FALSE(stream.HasOverflowed());
    if (used) *used = stream.GetUsed();
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetCapacity());
  }
  static int32_t Load(std::vector<uint8_t> image) {
    SaveStream stream;
    stream.Begin(image.data(), kSaveTypeSystem);
    return LoadSystemData(stream);
  }
};

uint32_t U32At(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
         static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

TEST_F(SystemDataTest, EverySectionSitsAtItsOffsetAndTheImageRoundTrips) {
  ChangeSettings();
  size_t used = 0;
  const std::vector<uint8_t> image = Save(&used);
  ASSERT_EQ(image.size(), 11264000u);
  ASSERT_EQ(used, kSystemDataEnd);
  EXPECT_EQ(std::memcmp(image.data(), "2SKORVAGATAD\0SYS\x0C\x01", 18), 0);
  EXPECT_EQ(U32At(image, 24), 1u);
  EXPECT_EQ(image[kSystemDataNoticeOffset], 0x20);  // pack 5
  EXPECT_EQ(image[kSystemDataNoticeOffset + 16], 0x00) << "the base game is never stored";
  EXPECT_EQ(image[kSystemDataNoticeOffset + 31], 0x80);
  EXPECT_EQ(image[kSystemDataOptionsOffset + 0], 0);
  EXPECT_EQ(image[kSystemDataOptionsOffset + 20], 0xE4);
  EXPECT_EQ(image[kSystemDataOptionsOffset + 45], 17);
  EXPECT_EQ(image[kSystemDataOptionsOffset + 44], 1);
  EXPECT_EQ(image[kSystemDataKeyConfigOffset + 14 * 4], 0x1E);  // Confirm primary
  EXPECT_EQ(U32At(image, kSystemDataMusicOffset), 301u);
  const size_t lastUserEntry = kSystemDataMusicOffset + 800 + 3999 * 1544;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[lastUserEntry])), "album/track.mp3");
  const size_t root = kSystemDataMusicOffset + kSystemDataMusicSize - 128 - 1024;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[root])), "/home/player/Music");
  const uint8_t consent[] = {0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(&image[kSystemDataConsentOffset], consent, 4), 0);
  for (size_t i = kSystemDataEnd; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;
  EXPECT_EQ(Checksum(image, 24, used), 0x0247ba17abbe605bull);

  ForgetSettings();
  native::testing::LogCapture log;
  EXPECT_EQ(Load(image), kSaveTypeSystem);
  EXPECT_TRUE(log.Contains("SavedataType = 1\n"));
  EXPECT_TRUE(log.Contains("Total 11179326B (10917.3KB)\n"));
  EXPECT_EQ(Save(), image);
  EXPECT_EQ(Input::GetKeyBinding(Input::kConfirm), (Input::KeyPair{0x1E, 0x39}));
  EXPECT_TRUE(DlcList::GetNoticeFlag(1, 127));
  EXPECT_FALSE(DlcList::GetNoticeFlag(1, 0));
}

TEST_F(SystemDataTest, RefusedImagesChangeNothing) {
  ChangeSettings();
  const std::vector<uint8_t> changed = Save();
  ForgetSettings();
  const std::vector<uint8_t> fresh = Save();
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> image = changed;
    image[at] = value;
    return image;
  };
  std::vector<uint8_t> mapSave = changed;
  mapSave[24] = 3;
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    int32_t type;
    const char* printed;
  } cases[] = {
      {"minor version 2", with(17, 2), kSaveTypeNone,
       "システムデータを読み込めませんでした システム:ver.12.1 ファイル:ver.12.2\n"},
      {"major version 11", with(16, 11), kSaveTypeNone, "ファイル:ver.11.1"},
      {"signature", with(5, 'X'), kSaveTypeNone, "システムデータを読み込めませんでした"},
      {"another save type", mapSave, 3, "SavedataType = 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    EXPECT_EQ(Load(c.image), c.type);
    EXPECT_TRUE(log.Contains(c.printed)) << log.Text();
    EXPECT_EQ(Save(), fresh) << "nothing was taken over";
  }
  // Minor version 0 loads.
  EXPECT_EQ(Load(with(17, 0)), kSaveTypeSystem);
  EXPECT_EQ(GetConfigParameter().Get(ConfigParameter::kMusicVolume), 10);
}

TEST_F(SystemDataTest, OptionBytesOutOfRangeFallBackToTheirDefaults) {
  std::vector<uint8_t> image = Save();
  const struct {
    size_t byte;
    uint8_t stored, loaded;
  } cases[] = {
      {44, 3, 1},
      {45, 18, 16},
      {45, 17, 17},
      {37, 101, 50},
      {37, 100, 100},
      {20, 101, 163},
      {20, 0x80 | 101, 163},
      {20, 0x80 | 100, 0xE4},
      {20, 0, 0},
      {32, 11, 5},
      {28, 14, 0},
      {28, 13, 13},
      {12, 3, 3},
      {12, 4, 0},
      {43, 4, 1},
  };
  for (const auto& c : cases) image[kSystemDataOptionsOffset + c.byte] = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    image[kSystemDataOptionsOffset + c.byte] = c.stored;
    native::testing::LogCapture log;
    ASSERT_EQ(Load(image), kSaveTypeSystem);
    EXPECT_EQ(GetConfigParameter().Get(c.byte), c.loaded) << int{c.stored};
    EXPECT_EQ(log.Contains(
                  "## SystemBuffer::ConfigParameter::Serialize - 範囲外の設定値を初期値に戻します"),
              c.stored != c.loaded);
    image[kSystemDataOptionsOffset + c.byte] = 0;
  }
}

// The player's music library and an assignment to one of its files go
// through the system data and come back byte for byte; the assignment
// plays the file after the load.
TEST_F(SystemDataTest, ImportedMusicAndItsAssignmentsComeBackFromTheImage) {
  dav::filesystem::test::TempFolder music;
  music.WriteFile("Album/song.mp3", SoundTest::SilentMpegAudio(4, true));
  music.WriteFile("Album/Live/encore.mp3", SoundTest::SilentMpegAudio(4, false));
  UserBgm::Initialize();
  UserBgm::Import(music.Path().c_str());
  UserBgm::UserMusicEntry* list = UserBgm::GetUserMusicList();
  ASSERT_STREQ(list[1].path, "Album/song.mp3");
  list[1].volume = 0.6f;
  UserBgm::GetMenuSlots()[4].source = 1 * 4 + UserBgm::kUserTrack;
  const std::vector<uint8_t> image = Save();

  ForgetSettings();
  UserBgm::Initialize();
  ASSERT_EQ(Load(image), kSaveTypeSystem);
  EXPECT_EQ(Save(), image);
  EXPECT_STREQ(list[0].path, "Album/Live/encore.mp3");
  EXPECT_STREQ(list[0].album, "Album");
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), music.Path() + "/");
  const int channel = UserBgm::PlayMenuMusic(4);
  ASSERT_GE(channel, Sound::kFirstUserMusicChannel);
  EXPECT_EQ(std::string(Sound::Channels()[channel].path), music.Path() + "/Album/song.mp3");
  EXPECT_FLOAT_EQ(Sound::Channels()[channel].playVolume, 0.6f);
  Sound::Finalize();
}

TEST_F(SystemDataTest, TheStoredLanguageIsSwitchedOnTheMainThreadAfterTheLoad) {
  std::vector<uint8_t> image = Save();
  image[18] = 9;  // no such language: ignored
  ASSERT_EQ(Load(image), kSaveTypeSystem);
  EXPECT_FALSE(ApplyPendingLanguage());
  image[18] = Language::kEnglish;
  ASSERT_EQ(Load(image), kSaveTypeSystem);
  EXPECT_EQ(Language::GetLanguage(), Language::kJapanese) << "not switched while loading";
  EXPECT_TRUE(ApplyPendingLanguage());
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);

  // Through the load task: its worker reads, its update on this thread
  // switches.
  testsupport::TempDataHome home;
  ASSERT_TRUE(native::client::Init());
  InstallSaveContent();
  {
    SystemDataSave save;
    while (!save.IsFinished()) save.Update(TaskUpdateParam{});
    ASSERT_TRUE(save.IsSucceeded());
  }
  Language::SetLanguage(Language::kJapanese);
  {
    SystemDataLoad load;
    while (!load.IsFinished()) {
      load.Update(TaskUpdateParam{});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(load.IsSucceeded());
  }
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);
  SetSaveContent(nullptr);
  native::client::Shutdown();
}

// The options applied to the input, sound and the real window and
// renderer (needs a display, e.g. Xvfb).
class ApplyOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::SetWindowSettingsPath(home_.Path() + "/config.ini");
    ASSERT_TRUE(Platform::CreateMainWindow());
    ASSERT_TRUE(dav::DrawManager::Initialize(Platform::GetWindowHandle(), {1920.0f, 1080.0f}));
    Platform::SetAppliedScreenSize(-1.0f, -1.0f);
  }
  void TearDown() override {
    GetConfigParameter().Reset();
    dav::DrawManager::Finalize();
    Platform::DestroyMainWindow();
    while (!native::PumpEvents()) {
    }
    Platform::SetWindowSettingsPath("");
    for (Sound::Specific::Base* player :
         {static_cast<Sound::Specific::Base*>(&Sound::Specific::GetBgm()),
          static_cast<Sound::Specific::Base*>(&Sound::Specific::GetSe()),
          static_cast<Sound::Specific::Base*>(&Sound::Specific::GetVoice())})
      player->SetVolume(1.0f);
  }
  static dav::Layer* Screen() { return dav::DrawManager::GetScreenLayers().layer; }
  testsupport::TempDataHome home_;
};

TEST_F(ApplyOptionsTest, AFreshRecordAppliesItsDefaults) {
  dav::DrawManager::SetGlowEnabled(false);
  UserBgm::SetCustomMusicOn(false);
  GetConfigParameter().Apply();
  EXPECT_TRUE(UserBgm::IsCustomMusicOn());
  EXPECT_FLOAT_EQ(Sound::Specific::GetBgm().GetVolume(), 0.5f);
  EXPECT_FLOAT_EQ(Sound::Specific::GetVoice().GetVolume(), 0.5f);
  EXPECT_FLOAT_EQ(Sound::Specific::GetSe().GetVolume(), 0.5f);
  EXPECT_TRUE(dav::IsPadLeftStickDpad());
  EXPECT_FALSE(dav::IsPadRightStickDpad());
  ASSERT_NE(Screen(), nullptr);
  EXPECT_TRUE(Screen()->colorAdjust.enable);
  EXPECT_FLOAT_EQ(Screen()->colorAdjust.brightness, 1.0f);
  EXPECT_TRUE(dav::DrawManager::Get3dLayers().defaultLayer->fxaa);
  EXPECT_FALSE(dav::DrawManager::Get3dLayers().defaultLayer->smaa);
  EXPECT_TRUE(dav::DrawManager::IsGlowEnabled());
  EXPECT_TRUE(dav::DrawManager::IsHeatHazeEnabled());
  EXPECT_EQ(Platform::GetDisplayMode(), 2);
  EXPECT_EQ(Platform::GetWindowHandle()->GetFullScreenKind(), 2);
  float w = 0, h = 0;
  Platform::GetAppliedScreenSize(&w, &h);
  EXPECT_EQ(w, 1920.0f);
  EXPECT_EQ(h, 1080.0f);
}

TEST_F(ApplyOptionsTest, WindowModesAndSizesFollowTheirBytesAndUnchangedOnesAreLeftAlone) {
  ConfigParameter& options = GetConfigParameter();
  options.Set(ConfigParameter::kScreenLevel, 80);
  options.Set(ConfigParameter::kRendering, 2);
  options.Set(38, 1);  // glow off
  options.Set(41, 1);  // heat haze off
  const struct {
    uint8_t modeByte, resolution;
    int mode;
    float width, height, screenWidth;
  } cases[] = {
      {0, 8, 0, 1028.0f, 1024.0f, 1920.0f},
      {2, 0, 1, 800.0f, 600.0f, 800.0f},
      {1, 4, 2, 1280.0f, 720.0f, 1920.0f},
      {7, 99, 0, 800.0f, 600.0f, 1920.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.modeByte});
    options.Set(ConfigParameter::kWindowMode, c.modeByte);
    options.Set(ConfigParameter::kResolution, c.resolution);
    options.Apply();
    EXPECT_EQ(Platform::GetDisplayMode(), c.mode);
    EXPECT_EQ(Platform::GetWindowHandle()->GetFullScreenKind(), c.mode);
    float w = 0, h = 0;
    Platform::GetAppliedScreenSize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Screen()->view->viewport[2], c.screenWidth) << "the screen layer's size";
    EXPECT_FLOAT_EQ(Screen()->colorAdjust.brightness, 1.3f) << "kept by the rebuilt layer";
    if (c.mode == 0) {
      int cw = 0, ch = 0;
      Platform::GetWindowHandle()->GetClientSize(&cw, &ch);
      EXPECT_EQ(cw, static_cast<int>(c.width));
      EXPECT_EQ(ch, static_cast<int>(c.height));
    }
  }
  EXPECT_FALSE(dav::DrawManager::Get3dLayers().defaultLayer->fxaa);
  EXPECT_TRUE(dav::DrawManager::Get3dLayers().defaultLayer->smaa) << "choice 2: SMAA";
  EXPECT_FALSE(dav::DrawManager::IsGlowEnabled());
  EXPECT_FALSE(dav::DrawManager::IsHeatHazeEnabled());
  EXPECT_TRUE(dav::DrawManager::IsBlurFilterEnabled());

  // Same mode and size: the window and layers stay, the rest applies.
  dav::Layer* screen = Screen();
  options.Set(ConfigParameter::kMusicVolume, 2);
  options.Set(ConfigParameter::kScreenLevel, 0);
  options.Set(ConfigParameter::kCustomMusicOff, 1);
  options.Apply();
  EXPECT_FALSE(UserBgm::IsCustomMusicOn());
  EXPECT_EQ(Screen(), screen);
  EXPECT_FLOAT_EQ(Sound::Specific::GetBgm().GetVolume(), 0.2f);
  EXPECT_FLOAT_EQ(Screen()->colorAdjust.brightness, 0.5f);
}

}  // namespace
}  // namespace SaveLoad
