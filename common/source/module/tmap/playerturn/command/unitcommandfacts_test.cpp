// What the unit command menu reads of the running tasks, and how the
// after-move menu of a unit carrying a rider follows it.
#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/window/sally/unitsallywindow.h"

namespace TMap {
namespace {

namespace C = UnitCommand;
constexpr const char* kPlatform = "G1300U00300";  // a carrier platform

// A player unit and its group's carrier platform on a plain; the player's
// phase is played.
class UnitCommandFactsTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(8, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 3, 2, "rider", "G1300C00100"},
                             {0, false, false, kPlatform, 3, 3, "mount"}}),
              nullptr);
    map_ = world_->GetMap();
    mount_ = world_->Labelled("mount");
    rider_ = world_->Labelled("rider");
    ASSERT_NE(mount_, nullptr);
    ASSERT_NE(rider_, nullptr);
  }
  std::vector<uint16_t> AfterMoveIds() {
    UnitCommandList list;
    EXPECT_TRUE(BuildUnitCommandList(1, mount_, UnitCommandFacts::FromRegistry(0),
                                     UnitCommandServices(), false, false, false, false, &list));
    return list.Ids();
  }
  void Add(Task* task) {
    registry_.AddTask(task, 0);
    registry_.MergeNewTasks();
  }

  Unit* mount_ = nullptr;
  Unit* rider_ = nullptr;
};

TEST_F(UnitCommandFactsTest, AMountsAfterMoveMenuOffersToStayAboardUnlessItsRiderSetOut) {
  mount_->SetRider(rider_);
  ASSERT_EQ(rider_->mount, mount_);
  const std::vector<uint16_t> stay = {C::kStay, C::kClose};
  EXPECT_EQ(AfterMoveIds(), stay) << "no task tells otherwise";

  // The move's selection began with the rider aboard: the rider's own
  // commands follow, not the choice to stay aboard.
  auto* selection = new SelectUnitDestination(mount_, SelectUnitDestination::kTypeId);
  ASSERT_NE(selection->GetFlags() & SelectUnitDestination::kFlagHadRider, 0);
  Add(selection);
  EXPECT_TRUE(UnitCommandFacts::FromRegistry(0).destinationSelectionFlag);
  EXPECT_NE(AfterMoveIds(), stay);
  registry_.DestroyTasks();

  // Likewise while the sortie window launches a unit riding a platform.
  auto* sortie = new UnitSallyWindow(mount_);
  Add(sortie);
  EXPECT_FALSE(UnitCommandFacts::FromRegistry(0).sortieWindowFlag);
  EXPECT_EQ(AfterMoveIds(), stay);
  sortie->flags |= UnitSallyWindow::kFlagRidesPlatform;
  EXPECT_TRUE(UnitCommandFacts::FromRegistry(0).sortieWindowFlag);
  EXPECT_NE(AfterMoveIds(), stay);
}

}  // namespace
}  // namespace TMap
