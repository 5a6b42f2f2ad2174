#include "common/source/module/flow/saveloadscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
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
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/image/pngdecoder.h"
#include "engine/layer/layer.h"
#include "engine/platform/clock.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace SaveLoad {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;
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

size_t Record32(const std::string& r, size_t at) {
  size_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(r[at + i]);
  return v;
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
    // The shared cursor, close and return buttons the layouts embed.
    for (const char* external : {"cursor_anime", "Xmark_button", "return_button", "top_00_base"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    Register(CommonLayout::CommonDialog::kPackageName, LayoutSample::BuildDialogPackage(), true);
    Register(kListPackage, LayoutSample::BuildSaveLoadListPackage(), false);
    Register(kDialogPackage, LayoutSample::BuildSaveLoadDialogPackage(), false);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    unsetenv("TAVIS_CLIENT_CLOUD");
    unsetenv("TAVIS_CLIENT_CLOUD_QUOTA");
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!layouts.IsPackageReady(name) && std::chrono::steady_clock::now() < deadline) {
      layouts.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
  // One frame with these newly pressed (and repeating) buttons; after it
  // the main thread's jobs run, as in the game's frame.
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
    MainThreadQueue::RunJobs(dav::GetTimeMilliseconds());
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
  void ClearStorage() {
    std::error_code ec;
    fs::remove_all(home_.Path() + "/TAVIS/SaveData", ec);
    fs::remove_all(client::CloudFolder() + "/SaveData", ec);
  }
  // Decide on the list's selected slot and the frames until the list has
  // closed again, or until its task shows an error dialog.
  static void DecideAndWait(SaveLoadList& list) {
    Frame(list, kDecide);
    RunUntil(list, [&] {
      return list.GetState() == SaveLoadList::kClosed ||
             (list.GetTask() != nullptr && list.GetTask()->GetDialog() != nullptr);
    });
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

// A campaign saved without stored telemetry, or whose store was lost,
// loads without an error.
TEST_F(SaveLoadScreenTest, ALoadWithoutAStoredTelemetryFileLeavesTheSavePendingWithoutAnError) {
  {
    SaveLoadList list;
    OpenAndWait(list, false, false);
    DecideAndWait(list);
    ASSERT_TRUE(list.IsLoadSucceeded());
  }
  ASSERT_TRUE(fs::remove(client::CloudFolder() + "/SaveData/kpi.dat"));
  SaveLoadList list;
  OpenAndWait(list, false, true);
  DecideAndWait(list);
  EXPECT_EQ(list.GetState(), SaveLoadList::kClosed) << "an error dialog was shown";
  EXPECT_TRUE(list.IsLoadSucceeded());
  EXPECT_TRUE(HasPendingSaveLoadRequest());
}

// Saves the platform's cloud storage did not take (switched off, or its
// quota used up) are kept in the local folder; the lists show them and
// they load.
TEST_F(SaveLoadScreenTest, SavesKeptInTheLocalFolderAreListedAndLoad) {
  struct Case {
    const char* name;
    const char* variable;
    const char* value;
  } cases[] = {
      {"no cloud storage", "TAVIS_CLIENT_CLOUD", "0"},
      {"cloud storage full", "TAVIS_CLIENT_CLOUD_QUOTA", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStorage();
    setenv(c.variable, c.value, 1);
    for (bool mapData : {false, true}) {
      SaveLoadList list;
      OpenAndWait(list, mapData, false);
      ASSERT_EQ(list.GetSelectedSlot(), mapData ? 2 : 0);
      DecideAndWait(list);
      // Stored, but not in the cloud: the save task says so.
      ASSERT_NE(list.GetTask(), nullptr);
      CommonLayout::CommonDialog* error = list.GetTask()->GetDialog();
      ASSERT_EQ(error->GetText(), "d00930");
      RunUntil(list, [&] { return error->GetState() == CommonLayout::CommonDialog::kWaiting; });
      Frame(list, kDecide);
      RunUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    }
    EXPECT_TRUE(fs::exists(home_.Path() + "/TAVIS/SaveData/header2.dat"));
    for (bool mapData : {false, true}) {
      SCOPED_TRACE(mapData);
      SaveLoadList list;
      OpenAndWait(list, mapData, true);
      EXPECT_EQ(list.GetSelectedSlot(), mapData ? 2 : 0) << "the newest save";
      ASSERT_FALSE(list.IsSlotEmpty(list.GetSelectedSlot()));
      DecideAndWait(list);
      EXPECT_EQ(list.GetState(), SaveLoadList::kClosed);
      EXPECT_TRUE(list.IsLoadSucceeded());
      EXPECT_TRUE(TakePendingSaveLoadRequest().image != nullptr);
    }
    unsetenv(c.variable);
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
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kMenuPackage);
  auto titleState = [&] {
    return package->GetNodeButton(kMenuPackage, "TitleButton")->GetStateIndex();
  };
  EXPECT_EQ(titleState(), 0);
  Frame(menu, kUp);
  Frame(menu, kUp);  // wraps to "return to title"
  ASSERT_EQ(menu.GetCursor(), SaveLoadLayout::kTitleRow);
  EXPECT_EQ(titleState(), 2) << "the title row shows the cursor";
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

// ---- The sample data -------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CollectTextIds(const LayoutAnime::ItemNode& node, std::set<int32_t>* ids) {
  if (node.item != nullptr && node.item->has_texture_holder_item()) {
    for (const LayoutAnimakerPb::TextParameter& p :
         node.item->texture_holder_item().text_item().text_parameter().parameters())
      if (p.text_id() > 0) ids->insert(p.text_id());
  }
  for (const auto& child : node.children) CollectTextIds(*child, ids);
}

// The data set the build writes beside the program (the tests run in the
// build's tests/ folder) holds, in every language, every text the screen
// shows: the labels its layouts name and the messages it fills in.
TEST(SaveLoadSampleDataTest, EveryLanguageHasEveryTextTheScreenShows) {
  std::set<int32_t> layoutIds;
  for (const auto& [path, name] :
       {std::pair{kMenuPackagePath, kMenuPackage}, std::pair{kListPackagePath, kListPackage},
        std::pair{kDialogPackagePath, kDialogPackage}}) {
    const std::string image = ReadFile(std::string("../bin/") + path);
    ASSERT_FALSE(image.empty()) << path << " was not written by the build";
    const LayoutAnime::LayoutPackage package =
        LayoutAnime::ReadLayoutPackage(image.data(), image.size(), name);
    ASSERT_EQ(package.layouts.size(), 1u) << path;
    CollectTextIds(*package.layouts[0]->GetRootNode(), &layoutIds);
  }
  EXPECT_GE(layoutIds.size(), 15u) << "the layouts label their rows, headings and buttons";
  std::set<int32_t> ids = layoutIds;
  ids.insert({
      103180, 103181, 103182, 103183,          // the menu's rows
      303820, 303810, 303821, 303811, 303830,  // their help lines
      103202, 103198, 103199,                  // row and turn labels
      103204, 103205, 103189, 104170,          // the slot's details
      200900, 200890,                          // loading, saving
      200970, 200140,                          // overwrite? return to title?
      200930, 200940, 200021,                  // the tasks' errors
      200920,                                  // the title: nothing to load
  });
  for (int language = 0; language < 6; ++language) {
    const std::string path = std::string("../bin/data/language/") +
                             Language::GetFolderName(language) + "messagestring.tbl";
    const std::string image = ReadFile(path);
    Language::StringTable table;
    ASSERT_TRUE(table.setTable(reinterpret_cast<const uint8_t*>(image.data()), image.size()))
        << path;
    for (int32_t id : ids) {
      const char* text = table.Find(static_cast<uint32_t>(id));
      EXPECT_TRUE(text != nullptr && *text != '\0') << path << ": " << id;
    }
  }
}

// ---- On a shown window -----------------------------------------------------------

// The screen drawn for real through the draw manager (the 1920 x 1080
// design shown in a 960 x 540 window): the pointer reaches the layouts'
// buttons and the screen can be captured.
class SaveLoadOnScreenTest : public SaveLoadScreenTest {
 protected:
  void SetUp() override {
    SaveLoadScreenTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = std::make_unique<dav::Window>(960, 540, "save/load screen");
    if (window_->GetHandle() == nullptr) GTEST_SKIP() << "no display";
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({960.0f, 540.0f}, 1);
    open_ = true;
  }
  void TearDown() override {
    // Device objects go before the device.
    LayoutAnime::GetGlobalManager().Release();
    SaveIcon::Release();
    backdrop_.reset();
    if (open_) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    SaveLoadScreenTest::TearDown();
  }
  // One frame: these keys newly pressed, the pointer at (x, y) with its
  // first button newly pressed or released, the screen's update and draw
  // (over a full-screen backdrop of kBackdrop), rendered unless the test
  // reads no pixel of it (`rendered_`), then the main thread's jobs unless
  // held back.
  template <typename Screen>
  void Drawn(Screen& screen, uint32_t keys = 0, float x = Input::kNoPointer,
             float y = Input::kNoPointer, uint32_t pressed = 0, uint32_t released = 0,
             bool runJobs = true) {
    Input::MouseState mouse{};
    Input::ClearMouseState(mouse);
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = mouse.held = pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = keys;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    dav::DrawManager::Update(kFrame);
    screen.Update(param);
    DrawBackdrop();
    screen.Draw();
    if (rendered_) {
      dav::DrawManager::Draw();
      dav::DrawManager::EndFrame();
    } else {
      dav::testing::EndUnseenFrame();
    }
    if (runJobs) MainThreadQueue::RunJobs(dav::GetTimeMilliseconds());
  }
  template <typename Screen>
  void DrawnUntil(Screen& screen, const std::function<bool()>& done, bool runJobs = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the screen never got there";
      Drawn(screen, 0, Input::kNoPointer, Input::kNoPointer, 0, 0, runJobs);
    }
  }
  // A click of the first button: the pointer moves there, presses and
  // lets go.
  template <typename Screen>
  void Click(Screen& screen, float x, float y) {
    Drawn(screen, 0, x, y);
    Drawn(screen, 0, x, y, 1, 0);
    Drawn(screen, 0, x, y, 0, 1);
  }
  void DrawBackdrop() {
    dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
    if (backdrop_ == nullptr) {
      backdrop_ = std::make_unique<dav::RectDrawer>();
      backdrop_->size = {1920.0f, 1080.0f};
      backdrop_->SetPosition(0.0f, 0.0f);
      backdrop_->renderObject.priority = -100;
      for (float(&corner)[4] : backdrop_->cornerColors.colors) {
        corner[0] = kBackdrop[0] / 255.0f;
        corner[1] = kBackdrop[1] / 255.0f;
        corner[2] = kBackdrop[2] / 255.0f;
        corner[3] = 1.0f;
      }
      backdrop_->MarkDirty();
    }
    layer->Draw(backdrop_.get());
  }
  static LayoutAnime::LayAniPackage* List() {
    return LayoutAnime::GetGlobalManager().FindPackage(kListPackage);
  }

  static constexpr int kBackdrop[3] = {200, 40, 80};
  std::unique_ptr<dav::Window> window_;
  std::unique_ptr<dav::RectDrawer> backdrop_;
  bool open_ = false;
  // A save's icon is a copy of the last rendered frame: a test renders the
  // frames an icon it reads is taken from and ends the others unseen,
  // sparing the software rasterizer.
  bool rendered_ = true;
};

// A map save captures the screen as it was before its list showed; the
// icon is stored beside the save, read back with the slot information and
// made a texture on the main thread, through its job queue.
TEST_F(SaveLoadOnScreenTest, AMapSaveKeepsTheScreenAsItsIconAndTheLoadListShowsIt) {
  {
    SaveLoadList list;
    for (int frame = 0; frame < 3; ++frame) Drawn(list);  // the backdrop alone
    list.Open(true, false, 0, false);
    rendered_ = false;  // the icon is taken: no later frame is read
    DrawnUntil(list, [&] { return list.GetState() == SaveLoadList::kWaiting; });
    ASSERT_EQ(list.GetSelectedSlot(), 2);
    Drawn(list, kDecide);
    DrawnUntil(list, [&] { return list.GetState() == SaveLoadList::kClosed; });
    EXPECT_TRUE(list.IsLoadSucceeded());
  }
  EXPECT_EQ(SaveIcon::Find(), nullptr) << "the list lets its capture go";
  const std::string folder = client::CloudFolder() + "/SaveData/";
  const std::string png = ReadFile(folder + "icon2.png");
  ASSERT_FALSE(png.empty());
  const std::string header = ReadFile(folder + "header2.dat");
  ASSERT_EQ(header.size(), 32u);
  EXPECT_EQ(Record32(header, 24), png.size());
  dav::DecodedImage image;
  dav::PngDecoder decoder(png.data(), static_cast<uint32_t>(png.size()));
  ASSERT_TRUE(decoder.ReadImage(&image, 0));
  ASSERT_EQ(image.width, static_cast<uint32_t>(LayoutSample::kSaveIconPixelWidth));
  ASSERT_EQ(image.height, static_cast<uint32_t>(LayoutSample::kSaveIconPixelHeight));
  for (auto [x, y] : {std::pair{10u, 10u}, std::pair{240u, 135u}, std::pair{470u, 260u}}) {
    const uint8_t* p = image.pixels.data() + (size_t{y} * image.width + x) * 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], kBackdrop[c], 2) << x << "," << y;
  }
  // Slot 4 records an icon larger than any icon can be: it is not read.
  std::string big = header;
  big[24] = '\xC0', big[25] = '\x1A', big[26] = '\x06', big[27] = 0;  // 400,000 bytes
  std::ofstream(folder + "header4.dat", std::ios::binary) << big;
  std::ofstream(folder + "icon4.png", std::ios::binary) << png;

  SaveLoadList list;
  list.Open(true, true, 0, false);
  // The worker has read everything; the icon waits for the main thread.
  DrawnUntil(
      list, [] { return MainThreadQueue::QueuedCount() == 1; }, false);
  for (int frame = 0; frame < 5; ++frame)
    Drawn(list, 0, Input::kNoPointer, Input::kNoPointer, 0, 0, false);
  EXPECT_EQ(list.GetState(), SaveLoadList::kReadingInformation);
  DrawnUntil(list, [&] { return list.GetState() == SaveLoadList::kWaiting; });
  ASSERT_EQ(list.GetSelectedSlot(), 2);
  auto* sprite = List()->GetNodeSprite(kListPackage, "SaveDataIcon");
  auto* shown = List()->GetNodeSwitch(kListPackage, "IsVisibleIcon");
  ASSERT_NE(sprite->GetTexture(), nullptr);
  ASSERT_NE(sprite->GetTexture()->Get(), nullptr);
  EXPECT_EQ(sprite->GetTexture()->Get()->GetWidth(), LayoutSample::kSaveIconPixelWidth);
  EXPECT_EQ(shown->GetSwitchIndex(), 0);
  Drawn(list, kDown);
  Drawn(list, kDown);
  ASSERT_EQ(list.GetSelectedSlot(), 4);
  EXPECT_FALSE(list.IsSlotEmpty(4));
  EXPECT_EQ(shown->GetSwitchIndex(), 1) << "no icon";
}

// Everything with the pointer alone: save into the empty slot, close a
// list with its close button and the menu with its return button, then
// load the save.
TEST_F(SaveLoadOnScreenTest, ThePointerAloneSavesClosesAndLoads) {
  using namespace LayoutSample;
  rendered_ = false;  // no pixel is read: not even the save's icon
  folder_.Write(kMenuPackagePath, BuildSaveLoadMenuPackage());
  folder_.Write(kListPackagePath, BuildSaveLoadListPackage());
  folder_.Write(kDialogPackagePath, BuildSaveLoadDialogPackage());
  LayoutAnime::GetGlobalManager().RemoveLayout(kListPackage, true);
  LayoutAnime::GetGlobalManager().RemoveLayout(kDialogPackage, true);
  auto row = [](int r) {
    return std::pair{kSaveLoadMenuX + kSaveLoadRowWidth / 2.0f,
                     kSaveLoadMenuY + r * kSaveLoadRowStep + kSaveLoadRowHeight / 2.0f};
  };
  const float okX = kSaveLoadContentX + kSaveLoadOkX + kSaveLoadOkWidth / 2.0f;
  const float okY = kSaveLoadListY + kSaveLoadOkY + kSaveLoadOkHeight / 2.0f;
  const float closeX = kSaveLoadListCloseX + kSaveLoadBackWidth / 2.0f;
  const float closeY = kSaveLoadListCloseY + kSaveLoadBackHeight / 2.0f;
  {
    SaveLoadLayout menu(false, 0, true);
    DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
    Click(menu, row(1).first, row(1).second);  // save data
    ASSERT_EQ(menu.GetCursor(), 1);
    DrawnUntil(menu, [&] { return menu.GetList().GetState() == SaveLoadList::kWaiting; });
    Click(menu, okX, okY);
    DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
    EXPECT_TRUE(fs::exists(client::CloudFolder() + "/SaveData/savedata0.dat"));
    Click(menu, row(0).first, row(0).second);  // load data, then close the list
    DrawnUntil(menu, [&] { return menu.GetList().GetState() == SaveLoadList::kWaiting; });
    Click(menu, closeX, closeY);
    DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
    EXPECT_FALSE(HasPendingSaveLoadRequest());
    Click(menu, kSaveLoadMenuBackX + kSaveLoadBackWidth / 2.0f,
          kSaveLoadMenuBackY + kSaveLoadBackHeight / 2.0f);
    DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kFinished; });
    EXPECT_FALSE(HasPendingSaveLoadRequest());
  }
  SaveLoadLayout menu(false, 0, true);
  DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kWaiting; });
  Click(menu, row(0).first, row(0).second);
  DrawnUntil(menu, [&] { return menu.GetList().GetState() == SaveLoadList::kWaiting; });
  ASSERT_FALSE(menu.GetList().IsSlotEmpty(0));
  Click(menu, okX, okY);
  DrawnUntil(menu, [&] { return menu.GetState() == SaveLoadLayout::kFinished; });
  EXPECT_TRUE(HasPendingSaveLoadRequest());
}

}  // namespace
}  // namespace SaveLoad
