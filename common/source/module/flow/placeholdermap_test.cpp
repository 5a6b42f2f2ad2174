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
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GameFlow {
namespace {

using CommonLayout::Backlog;

using Host = TaskTest::HostTask;

class PlaceholderMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

// The placeholder is the running map the main save asks: the stage of
// progress word 1, and as the map's state what the map's root writes.
TEST_F(PlaceholderMapTest, TheRunningMapsSaveHoldsWhatTheMapWritesAndALoadHandsItBack) {
  GameFlags::SetWord(1, 1010);
  PlaceholderMap* map = StartMap();
  EXPECT_EQ(GetRunningMap(), map);
  EXPECT_EQ(map->GetStageNumber(), 1010);
  int32_t turn = -1;
  EXPECT_FALSE(map->GetTurnCounter(&turn)) << "no turn reader";
  EXPECT_EQ(turn, 0);
  map->SetTurnReader([](int32_t* t) {
    *t = 4;
    return true;
  });
  EXPECT_TRUE(map->GetTurnCounter(&turn));
  EXPECT_EQ(turn, 4);

  size_t used = 0;
  std::vector<uint8_t> image = SaveGame(&used);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + used - 4, image.begin() + used),
            (std::vector<uint8_t>{0, 0, 0, 0}))
      << "without a writer the map's block is empty";

  const std::vector<uint8_t> state = {7, 8, 9};
  map->SetStateWriter(
      [&](SaveLoad::SaveStream& stream) { stream.WriteBytes(state.data(), state.size()); });
  image = SaveGame(&used);
  EXPECT_EQ(image[used - 7], 3) << "the block's length";
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + used - 3, image.begin() + used), state);
  host_.RemoveChild(map);
  EXPECT_FALSE(IsMapRunning());
  ASSERT_EQ(LoadGame(image), SaveLoad::kSaveTypeMap);
  EXPECT_EQ(TakeLoadedMapState(), state) << "kept for the map that starts next";
}

TEST_F(PlaceholderMapTest, ShowDetailOpensTheMapsLogWhichTakesTheButtonsUntilItHasClosed) {
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), Backlog::kPackageName);
  // The map's tasks, with the map's log among them.
  TMap::TaskRegistry registry;
  TMap::SetRoot(&registry);
  auto* log = new TMap::Backlog;
  registry.AddTask(log, TMap::Task::kPriorityLast);
  PlaceholderScene scene(Scene::kTacticalMap);
  // A failed assertion leaves the scene running: its end takes the map
  // down, so no running map outlives the test.
  struct EndAtExit {
    PlaceholderScene& scene;
    TMap::TaskRegistry& registry;
    ~EndAtExit() {
      scene.End();
      registry.DestroyTasks();
      TMap::SetRoot(nullptr);
    }
  } endAtExit{scene, registry};
  scene.Start();
  ASSERT_NE(scene.GetMap(), nullptr);
  EXPECT_EQ(GetRunningMap(), scene.GetMap());
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  // As under the map's root: the placeholder, then the map's tasks.
  auto frame = [&](uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});
    registry.MergeNewTasks();
    registry.RunPass(TMap::TaskParam{&buttons, &mouse, 0.05f, 0});
  };
  // The log is built (closed) once its layout is ready: frames until then,
  // a minute at most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!log->PollLayout() && std::chrono::steady_clock::now() < until) {
    frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kClosed);
  frame(Input::kShowDetail);
  for (int i = 0; i < 10 && !log->GetLog().IsFullyShown(); ++i) frame(0);
  ASSERT_TRUE(log->IsShowing());
  frame(Input::kCancel);
  for (int i = 0; i < 10 && log->IsShowing(); ++i) frame(Input::kCancel);
  EXPECT_FALSE(log->IsShowing());
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kRunning) << "cancel closed the log only";
  frame(Input::kCancel);
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kEndRequested);
  scene.End();
  EXPECT_FALSE(IsMapRunning());
}

}  // namespace
}  // namespace GameFlow
