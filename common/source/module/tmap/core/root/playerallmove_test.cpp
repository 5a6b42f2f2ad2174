// A group move of the player's side as the running game plays it, with the
// option to watch raids on: the guest warship is moved with its group's
// command, and once its action has ended the computer player moves its
// team member after it (a raid in the player's phase); the member then
// waits for the player's command in a menu of attack and end that cannot
// be cancelled, and its end finishes the raid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace TMap {
namespace {

constexpr size_t kOptionWatchRaids = 11;
constexpr uint16_t kMoveSelectionType = MapControllerOperation::kMoveSelectionType;

class PlayerAllMoveTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    saved_ = SystemBuffer::GetConfigParameter();
    SystemBuffer::GetConfigParameter().Set(kOptionWatchRaids, 1);
  }
  void TearDown() override {
    SystemBuffer::GetConfigParameter() = saved_;
    TMapTest::RunningMapTest::TearDown();
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == GetStage()->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  CommandMenu* Menu() const { return UnitMenu(); }

  SystemBuffer::ConfigParameter saved_;
};

TEST_F(PlayerAllMoveTest, TheGroupFollowsItsWarshipAndTheMemberWaitsForThePlayersCommand) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  TMap::Map* first = GetStage()->GetMap(0);
  Unit* warship = Labelled("GuestWS");
  Unit* member = Labelled("GuestMS");
  ASSERT_NE(warship, nullptr);
  ASSERT_NE(member, nullptr);
  const CellPos memberStart = member->cell;

  // The warship's group move: two cells to the left, then its action ends.
  first->SetCursorCell(warship->cell);
  ASSERT_TRUE(RunUntil([&] { return first->IsCursorIdle(true); }));
  Frame(Input::kConfirm);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuCommand(UnitCommand::kGroupMove));
  SelectUnitDestination* selection = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    selection = dynamic_cast<SelectUnitDestination*>(map->FindTask(kMoveSelectionType));
    return selection != nullptr && selection->GetStep() == SelectUnitDestination::kChoosing;
  }));
  // The stop cell nearest to two cells left of it.
  std::vector<CellPos> stops;
  ASSERT_NE(selection->GetCurrentCalculation(), nullptr);
  selection->GetCurrentCalculation()->CollectStopCells(&stops);
  const CellPos left{static_cast<int16_t>(warship->cell.x - 2), warship->cell.y};
  ASSERT_FALSE(stops.empty());
  const CellPos target = *std::min_element(stops.begin(), stops.end(), [&](CellPos a, CellPos b) {
    return CellDistance(a, left) < CellDistance(b, left);
  });
  first->SetCursorCell(target);
  ASSERT_TRUE(RunUntil([&] { return first->IsCursorIdle(true); }));
  Frame(Input::kConfirm);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuCommand(UnitCommand::kWait));
  ASSERT_TRUE(RunUntil([&] { return (warship->state & Unit::kStateFinished) != 0; }));
  EXPECT_EQ(warship->cell, target);

  // The computer player moves the member after it, in the player's phase.
  ASSERT_TRUE(RunUntil([&] {
    const ComControl* com = ComControl::Running();
    return com != nullptr && dynamic_cast<const PlayerAllMoveAction*>(com->GetQueue().Front());
  }));
  EXPECT_TRUE(ComControl::Running()->IsRaidMode());
  EXPECT_EQ(map->GetPhase(), 0);
  const auto* move =
      dynamic_cast<const PlayerAllMoveAction*>(ComControl::Running()->GetQueue().Front());
  const CellPos destination = move->GetDestination();
  // While it moves, the squares of its move range are on the map, the
  // cell it goes to among them; they go when it stands there.
  const MoveRangeRenderTask* squares = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    squares = dynamic_cast<const MoveRangeRenderTask*>(map->FindTask(MoveRangeRenderTask::kTypeId));
    return squares != nullptr;
  }));
  EXPECT_NE(member->cell, destination) << "shown before the member arrives";
  bool listed = false;
  for (auto kind :
       {MoveRangeRenderTask::kNormal, MoveRangeRenderTask::kHp, MoveRangeRenderTask::kEn}) {
    for (const MoveRangeRenderTask::Run& run : squares->GetRuns(kind)) {
      listed |= run.first.y == destination.y && run.first.x <= destination.x &&
                destination.x < run.first.x + run.length;
    }
  }
  EXPECT_TRUE(listed);
  // Then the player commands it: attack (none in reach here) and end, and
  // the menu cannot be closed.
  ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
  EXPECT_EQ(Menu()->GetOwner(), member);
  EXPECT_EQ(member->cell, destination);
  EXPECT_EQ(map->FindTask(MoveRangeRenderTask::kTypeId), nullptr)
      << "the squares went with the move";
  std::vector<uint16_t> ids;
  for (const CommandMenu::Item& item : Menu()->GetItems()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{PlayerAllMoveAction::kAttackCommand,
                                        PlayerAllMoveAction::kEndCommand}));
  EXPECT_NE(Menu()->GetMenuFlags() & CommandMenu::kFlagNoCancel, 0);
  EXPECT_NE(member->cell, memberStart) << "the member followed its warship";
  EXPECT_LT(CellDistance(member->cell, warship->cell), CellDistance(memberStart, warship->cell));
  const CommandMenu* asking = Menu();
  for (int i = 0; i < 10; ++i) Frame(Input::kCancel);
  EXPECT_EQ(Menu(), asking) << "cancel leaves the menu";
  EXPECT_EQ(member->state & Unit::kStateFinished, 0u);

  // End: the member's action ends and with it the raid.
  ASSERT_NO_FATAL_FAILURE(ChooseMenuCommand(PlayerAllMoveAction::kEndCommand));
  ASSERT_TRUE(RunUntil([&] {
    const ComControl* com = ComControl::Running();
    return com == nullptr || !com->IsRaidMode();
  }));
  EXPECT_NE(member->state & Unit::kStateFinished, 0u);
}

}  // namespace
}  // namespace TMap
