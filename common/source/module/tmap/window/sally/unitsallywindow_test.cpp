#include "common/source/module/tmap/window/sally/unitsallywindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/sally/testsupport/sortiestage.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/module/tmap/window/testsupport/simplestatuspackage.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kUnitSallyFrame = 1.0f / 59.94f;
constexpr auto kUnitSallyWaitLimit = std::chrono::seconds(30);
// Pad bits the window reads.
constexpr uint32_t kUp = 0x04;
constexpr uint32_t kNextPage = 0x08;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kPreviousPage = 0x20;
constexpr uint32_t kStatus = 0x40;
constexpr uint32_t kDecide = 0x80;
constexpr uint32_t kCancel = 0x100;
constexpr const char* kPlayerUnit = MoveTest::kPlayerUnit;  // rides carrier platforms
constexpr const char* kPlatform = "G1300U00300";
constexpr CellPos kSallyWarshipCell{2, 4};

// The player's input state as the unit command menu reports to it.
class LaunchOperation final : public MapControllerOperation {
 public:
  LaunchOperation() : MapControllerOperation(TaskType::kNone) {}
};

// Group 0 of the sortie stage gets its warship on the map at (2, 4) and a
// master and a first team aboard it: leader L with its carrier platform P, A who has acted this
// turn and O who is already out on the map; the second team stays empty.
class UnitSallyWindowTest : public SortieStageTest {
 protected:
  void SetUp() override {
    SortieStageTest::SetUp();
    if (HasFatalFailure()) return;
    // The pad from `held_`; the pointer is not in use (no position).
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b.triggered = held_ & ~previous_;
      b.repeat = b.triggered;
      b.released = previous_ & ~held_;
      b.held = held_;
      previous_ = held_;
      Input::ClearMouseState(m);
    });
    PutWindowParts();
    MapControllerOperation::SetCommandTaskFactory(UnitCommand::kLaunch, &UnitSallyWindow::Make);
    zip_ = LayoutSample::BuildUnitSallyPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    // Kept by the manager as the map keeps it between two openings.
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip_.data()), zip_.size(),
                              UnitSallyWindow::kLayoutName);
    for (int i = 0; i < 600 && !layouts.IsPackageReady(UnitSallyWindow::kLayoutName); ++i)
      layouts.UpdateNoInput(0.0f);
    ASSERT_TRUE(layouts.IsPackageReady(UnitSallyWindow::kLayoutName));

    Military::Group* group = Military::Buffers::get(0)->getGroup(0);
    const auto aboard = [this](const std::string& name, const char* machine = kPlayerUnit) {
      Military::Member* member = NewMember(machine, kSortiePilot);
      owned_.push_back(std::make_unique<Unit>(member));
      Unit* u = owned_.back().get();
      u->placement = Unit::kPlaced;
      units_[name] = u;
      return member;
    };
    ASSERT_TRUE(group->setMaster(aboard("M")));
    ASSERT_TRUE(group->teams[0].setMember(0, aboard("L")));
    ASSERT_TRUE(group->teams[0].setSfsMember(0, aboard("P", kPlatform)));
    ASSERT_TRUE(group->teams[0].setMember(1, aboard("A")));
    ASSERT_TRUE(group->teams[0].setMember(2, aboard("O")));
    // The warship stands on the map with its crew aboard.
    ASSERT_NO_FATAL_FAILURE(Put("g0", kSallyWarshipCell.x, kSallyWarshipCell.y));
    for (const char* name : {"M", "L", "P", "A"}) {
      units_.at(name)->GoAboard();
      ASSERT_TRUE(units_.at(name)->IsAboard()) << name;
    }
    units_["A"]->state |= Unit::kStateFinished;
    ASSERT_NO_FATAL_FAILURE(Put("O", 6, 3));
    operation_ = new LaunchOperation;
    registry_.AddTask(operation_, Task::kPriorityLast);
    registry_.MergeNewTasks();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    MapControllerOperation::SetCommandTaskFactory(UnitCommand::kLaunch, nullptr);
    Input::SetDeviceSource(nullptr);
    SortieStageTest::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(UnitSallyWindow::kLayoutName, true);
  }

  // A frame as the game runs it: input, the layout manager, the tasks,
  // then the window drawn (its rows fill while they draw).
  void Frame(uint32_t held) {
    held_ = held;
    Input::Update(&buttons_, &mouse_, 1.0f);
    LayoutAnime::GetGlobalManager().Update(kUnitSallyFrame, mouse_);
    RunStageFrame(TaskParam{&buttons_, &mouse_, kUnitSallyFrame, 0});
    if (Task* window = registry_.FindTask(UnitSallyWindow::kTypeId))
      window->Draw(TaskParam{nullptr, nullptr, 0.0f, 0});
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kUnitSallyWaitLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame(0);
    }
    return true;
  }
  UnitSallyWindow* Window() const {
    return dynamic_cast<UnitSallyWindow*>(registry_.FindTask(UnitSallyWindow::kTypeId));
  }
  // The launch command chosen for the warship, then frames until the
  // window takes input.
  UnitSallyWindow* Open() {
    operation_->OnCommandDecide(nullptr, UnitCommand::kLaunch, units_.at("g0"), 0);
    registry_.MergeNewTasks();
    EXPECT_TRUE(RunUntil(
        [this] { return Window() == nullptr || Window()->state == UnitSallyWindow::kInput; }));
    EXPECT_NE(Window(), nullptr);
    return Window();
  }
  std::string CursorName(const UnitSallyWindow* window) const {
    const Unit* u = window->GetCursorUnit();
    if (u == nullptr) return "empty";
    for (const auto& [name, unit] : units_)
      if (unit == u) return name;
    return "foreign";
  }
  bool Visible(const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(UnitSallyWindow::kLayoutName);
    const LayoutAnime::LayoutNodeBase* n =
        package != nullptr ? package->FindNode(UnitSallyWindow::kLayoutName, node) : nullptr;
    return n != nullptr && n->IsVisible();
  }

  LaunchOperation* operation_ = nullptr;
  std::string zip_;
};

TEST_F(UnitSallyWindowTest, PagesAndRowsWrapOverTheGroupWithEmptyRowsKept) {
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const int teams = Military::Buffers::get(0)->getGroup(0)->getTeamCount();
  EXPECT_EQ(window->pageCount, teams + 1);
  EXPECT_EQ(CursorName(window), "M");
  // The first team: three listed members in slot order, one empty row.
  ASSERT_EQ(window->pages[1].size(), 4u);
  EXPECT_EQ(window->pages[1][3].unit, nullptr);
  // Up and down only move on a team page.
  Press(kDown);
  EXPECT_EQ(window->row, 0);
  struct Step {
    uint32_t key;
    int page;
    int row;
    const char* cursor;
  } const steps[] = {
      {kNextPage, 1, 0, "L"}, {kDown, 1, 1, "A"},         {kDown, 1, 2, "O"},
      {kDown, 1, 3, "empty"}, {kDown, 1, 0, "L"},         {kUp, 1, 3, "empty"},
      {kUp, 1, 2, "O"},       {kPreviousPage, 0, 2, "M"}, {kPreviousPage, teams, 2, "empty"},
  };
  Unit* platform = units_.at("P");
  EXPECT_EQ(platform->rider, nullptr);
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(window->page, s.page) << s.key;
    EXPECT_EQ(window->row, s.row) << s.key;
    EXPECT_EQ(CursorName(window), s.cursor) << s.key;
    // The leader is shown riding its platform from the first visit on.
    EXPECT_EQ(platform->rider, units_.at("L")) << s.key;
  }
  // The member who has acted is refused; its status opens.
  Press(kNextPage);
  Press(kNextPage);
  Press(kUp);
  ASSERT_EQ(CursorName(window), "A");
  Press(kDecide);
  EXPECT_EQ(window->state, UnitSallyWindow::kInput);
  EXPECT_EQ(window->flags & UnitSallyWindow::kFlagSortie, 0);
  Frame(kStatus);
  EXPECT_NE(registry_.FindTask(StatusPanel::kTypeId), nullptr);
  EXPECT_NE(window->flags & UnitSallyWindow::kFlagStatus, 0);
  // With the panel gone the window takes input again; cancel closes it.
  registry_.EndTask(StatusPanel::kTypeId);
  ASSERT_TRUE(RunUntil([window] { return (window->flags & UnitSallyWindow::kFlagStatus) == 0; }));
  Press(kCancel);
  EXPECT_TRUE(RunUntil([this] { return Window() == nullptr; }));
  // Once the window is gone its platform carries nobody again.
  EXPECT_TRUE(RunUntil([platform] { return platform->rider == nullptr; }));
  EXPECT_EQ(units_.at("L")->mount, nullptr);
}

TEST_F(UnitSallyWindowTest, DecideMovesTheCursorToAUnitOutOrSendsOutOneAboard) {
  // A member already out: the map cursor goes to it and the window closes.
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Press(kNextPage);
  Press(kDown);
  Press(kDown);
  ASSERT_EQ(CursorName(window), "O");
  Frame(0);
  EXPECT_TRUE(Visible("IsSallyUnit"));
  Frame(kDecide);
  const auto* move = dynamic_cast<const MoveCursor*>(registry_.FindTask(MoveCursor::kTypeId));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetTarget(), units_.at("O")->cell);
  EXPECT_FLOAT_EQ(move->GetDuration(), 0.25f);
  EXPECT_TRUE(RunUntil([this] { return Window() == nullptr; }));
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);

  // The leader aboard: the window hands over to the destination selection
  // for it and waits suspended.
  window = Open();
  ASSERT_NE(window, nullptr);
  Press(kNextPage);
  ASSERT_EQ(CursorName(window), "L");
  Frame(0);
  EXPECT_FALSE(Visible("IsSallyUnit"));
  Press(kDecide);
  ASSERT_TRUE(RunUntil([this] { return registry_.FindTask(SelectUnitDestination::kTypeId); }));
  const auto* selection =
      dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  ASSERT_NE(selection, nullptr);
  // Its carrier platform, aboard too, finds cells to go to from the
  // warship: the leader goes out riding it.
  EXPECT_EQ(selection->GetUnit(), units_.at("P"));
  EXPECT_NE(window->flags & UnitSallyWindow::kFlagRidesPlatform, 0);
  EXPECT_EQ(units_.at("P")->rider, units_.at("L"));
  EXPECT_EQ(selection->GetStartCells(), SelectUnitDestination::LaunchCells(units_.at("g0")));
  EXPECT_EQ(window, Window());
  EXPECT_EQ(window->GetState(), Task::kSuspended);
  EXPECT_EQ(window->state, UnitSallyWindow::kFadeInStart);
}

// The map's unit status window shows the unit under the window's cursor,
// not the one under the map cursor, while the window is open; it goes
// while the status panel covers the window and comes back after.
TEST_F(UnitSallyWindowTest, TheMapsStatusWindowFollowsTheWindowsCursorUntilAPanelCoversIt) {
  LayoutAnime::LayAniPackage* statusPackage = nullptr;
  ASSERT_NO_FATAL_FAILURE(TMapTest::AddStatusPackage(&statusPackage));
  auto* status = new SimpleStatus;
  registry_.AddTask(status, Task::kPriorityLast);
  world_->GetStage()->SwitchMap(0);
  map_->SetCursorCell(units_.at("O")->cell);
  // The stage as the map's root holds it, where the status window looks
  // for the map; it updates its map's objects from then on.
  world_->GiveStageTo(registry_);
  map_ = nullptr;
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const auto shows = [this, status](const char* name) {
    Unit* expected = name != nullptr ? units_.at(name) : nullptr;
    return RunUntil([status, expected] {
      return status->GetUnit() == expected && !status->IsSliding() &&
             status->GetStatusState() ==
                 (expected != nullptr ? SimpleStatus::kShown : SimpleStatus::kHidden);
    });
  };
  EXPECT_TRUE(shows("M"));
  struct Step {
    uint32_t key;
    const char* unit;
  } const steps[] = {{kNextPage, "L"}, {kDown, "A"}, {kDown, "O"}, {kDown, nullptr}, {kUp, "O"}};
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_TRUE(shows(s.unit)) << CursorName(window);
    EXPECT_EQ(status->GetUnit(), window->GetCursorUnit()) << CursorName(window);
  }
  const std::string shownName =
      statusPackage->GetNodeText(SimpleStatus::kLayout, "UnitName")->GetText();
  const char* name = units_.at("O")->GetUnitRecord()->getName();
  EXPECT_EQ(shownName, name != nullptr ? name : "");
  // The status panel over the window: the status window goes while the
  // panel is open, though the map cursor still stands on O; once the panel
  // has gone (this fixture has no status screen, so it closes by itself)
  // it shows O again.
  Frame(kStatus);
  ASSERT_NE(registry_.FindTask(StatusPanel::kTypeId), nullptr);
  Frame(0);
  ASSERT_NE(window->flags & UnitSallyWindow::kFlagStatus, 0) << "the panel is still open";
  EXPECT_EQ(status->GetUnit(), nullptr);
  EXPECT_EQ(status->GetStatusState(), SimpleStatus::kHidden);
  EXPECT_TRUE(status->IsSliding()) << "it slides out";
  EXPECT_TRUE(shows("O"));
  Press(kCancel);
  EXPECT_TRUE(RunUntil([this] { return Window() == nullptr; }));
  registry_.DestroyTasks();
  LayoutAnime::GetGlobalManager().RemoveLayout(SimpleStatus::kLayout, true);
}

// The row's menu button (its release sets the command click) opens the
// menu of what the cursor's unit allows; an empty row opens none and the
// window goes on; the sortie row of the menu sends the unit out.
TEST_F(UnitSallyWindowTest, TheRowMenuOffersWhatTheCursorUnitAllows) {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const std::string command = LayoutSample::BuildCommandPackage("command");
  layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(command.data()), command.size(),
                            "command");
  for (int i = 0; i < 600 && !layouts.IsPackageReady("command"); ++i) layouts.UpdateNoInput(0.0f);
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const auto menuItems = [this, window](const char* row) {
    std::vector<uint16_t> ids;
    window->flags |= UnitSallyWindow::kFlagCommandClick;
    Frame(0);
    if (const auto* menu =
            dynamic_cast<const CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId)))
      for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
    EXPECT_EQ(window->state, ids.empty() ? UnitSallyWindow::kInput : UnitSallyWindow::kMenuOpen)
        << row;
    return ids;
  };
  // The empty row of the first team, then the member who has acted.
  Press(kNextPage);
  Press(kUp);
  EXPECT_EQ(menuItems("empty"), std::vector<uint16_t>{});
  Press(kUp);
  Press(kUp);
  ASSERT_EQ(CursorName(window), "A");
  EXPECT_EQ(menuItems("A"), std::vector<uint16_t>{UnitSallyWindow::kCommandStatus});
  Press(kCancel);
  ASSERT_TRUE(RunUntil([window] { return window->state == UnitSallyWindow::kInput; }));
  // The leader: sortie first, then its machine's other form (the sample
  // Vanguard has one); deciding the sortie sends the leader out, alone
  // while its platform has acted this turn.
  units_.at("P")->state |= Unit::kStateFinished;
  Press(kUp);
  ASSERT_EQ(CursorName(window), "L") << window->page << " " << window->row << " " << window->state;
  EXPECT_EQ(menuItems("L"), (std::vector<uint16_t>{UnitSallyWindow::kCommandSortie,
                                                   UnitSallyWindow::kCommandAlternative,
                                                   UnitSallyWindow::kCommandStatus}));
  ASSERT_TRUE(RunUntil([this, window] {
    if (const auto* menu =
            dynamic_cast<const CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
        menu != nullptr && menu->IsOpened())
      Press(kDecide);
    return window->GetState() == Task::kSuspended;
  }));
  const auto* selection =
      dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->GetUnit(), units_.at("L"));
  EXPECT_EQ(units_.at("P")->rider, nullptr);
  layouts.RemoveLayout("command", true);
}

// The master launched: its range starts from the warship's cells, it
// leaves the warship at the route's start and walks to the chosen cell;
// cancelling the after-move menu sends it aboard again, and cancelling the
// choice then ends the suspended window too.
TEST_F(UnitSallyWindowTest, ALaunchSetsOutFromTheWarshipAndCancelSendsTheUnitBack) {
  Unit* warship = units_.at("g0");
  Unit* master = units_.at("M");
  // The map in play, whose cursor the pad moves.
  world_->GetStage()->SwitchMap(0);
  map_->SetCursorCell(warship->cell);
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(CursorName(window), "M");
  Press(kDecide);
  ASSERT_TRUE(RunUntil([this] { return registry_.FindTask(SelectUnitDestination::kTypeId); }));
  auto* selection =
      dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  ASSERT_NE(selection, nullptr);
  ASSERT_EQ(selection->GetUnit(), master);
  // The running map's root holds the stage the state looks up; this
  // registry holds none, so the state is told it.
  selection->SetStage(world_->GetStage());
  std::vector<Cell*> occupied;
  warship->CollectOccupiedCells(&occupied);
  std::vector<CellPos> shipCells;
  for (const Cell* c : occupied) shipCells.push_back(c->GetPos());
  ASSERT_FALSE(shipCells.empty());
  EXPECT_EQ(selection->GetStartCells(), shipCells);
  EXPECT_EQ(selection->GetDirection(), warship->direction);
  // The sortie map has a ground and an air layer and the master may take
  // either: both ranges are calculated, the ground's first, as the
  // warship's cells are best taken on the ground.
  EXPECT_EQ(selection->GetPrimaryLayer(), 1);
  EXPECT_EQ(selection->GetAlternateLayer(), 2);
  ASSERT_TRUE(
      RunUntil([selection] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  const UnitMoveCalculation* calc = selection->GetCurrentCalculation();
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(selection->GetShownLayer(), 1);
  // The modifier shows the air range, and again the ground's.
  Press(MapControllerOperation::kPadModifier);
  EXPECT_EQ(selection->GetShownLayer(), 2);
  EXPECT_NE(selection->GetCurrentCalculation(), calc);
  EXPECT_NE(selection->GetCurrentCalculation(), nullptr);
  Press(MapControllerOperation::kPadModifier);
  ASSERT_EQ(selection->GetCurrentCalculation(), calc);
  // The warship's own cell is no destination; the cell below it is, one
  // step from the start.
  Press(kDecide);
  EXPECT_EQ(selection->GetStep(), SelectUnitDestination::kChoosing);
  EXPECT_TRUE(master->IsAboard());
  const CellPos target = warship->cell + CellPos{0, 1};
  const UnitMoveCalculation::Cell* reached = calc->GetCell(target);
  ASSERT_NE(reached, nullptr);
  ASSERT_TRUE(reached->IsStop());
  for (int i = 0; i < 6; ++i) Frame(kDown);
  Frame(0);
  ASSERT_TRUE(RunUntil([this] { return map_->IsCursorIdle(true); }));
  ASSERT_EQ(map_->GetCursorCell(), target);
  std::vector<CellPos> route;
  calc->BuildPath(&route, target);
  ASSERT_FALSE(route.empty());
  Frame(kDecide);
  EXPECT_EQ(selection->GetStep(), SelectUnitDestination::kStartMove);
  EXPECT_TRUE(master->IsAboard());
  // The next frame starts the move from the route's start on the warship.
  Frame(0);
  EXPECT_FALSE(master->IsAboard());
  EXPECT_EQ(master->map, map_);
  EXPECT_NE(std::find(shipCells.begin(), shipCells.end(), route.back()), shipCells.end());
  ASSERT_TRUE(RunUntil([selection] {
    return selection->GetStep() == SelectUnitDestination::kAfterMove && selection->HasCommandMenu();
  }));
  EXPECT_EQ(master->cell, target);
  EXPECT_EQ(map_->GetCell(target)->occupant, master);
  // Cancelling the menu: back aboard, off the map, the choice again.
  Press(kCancel);
  EXPECT_TRUE(master->IsAboard());
  EXPECT_EQ(master->cell, CellPos::None());
  EXPECT_EQ(map_->GetCell(target)->occupant, nullptr);
  ASSERT_TRUE(
      RunUntil([selection] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  EXPECT_EQ(Window(), window);
  Press(kCancel);
  EXPECT_TRUE(RunUntil([this] {
    return registry_.FindTask(SelectUnitDestination::kTypeId) == nullptr && Window() == nullptr;
  }));
  EXPECT_TRUE(master->IsAboard());
}

// A member out on the map choosing where to move: its group's warship is
// marked while the cursor rests on it (the member would go aboard), and
// the marker goes with the choice.
TEST_F(UnitSallyWindowTest, AMemberOutMarksItsWarshipWhileTheCursorRestsOnIt) {
  Unit* warship = units_.at("g0");
  Unit* out = units_.at("O");
  world_->GetStage()->SwitchMap(0);
  map_->SetCursorCell(out->cell);
  auto* selection = new SelectUnitDestination(out, SelectUnitDestination::kTypeId);
  selection->SetStage(world_->GetStage());
  registry_.AddTask(selection, Task::kPriorityLast);
  registry_.MergeNewTasks();
  ASSERT_TRUE(
      RunUntil([selection] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  LockonEffectRenderer* marker = selection->GetWarshipMarker();
  ASSERT_NE(marker, nullptr);
  ASSERT_EQ(marker->GetTargets().size(), 1u);
  EXPECT_EQ(marker->GetTargets()[0].unit, warship);
  EXPECT_TRUE(marker->IsHidden());
  const auto* onWarship = selection->GetCurrentCalculation()->GetCell(warship->cell);
  ASSERT_NE(onWarship, nullptr);
  ASSERT_TRUE(onWarship->IsStop()) << "the warship is within the member's reach";
  map_->SetCursorCell(warship->cell);
  Frame(0);
  EXPECT_FALSE(marker->IsHidden());
  map_->SetCursorCell(out->cell + CellPos{0, 1});
  Frame(0);
  EXPECT_TRUE(marker->IsHidden());
  Press(kCancel);
  ASSERT_TRUE(
      RunUntil([this] { return registry_.FindTask(SelectUnitDestination::kTypeId) == nullptr; }));
  for (const Task* t : registry_.GetLiveTasks())
    EXPECT_EQ(dynamic_cast<const LockonEffectRenderer*>(t), nullptr) << "the marker has gone";
}

// In the sample data the members' machine, the Vanguard, has a second
// form (the Sentinel, an alternative of kind 2) and the transformation
// ability that takes it: the window marks it, and the pad's form-change
// button or the row menu's alternative command opens the form list beside
// the window, which holds the input until it closes; a unit that has acted
// opens none. Deciding a form changes the machine.
class UnitSallyFormChangeTest : public UnitSallyWindowTest {
 protected:
  static constexpr const char* kOtherForm = "G1300U00200";
  static constexpr uint32_t kFormChange = 0x200;

  void SetUp() override {
    UnitSallyWindowTest::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream("data/layout/external/popupName.zip", std::ios::binary)
        << LayoutSample::BuildExternalPackage("popupName");
    // Both are resident layouts of the game's common package.
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    for (auto& [name, zip] : resident_) {
      layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                                name.c_str());
      for (int i = 0; i < 600 && !layouts.IsPackageReady(name.c_str()); ++i)
        layouts.UpdateNoInput(0.0f);
      ASSERT_TRUE(layouts.IsPackageReady(name.c_str())) << name;
    }
  }
  void TearDown() override {
    UnitSallyWindowTest::TearDown();
    for (const auto& entry : resident_)
      LayoutAnime::GetGlobalManager().RemoveLayout(entry.first.c_str(), true);
  }
  const FormChange* List() const {
    return dynamic_cast<const FormChange*>(registry_.FindTask(FormChange::kTypeId));
  }
  // Frames until the form list takes input.
  bool ListOpen() {
    return RunUntil([this] {
      return List() != nullptr && List()->GetList()->GetState() == CommonLayout::FormChange::kInput;
    });
  }

  std::vector<std::pair<std::string, std::string>> resident_ = {
      {CommonLayout::FormChange::kPackageName, LayoutSample::BuildFormChangePackage()},
      {"command", LayoutSample::BuildCommandPackage("command")}};
};

TEST_F(UnitSallyFormChangeTest, TheFormListOpensBesideTheWindowAndHoldsTheInputUntilItCloses) {
  UnitSallyWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Press(kNextPage);
  ASSERT_EQ(CursorName(window), "L");
  Frame(0);
  EXPECT_TRUE(Visible("IsTransform"));
  // The mark's animation keeps the window over the map's panels.
  const LayoutAnime::LayoutNodeBase* root = LayoutAnime::GetGlobalManager()
                                                .FindPackage(UnitSallyWindow::kLayoutName)
                                                ->FindNode(UnitSallyWindow::kLayoutName, "Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetPriority(), UnitSallyWindow::kRootPriority);

  // The pad's button: the list of the leader's forms, both groups offered.
  Frame(kFormChange);
  ASSERT_NE(List(), nullptr);
  EXPECT_NE(window->flags & UnitSallyWindow::kFlagFormChange, 0);
  EXPECT_EQ(window->GetCursorUnit(), nullptr) << "the status window follows the list meanwhile";
  ASSERT_TRUE(ListOpen());
  ASSERT_EQ(List()->GetList()->GetRows().size(), 1u);
  EXPECT_EQ(List()->GetList()->GetRows()[0].kind, 2);
  // Its cancel closes the list only.
  Press(kCancel);
  ASSERT_TRUE(RunUntil([this, window] {
    return List() == nullptr && (window->flags & UnitSallyWindow::kFlagFormChange) == 0;
  }));
  EXPECT_EQ(window->state, UnitSallyWindow::kInput);
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(CursorName(window), "L");

  // The member who has acted changes no form: no mark, no list.
  Press(kDown);
  ASSERT_EQ(CursorName(window), "A");
  Frame(0);
  EXPECT_FALSE(Visible("IsTransform"));
  Press(kFormChange);
  EXPECT_EQ(List(), nullptr);

  // The row menu offers the alternative between sortie and status;
  // deciding it opens the list, and deciding the list's form changes the
  // leader's machine.
  Press(kUp);
  ASSERT_EQ(CursorName(window), "L");
  window->flags |= UnitSallyWindow::kFlagCommandClick;
  Frame(0);
  const auto* menu = dynamic_cast<const CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
  ASSERT_NE(menu, nullptr);
  std::vector<uint16_t> ids;
  for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{UnitSallyWindow::kCommandSortie,
                                        UnitSallyWindow::kCommandAlternative,
                                        UnitSallyWindow::kCommandStatus}));
  ASSERT_TRUE(RunUntil([menu] { return menu->IsOpened(); }));
  Press(kDown);
  Press(kDecide);
  ASSERT_TRUE(ListOpen());
  EXPECT_EQ(List()->GetList()->GetRows().size(), 1u);
  Military::Machine* machine = units_.at("L")->GetMember()->getMachine();
  ASSERT_NE(machine, nullptr);
  Press(kDecide);
  ASSERT_TRUE(RunUntil([this] { return List() == nullptr; }));
  EXPECT_EQ(machine->spec.GetId(), Database::ParseSpecId(kOtherForm));
  EXPECT_EQ(window->state, UnitSallyWindow::kInput);
}

}  // namespace
}  // namespace TMap
