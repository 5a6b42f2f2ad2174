#include "common/source/module/flow/saveloadscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "tools/layoutsample/samplelayouts.h"

namespace SaveLoad {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDecide = 0x80;
constexpr uint32_t kCancel = 0x100;

struct SaveTime {
  int year, month, day, hour, minute;
};

// A save information record as a save writes it.
std::vector<uint8_t> Record(SaveTime t, int32_t stage, int32_t turn, int32_t war, int hours,
                            int minutes, int seconds, uint8_t marked = 0) {
  std::vector<uint8_t> r(32, 0);
  r[0] = static_cast<uint8_t>(t.year & 0xFF);
  r[1] = static_cast<uint8_t>(t.year >> 8);
  r[2] = static_cast<uint8_t>(t.month);
  r[3] = static_cast<uint8_t>(t.day);
  r[4] = static_cast<uint8_t>(t.hour);
  r[5] = static_cast<uint8_t>(t.minute);
  auto put32 = [&r](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
      r[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put32(8, stage);
  put32(12, turn);
  put32(16, war);
  r[20] = static_cast<uint8_t>(hours);
  r[22] = static_cast<uint8_t>(minutes);
  r[23] = static_cast<uint8_t>(seconds);
  r[28] = marked;
  return r;
}

class SaveLoadScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    InstallSaveContent();
    GameFlags::Clear(false);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    Game::ResetAppFlagsForTest();
    SaveIcon::Get()->Capture(nullptr);  // no screen capture: saves go on without an icon
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00010.hqa", "sa00040.hqa", "sa00070.hqa", "sa00140.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{103202, "Data %d"},
                                            {103198, "Auto turn %d"},
                                            {103199, "Turn %d"},
                                            {104170, "War %d"},
                                            {103189, "Campaign"},
                                            {100922, "-"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    Register(CommonLayout::CommonDialog::kPackageName, LayoutSample::BuildDialogPackage(), true);
    Register(kListPackage, LayoutSample::BuildSaveLoadListPackage(), false);
    Register(kDialogPackage, LayoutSample::BuildSaveLoadDialogPackage(), false);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    client::Shutdown();
    SetSaveContent(nullptr);
    TakePendingSaveLoadRequest();
    SaveIcon::Release();
    GameFlags::Clear(false);
    Language::ReleaseAllTables();
    Sound::Finalize();
  }
  void Register(const char* name, const std::string& zip, bool resident) {
    zips_.push_back(zip);
    const std::string& kept = zips_.back();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    if (resident) {
      layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(kept.data()), kept.size(), name);
    } else {
      layouts.AddLayout(reinterpret_cast<const uint8_t*>(kept.data()), kept.size(), name);
    }
    for (int frame = 0; frame < 10 && !layouts.IsPackageReady(name); ++frame)
      layouts.UpdateNoInput(0.0f);
    ASSERT_TRUE(layouts.IsPackageReady(name)) << name;
  }
  static void WriteRecord(int slot, const std::vector<uint8_t>& record) {
    const std::string path =
        client::CloudFolder() + "/SaveData/header" + std::to_string(slot) + ".dat";
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
  // Effects played since the last call.
  static std::vector<std::string> Sounds() { return SoundTest::TakePlayedEffects(); }
  // One frame with these newly pressed (and repeating) buttons.
  template <typename Screen>
  static void Frame(Screen& screen, uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    screen.Update(param);
    screen.Draw();
  }
  // Frames until the condition holds (a worker runs meanwhile).
  template <typename Screen>
  static void RunUntil(Screen& screen, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the screen never got there";
      Frame(screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static void OpenAndWait(SaveLoadList& list, bool mapData, bool load) {
    list.Open(mapData, load, 0, false);
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kWaiting; });
  }
  static std::string Text(const char* node) {
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kListPackage);
    return package->GetNodeText(kListPackage, node)->GetText();
  }

  testsupport::TempDataHome home_;
  ScriptTest::DataFolder folder_;
  std::vector<std::string> zips_;
};

TEST(SaveLoadTextTest, DatesAndMessagesAreFormattedSafely) {
  const std::vector<uint8_t> record = Record({2026, 6, 1, 9, 5}, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(FormatSaveTime(record.data(), true), "2026/06/01 09:05");
  EXPECT_EQ(FormatSaveTime(record.data(), false), "01/06/2026 09:05");  // day first
  EXPECT_EQ(FormatSaveTime(nullptr, true), "");
  struct Case {
    const char* text;
    std::string number;
    std::string named;
  };
  const Case cases[] = {
      {"Turn %d", "Turn 12", "Turn %d"},
      {"%s at %d", "%s at 12", "Stage 1 at %d"},
      {"%n%x%s%s", "%n%x%s%s", "%n%xStage 1%s"},  // only one conversion, never read as a format
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatMessageNumber(c.text, 12), c.number) << c.text;
    EXPECT_EQ(FormatMessageText(c.text, "Stage 1"), c.named) << c.text;
  }
  EXPECT_EQ(FormatMessageNumber(nullptr, 3), "");
}

TEST_F(SaveLoadScreenTest, TheMapListStartsOnTheNewestSaveAndRefusesWhatCannotBeChosen) {
  WriteRecord(1, Record({2027, 1, 1, 0, 0}, 0, 7, 0, 0, 0, 0));  // the auto data, newest
  WriteRecord(3, Record({2026, 6, 1, 9, 0}, 0, 12, 0, 0, 0, 0));
  WriteRecord(6, Record({2026, 6, 1, 9, 30}, 0, 3, 42, 2, 3, 4));   // newest of 2..11
  WriteRecord(7, Record({2028, 1, 1, 0, 0}, 0, 1, 0, 0, 0, 0, 1));  // marked: empty
  {
    SaveLoadList list;
    OpenAndWait(list, true, true);
    EXPECT_EQ(list.GetSelectedSlot(), 1);  // loading starts on the newest of all
    EXPECT_EQ(list.GetCursorRow(), 0);
    EXPECT_FALSE(Game::IsSoftResetEnabled());
    EXPECT_EQ(list.GetRowLabel(0), "Data 1");
    EXPECT_EQ(list.GetTurnLabel(1), "Auto turn 7");
    EXPECT_EQ(list.GetTurnLabel(3), "Turn 12");
    EXPECT_EQ(list.GetTurnLabel(2), "Turn 1");  // no record
    EXPECT_TRUE(list.IsSlotEmpty(7));
    Sounds();
    Frame(list, kDown);  // slot 2: empty, a load is refused
    EXPECT_EQ(list.GetSelectedSlot(), 2);
    Frame(list, kDecide);
    EXPECT_EQ(list.GetTask(), nullptr);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00140.hqa", "sa00070.hqa"}));
    Frame(list, kCancel);
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    EXPECT_TRUE(Game::IsSoftResetEnabled());
  }
  {
    SaveLoadList list;
    OpenAndWait(list, true, false);
    EXPECT_EQ(list.GetSelectedSlot(), 6);  // saving starts on the newest of 2..11
    EXPECT_EQ(Text("TimeText"), "2026/06/01 09:30");
    EXPECT_EQ(Text("TotalTimeText"), "   2:03:04");
    EXPECT_EQ(Text("TotalTurnText"), "War 42");
    EXPECT_EQ(Text("DetailText"), "-");  // no such stage
    for (int i = 0; i < 5; ++i) Frame(list, kUp);
    ASSERT_EQ(list.GetCursorRow(), 0);  // the auto data
    Sounds();
    Frame(list, kDecide);
    EXPECT_EQ(list.GetTask(), nullptr);
    EXPECT_EQ(list.GetDialog(), nullptr);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00070.hqa"}));
    Frame(list, kUp);  // wraps to the last row
    EXPECT_EQ(list.GetSelectedSlot(), 11);
  }
}

TEST_F(SaveLoadScreenTest, ASaveOverDataAsksFirstAndALoadLeavesTheSavePending) {
  {
    SaveLoadList list;
    OpenAndWait(list, false, false);
    ASSERT_TRUE(list.IsSlotEmpty(0));
    Frame(list, kDecide);  // an empty slot saves at once
    ASSERT_NE(list.GetTask(), nullptr);
    EXPECT_EQ(list.GetOverlay().GetState(), SaveLoadDialog::kFadingIn);
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    EXPECT_TRUE(list.IsLoadSucceeded());
    EXPECT_TRUE(fs::exists(client::CloudFolder() + "/SaveData/savedata0.dat"));
  }
  {
    SaveLoadList list;
    OpenAndWait(list, false, false);
    ASSERT_FALSE(list.IsSlotEmpty(0));
    Frame(list, kDecide);
    ASSERT_NE(list.GetDialog(), nullptr);
    EXPECT_EQ(list.GetDialog()->GetText(), "d00970");
    EXPECT_EQ(list.GetState(), SaveLoadList::kOverwriteQuestion);
    RunUntil(list,
             [&] { return list.GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting; });
    Frame(list, kCancel);  // the second button keeps the data
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kWaiting; });
    EXPECT_EQ(list.GetTask(), nullptr);
    Frame(list, kDecide);
    RunUntil(list,
             [&] { return list.GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting; });
    Frame(list, kDecide);  // the first button saves
    RunUntil(list, [&] { return list.GetTask() != nullptr; });
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    EXPECT_TRUE(list.IsLoadSucceeded());
  }
  {
    SaveLoadList list;
    OpenAndWait(list, false, true);
    EXPECT_EQ(Text("DetailText"), "Campaign");
    Frame(list, kDecide);
    ASSERT_NE(list.GetTask(), nullptr);
    RunUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    EXPECT_TRUE(list.IsLoadSucceeded());
    EXPECT_TRUE(HasPendingSaveLoadRequest());
  }
}

TEST_F(SaveLoadScreenTest, TheMenuRefusesDisabledRowsAndReturnsToTheTitleAfterAsking) {
  folder_.Write(kMenuPackagePath, LayoutSample::BuildSaveLoadMenuPackage());
  folder_.Write(kListPackagePath, LayoutSample::BuildSaveLoadListPackage());
  folder_.Write(kDialogPackagePath, LayoutSample::BuildSaveLoadDialogPackage());
  LayoutAnime::GetGlobalManager().RemoveLayout(kListPackage, true);
  LayoutAnime::GetGlobalManager().RemoveLayout(kDialogPackage, true);
  Scene::SetSceneResultCode(Scene::kResultDefault);
  SaveLoadLayout menu(false, 0, false);  // saving not allowed: rows 1 and 3 disabled
  RunUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
  EXPECT_TRUE(menu.IsRowDisabled(1));
  EXPECT_TRUE(menu.IsRowDisabled(3));
  EXPECT_EQ(menu.GetRowCount(), 5);
  Sounds();
  Frame(menu, kDown);
  Frame(menu, kDecide);
  EXPECT_EQ(menu.GetState(), SaveLoadLayout::kWaiting);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00140.hqa", "sa00070.hqa"}));
  Frame(menu, kUp);
  Frame(menu, kUp);  // wraps to "return to title"
  ASSERT_EQ(menu.GetCursor(), SaveLoadLayout::kTitleRow);
  Frame(menu, kDecide);
  ASSERT_NE(menu.GetDialog(), nullptr);
  EXPECT_EQ(menu.GetDialog()->GetText(), "d00140");
  RunUntil(menu,
           [&] { return menu.GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting; });
  Frame(menu, kDecide);
  RunUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kFinished; });
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultTitle);
}

TEST_F(SaveLoadScreenTest, TheMenuFadesWithItsBackgroundAndClosesBehindABlackCover) {
  folder_.Write(kMenuPackagePath, LayoutSample::BuildSaveLoadMenuPackage());
  folder_.Write(kListPackagePath, LayoutSample::BuildSaveLoadListPackage());
  folder_.Write(kDialogPackagePath, LayoutSample::BuildSaveLoadDialogPackage());
  LayoutAnime::GetGlobalManager().RemoveLayout(kListPackage, true);
  LayoutAnime::GetGlobalManager().RemoveLayout(kDialogPackage, true);
  Register(CommonLayout::TopBGAnime::kPackageName, LayoutSample::BuildTopBgAnimePackage(), true);
  auto backgroundAlpha = [] {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(CommonLayout::TopBGAnime::kPackageName)
        ->GetNodeBase(CommonLayout::TopBGAnime::kLayoutName, "Root")
        ->GetColor()
        .a;
  };
  {
    SaveLoadLayout direct(false, 2, true);
    EXPECT_EQ(direct.GetBackground(), nullptr) << "a list opened at once has no background";
  }
  SaveLoadLayout menu(false, 0, true);
  ASSERT_NE(menu.GetBackground(), nullptr);
  RunUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kFadingIn; });
  Frame(menu);
  EXPECT_EQ(menu.GetBackground()->GetState(), CommonLayout::TopBGAnime::kRunning);
  EXPECT_EQ(menu.GetBackground()->GetPriority(), -10);
  EXPECT_GT(backgroundAlpha(), 0.0f);
  EXPECT_LT(backgroundAlpha(), 1.0f) << "fading in with the menu";
  RunUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
  EXPECT_FLOAT_EQ(backgroundAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(menu.GetCoverAlpha(), 0.0f);
  Frame(menu, kCancel);
  float peak = 0.0f;
  RunUntil(menu, [&] {
    peak = std::max(peak, menu.GetCoverAlpha());
    return menu.GetState() == SaveLoadLayout::kFinished;
  });
  EXPECT_FLOAT_EQ(peak, 1.0f) << "the cover goes fully black before it clears";
  EXPECT_FLOAT_EQ(menu.GetCoverAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(backgroundAlpha(), 0.0f);
}

}  // namespace
}  // namespace SaveLoad
