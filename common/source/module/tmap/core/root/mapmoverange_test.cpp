// A unit that boarded to the stage's other map shows its ranges under its
// command menu; choosing a command there starts the ranges over for when
// the command hands back.
#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/input.h"

namespace TMap {
namespace {

class MapMoveRangeTest : public TMapTest::RunningMapTest {
 protected:
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const char* label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == GetStage()->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
};

TEST_F(MapMoveRangeTest, ACommandChosenAfterBoardingStartsTheRangesOver) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Unit* ship = Labelled("GuestWS");
  ASSERT_NE(ship, nullptr);
  std::vector<const MapOtherSettings*> records;
  GetStage()->GetMap(0)->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
  ASSERT_FALSE(records.empty()) << "the first map's gate";
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kBoard);
  ASSERT_NE(make, nullptr);
  auto* task =
      static_cast<EnterUnit*>(make(ship, nullptr, reinterpret_cast<uintptr_t>(records[0])));
  ASSERT_NE(task, nullptr);
  Map()->AddTask(task, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] {
    return task->GetMoveState() == MapMoveUnit::kPlaced &&
           Map()->FindTask(CommandMenu::kTypeId) != nullptr;
  }));
  const DisplayMapRange* ranges = task->GetRangeDisplay();
  ASSERT_NE(ranges, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return ranges->GetPhase() == DisplayMapRange::kPhaseShowing && ranges->GetShowTime() > 0.0f;
  }));
  // Decide on the menu's first command (once the menu takes input).
  ASSERT_TRUE(
      RunUntil([&] { return !Map()->IsTaskAlive(task) || task->GetState() == Task::kSuspended; },
               Input::kConfirm));
  ASSERT_TRUE(Map()->IsTaskAlive(task)) << "the command runs with the boarding waiting";
  EXPECT_FLOAT_EQ(ranges->GetShowTime(), 0.0f) << "the ranges start over";
  int32_t first = 0;
  while (first + 1 < DisplayMapRange::kBucketCount && ranges->GetBucketCounts()[first] == 0)
    ++first;
  EXPECT_EQ(ranges->GetBucket(), first);
}

}  // namespace
}  // namespace TMap
