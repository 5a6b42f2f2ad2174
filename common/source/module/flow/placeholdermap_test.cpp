#include "common/source/module/flow/placeholdermap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GameFlow {
namespace {

using CommonLayout::Backlog;

enum : int32_t { kOpeningLine = 10, kMapLine = 11 };

using Host = TaskTest::HostTask;

class PlaceholderMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/language/japanese/TMapStringTable.tbl",
                  LanguageTest::BuildTable({{kOpeningLine, "opening\nline"}, {kMapLine, "map"}}));
    ASSERT_TRUE(Language::LoadTable("TMapStringTable"));
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameFlags::Clear(false);
    Backlog::ClearHeldEntries();
  }
  void TearDown() override {
    host_.KillAllChildren();
    TakeLoadedMapState();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
  }
  PlaceholderMap* StartMap() {
    auto* map = new PlaceholderMap;
    EXPECT_TRUE(host_.AddChild(TaskCreateInfo(map, PlaceholderMap::kTaskName), 0));
    return map;
  }
  static std::vector<uint8_t> SaveGame(size_t* used) {
    SaveLoad::SaveStream stream;
    stream.Create(SaveLoad::kSaveTypeTopMenu);
    EXPECT_EQ(SaveLoad::SaveMainData(stream), SaveLoad::kSaveTypeMap);
    *used = stream.GetUsed();
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetCapacity());
  }
  static int32_t LoadGame(std::vector<uint8_t> image) {
    SaveLoad::SaveStream stream;
    stream.Begin(image.data(), SaveLoad::kSaveTypeTopMenu);
    return SaveLoad::LoadMainData(stream);
  }

  ScriptTest::DataFolder folder_;
  Host host_;
};

TEST_F(PlaceholderMapTest, AMapSaveCarriesTheMapsLogAndALoadedMapSaveRestoresIt) {
  {
    // What the opening talk handed on.
    Backlog opening(Backlog::kPriority, true);
    opening.AddEntry(Backlog::kTalk, Backlog::Line{.table = 0, .messageId = kOpeningLine});
    opening.StashEntries();
  }
  GameFlags::SetWord(1, 1010);
  PlaceholderMap* map = StartMap();
  EXPECT_EQ(GetRunningMap(), map);
  EXPECT_EQ(map->GetStageNumber(), 1010);
  ASSERT_EQ(map->GetBacklog()->GetLog().GetEntries().size(), 1u);
  const Database::SpecId speaker = Database::MakeSpecId("G1300C00100");
  map->GetBacklog()->AddTalk(&speaker, 3, 0, kMapLine);
  map->GetBacklog()->AddMovie(2, 5);
  const std::vector<Backlog::Entry> saved = map->GetBacklog()->GetLog().GetEntries();
  const std::vector<Backlog::Record> records = map->GetBacklog()->GetLog().GetRecords();

  size_t used = 0;
  std::vector<uint8_t> image = SaveGame(&used);
  host_.RemoveChild(map);
  EXPECT_FALSE(IsMapRunning());

  // The map's state is the last part of the save: its length, then the
  // log's stored form.
  const size_t state = used - (Backlog::kSavedHeaderSize + 3 * Backlog::kEntrySize);
  EXPECT_EQ(image[state - 4], Backlog::kSavedHeaderSize + 3 * Backlog::kEntrySize);
  EXPECT_EQ(image[state + 8], 3) << "entry count";

  ASSERT_EQ(LoadGame(image), SaveLoad::kSaveTypeMap);
  map = StartMap();
  EXPECT_FALSE(HasLoadedMapState()) << "the map took its state";
  EXPECT_EQ(map->GetBacklog()->GetLog().GetEntries(), saved);
  EXPECT_EQ(map->GetBacklog()->GetLog().GetRecords(), records);
  EXPECT_EQ(map->GetBacklog()->GetLog().GetSelected(), 5) << "the newest head: the movie";
  host_.RemoveChild(map);

  // A stored count beyond what the save can hold is refused: the map
  // starts with an empty log.
  for (int i = 0; i < 4; ++i) image[state + 8 + i] = 0x7F;
  ASSERT_EQ(LoadGame(image), SaveLoad::kSaveTypeMap);
  native::testing::LogCapture log;
  map = StartMap();
  EXPECT_TRUE(log.Contains("[Backlog] 保存データの件数が不正です。(2139062143)\n")) << log.Text();
  EXPECT_TRUE(map->GetBacklog()->GetLog().GetEntries().empty());
}

TEST_F(PlaceholderMapTest, ShowDetailOpensTheMapsLogWhichTakesTheButtonsUntilItHasClosed) {
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), Backlog::kPackageName);
  PlaceholderScene scene(Scene::kTacticalMap);
  // A failed assertion leaves the scene running: its end takes the map
  // down, so no running map outlives the test.
  struct EndAtExit {
    PlaceholderScene& scene;
    ~EndAtExit() { scene.End(); }
  } endAtExit{scene};
  scene.Start();
  ASSERT_NE(scene.GetMap(), nullptr);
  EXPECT_EQ(GetRunningMap(), scene.GetMap());
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  auto frame = [&](uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});
  };
  // The log is built (closed) once its layout is ready: frames until then,
  // a minute at most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (scene.GetMap()->GetBacklog()->GetLog().GetState() != Backlog::kClosed &&
         std::chrono::steady_clock::now() < until) {
    frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(scene.GetMap()->GetBacklog()->GetLog().GetState(), Backlog::kClosed);
  frame(Input::kShowDetail);
  for (int i = 0; i < 10 && !scene.GetMap()->GetBacklog()->GetLog().IsFullyShown(); ++i) frame(0);
  ASSERT_TRUE(scene.GetMap()->IsLogShowing());
  frame(Input::kCancel);
  for (int i = 0; i < 10 && scene.GetMap()->IsLogShowing(); ++i) frame(Input::kCancel);
  EXPECT_FALSE(scene.GetMap()->IsLogShowing());
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kRunning) << "cancel closed the log only";
  frame(Input::kCancel);
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kEndRequested);
  scene.End();
  EXPECT_FALSE(IsMapRunning());
}

}  // namespace
}  // namespace GameFlow
