// The save/load screen over the running sample map, opened as the player
// opens it (the shortcuts of the modified shoulder button and the system
// menu's last row): it waits for the auto-save, covers the map with its
// fade, takes the keys alone, saves the map into a slot and comes back,
// and a load leaves the map for the loaded one.
#include "common/source/module/tmap/core/root/mapsaveload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr uint32_t kModifier = 0x200;
constexpr uint32_t kPrevA = 0x400;
constexpr size_t kPrevAShortcut = 28;
// The turn texts of the auto-save's row and of the other rows.
constexpr int32_t kAutoSaveTurnText = 103198;
constexpr int32_t kSaveTurnText = 103199;

class MapSaveLoadTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    PutSaveLoadScreenData();
  }
  void TearDown() override {
    SystemBuffer::GetConfigParameter() = savedOptions_;
    TMapTest::RunningMapTest::TearDown();
    SaveLoad::TakePendingSaveLoadRequest();
  }
  // The shortcut `number` through the modifier and the first shoulder
  // button, as the options assign it.
  void Shortcut(int number) {
    SystemBuffer::GetConfigParameter().Set(kPrevAShortcut, static_cast<uint8_t>(number));
    PadFrame(kPrevA, kModifier | kPrevA, 0);
    PadFrame(0, kModifier, kPrevA);
    PadFrame(0, 0, kModifier);
  }
  MapSaveLoad* Screen() const {
    return dynamic_cast<MapSaveLoad*>(Map()->FindTask(MapSaveLoad::kType));
  }
  Fade* Cover() const { return dynamic_cast<Fade*>(Map()->FindTask(Fade::kType)); }
  // Frames until the screen's slot list waits for a choice behind the
  // complete fade; the screen, or null.
  MapSaveLoad* WaitForList() {
    MapSaveLoad* screen = nullptr;
    const bool shown = RunUntil([&] {
      screen = Screen();
      return screen != nullptr && screen->GetStep() == MapSaveLoad::kScreen &&
             screen->GetScreen()->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting;
    });
    return shown ? screen : nullptr;
  }
  // The screen has gone, the fade with it, and the first input state has
  // the focus again.
  bool BackOnTheMap() {
    return RunUntil([&] {
      return Screen() == nullptr && Cover() == nullptr && Map()->GetExclusiveTask() == nullptr &&
             Map()->GetFullScreenTask() == nullptr &&
             Map()->GetFocusTask() == Map()->FindTask(TaskType::kFirstCommandOperation);
    });
  }

  SystemBuffer::ConfigParameter savedOptions_ = SystemBuffer::GetConfigParameter();
};

TEST_F(MapSaveLoadTest, TheMapIsSavedBehindItsFadeAndALoadLeavesForTheLoadedMap) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_FALSE(IsAutoSaveRunning());
  CellPos saved = CellPos::None();

  {
    SCOPED_TRACE("an auto-save is running");
    AutoSaveRunningMark running;
    native::testing::LogCapture log;
    Shortcut(2);
    Frame();
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_FALSE(log.Contains("no window")) << log.Text();
    // Added by another caller (the game-over's load), it ends at once
    // without covering the map.
    Map()->AddTask(new MapSaveLoad(MapSaveLoad::kLoadList, false), Task::kPriorityLast);
    Frame();
    Frame();
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(Cover(), nullptr);
  }
  ASSERT_TRUE(BackOnTheMap());

  {
    SCOPED_TRACE("the save list from its shortcut");
    Shortcut(2);
    MapSaveLoad* screen = WaitForList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetScreenMode(), MapSaveLoad::kSaveList);
    EXPECT_TRUE(screen->IsFromMap());
    const Fade* cover = Cover();
    ASSERT_NE(cover, nullptr);
    EXPECT_GE(cover->alpha, 1.0f);
    EXPECT_TRUE(cover->IsHolding());
    EXPECT_EQ(cover->priority, MapSaveLoad::kFadePriority);
    EXPECT_EQ(Map()->GetExclusiveTask(), screen);
    EXPECT_EQ(Map()->GetFullScreenTask(), screen);
    const CellPos cursor = Map()->GetCurrentMap()->GetCursorCell();
    saved = cursor;
    // Row 0 is the auto-save's slot, never saved into from here.
    const SaveLoad::SaveLoadList& list = screen->GetScreen()->GetList();
    for (int i = 0; i < 12 && list.GetCursorRow() != 1; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(list.GetCursorRow(), 1);
    ASSERT_TRUE(list.IsSlotEmpty(2));
    Frame(Input::kConfirm);
    ASSERT_TRUE(BackOnTheMap());
    // The keys went to the screen alone.
    EXPECT_EQ(Map()->GetCurrentMap()->GetCursorCell(), cursor);
    EXPECT_EQ(Map()->GetExitKind(), RootTask::kExitNone);
    EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());
  }

  {
    SCOPED_TRACE("the system menu's save and load, cancelled");
    for (int i = 0; i < 12 && Map()->GetCurrentMap()->GetUnitAtCursor(false) != nullptr; ++i) {
      ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
      Frame(Input::kLeft);
    }
    ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
    Frame(Input::kConfirm);  // on an empty cell: the system menu
    ASSERT_TRUE(RunUntil([&] {
      auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
      return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
    }));
    Frame(Input::kUp);  // wraps to the last row
    Frame();
    auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
    ASSERT_EQ(menu->GetCurrentCommand(), 18);
    Frame(Input::kConfirm);
    MapSaveLoad* screen = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      screen = Screen();
      return screen != nullptr && screen->GetStep() == MapSaveLoad::kScreen &&
             screen->GetScreen()->GetState() == SaveLoad::SaveLoadLayout::kWaiting;
    }));
    EXPECT_EQ(screen->GetScreenMode(), MapSaveLoad::kMenu);
    Frame(Input::kCancel);
    ASSERT_TRUE(BackOnTheMap());
    EXPECT_EQ(Map()->GetExitKind(), RootTask::kExitNone);
  }

  {
    SCOPED_TRACE("the load list from its shortcut");
    Shortcut(3);
    MapSaveLoad* screen = WaitForList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetScreenMode(), MapSaveLoad::kLoadList);
    // The save made above, beside the auto-save of the phase's start.
    const SaveLoad::SaveLoadList& list = screen->GetScreen()->GetList();
    EXPECT_FALSE(list.IsSlotEmpty(1));
    for (int i = 0; i < 12 && list.GetCursorRow() != 1; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(list.GetCursorRow(), 1);
    EXPECT_FALSE(list.IsSlotEmpty(2));
    // Both rows show the turn the stage had counted when they were saved
    // (the phase's auto-save and the save above, both on this turn).
    const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    ASSERT_GE(stage->GetTurn(), 1);
    auto label = [&](int32_t message) {
      std::string text = Database::GetMessageText(message);
      const size_t at = text.find("%d");
      return at == std::string::npos ? text : text.replace(at, 2, std::to_string(stage->GetTurn()));
    };
    EXPECT_EQ(list.GetTurnLabel(1), label(kAutoSaveTurnText));
    EXPECT_EQ(list.GetTurnLabel(2), label(kSaveTurnText));
    Frame(Input::kConfirm);
    // The map ends for the loaded save without fading back in.
    RootTask* left = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      if (Map()->GetEndState() == BaseTaskHandler::kRunning) return false;
      left = Map();
      return true;
    }));
    EXPECT_EQ(left->GetExitKind(), RootTask::kExitLoaded);
    EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
    const Fade* cover = Cover();
    ASSERT_NE(cover, nullptr);
    EXPECT_GE(cover->alpha, 1.0f);
  }

  // The scene switch serves the load: the map starts again from the saved
  // state and reaches the player's phase.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until &&
         !(Map() != nullptr && Map()->GetEndState() == BaseTaskHandler::kRunning &&
           Map()->IsRestoringMap())) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(Map(), nullptr);
  ASSERT_TRUE(Map()->IsRestoringMap());
  EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  // The slot saved above, not the auto-save: its cursor.
  EXPECT_EQ(Map()->GetCurrentMap()->GetCursorCell(), saved);
}

}  // namespace
}  // namespace TMap
