#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/input/rdowninformation.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displaygroupattacknumber.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/menu/terrainwindow.h"
#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kControllerFrame = 1.0f / 59.94f;

// An input state that writes down which handler each frame called.
class RecordingOperation final : public MapControllerOperation {
 public:
  RecordingOperation() : MapControllerOperation(43) {}
  std::vector<std::string> calls;
  Unit* lastUnit = nullptr;

 protected:
  void OnPrevAPressed() override { calls.push_back("PrevA"); }
  void OnNextAPressed() override { calls.push_back("NextA"); }
  void OnModifiedPrevA() override { calls.push_back("ModifiedPrevA"); }
  void OnAltPrevA() override { calls.push_back("AltPrevA"); }
  void OnPrevBPressed() override { calls.push_back("PrevB"); }
  void OnModifiedNextB() override { calls.push_back("ModifiedNextB"); }
  void OnStatusReleased(Unit* unit) override { Note("StatusReleased", unit); }
  void OnCancel(Unit* unit) override { Note("Cancel", unit); }
  void OnModifierPressed(Unit* unit) override { Note("ModifierPressed", unit); }
  void OnModifierReleased(Unit* unit) override { Note("ModifierReleased", unit); }
  void OnDecide(Unit* unit) override { Note("Decide", unit); }
  void OnPointerSecondary(const Input::MouseState&) override { calls.push_back("Secondary"); }

 private:
  void Note(const char* name, Unit* unit) {
    calls.push_back(name);
    lastUnit = unit;
  }
};

// One frame of scripted input: the pad bits and pointer buttons held, and
// where the pointer is.
struct ScriptFrame {
  uint32_t held = 0;
  uint32_t pointerHeld = 0;
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  float wheel = 0.0f;
  float rightX = 0.0f;
  float rightY = 0.0f;
};

// A player unit at (5, 5) of a 12 x 12 plain, cells of 10 world units;
// the operation runs in a registry of its own (whose timings move the
// cursor) on that stage, fed frame by frame through the input layer.
class MapControllerOperationTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells, {{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    ASSERT_EQ(world_->GetStage()->GetCurrentMap(), map_);
    map_->SetCursorCell({2, 2});
    operation_ = new RecordingOperation();
    operation_->SetStage(world_->GetStage());
    registry_.AddTask(operation_, 0);
    registry_.MergeNewTasks();
    MapControllerOperation::SetPointerDragState(0);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      const ScriptFrame f = next_;
      MoveTest::FeedPad(b, f.held, previous_.held);  // a key repeats first on its press
      MoveTest::FeedPointerButtons(m, f.pointerHeld, previous_.pointerHeld);
      m.x = f.x;
      m.y = f.y;
      m.deltaX = f.dx;
      m.deltaY = f.dy;
      m.wheelDelta = f.wheel;
      b.rightX = f.rightX;
      b.rightY = f.rightY;
      previous_ = f;
    });
  }
  void TearDown() override {
    SetCameraControl(nullptr);
    camera_.reset();
    MapControllerOperation::ResetCameraReturnPoint();
    Input::SetDeviceSource(nullptr);
    MapControllerOperation::SetPointerDragState(0);
    MoveStageTest::TearDown();
  }

  // Runs the frames: the input layer's records, the registry's pass (the
  // operation and the timings), then the map's objects.
  void Run(const std::vector<ScriptFrame>& frames) {
    for (const ScriptFrame& f : frames) {
      next_ = f;
      RunInputFrame(kControllerFrame);
    }
  }
  static std::vector<ScriptFrame> Hold(uint32_t held, int count) {
    return std::vector<ScriptFrame>(static_cast<size_t>(count), ScriptFrame{held});
  }

  RecordingOperation* operation_ = nullptr;
  ScriptFrame next_;
  ScriptFrame previous_;
  std::unique_ptr<CameraControl> camera_;
};

TEST_F(MapControllerOperationTest, AHeldDirectionStepsSlowlyThenContinuously) {
  Run(Hold(MapControllerOperation::kPadRight, 1));
  EXPECT_NEAR(operation_->GetRepeatRamp(), kControllerFrame, 1e-6f);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{3, 2})) << "the first step at once";
  // Eight-frame steps until 16 frames have passed, then steps follow each
  // other without a pause.
  Run(Hold(MapControllerOperation::kPadRight, 15));
  EXPECT_NEAR(operation_->GetRepeatRamp(), MapControllerOperation::kRepeatRampLimit, 1e-6f);
  const int16_t afterRamp = map_->GetCursorCell().x;
  EXPECT_LE(afterRamp, 5);
  Run(Hold(MapControllerOperation::kPadRight, 24));
  EXPECT_GE(map_->GetCursorCell().x - afterRamp, 2);
  EXPECT_EQ(map_->GetCursorCell().y, 2);
  Run(Hold(0, 1));
  EXPECT_EQ(operation_->GetRepeatRamp(), 0.0f);

  // With the modifier the steps take two frames from the first.
  const CellPos start = map_->GetCursorCell();
  Run(Hold(MapControllerOperation::kPadDown | MapControllerOperation::kPadModifier, 8));
  EXPECT_GE(map_->GetCursorCell().y - start.y, 3);
  EXPECT_TRUE(operation_->calls.size() <= 1u) << "only the modifier's press, if any";
}

TEST_F(MapControllerOperationTest, OneHandlerPerFrameInTheirOrder) {
  using Op = MapControllerOperation;
  struct Case {
    const char* name;
    std::vector<ScriptFrame> frames;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"modifier released and decide pressed in one frame: the release only",
       {{Op::kPadModifier}, {Op::kPadDecide}},
       {"ModifierPressed", "ModifierReleased"}},
      {"previous with modifier and status held: the modified form (the status press comes first)",
       {{Op::kPadModifier | Op::kPadStatus}, {Op::kPadModifier | Op::kPadStatus | Op::kPadPrevA}},
       {"ModifiedPrevA", "ModifierReleased"}},
      {"previous with status held",
       {{Op::kPadStatus}, {Op::kPadStatus | Op::kPadPrevA}},
       {"AltPrevA"}},
      {"status released, then cancel and decide",
       {{Op::kPadStatus}, {0}, {Op::kPadCancel}, {0}, {Op::kPadDecide}},
       {"StatusReleased", "Cancel", "Decide"}},
      {"the second pair with the modifier",
       {{Op::kPadModifier}, {Op::kPadModifier | Op::kPadNextB}, {0}, {Op::kPadPrevB}},
       {"ModifierPressed", "ModifiedNextB", "ModifierReleased", "PrevB"}},
      {"the secondary pointer button", {{0, 0x2}, {0, 0}}, {"Secondary"}},
  };
  for (const Case& c : cases) {
    operation_->calls.clear();
    Run(c.frames);
    Run(Hold(0, 2));
    EXPECT_EQ(operation_->calls, c.calls) << c.name;
  }
}

TEST_F(MapControllerOperationTest, HandlersSeeTheUnitUnderTheCursorAndFollowTheMasks) {
  map_->SetCursorCell({5, 5});
  Run({{MapControllerOperation::kPadDecide}, {0}});
  ASSERT_EQ(operation_->calls, (std::vector<std::string>{"Decide"}));
  EXPECT_EQ(operation_->lastUnit, world_->Labelled("P"));
  map_->SetCursorCell({1, 1});
  Run({{MapControllerOperation::kPadDecide}, {0}});
  EXPECT_EQ(operation_->lastUnit, nullptr);

  operation_->calls.clear();
  operation_->buttonMask = ~MapControllerOperation::kPadDecide;
  Run({{MapControllerOperation::kPadDecide}, {0}, {MapControllerOperation::kPadCancel}, {0}});
  EXPECT_EQ(operation_->calls, (std::vector<std::string>{"Cancel"})) << "decide is masked off";

  // While the cursor is on its way the buttons wait.
  operation_->buttonMask = 0xFFFFFFFFu;
  operation_->calls.clear();
  Run({{MapControllerOperation::kPadRight},
       {MapControllerOperation::kPadRight | MapControllerOperation::kPadDecide}});
  EXPECT_TRUE(operation_->calls.empty());
  Run(Hold(0, 12));
}

TEST_F(MapControllerOperationTest, APointerClickMovesTheCursorButADragDoesNot) {
  // Without a 3-D camera the pointer's x is the ground's x.
  MapControllerOperation::SetPointerDragState(2);
  Run({{0, 0x1, 75.0f, 0.0f}, {0, 0, 75.0f, 0.0f}});
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2})) << "the release that ends a drag";
  Run({{0, 0x1, 75.0f, 0.0f}, {0, 0, 75.0f, 0.0f}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 0}));
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 0);
  // The cursor locked: the click is taken but the cursor stays.
  MapControllerOperation::SetPointerDragState(1);
  operation_->operationFlags |= MapControllerOperation::kFlagCursorLocked;
  Run({{0, 0x1, 25.0f, 0.0f}, {0, 0, 25.0f, 0.0f}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 0}));
}

TEST_F(MapControllerOperationTest, DragsScrollTheCameraAndTheNextCursorMoveBringsItBack) {
  // The camera control without an engine camera keeps its own position.
  camera_ = std::make_unique<CameraControl>(nullptr);
  SetCameraControl(camera_.get());
  camera_->ClampToMap(map_);
  const GroundRect clamp = camera_->GetClampRect();
  const dav::math::Vector3 home{(clamp.minX + clamp.maxX) / 2, 2000.0f,
                                (clamp.minZ + clamp.maxZ) / 2};
  camera_->MoveTo(home, true);
  const dav::math::Vector3 start = camera_->GetStoredPosition();
  ASSERT_GT(clamp.maxX - start.x, 12.0f) << "room to scroll";
  // A drag of 12 units to the left moves the camera 12 units right.
  Run({{0, 0x1, 50.0f, 50.0f}, {0, 0x1, 50.0f, 50.0f, -12.0f, 0.0f}});
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 2);
  EXPECT_TRUE(MapControllerOperation::IsCameraScrolled());
  EXPECT_NEAR(camera_->GetStoredPosition().x - start.x, 12.0f, 1e-3f);
  // The release ends the drag without moving the cursor.
  Run({{0, 0, 50.0f, 50.0f}});
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2}));
  // The wheel zooms: the camera rises.
  const float height = camera_->GetStoredPosition().y;
  Run({{0, 0, 50.0f, 50.0f, 0.0f, 0.0f, -2.0f}});
  EXPECT_GT(camera_->GetStoredPosition().y, height);
  // A cursor step brings the camera back where the scroll began.
  Run({{MapControllerOperation::kPadRight}});
  EXPECT_FALSE(MapControllerOperation::IsCameraScrolled());
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 0);
  EXPECT_NEAR(camera_->GetStoredPosition().x, start.x, 1e-3f);
  Run(Hold(0, 12));
}

// The same map with the top state of the player phase in place of the
// recording one.
class FirstCommandOperationTest : public MapControllerOperationTest {
 protected:
  void SetUp() override {
    MapControllerOperationTest::SetUp();
    if (HasFatalFailure()) return;
    registry_.DestroyTasks();
    operation_ = nullptr;
    first_ = new FirstCommandOperation();
    first_->SetStage(world_->GetStage());
    registry_.AddTask(first_, 0);
    registry_.MergeNewTasks();
    // The menus draw with the resident command pop-up.
    MoveTest::PutCommandLayout();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    for (int frame = 0; frame < 10 && !manager.IsPackageReady("command"); ++frame)
      manager.UpdateNoInput(0.0f);
    // The system menu's layout, as the map's layout package hands it over.
    manager.AddLayout(reinterpret_cast<const uint8_t*>(systemZip_.data()), systemZip_.size(),
                      SystemCommandMenu::kLayoutName);
    ASSERT_TRUE(MoveTest::WaitForLayout(SystemCommandMenu::kLayoutName));
  }
  void TearDown() override {
    MapControllerOperationTest::TearDown();
    MoveTest::EndCommandInput();
    TroopsInformation::ClearAllUnitsList();
    MoveTest::UnloadCommandLayout();
  }
  // The menu window once it has opened (a few frames at most), or null.
  CommandMenu* OpenedMenu() {
    for (int i = 0; i < 30; ++i) {
      auto* menu = dynamic_cast<CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
      if (menu != nullptr && menu->IsOpened()) return menu;
      Run(Hold(0, 1));
    }
    return nullptr;
  }
  int32_t HelpLine() {
    int32_t id = -2;
    int32_t hide = 0;
    first_->GetInformationMessageId(&id, &hide);
    return id;
  }

  FirstCommandOperation* first_ = nullptr;
  const std::string systemZip_ = LayoutSample::BuildSystemCommandPackage();
};

TEST_F(FirstCommandOperationTest, DecideOpensTheSystemMenuOnAnEmptyCellAndTheUnitsMenuOnAUnit) {
  using Op = MapControllerOperation;
  EXPECT_EQ(HelpLine(), 4580);
  Run({{Op::kPadDecide}, {0}});
  using Item = FirstCommandOperation::SystemMenuItem;
  const std::vector<Item> system = {{0, {}},           {2, {}},  {15, {}}, {8, {11, 9, 12, 10, 13}},
                                    {3, {4, 5, 6, 7}}, {16, {}}, {23, {}}, {17, {}},
                                    {14, {}},          {18, {}}};
  EXPECT_EQ(first_->GetSystemMenu(), system);
  EXPECT_FALSE(first_->HasCommandMenu());
  auto* window = dynamic_cast<SystemCommandMenu*>(registry_.FindTask(SystemCommandMenu::kTypeId));
  ASSERT_NE(window, nullptr);
  for (int i = 0; i < 60 && window->GetMenuState() != SystemCommandMenu::kCommands; ++i)
    Run(Hold(0, 1));
  ASSERT_EQ(window->GetMenuState(), SystemCommandMenu::kCommands);
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr) << "not the pop-up list";
  ASSERT_EQ(window->GetItemCount(), system.size()) << "the top-level items";
  EXPECT_EQ(window->GetItems()[3].id, 8);
  // The lists' sub-list opens in place; cancel closes it, cancel again the
  // menu.
  for (int i = 0; i < 3; ++i) Run({{Op::kPadDown}, {0}});
  Run({{Op::kPadDecide}, {0}});
  EXPECT_TRUE(window->IsSubListOpen());
  for (int i = 0; i < 60 && window->GetMenuState() != SystemCommandMenu::kSubCommands; ++i)
    Run(Hold(0, 1));
  Run({{Op::kPadCancel}, {0}});
  for (int i = 0; i < 60 && window->GetMenuState() != SystemCommandMenu::kCommands; ++i)
    Run(Hold(0, 1));
  Run({{Op::kPadCancel}, {0}});
  for (int i = 0; i < 60 && registry_.FindTask(SystemCommandMenu::kTypeId) != nullptr; ++i)
    Run(Hold(0, 1));
  EXPECT_EQ(registry_.FindTask(SystemCommandMenu::kTypeId), nullptr);

  Unit* unit = world_->Labelled("P");
  map_->SetCursorCell(unit->cell);
  EXPECT_EQ(HelpLine(), 4590);
  Run({{Op::kPadDecide}, {0}});
  ASSERT_TRUE(first_->HasCommandMenu());
  // A lone unit without pilot, in the air over the plain: it moves, lands
  // or waits; its raid group's range is shown.
  EXPECT_EQ(first_->GetCommandMenu().Ids(),
            (std::vector<uint16_t>{UnitCommand::kMove, UnitCommand::kLand, UnitCommand::kStatus,
                                   UnitCommand::kWait}));
  // By the next frame the range of its raid group (the unit alone) is
  // computed: nothing is pending and the range holds the unit's cell.
  EXPECT_TRUE(first_->GetPendingRangeUnits().empty());
  EXPECT_FALSE(first_->IsRangeRunning());
  EXPECT_NE(std::find(first_->GetRangeCells().begin(), first_->GetRangeCells().end(), unit->cell),
            first_->GetRangeCells().end());
  unit->state |= Unit::kStateFinished;
  EXPECT_EQ(HelpLine(), 4581);
  unit->state &= ~Unit::kStateFinished;
}

TEST_F(FirstCommandOperationTest, AClickRightAfterThePointerMovedOpensTheMenuOfTheCursorsUnit) {
  // The map's camera (no engine camera: it keeps its own position).
  camera_ = std::make_unique<CameraControl>(nullptr);
  SetCameraControl(camera_.get());
  camera_->ClampToMap(map_);
  const GroundRect clamp = camera_->GetClampRect();
  camera_->MoveTo({(clamp.minX + clamp.maxX) / 2, 2000.0f, (clamp.minZ + clamp.maxZ) / 2}, true);
  const dav::math::Vector3 start = camera_->GetStoredPosition();
  // Without a 3-D camera the pointer's x is the ground's x: the unit goes
  // to the first row, where the pointer reaches it.
  Unit* unit = world_->Labelled("P");
  ASSERT_TRUE(map_->MoveUnitTo(unit, 5, 0, false, 0, false));
  ASSERT_EQ(unit->cell, (CellPos{5, 0}));
  map_->SetCursorCell(unit->cell);
  // The pointer rested at the screen's lower edge; it is brought to the
  // unit and pressed at once, so the press's frame carries the motion.
  Run({{0, 0, 55.0f, 1000.0f}});
  Run({{0, 0x1, 55.0f, 5.0f, 0.0f, -995.0f}, {0, 0, 55.0f, 5.0f}});
  EXPECT_NE(OpenedMenu(), nullptr) << "the click opens the unit's menu";
  EXPECT_EQ(MapControllerOperation::GetPointerDragState(), 0);
  EXPECT_NEAR(camera_->GetStoredPosition().z, start.z, 1e-3f) << "no scroll";
  EXPECT_FALSE(MapControllerOperation::IsCameraScrolled());
}

TEST_F(FirstCommandOperationTest, TheSecondButtonMovesTheCursorOrShowsItsUnitUntilThePhaseEnds) {
  // Without a 3-D camera the pointer's x is the ground's x (row 0).
  Unit* unit = world_->Labelled("P");
  ASSERT_TRUE(map_->MoveUnitTo(unit, 5, 0, false, 0, false));
  map_->SetCursorCell(unit->cell);
  struct Case {
    const char* what;
    bool phaseEnd;
    float x;
    CellPos cursor;
    bool information;
  };
  const Case cases[] = {
      {"the phase ends: the click is ignored", true, 25.0f, {5, 0}, false},
      {"another cell: the cursor goes there", false, 25.0f, {2, 0}, false},
      {"the cursor's empty cell: its terrain (closed at once here: no layout)",
       false,
       25.0f,
       {2, 0},
       false},
      {"back to the unit", false, 55.0f, {5, 0}, false},
      {"the cursor's unit: its information", false, 55.0f, {5, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.phaseEnd) {
      registry_.SetFlags(TaskRegistry::kFlagPhaseEnd);
    } else {
      registry_.ClearFlags(TaskRegistry::kFlagPhaseEnd);
    }
    Run({{0, 0x2, c.x, 0.0f}, {0, 0, c.x, 0.0f}});
    Run(Hold(0, 12));
    EXPECT_EQ(map_->GetCursorCell(), c.cursor);
    EXPECT_EQ(registry_.FindTask(RDownInformation::kTypeId) != nullptr, c.information);
    if (c.phaseEnd) {
      // Nor does the decide button open the unit's menu.
      Run({{MapControllerOperation::kPadDecide}, {0}});
      EXPECT_FALSE(first_->HasCommandMenu());
      EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
    }
  }
}

TEST_F(FirstCommandOperationTest, TheStatusButtonShowsTheCursorsUnitsStatus) {
  using Op = MapControllerOperation;
  const auto panel = [this] {
    return dynamic_cast<StatusPanel*>(registry_.FindTask(StatusPanel::kTypeId));
  };
  // On an empty cell: nothing.
  Run({{Op::kPadStatus}, {0}});
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(registry_.FindTask(MoveCursor::kTypeId), nullptr);
  // On the unit: the cursor goes to it and its panel opens, told it came
  // from the top state; the press alone opens nothing.
  Unit* unit = world_->Labelled("P");
  map_->SetCursorCell(unit->cell);
  Run({{Op::kPadStatus}});
  EXPECT_EQ(panel(), nullptr);
  Run({{0}});
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->GetShownUnit(), unit);
  EXPECT_EQ(panel()->GetValue(), 1);
  EXPECT_TRUE(panel()->HasScreen());
  const auto* move = dynamic_cast<MoveCursor*>(registry_.FindTask(MoveCursor::kTypeId));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetTarget(), unit->cell);
  // The status screen's layouts are not loaded here: the panel ends
  // instead of holding the input.
  Run(Hold(0, 3));
  EXPECT_EQ(panel(), nullptr);
  Run({{Op::kPadDecide}, {0}});
  EXPECT_TRUE(first_->HasCommandMenu()) << "the input is back with the top state";
}

TEST_F(FirstCommandOperationTest, ShortcutsAndTheSystemMenuOpenTheQuestListAndTheWarRecords) {
  InstallInformationPanelTasks();
  struct Case {
    const char* what;
    int shortcut;  // 0: the system menu's command instead
    uint16_t command;
    uint16_t type;
    bool stageMode;
  };
  const Case cases[] = {
      {"shortcut 6: the stage's quests", 6, 0, QuestList::kTypeId, true},
      {"system command 9: every quest", 0, 9, QuestList::kTypeId, false},
      {"shortcut 9: the war records", 9, 0, WarRecordsPanel::kTypeId, false},
      {"system command 16: the war records", 0, 16, WarRecordsPanel::kTypeId, false},
      {"system command 10: the captured units", 0, 10, CaptureList::kTypeId, false},
      {"system command 12: the stocked abilities", 0, 12, CharacterAbilityList::kTypeId, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shortcut != 0) {
      first_->RunShortcut(c.shortcut, false);
    } else {
      first_->OnCommandDecide(nullptr, c.command, nullptr, 0);
    }
    registry_.MergeNewTasks();
    Task* panel = registry_.FindTask(c.type);
    ASSERT_NE(panel, nullptr);
    native::testing::LogCapture log;
    if (auto* quests = dynamic_cast<QuestList*>(panel)) {
      EXPECT_EQ(quests->IsStageMode(), c.stageMode);
      // Its layout is not in this map's package: the panel says so and
      // closes instead of holding the input.
    } else if (c.command == 10 || c.command == 12) {
      // The resident lists are not loaded here: one line, and it closes.
      Run(Hold(0, 3));
      int lines = 0;
      for (const std::string& line : log.Messages()) {
        if (line.find("is not loaded; the panel closes") != std::string::npos) ++lines;
      }
      EXPECT_EQ(lines, 1) << log.Text();
    } else {
      // The war records count the campaign, which this map does not have.
      EXPECT_EQ(dynamic_cast<WarRecordsPanel*>(panel)->GetPanel(), nullptr);
      panel->End();
    }
    Run(Hold(0, 3));
    EXPECT_EQ(registry_.FindTask(c.type), nullptr);
  }
  Run({{MapControllerOperation::kPadDecide}, {0}});
  EXPECT_NE(registry_.FindTask(SystemCommandMenu::kTypeId), nullptr)
      << "the input is back with the top state";
}

// The map's resource manager as the terrain window asks it: the sample
// "terrainSuitability" package.
class TerrainLayoutSource final : public Task, public LayoutPackageSource {
 public:
  TerrainLayoutSource() : Task(TaskType::kResourceManager, false) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    if (std::string(name) != TerrainWindow::kLayoutName) return nullptr;
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  const std::string zip_ = LayoutSample::BuildTerrainWindowPackage();
};

TEST_F(FirstCommandOperationTest, TheTerrainWindowTellsTheCursorsCellAndAnyInputClosesIt) {
  using Op = MapControllerOperation;
  registry_.AddTask(new TerrainLayoutSource, 100);
  const auto terrain = [this] {
    return dynamic_cast<TerrainWindow*>(registry_.FindTask(TerrainWindow::kTypeId));
  };
  // Its entries are read on the loader's thread: real time, a minute at
  // most on a loaded machine.
  const auto setUp = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (terrain() != nullptr && !terrain()->IsSetUp() &&
           std::chrono::steady_clock::now() < until) {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
      Run(Hold(0, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return terrain() != nullptr && terrain()->IsSetUp();
  };
  using Row = TerrainWindow::Row;
  struct Case {
    const char* what;
    ScriptFrame input;
    bool closes;
  };
  const Case cases[] = {
      {"a pad button", {Op::kPadDecide}, true},
      {"the second pointer button", {0, 0x2, 25.0f, 25.0f}, true},
      {"the second stick to the right", {0, 0, 0, 0, 0, 0, 0, 0.5f, 0}, true},
      {"the second stick down", {0, 0, 0, 0, 0, 0, 0, 0, 0.5f}, true},
      {"the second stick up", {0, 0, 0, 0, 0, 0, 0, 0, -0.5f}, false},
      {"nothing", {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cancel on the empty cell (2, 2) of the plain: its sky and ground.
    Run({{Op::kPadCancel}, {0}});
    ASSERT_TRUE(setUp());
    TerrainWindow* window = terrain();
    EXPECT_EQ(window->GetCell(), (CellPos{2, 2}));
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->HasFocus());
    const TerrainWindow::Rows& rows = window->GetRows();
    EXPECT_EQ(std::vector<Row>(rows.rows.begin(), rows.rows.begin() + rows.count),
              (std::vector<Row>{{1, 0}, {2, 10}}));
    Run({c.input, {0}});
    EXPECT_EQ(terrain() != nullptr, !c.closes);
    EXPECT_EQ(registry_.FindTask(SystemCommandMenu::kTypeId), nullptr)
        << "the input went to the window";
    if (terrain() != nullptr) Run({{Op::kPadCancel}, {0}});
    ASSERT_EQ(terrain(), nullptr);
  }

  // A unit's menu: its own layer's mean value, hidden until the menu
  // shows it beside itself; the menu's close ends it.
  Unit* unit = world_->Labelled("P");
  unit->terrainLayer = 2;
  map_->SetCursorCell(unit->cell);
  Run({{Op::kPadDecide}, {0}});
  ASSERT_TRUE(first_->HasCommandMenu());
  ASSERT_NE(terrain(), nullptr);
  EXPECT_FALSE(terrain()->IsShown());
  EXPECT_FALSE(terrain()->IsInputEnabled());
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(setUp());
  EXPECT_TRUE(terrain()->IsShown());
  const TerrainWindow::Rows& rows = terrain()->GetRows();
  EXPECT_EQ(std::vector<Row>(rows.rows.begin(), rows.rows.begin() + rows.count),
            (std::vector<Row>{{2, 10}}));
  Run({{Op::kPadCancel}, {0}});
  Run(Hold(0, 2));
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  EXPECT_EQ(terrain(), nullptr);
}

// A task a unit command started, with the unit it was made for.
class CommandProbe final : public Task {
 public:
  explicit CommandProbe(Unit* unit) : subject(unit) {}
  void Update(const TaskParam&) override {}
  Unit* subject;
};

TEST_F(FirstCommandOperationTest, ConfirmOnAUnitOpensItsMenuWhichTheKeysStepAndCancelCloses) {
  using Op = MapControllerOperation;
  Unit* unit = world_->Labelled("P");
  map_->SetCursorCell(unit->cell);
  auto* overlay = new DisplayUnitInformation;
  registry_.AddTask(overlay, -10);
  Run({{Op::kPadDecide}, {0}});
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOwner(), unit);
  std::vector<uint16_t> ids;
  for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
  EXPECT_EQ(ids, first_->GetCommandMenu().Ids()) << "the unit's commands, in their order";
  EXPECT_EQ(registry_.GetFocusTask(), menu) << "the menu takes the buttons";
  EXPECT_EQ(menu->GetCurrentCommand(), UnitCommand::kMove);

  Run({{Op::kPadDown}, {0}});
  EXPECT_EQ(menu->GetCurrentCommand(), UnitCommand::kLand);
  EXPECT_EQ(map_->GetCursorCell(), unit->cell) << "the map's cursor stays with the unit";
  Run({{Op::kPadUp}, {0}});
  EXPECT_EQ(menu->GetCurrentCommand(), UnitCommand::kMove);

  Run({{Op::kPadCancel}, {0}});
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  EXPECT_EQ(registry_.GetFocusTask(), first_) << "the free cursor again";
  EXPECT_TRUE(first_->GetPendingRangeUnits().empty());
  Run(Hold(Op::kPadRight, 8));
  Run(Hold(0, 12));
  EXPECT_GT(map_->GetCursorCell().x, unit->cell.x) << "the cursor moves again";

  // A unit the stage placed leaves the overlay's attention mark alone; the
  // menu of a unit the player deployed points it at that unit.
  EXPECT_FALSE(overlay->blinkActive);
  EXPECT_EQ(overlay->blinkTarget, nullptr);
  unit->settings.flags |= Setting1::kFlagDeployed;
  map_->SetCursorCell(unit->cell);
  Run(Hold(0, 12));
  Run({{Op::kPadDecide}, {0}});
  ASSERT_TRUE(first_->HasCommandMenu());
  EXPECT_TRUE(overlay->blinkActive);
  EXPECT_EQ(overlay->blinkTarget, unit);
  Run({{Op::kPadCancel}, {0}});
}

TEST_F(FirstCommandOperationTest, MoveStartsTheDestinationSelectionForTheUnit) {
  using Op = MapControllerOperation;
  Op::SetCommandTaskFactory(UnitCommand::kMove, [](Unit* subject, Unit*, uintptr_t) -> Task* {
    return new CommandProbe(subject);
  });
  Unit* unit = world_->Labelled("P");
  map_->SetCursorCell(unit->cell);
  Run({{Op::kPadDecide}, {0}});
  ASSERT_NE(OpenedMenu(), nullptr);
  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  auto* selection = dynamic_cast<CommandProbe*>(registry_.FindTask(Op::kMoveSelectionType));
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->subject, unit);
  selection->End();

  // A command whose task is not on the map only closes the menu.
  Run({{Op::kPadDecide}, {0}});
  ASSERT_NE(OpenedMenu(), nullptr);
  Run({{Op::kPadDown}, {0}, {Op::kPadDown}, {0}, {Op::kPadDown}, {0}});
  ASSERT_EQ(OpenedMenu()->GetCurrentCommand(), UnitCommand::kWait);
  Run({{Op::kPadDecide}, {0}, {0}});
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  EXPECT_EQ(registry_.GetFocusTask(), first_);
}

// The stage the destination selections of the next test run on (the
// factories are plain functions).
Stage* gSelectionStage = nullptr;

TEST_F(FirstCommandOperationTest, AfterAMoveTheMenuWindowOffersTheNextActionAndCancelUndoesIt) {
  using Op = MapControllerOperation;
  gSelectionStage = world_->GetStage();
  Op::SetCommandTaskFactory(UnitCommand::kMove, [](Unit* subject, Unit*, uintptr_t) -> Task* {
    auto* selection = new SelectUnitDestination(subject, SelectUnitDestination::kTypeId);
    selection->SetStage(gSelectionStage);
    return selection;
  });
  Unit* unit = world_->Labelled("P");
  const CellPos home = unit->cell;
  map_->SetCursorCell(home);
  auto selection = [this] {
    return dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  };
  // Move on the unit's menu, then a cell two to the right.
  Run({{Op::kPadDecide}, {0}});
  ASSERT_NE(OpenedMenu(), nullptr);
  ASSERT_EQ(OpenedMenu()->GetCurrentCommand(), UnitCommand::kMove);
  Run({{Op::kPadDecide}, {0}});
  ASSERT_NE(selection(), nullptr);
  auto runUntil = [this](auto done) {
    for (int i = 0; i < 600 && !done(); ++i) Run(Hold(0, 1));
    return done();
  };
  ASSERT_TRUE(runUntil([&] { return selection()->GetStep() == SelectUnitDestination::kChoosing; }));
  for (int i = 0; i < 2; ++i) {
    Run(Hold(Op::kPadRight, 6));
    Run(Hold(0, 12));
  }
  ASSERT_EQ(map_->GetCursorCell(), (CellPos{static_cast<int16_t>(home.x + 2), home.y}));
  Run({{Op::kPadDecide}, {0}});
  // Once the unit stands there, the menu window asks for its next action.
  ASSERT_TRUE(runUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) != nullptr; }));
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOwner(), unit);
  EXPECT_EQ(unit->cell, (CellPos{static_cast<int16_t>(home.x + 2), home.y}));
  bool offersWait = false;
  bool offersMove = false;
  for (size_t i = 0; i < menu->GetItemCount(); ++i) {
    offersWait = offersWait || menu->GetItems()[i].id == UnitCommand::kWait;
    offersMove = offersMove || menu->GetItems()[i].id == UnitCommand::kMove;
  }
  EXPECT_TRUE(offersWait);
  EXPECT_FALSE(offersMove) << "moved already";
  EXPECT_TRUE(selection()->HasCommandMenu());
  // Cancel closes the window and puts the unit back; the choice goes on.
  Run({{Op::kPadCancel}, {0}});
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  EXPECT_EQ(unit->cell, home);
  ASSERT_NE(selection(), nullptr);
  EXPECT_FALSE(selection()->HasCommandMenu());
  ASSERT_TRUE(runUntil([&] { return selection()->GetStep() == SelectUnitDestination::kChoosing; }));

  // Again, and Wait ends the unit's action and the selection.
  Run({{Op::kPadDecide}, {0}});
  ASSERT_TRUE(runUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) != nullptr; }));
  menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kWait; ++i) {
    Run({{Op::kPadDown}, {0}});
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kWait);
  Run({{Op::kPadDecide}, {0}});
  ASSERT_TRUE(runUntil([&] { return selection() == nullptr; }));
  ASSERT_TRUE(runUntil([&] { return (unit->state & Unit::kStateFinished) != 0; }));
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  gSelectionStage = nullptr;
}

TEST_F(FirstCommandOperationTest, TheShoulderButtonsStepThroughTheMapsUnits) {
  FirstCommandOperation::Options options;
  options.stepA = 2;
  first_->SetOptions(options);
  map_->SetCursorCell({0, 0});
  Run({{MapControllerOperation::kPadNextA}, {0}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{5, 5})) << "the unit nearest to the cursor";
  // With the default (group units) the step is not this one.
  first_->SetOptions(FirstCommandOperation::Options());
  map_->SetCursorCell({0, 0});
  Run({{MapControllerOperation::kPadNextA}, {0}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{0, 0}));

  // The troops list: its empty lines are passed over, and the cursor's
  // own unit, the only one listed, has no other to step to.
  options.stepA = 3;
  first_->SetOptions(options);
  Unit* unit = world_->Labelled("P");
  TroopsInformation::AllUnitsList() = {{1, 1, nullptr}, {0, 1, unit}, {0, 0, nullptr}};
  Run({{MapControllerOperation::kPadPrevA}, {0}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), unit->cell);
  Run({{MapControllerOperation::kPadNextA}, {0}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), unit->cell);
  TroopsInformation::ClearAllUnitsList();
  map_->SetCursorCell({0, 0});
  Run({{MapControllerOperation::kPadNextA}, {0}});
  Run(Hold(0, 12));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{0, 0})) << "nothing listed, nothing to step to";
}

// The player's raid group 0 (two members) and the guests: a warship with
// a team member, a lone unit; an enemy as well.
class CycleGroupUnitsTest : public MapControllerOperationTest {
 protected:
  void SetUp() override {
    MapControllerOperationTest::SetUp();
    if (HasFatalFailure()) return;
    registry_.DestroyTasks();
    operation_ = nullptr;
    map_ = nullptr;
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    Stage* stage = world_->Build(2, cells,
                                 {{1, true, false, MoveTest::kPlayerShip, 2, 2, "GW"},
                                  {1, false, true, MoveTest::kPlayerUnit, 4, 2, "GU"},
                                  {1, true, false, MoveTest::kPlayerUnit, 8, 8, "L"},
                                  {3, true, false, MoveTest::kEnemyUnit, 10, 10, "E"}});
    ASSERT_NE(stage, nullptr);
    map_ = world_->GetMap();
    stage->SwitchMap(0);
    ASSERT_EQ(stage->GetCurrentMap(), map_);
    // The raid members of the player's first group, placed as the raid
    // sortie places them.
    Military::Buffers* player = Military::Buffers::get(0);
    ASSERT_NE(player, nullptr);
    group_ = player->getGroup(0);
    ASSERT_NE(group_, nullptr);
    group_->setArmy(Army::get(0));
    group_->setRaid(true);
    const Database::MachineSpec spec =
        Database::FindMachineSpec(Database::ParseSpecId(MoveTest::kPlayerUnit));
    for (const CellPos at : {CellPos{6, 6}, CellPos{7, 7}}) {
      Military::Member* member = player->allocMember();
      Military::Machine* machine = player->allocMachine();
      ASSERT_TRUE(member != nullptr && machine != nullptr);
      machine->setSpec(spec, false);
      member->setMachine(machine, false, nullptr, false);
      ASSERT_TRUE(group_->teams[0].setMember(static_cast<int>(members_.size()), member));
      members_.push_back(member);
      auto* unit = new Unit(member);
      ASSERT_TRUE(stage->RegisterUnit(unit));
      ASSERT_TRUE(map_->PlaceObject(unit, at.x, at.y, false, 0, false, false));
      ASSERT_EQ(unit->cell, at);
    }
    first_ = new FirstCommandOperation();
    first_->SetStage(stage);
    registry_.AddTask(first_, 0);
    registry_.MergeNewTasks();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    world_->Build(2, {{MoveTest::kPlainCell}}, {});
    for (Military::Member* member : members_) member->release();
    if (group_ != nullptr) group_->release();
    MapControllerOperationTest::TearDown();
  }
  // One shoulder button's press and release, then the frames until the
  // cursor's move (a pause on the map, then 0.1 s) is over.
  void Step(uint32_t button) {
    Run({{button}, {0}});
    for (int i = 0; i < 600 && registry_.FindTask(MoveCursor::kTypeId) != nullptr; ++i)
      Run(Hold(0, 1));
    ASSERT_EQ(registry_.FindTask(MoveCursor::kTypeId), nullptr);
  }

  FirstCommandOperation* first_ = nullptr;
  Military::Group* group_ = nullptr;
  std::vector<Military::Member*> members_;
};

TEST_F(CycleGroupUnitsTest, TheShoulderButtonsStepThroughGroupsThenWrapToTheOtherFinishedState) {
  using Op = MapControllerOperation;
  world_->Labelled("GU")->state |= Unit::kStateFinished;
  // Unfinished, in group order: the raid members (6, 6) and (7, 7), the
  // guest warship (2, 2) (its finished team member skipped), the lone
  // guest (8, 8). Finished: the guest's team member (4, 2).
  struct Case {
    const char* name;
    CellPos from;
    uint32_t button;
    CellPos to;
  };
  const std::vector<Case> cases = {
      {"to the next raid member", {6, 6}, Op::kPadNextA, {7, 7}},
      {"from the player's groups to the guests'", {7, 7}, Op::kPadNextA, {2, 2}},
      {"back to the player's last", {2, 2}, Op::kPadPrevA, {7, 7}},
      {"past the last unfinished: round to the finished", {8, 8}, Op::kPadNextA, {4, 2}},
      {"past the last finished: round to the unfinished", {4, 2}, Op::kPadNextA, {6, 6}},
      {"before the first: round to the last finished", {6, 6}, Op::kPadPrevA, {4, 2}},
      {"an empty cell: the first unfinished", {0, 0}, Op::kPadNextA, {6, 6}},
      {"an enemy: the first unfinished", {10, 10}, Op::kPadPrevA, {6, 6}},
  };
  for (const Case& c : cases) {
    map_->SetCursorCell(c.from);
    Step(c.button);
    EXPECT_EQ(map_->GetCursorCell(), c.to) << c.name;
  }
  // With every unit done, an empty cell leads to the first finished one;
  // units aboard or carrying a rider are passed over.
  for (const auto& unit : world_->GetStage()->GetUnits()) unit->state |= Unit::kStateFinished;
  map_->SetCursorCell({0, 0});
  Step(Op::kPadNextA);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{6, 6}));
  map_->GetUnitAtCursor(false)->state |= Unit::kStateAboard;
  map_->SetCursorCell({0, 0});
  Step(Op::kPadNextA);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 7}));
}

// The unit's menu marks the opponents its weapons reach now, and only
// while the menu is open.
TEST_F(FirstCommandOperationTest, TheUnitsMenuMarksTheTargetsInReach) {
  const std::vector<std::vector<uint16_t>> cells(12,
                                                 std::vector<uint16_t>(12, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P", "G1300C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 5, 6, "near", "G1400C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 10, 10, "far", "G1400C00100"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  first_->SetStage(world_->GetStage());
  Unit* unit = world_->Labelled("P");
  Unit* nearUnit = world_->Labelled("near");
  ASSERT_NE(nearUnit, nullptr);
  ASSERT_TRUE(unit->HasTargetInRange(nearUnit, false, true));
  map_->SetCursorCell(unit->cell);
  Run({{MapControllerOperation::kPadDecide}, {0}});
  ASSERT_NE(OpenedMenu(), nullptr);
  auto* markers = dynamic_cast<LockonEffectRenderer*>(
      registry_.FindTask(MapControllerOperation::kLockonMarkerType));
  ASSERT_NE(markers, nullptr);
  EXPECT_TRUE(markers->HasTarget(nearUnit));
  EXPECT_FALSE(markers->HasTarget(world_->Labelled("far")));
  EXPECT_EQ(markers->GetTargets().size(), 1u);
  // Drawn once the marker has started, over the enemy's footprint.
  Run(Hold(0, 3));
  EXPECT_NE(markers->GetTargets()[0].state, LockonEffectRenderer::kWaiting);

  Run({{MapControllerOperation::kPadCancel}, {0}});
  Run(Hold(0, 1));
  EXPECT_EQ(registry_.FindTask(MapControllerOperation::kLockonMarkerType), nullptr);
}

// A warship group (the ship at (3, 3), two members beside it) and two
// enemies within the group's reach; the group attack goes from the ship's
// menu through the selection's group form to the forecast and back.
TEST_F(FirstCommandOperationTest, TheWarshipsGroupAttackChoosesTargetsStepByStep) {
  using Op = MapControllerOperation;
  using Sel = SelectAttackTarget;
  const std::vector<std::vector<uint16_t>> cells(12,
                                                 std::vector<uint16_t>(12, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerShip, 3, 3, "ship", "G1300C00300"},
                           {0, false, true, MoveTest::kPlayerUnit, 4, 3, "m1", "G1300C00100"},
                           {0, false, false, MoveTest::kPlayerUnit, 3, 4, "m2", "G1300C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 2, 3, "e1", "G1400C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 3, 1, "e2", "G1400C00100"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  first_->SetStage(world_->GetStage());
  Sel::SetForecastFactory(&MakePlayerForecast);
  struct Reset {
    ~Reset() { Sel::SetForecastFactory(nullptr); }
  } reset;
  Unit* ship = world_->Labelled("ship");
  Unit* e1 = world_->Labelled("e1");
  Unit* e2 = world_->Labelled("e2");
  const std::vector<Unit*> members{world_->Labelled("m1"), world_->Labelled("m2")};
  {
    std::vector<Unit*> partners;
    std::vector<Unit*> targets;
    ASSERT_TRUE(CollectGroupAttackPartners(ship, &partners, &targets));
    ASSERT_EQ(partners.size(), 2u);
    ASSERT_EQ(targets.size(), 2u);
  }
  map_->SetCursorCell(ship->cell);
  Run({{Op::kPadDecide}, {0}});
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kGroupAttack; ++i) {
    Run({{Op::kPadDown}, {0}});
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kGroupAttack);
  Run({{Op::kPadDecide}, {0}});

  Sel* selection = nullptr;
  auto settle = [&] {
    for (int i = 0; i < 120; ++i) {
      Run(Hold(0, 1));
      selection = dynamic_cast<Sel*>(registry_.FindTask(Sel::kTypeId));
      if (selection != nullptr && map_->IsCursorIdle(true) &&
          registry_.FindTask(MoveCursor::kTypeId) == nullptr)
        break;
    }
    Run(Hold(0, 2));
  };
  auto menuIds = [&] {
    std::vector<uint16_t> ids;
    CommandMenu* m = OpenedMenu();
    if (m != nullptr) {
      for (const CommandMenu::Item& item : m->GetItems()) ids.push_back(item.id);
    }
    return ids;
  };
  auto choose = [&](uint16_t id) {
    CommandMenu* m = OpenedMenu();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 8 && m->GetCurrentCommand() != id; ++i) Run({{Op::kPadDown}, {0}});
    ASSERT_EQ(m->GetCurrentCommand(), id);
    Run({{Op::kPadDecide}, {0}});
  };
  settle();
  ASSERT_NE(selection, nullptr) << "the group form opens the selection at once";
  auto* source = dynamic_cast<AttackWeaponSource*>(registry_.FindTask(AttackWeaponSource::kTypeId));
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->IsGroupCell(e1->cell));
  EXPECT_FALSE(source->IsGroupCell(members[0]->cell));
  EXPECT_EQ(selection->GetGroupKind(), AttackChoice::kWarshipGroup);
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_EQ(selection->GetGroupCount(), 2);
  EXPECT_EQ(map_->GetCursorCell(), e1->cell) << "the nearest group target";
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeSkill);
  // The cursor counts the targets locked of those the group may lock; the
  // side panel shows the warship's ranged kind, the captain's reach, the
  // group's power and the targets left to lock.
  EXPECT_EQ(map_->GetCursor()->lockCount, 0);
  EXPECT_EQ(map_->GetCursor()->lockMax, 2);
  PlayerGroupAttackPanel* panel = selection->GetGroupPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(registry_.FindTask(PlayerGroupAttackPanel::kTypeId), panel);
  EXPECT_TRUE(panel->IsRanged());
  EXPECT_EQ(panel->GetLock(), 2);
  EXPECT_EQ(panel->GetPower(), selection->GetGroupPower());
  {
    int32_t power = 0;
    for (const Unit* u : {ship, members[0], members[1]})
      power += u->GetUsableWeapon(1).getPower(false);
    EXPECT_GT(power, 0);
    EXPECT_EQ(selection->GetGroupPower(), power);
  }
  ASSERT_NE(selection->GetTargetMarker(), nullptr);
  EXPECT_TRUE(selection->GetTargetMarker()->HasTarget(e1));
  // The members blink while the player points.
  bool hidden = false;
  bool shownAgain = false;
  for (int i = 0; i < 120 && !shownAgain; ++i) {
    Run(Hold(0, 1));
    const bool visible = (members[0]->drawFlags & Unit::kDrawVisible) != 0;
    if (!visible) hidden = true;
    if (hidden && visible) shownAgain = true;
  }
  EXPECT_TRUE(hidden && shownAgain);

  // A member's cell is no group target.
  map_->SetCursorCell(members[1]->cell);
  Run(Hold(0, 2));
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack);
  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget) << "refused";
  map_->SetCursorCell(e1->cell);
  Run(Hold(0, 2));

  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(selection->GetMode(), Sel::kGroupTargetChosen);
  EXPECT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{e1});
  EXPECT_EQ(map_->GetCursor()->lockCount, 1);
  EXPECT_EQ(panel->GetLock(), 1);
  EXPECT_EQ(menuIds(), (std::vector<uint16_t>{Sel::kMoreTargetsItem, Sel::kAttackItem,
                                              CommandMenu::kCloseCommand}));
  choose(Sel::kMoreTargetsItem);
  settle();
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_EQ(e1->drawFlags & Unit::kDrawBright, 0) << "a chosen target is dimmed";
  EXPECT_EQ(map_->GetCursorCell(), e2->cell) << "the next nearest lit target";
  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(selection->GetChosenTargets(), (std::vector<Unit*>{e1, e2}));
  EXPECT_EQ(menuIds(),
            (std::vector<uint16_t>{Sel::kAttackItem, CommandMenu::kCloseCommand, Sel::kUndoItem}))
      << "no target left to add; undo once two are in";

  // Closing the menu drops the last target; cancel then returns to the
  // menu of the first.
  Run({{Op::kPadCancel}, {0}});
  Run(Hold(0, 2));
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{e1});
  EXPECT_NE(e2->drawFlags & Unit::kDrawBright, 0);
  Run({{Op::kPadCancel}, {0}});
  EXPECT_EQ(selection->GetMode(), Sel::kGroupTargetChosen);
  EXPECT_EQ(menuIds().size(), 3u);
  choose(Sel::kMoreTargetsItem);
  settle();
  Run({{Op::kPadDecide}, {0}});
  ASSERT_EQ(selection->GetChosenTargets().size(), 2u);
  // Undo drops both.
  choose(Sel::kUndoItem);
  Run(Hold(0, 2));
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_TRUE(selection->GetChosenTargets().empty());
  EXPECT_NE(e1->drawFlags & Unit::kDrawBright, 0);

  // Attack: the forecast holds the whole group against the chosen target.
  map_->SetCursorCell(e2->cell);
  Run(Hold(0, 2));
  Run({{Op::kPadDecide}, {0}});
  choose(Sel::kAttackItem);
  Run(Hold(0, 2));
  auto* stack = dynamic_cast<BattleUnitStack*>(registry_.FindTask(BattleUnitStack::kType));
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(registry_.FindTask(Sel::kForecastType), nullptr);
  EXPECT_NE(stack->GetFlags() & BattleUnitStack::kFlagGroupA, 0);
  std::vector<Unit*> attackers;
  for (int i = 0; stack->GetAttackerSideEntry(i) != nullptr; ++i) {
    const BattleStackEntry* e = stack->GetAttackerSideEntry(i);
    attackers.push_back(static_cast<Unit*>(e->unit));
    EXPECT_TRUE(static_cast<bool>(e->weapon)) << "every attacker has its weapon";
  }
  EXPECT_EQ(attackers, (std::vector<Unit*>{ship, members[0], members[1]}));
  ASSERT_NE(stack->GetTargetSideEntry(0), nullptr);
  EXPECT_EQ(stack->GetTargetSideEntry(0)->unit, e2);
  EXPECT_EQ(stack->GetTargetSideEntry(1), nullptr) << "the one target chosen";
  EXPECT_EQ(stack, selection->GetStack()) << "the stack the selection filled";
  for (Unit* m : members) EXPECT_NE(m->drawFlags & Unit::kDrawVisible, 0);

  // Cancelling the forecast brings the menu back with the target kept.
  for (int i = 0; i < 120 && registry_.FindTask(Sel::kForecastType) != nullptr; ++i) {
    Run({{Op::kPadCancel}, {0}});
  }
  EXPECT_EQ(registry_.FindTask(Sel::kForecastType), nullptr);
  EXPECT_EQ(menuIds().size(), 3u);
  EXPECT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{e2});
  // Close, then cancel past the first step: the group attack ends.
  Run({{Op::kPadCancel}, {0}});
  Run(Hold(0, 2));
  EXPECT_TRUE(selection->GetChosenTargets().empty());
  EXPECT_EQ(map_->GetCursor()->lockCount, 0) << "the dropped target is counted off";
  EXPECT_EQ(panel->GetLock(), 2);
  Run({{Op::kPadCancel}, {0}});
  Run(Hold(0, 3));
  EXPECT_EQ(registry_.FindTask(Sel::kTypeId), nullptr);
  EXPECT_EQ(registry_.FindTask(AttackWeaponSource::kTypeId), nullptr);
  EXPECT_EQ(registry_.GetFocusTask(), first_);
  EXPECT_EQ(map_->GetCursor()->lockMax, 0) << "the counters go with the selection";
  // The panel fades out and ends.
  Run(Hold(0, 20));
  EXPECT_EQ(registry_.FindTask(PlayerGroupAttackPanel::kTypeId), nullptr);
  for (Unit* m : members) EXPECT_NE(m->drawFlags & Unit::kDrawVisible, 0);

  // Again, on both targets, and the forecast confirmed on the map: the
  // battle is fought by the whole group and the warship has made its
  // group attack.
  map_->SetCursorCell(ship->cell);
  Run({{Op::kPadDecide}, {0}});
  menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kGroupAttack; ++i) {
    Run({{Op::kPadDown}, {0}});
  }
  Run({{Op::kPadDecide}, {0}});
  settle();
  ASSERT_NE(selection, nullptr);
  Run({{Op::kPadDecide}, {0}});
  choose(Sel::kMoreTargetsItem);
  settle();
  Run({{Op::kPadDecide}, {0}});
  ASSERT_EQ(selection->GetChosenTargets(), (std::vector<Unit*>{e1, e2}));
  choose(Sel::kAttackItem);
  Run(Hold(0, 2));
  stack = dynamic_cast<BattleUnitStack*>(registry_.FindTask(BattleUnitStack::kType));
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(stack->GetTargetSideEntry(1), nullptr);
  EXPECT_EQ(stack->GetTargetSideEntry(1)->unit, e2);
  for (int i = 0; i < 120 && registry_.FindTask(Sel::kForecastType) != nullptr; ++i) {
    Run({{Op::kPadModifier}, {0}});
  }
  EXPECT_EQ(registry_.FindTask(Sel::kForecastType), nullptr);
  EXPECT_NE(registry_.FindTask(TaskType::kBattleControl), nullptr);
  EXPECT_NE(ship->state & (1u << 17), 0u) << "no second group attack this turn";
  EXPECT_EQ(registry_.FindTask(Sel::kTypeId), nullptr);
  EXPECT_EQ(registry_.FindTask(AttackWeaponSource::kTypeId), nullptr);
}

// The warship group's attack on two units and an enemy warship: the
// group's markers from the menu stand over the targets still to choose,
// the pointed one's own marker in their place; a warship takes the aimed
// look and its tint; once a target that is no warship is chosen, warships
// may not join it, and they come back when it is undone.
TEST_F(FirstCommandOperationTest, TheGroupAttacksMarksFollowThePointedAndTheChosenTargets) {
  using Op = MapControllerOperation;
  using Sel = SelectAttackTarget;
  const std::vector<std::vector<uint16_t>> cells(12,
                                                 std::vector<uint16_t>(12, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerShip, 3, 3, "ship", "G1300C00300"},
                           {0, false, true, MoveTest::kPlayerUnit, 4, 3, "m1", "G1300C00100"},
                           {0, false, false, MoveTest::kPlayerUnit, 3, 4, "m2", "G1300C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 2, 3, "e1", "G1400C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 3, 1, "e2", "G1400C00100"},
                           {3, true, false, MoveTest::kEnemyShip, 5, 2, "s", "G1400C00100"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  first_->SetStage(world_->GetStage());
  Sel::SetForecastFactory(&MakePlayerForecast);
  struct Reset {
    ~Reset() { Sel::SetForecastFactory(nullptr); }
  } reset;
  Unit* ship = world_->Labelled("ship");
  Unit* e1 = world_->Labelled("e1");
  Unit* e2 = world_->Labelled("e2");
  Unit* s = world_->Labelled("s");
  {
    std::vector<Unit*> partners;
    std::vector<Unit*> targets;
    ASSERT_TRUE(CollectGroupAttackPartners(ship, &partners, &targets));
    ASSERT_EQ(partners.size(), 2u);
    std::sort(targets.begin(), targets.end());
    std::vector<Unit*> expected{e1, e2, s};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(targets, expected) << "the enemy warship is in the group's reach";
  }
  map_->SetCursorCell(ship->cell);
  Run({{Op::kPadDecide}, {0}});
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kGroupAttack; ++i) {
    Run({{Op::kPadDown}, {0}});
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kGroupAttack);
  Run({{Op::kPadDecide}, {0}});
  Sel* selection = nullptr;
  const auto settle = [&] {
    for (int i = 0; i < 120; ++i) {
      Run(Hold(0, 1));
      selection = dynamic_cast<Sel*>(registry_.FindTask(Sel::kTypeId));
      if (selection != nullptr && map_->IsCursorIdle(true) &&
          registry_.FindTask(MoveCursor::kTypeId) == nullptr)
        break;
    }
    Run(Hold(0, 2));
  };
  // The cursor stepped by the pad one cell at a time.
  const auto step = [&](uint32_t pad, int count) {
    for (int i = 0; i < count; ++i) {
      Run(Hold(pad, 6));
      settle();
    }
  };
  const auto groupMarks = [&] {
    return dynamic_cast<LockonEffectRenderer*>(
        registry_.FindTask(MapControllerOperation::kGroupLockonMarkerType));
  };
  const auto bright = [](const Unit* u) { return (u->drawFlags & Unit::kDrawBright) != 0; };
  const auto choose = [&](uint16_t id) {
    CommandMenu* m = OpenedMenu();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 8 && m->GetCurrentCommand() != id; ++i) Run({{Op::kPadDown}, {0}});
    ASSERT_EQ(m->GetCurrentCommand(), id);
    Run({{Op::kPadDecide}, {0}});
  };
  settle();
  ASSERT_NE(selection, nullptr);
  // The stage this fixture keeps outside the registry, as the map's start
  // hands it to the input states.
  selection->SetStage(world_->GetStage());
  ASSERT_EQ(map_->GetCursorCell(), e1->cell) << "the nearest group target";
  LockonEffectRenderer* marks = groupMarks();
  ASSERT_NE(marks, nullptr) << "the menu's group marks stay for the chosen group attack";
  for (Unit* t : {e1, e2, s}) EXPECT_TRUE(marks->HasTarget(t));
  EXPECT_TRUE(marks->IsUnitHidden(e1)) << "the pointed target's own marker stands in";
  EXPECT_FALSE(marks->IsUnitHidden(e2));
  EXPECT_FALSE(marks->IsUnitHidden(s));
  ASSERT_NE(selection->GetTargetMarker(), nullptr);
  EXPECT_GT(selection->GetTargetMarker()->priority, marks->priority) << "drawn over the group's";
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeSkill);

  // To the warship at (5, 2): the aimed look, its tint, its mark hidden and
  // the left target's shown again.
  step(Op::kPadRight, 3);
  step(Op::kPadUp, 1);
  ASSERT_EQ(map_->GetUnitAtCursor(true), s);
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeWeaponFollow);
  EXPECT_LT(s->pieceColor[3], 1.0f) << "the pointed warship is tinted";
  EXPECT_TRUE(marks->IsUnitHidden(s));
  EXPECT_FALSE(marks->IsUnitHidden(e1));
  ASSERT_NE(selection->GetTargetMarker(), nullptr);
  EXPECT_TRUE(selection->GetTargetMarker()->HasTarget(s));
  // Off it onto an empty cell: white again, no attack look.
  step(Op::kPadDown, 2);
  EXPECT_EQ(map_->GetUnitAtCursor(true), nullptr);
  EXPECT_EQ(s->pieceColor[3], 1.0f);
  EXPECT_FALSE(marks->IsUnitHidden(s));
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack);

  // A unit chosen first: the warship may not join it.
  map_->SetCursorCell(e1->cell);
  settle();
  Run({{Op::kPadDecide}, {0}});
  ASSERT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{e1});
  choose(Sel::kMoreTargetsItem);
  settle();
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_FALSE(bright(e1)) << "chosen";
  EXPECT_FALSE(bright(s)) << "a warship after a unit";
  EXPECT_TRUE(bright(e2));
  EXPECT_EQ(map_->GetCursorCell(), e2->cell) << "the nearest target still to choose";
  map_->SetCursorCell(s->cell);
  settle();
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack);
  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget) << "refused";
  EXPECT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{e1});
  // Cancel back to the menu, and the menu cancelled: the unit is undone and
  // the warship may be chosen again.
  Run({{Op::kPadCancel}, {0}});
  EXPECT_EQ(selection->GetMode(), Sel::kGroupTargetChosen);
  ASSERT_NE(OpenedMenu(), nullptr);
  Run({{Op::kPadCancel}, {0}});
  Run(Hold(0, 2));
  EXPECT_EQ(selection->GetMode(), Sel::kChooseGroupTarget);
  EXPECT_TRUE(selection->GetChosenTargets().empty());
  for (Unit* t : {e1, e2, s}) EXPECT_TRUE(bright(t));

  // The warship chosen first: the units may still join it.
  map_->SetCursorCell(s->cell);
  settle();
  Run({{Op::kPadDecide}, {0}});
  ASSERT_EQ(selection->GetChosenTargets(), std::vector<Unit*>{s});
  EXPECT_EQ(s->pieceColor[3], 1.0f) << "its tint goes once chosen";
  ASSERT_NE(selection->GetGroupNumbers(), nullptr) << "made for the unit chosen before";
  EXPECT_TRUE(selection->GetGroupNumbers()->GetUnits().empty()) << "a chosen warship takes none";
  choose(Sel::kMoreTargetsItem);
  settle();
  EXPECT_FALSE(bright(s));
  EXPECT_TRUE(bright(e1));
  EXPECT_TRUE(bright(e2));
  Run({{Op::kPadDecide}, {0}});
  EXPECT_EQ(selection->GetChosenTargets().size(), 2u);
}

// A raid group (its member at (3, 3) and a partner beside it) attacks an
// enemy in the partner's reach: the raid form of the same path.
TEST_F(FirstCommandOperationTest, TheRaidGroupsAttackTakesTheWholeGroup) {
  using Op = MapControllerOperation;
  using Sel = SelectAttackTarget;
  const std::vector<std::vector<uint16_t>> cells(12,
                                                 std::vector<uint16_t>(12, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "r1", "G1300C00100"},
                           {0, false, true, MoveTest::kPlayerUnit, 4, 3, "r2", "G1300C00100"},
                           {3, true, false, MoveTest::kEnemyUnit, 5, 3, "e", "G1400C00100"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  first_->SetStage(world_->GetStage());
  Sel::SetForecastFactory(&MakePlayerForecast);
  struct Reset {
    ~Reset() { Sel::SetForecastFactory(nullptr); }
  } reset;
  Unit* r1 = world_->Labelled("r1");
  Unit* r2 = world_->Labelled("r2");
  Unit* e = world_->Labelled("e");
  {
    std::vector<Unit*> partners;
    std::vector<Unit*> targets;
    ASSERT_TRUE(CollectRaidAttackPartners(r1, &partners, &targets));
    ASSERT_EQ(partners, std::vector<Unit*>{r2});
    ASSERT_EQ(targets, std::vector<Unit*>{e});
  }
  map_->SetCursorCell(r1->cell);
  Run({{Op::kPadDecide}, {0}});
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kRaidAttack; ++i) {
    Run({{Op::kPadDown}, {0}});
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kRaidAttack);
  Run({{Op::kPadDecide}, {0}});
  Sel* selection = nullptr;
  for (int i = 0; i < 120; ++i) {
    Run(Hold(0, 1));
    selection = dynamic_cast<Sel*>(registry_.FindTask(Sel::kTypeId));
    if (selection != nullptr && map_->GetCursorCell() == e->cell && map_->IsCursorIdle(true)) break;
  }
  ASSERT_NE(selection, nullptr);
  Run(Hold(0, 2));
  EXPECT_EQ(selection->GetGroupKind(), AttackChoice::kRaidGroup);
  EXPECT_EQ(selection->GetGroupCount(), 2) << "the partner and the member itself";
  EXPECT_EQ(map_->GetCursorCell(), e->cell);
  Run({{Op::kPadDecide}, {0}});
  CommandMenu* groupMenu = OpenedMenu();
  ASSERT_NE(groupMenu, nullptr);
  std::vector<uint16_t> ids;
  for (const CommandMenu::Item& item : groupMenu->GetItems()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{Sel::kAttackItem, CommandMenu::kCloseCommand}))
      << "no other target to add";
  Run({{Op::kPadDecide}, {0}});
  Run(Hold(0, 2));
  auto* stack = dynamic_cast<BattleUnitStack*>(registry_.FindTask(BattleUnitStack::kType));
  ASSERT_NE(stack, nullptr);
  EXPECT_NE(stack->GetFlags() & BattleUnitStack::kFlagGroupB, 0);
  ASSERT_NE(stack->GetAttackerSideEntry(1), nullptr);
  EXPECT_EQ(stack->GetAttackerSideEntry(0)->unit, r1);
  EXPECT_EQ(stack->GetAttackerSideEntry(1)->unit, r2);
  for (int i = 0; i < 120 && registry_.FindTask(Sel::kForecastType) != nullptr; ++i) {
    Run({{Op::kPadModifier}, {0}});
  }
  EXPECT_NE(registry_.FindTask(TaskType::kBattleControl), nullptr);
  for (Unit* u : {r1, r2}) EXPECT_NE(u->state & (1u << 17), 0u) << "the whole group has attacked";
}

}  // namespace
}  // namespace TMap
