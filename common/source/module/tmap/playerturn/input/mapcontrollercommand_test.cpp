// The input states' shared parts as the menus and the options reach them:
// the task each unit command starts, the group's command range behind the
// group attack, the sticks' camera function, and the input that waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/input.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr float kCommandTestFrame = 1.0f / 59.94f;

// A task a command's maker made, and what the maker was given.
class MadeTaskProbe final : public Task {
 public:
  void Update(const TaskParam&) override {}
};
struct MadeTask {
  uint16_t command;
  Unit* subject;
  uintptr_t data;
  Task* task;
};
std::vector<MadeTask>* gMade = nullptr;

template <uint16_t Id>
Task* ProbeMaker(Unit* subject, Unit*, uintptr_t data) {
  auto* task = new MadeTaskProbe;
  gMade->push_back({Id, subject, data, task});
  return task;
}
template <uint16_t... I>
void InstallProbes(std::integer_sequence<uint16_t, I...>) {
  (Op::SetCommandTaskFactory(static_cast<uint16_t>(1001 + I),
                             &ProbeMaker<static_cast<uint16_t>(1001 + I)>),
   ...);
}

// An input state that owns a group's pending units, as the top state does
// while a unit's menu is open, and builds their range every frame.
class GroupRangeOperation final : public MapControllerOperation {
 public:
  GroupRangeOperation() : MapControllerOperation(43) {}
  void Update(const TaskParam& param) override {
    MapControllerOperation::Update(param);
    UpdateCommandRange(&pending, &area, &cells);
  }
  void OnDecide(Unit*) override { ++decides; }
  std::vector<Unit*> pending;
  std::unique_ptr<RangeArea> area;
  std::vector<CellPos> cells;
  int decides = 0;
};

// A 12 x 12 plain: P rides the platform Q (the links are set by hand),
// R stands alone. The operation runs in the test's registry on that stage.
class MapControllerCommandTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P"},
                             {0, true, false, MoveTest::kPlayerUnit, 6, 5, "Q"},
                             {0, true, false, MoveTest::kPlayerUnit, 2, 8, "R"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    p_ = world_->Labelled("P");
    q_ = world_->Labelled("Q");
    r_ = world_->Labelled("R");
    ASSERT_TRUE(p_ != nullptr && q_ != nullptr && r_ != nullptr);
    operation_ = new GroupRangeOperation;
    operation_->SetStage(world_->GetStage());
    registry_.AddTask(operation_, 0);
    registry_.MergeNewTasks();
    gMade = &made_;
    UseHeldButtons();
  }
  void TearDown() override {
    q_->rider = nullptr;
    p_->mount = nullptr;
    gMade = nullptr;
    Op::ClearCommandTaskFactories();
    Input::SetDeviceSource(nullptr);
    MoveStageTest::TearDown();
  }
  void Frames(uint32_t held, int count) {
    for (int i = 0; i < count; ++i) {
      held_ = held;
      RunInputFrame(kCommandTestFrame);
    }
  }

  std::vector<MadeTask> made_;
  GroupRangeOperation* operation_ = nullptr;
  Unit* p_ = nullptr;
  Unit* q_ = nullptr;
  Unit* r_ = nullptr;
};

TEST_F(MapControllerCommandTest, EachCommandStartsItsTaskForTheTablesUnit) {
  InstallProbes(std::make_integer_sequence<uint16_t, 38>{});
  q_->rider = p_;
  p_->mount = q_;
  ASSERT_EQ(q_->GetRiderOrSelf(), p_);
  for (int kind : {16, 17, 18}) ASSERT_FALSE(r_->CanChangeForm(static_cast<uint8_t>(kind)));
  ASSERT_EQ(p_->tintFlags & 0x01, 0);
  struct Case {
    uint16_t command;
    Unit* owner;
    uintptr_t data;
    Unit* subject;  // null: nothing starts
    uintptr_t madeData;
    uint16_t type;
    bool listens;
  };
  const uint16_t none = TaskType::kNone;
  const std::vector<Case> cases = {
      // Moves go to the platform a unit rides; the rider moves on its own.
      {1001, p_, 0, q_, 0, Op::kMoveSelectionType, false},
      {1001, r_, 0, r_, 0, Op::kMoveSelectionType, false},
      {1002, q_, 0, p_, 0, Op::kRiderMoveSelectionType, false},
      {1037, p_, 0, q_, 0, Op::kMoveSelectionType, false},
      // Attack, skills, capture and irradiation act for the rider.
      {1004, q_, 0, p_, 0, none, false},
      {1004, r_, 0, r_, 0, none, false},
      {1007, q_, 0, p_, 0, none, false},
      {1025, q_, 0, p_, 0, none, false},
      {1018, q_, 0, p_, Op::kIrradiateAbility, none, false},
      // The platform's own commands.
      {1008, q_, 0, q_, 0, none, false},
      {1017, q_, 0, q_, Op::kScatterAbility, none, false},
      {1026, q_, 0, q_, 0, none, false},
      {1030, q_, 0, q_, 0, none, false},
      {1038, r_, 0, r_, 0, none, false},
      {1013, r_, 0, r_, 5, none, false},
      {1019, r_, 0, r_, 0, none, false},
      // The map moves carry their record and report back.
      {1010, r_, 77, r_, 77, Op::kVerticalMoveType, true},
      {1011, p_, 55, q_, 55, Op::kBoardingType, true},
      // Nothing: no form to change to, ids the base leaves to its
      // subclasses or to the menu, no unit.
      {1012, r_, 0, nullptr, 0, none, false},
      {1003, r_, 0, nullptr, 0, none, false},
      {1005, r_, 0, nullptr, 0, none, false},
      {1006, r_, 0, nullptr, 0, none, false},
      {1032, r_, 0, nullptr, 0, none, false},
      {1035, r_, 0, nullptr, 0, none, false},
      {1001, nullptr, 0, nullptr, 0, none, false},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.command) + " for " +
                             (c.owner != nullptr ? c.owner->settings.label : "nobody");
    made_.clear();
    operation_->OnCommandDecide(nullptr, c.command, c.owner, c.data);
    if (c.subject == nullptr) {
      EXPECT_TRUE(made_.empty()) << name;
      continue;
    }
    ASSERT_EQ(made_.size(), 1u) << name;
    EXPECT_EQ(made_[0].command, c.command) << name;
    EXPECT_EQ(made_[0].subject, c.subject) << name;
    EXPECT_EQ(made_[0].data, c.madeData) << name;
    EXPECT_EQ(made_[0].task->GetTypeId(), c.type) << name;
    EXPECT_EQ(made_[0].task->GetEventListener(), c.listens ? operation_ : nullptr) << name;
    registry_.MergeNewTasks();
    if (c.type != none) {
      EXPECT_EQ(registry_.FindTask(c.type), made_[0].task) << name;
    }
    made_[0].task->End();
    Frames(0, 1);
  }
  EXPECT_NE(p_->tintFlags & 0x01, 0) << "the group move marks the rider";

  // A second boarding while the first runs; the rider sent off while its
  // platform's move is chosen.
  operation_->OnCommandDecide(nullptr, 1011, r_, 0);
  operation_->OnCommandDecide(nullptr, 1011, r_, 0);
  ASSERT_EQ(made_.size(), 2u);
  EXPECT_EQ(made_[0].task->GetTypeId(), Op::kBoardingType);
  EXPECT_EQ(made_[1].task->GetTypeId(), Op::kSecondBoardingType);
  EXPECT_EQ(q_->drawFlags & 0x10, 0);
  operation_->OnCommandDecide(nullptr, 1001, r_, 0);
  registry_.MergeNewTasks();
  operation_->OnCommandDecide(nullptr, 1002, q_, 0);
  EXPECT_NE(q_->drawFlags & 0x10, 0);
  // A unit whose action is over waits through its rider.
  made_.clear();
  q_->state |= Unit::kStateFinished;
  operation_->OnCommandDecide(nullptr, 1019, q_, 0);
  q_->state &= ~Unit::kStateFinished;
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0].subject, p_);
}

TEST_F(MapControllerCommandTest, TheGroupRangeGrowsAUnitPerSliceAndShowsForTheGroupAttack) {
  // The expected cells: both units' raid ranges, each cell once.
  std::set<std::pair<int, int>> expected;
  for (Unit* u : {p_, r_}) {
    RangeArea area(u, u->GetRaidCommandRange(), Op::kCommandRangeBudget);
    while (!area.Step()) {
    }
    for (const CellPos& c : area.GetResults()) expected.insert({c.y, c.x});
  }
  ASSERT_GE(expected.size(), 2u);
  map_->SetCursorCell(p_->cell);
  Frames(0, 2);
  operation_->pending = {p_, r_};
  Frames(0, 1);
  ASSERT_EQ(operation_->pending, std::vector<Unit*>{p_}) << "the last unit first";
  EXPECT_EQ(registry_.FindTask(Op::kCommandRangeType), nullptr) << "not before the last unit";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (registry_.FindTask(Op::kCommandRangeType) == nullptr &&
         std::chrono::steady_clock::now() < until) {
    Frames(0, 1);
  }
  auto* range = dynamic_cast<CommandRangeRenderer*>(registry_.FindTask(Op::kCommandRangeType));
  ASSERT_NE(range, nullptr);
  std::vector<std::pair<int, int>> got;
  for (const CellPos& c : operation_->cells) got.push_back({c.y, c.x});
  const std::vector<std::pair<int, int>> want(expected.begin(), expected.end());
  EXPECT_EQ(got, want) << "row order, each cell once";
  EXPECT_TRUE(range->IsHidden()) << "until a group attack is focused";
  EXPECT_NE(range->options & CommandRangeRenderer::kOptionRipples, 0) << "ripples from the unit";
  EXPECT_EQ(range->GetRippleCount(), static_cast<size_t>(CommandRangeRenderer::kRippleCount));
  EXPECT_GT(range->GetRunCount(), 0u);

  // The menu's focus swaps the group range and the single attack's markers.
  auto* markers = new MadeTaskProbe;
  markers->SetTypeId(Op::kLockonMarkerType);
  registry_.AddTask(markers, Task::kPriorityLast);
  Frames(0, 2);
  operation_->OnCommandFocus(nullptr, UnitCommand::kGroupAttack, p_);
  EXPECT_FALSE(range->IsHidden());
  Frames(0, 1);
  EXPECT_EQ(markers->GetState(), Task::kSuspended);
  operation_->OnCommandFocus(nullptr, UnitCommand::kAttack, p_);
  EXPECT_TRUE(range->IsHidden());
  Frames(0, 1);
  EXPECT_NE(markers->GetState(), Task::kSuspended);
  operation_->OnCommandFocus(nullptr, UnitCommand::kRaidAttack, p_);
  EXPECT_FALSE(range->IsHidden());

  // The state's end takes the markers with it; a range built while the
  // cursor stands on no unit is not shown.
  operation_->End();
  Frames(0, 2);
  EXPECT_EQ(registry_.FindTask(Op::kLockonMarkerType), nullptr);
  operation_ = new GroupRangeOperation;
  operation_->SetStage(world_->GetStage());
  registry_.AddTask(operation_, 0);
  registry_.EndTask(Op::kCommandRangeType);
  map_->SetCursorCell({0, 0});
  operation_->pending = {r_};
  Frames(0, 3);
  EXPECT_TRUE(operation_->pending.empty());
  EXPECT_FALSE(operation_->cells.empty());
  EXPECT_EQ(registry_.FindTask(Op::kCommandRangeType), nullptr);
}

TEST_F(MapControllerCommandTest, InputWaitsWhileTheBackgroundLoads) {
  Background* background = world_->GetStage()->GetBackground();
  map_->SetCursorCell({2, 2});
  // A new background covers the screen before it loads: no steps, no
  // handlers.
  background->SetMap(nullptr, true);
  background->SetMap(map_, false);
  ASSERT_LT(background->GetState(), 10);
  Frames(Op::kPadRight, 10);
  Frames(0, 1);
  Frames(Op::kPadDecide, 1);
  Frames(0, 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2}));
  EXPECT_EQ(operation_->decides, 0);
  background->SetMap(nullptr, true);
  background->SetMap(map_, true);
  ASSERT_GE(background->GetState(), 10);
  Frames(Op::kPadDecide, 1);
  Frames(0, 1);
  EXPECT_EQ(operation_->decides, 1);
  Frames(Op::kPadRight, 8);
  Frames(0, 12);
  EXPECT_GT(map_->GetCursorCell().x, 2);
}

// The pointer as the input layer reports it: a click on the ground (without
// a 3-D camera the pointer's x is the ground's x).
class PhaseEndClickTest : public MapControllerCommandTest {
 protected:
  void Click(float x) {
    for (uint32_t held : {0x1u, 0x0u}) {
      Input::SetDeviceSource([held, x, this](Input::ButtonState& b, Input::MouseState& m, float) {
        b = Input::ButtonState{};
        MoveTest::FeedPointerButtons(m, held, pointerBefore_);
        m.x = x;
        m.y = 0.0f;
      });
      RunInputFrame(kCommandTestFrame);
    }
    UseHeldButtons();
    Frames(0, 12);
  }
  uint32_t pointerBefore_ = 0;
};

TEST_F(PhaseEndClickTest, ClicksAreDroppedOnceThePhaseIsEnding) {
  map_->SetCursorCell({2, 2});
  Op::SetPointerDragState(1);
  registry_.SetFlags(TaskRegistry::kFlagPhaseEnd);
  Click(75.0f);
  registry_.ClearFlags(TaskRegistry::kFlagPhaseEnd);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2}));
  EXPECT_EQ(Op::GetPointerDragState(), 1) << "the click was not taken";
  Click(75.0f);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 0}));
  Op::SetPointerDragState(0);
}

// The sticks scroll the camera when the options give them that function.
TEST_F(MapControllerCommandTest, TheOptionsChooseWhichStickScrollsTheCamera) {
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  const uint8_t saved[2] = {options.Get(SystemBuffer::ConfigParameter::kInputSwitch1),
                            options.Get(SystemBuffer::ConfigParameter::kInputSwitch2)};
  CameraControl camera(nullptr);
  SetCameraControl(&camera);
  camera.ClampToMap(map_);
  const GroundRect clamp = camera.GetClampRect();
  camera.MoveTo({(clamp.minX + clamp.maxX) / 2, 2000.0f, (clamp.minZ + clamp.maxZ) / 2}, true);
  Frames(0, 2);
  struct Case {
    uint8_t first;
    uint8_t second;
    float leftX;
    float rightX;
    float moved;  // the camera's x after one frame, in frames' scroll (10 units)
  };
  const Case cases[] = {
      {1, 2, 0.0f, 0.5f, 5.0f},    // the second stick scrolls (the default)
      {1, 1, 0.0f, 0.5f, 0.0f},    // neither
      {2, 1, -0.5f, 0.0f, -5.0f},  // the first
      {2, 2, 0.5f, -0.5f, 5.0f},   // both: the first wins
  };
  for (const Case& c : cases) {
    options.Set(SystemBuffer::ConfigParameter::kInputSwitch1, c.first);
    options.Set(SystemBuffer::ConfigParameter::kInputSwitch2, c.second);
    Op::ResetCameraReturnPoint();
    const float x = camera.GetStoredPosition().x;
    Input::SetDeviceSource([&c](Input::ButtonState& b, Input::MouseState& m, float) {
      b = Input::ButtonState{};
      m = Input::MouseState{};
      b.leftX = c.leftX;
      b.rightX = c.rightX;
    });
    RunInputFrame(1.0f / 59.94f);
    EXPECT_NEAR(camera.GetStoredPosition().x - x, c.moved * (1.0f / 59.94f) / 0.016683333f, 1e-2f)
        << int(c.first) << "/" << int(c.second);
    EXPECT_EQ(Op::IsCameraScrolled(), c.moved != 0.0f);
  }
  options.Set(SystemBuffer::ConfigParameter::kInputSwitch1, saved[0]);
  options.Set(SystemBuffer::ConfigParameter::kInputSwitch2, saved[1]);
  Op::ResetCameraReturnPoint();
  SetCameraControl(nullptr);
}

// The top state of the player phase with the unit's menu: Wait ends the
// unit's action.
class WaitCommandTest : public MapControllerCommandTest {
 protected:
  void SetUp() override {
    MapControllerCommandTest::SetUp();
    if (HasFatalFailure()) return;
    registry_.DestroyTasks();
    operation_ = nullptr;
    first_ = new FirstCommandOperation();
    first_->SetStage(world_->GetStage());
    registry_.AddTask(first_, 0);
    registry_.MergeNewTasks();
    ASSERT_TRUE(MoveTest::LoadCommandLayout());
  }
  void TearDown() override {
    MapControllerCommandTest::TearDown();
    MoveTest::EndCommandInput();
    TroopsInformation::ClearAllUnitsList();
    MoveTest::UnloadCommandLayout();
  }
  CommandMenu* OpenedMenu() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      auto* menu = dynamic_cast<CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
      if (menu != nullptr && menu->IsOpened()) return menu;
      Frames(0, 1);
    }
    return nullptr;
  }

  FirstCommandOperation* first_ = nullptr;
};

TEST_F(WaitCommandTest, WaitFromTheUnitsMenuEndsItsAction) {
  Op::InstallWaitCommand();
  map_->SetCursorCell(r_->cell);
  Frames(Op::kPadDecide, 1);
  Frames(0, 1);
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (size_t i = 0; i < menu->GetItems().size() && menu->GetCurrentCommand() != UnitCommand::kWait;
       ++i) {
    Frames(Op::kPadDown, 1);
    Frames(0, 1);
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kWait);
  Frames(Op::kPadDecide, 1);
  Frames(0, 1);
  registry_.MergeNewTasks();
  auto* finish =
      dynamic_cast<UnitSetFinishedAction*>(registry_.FindTask(UnitSetFinishedAction::kTypeId));
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->GetUnits(), std::vector<Unit*>{r_});
  Frames(0, 2);
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
}

}  // namespace
}  // namespace TMap
