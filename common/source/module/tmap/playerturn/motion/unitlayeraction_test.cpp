#include "common/source/module/tmap/playerturn/motion/unitlayeraction.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kLayerFrame = 1.0f / 60.0f;
constexpr auto kLayerWaitLimit = std::chrono::seconds(60);

// The player's unit P on a plain cell and E on a sea cell of a 10 x 8
// sample map; the map's effect list names the layer effects, whose
// packages are not in the sample data (so each effect fails to load).
class UnitLayerActionTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    {
      // Flying pieces stand 5 units above the ground.
      std::ofstream constants(kMapConstantPath);
      constants << "GridSize = " << kStageGridSize << "\nFlyOffset = {5, 5, 5, 5, 5, 5, 5, 5}\n";
    }
    ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    cells[6][7] = MoveTest::kSeaCell;
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
                             {3, true, false, MoveTest::kEnemyShip, 7, 6, "E"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(4);
    for (uint32_t number : {10024u, 10025u, 10026u, 10027u}) {
      list.U32(number).Text("layer_" + std::to_string(number));
    }
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
  }
  void TearDown() override {
    MapControllerOperation::ClearCommandTaskFactories();
    SetMapEffectList(nullptr);
    MoveStageTest::TearDown();
  }
  // Frames until the action is gone; the largest lift seen on the way.
  float Run(UnitLayerAction* action, Unit* unit, bool add = true) {
    if (add) registry_.AddTask(action, Task::kPriorityLast);
    float lift = 0.0f;
    testsupport::RunFramesUntil([&] { return !registry_.HoldsTask(action); },
                                [&] {
                                  RunStageFrame(TaskParam{&buttons_, &mouse_, kLayerFrame, 0});
                                  const auto& o = unit->extraOffset;
                                  if (registry_.HoldsTask(action)) {
                                    lift = std::max(
                                        lift, std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]));
                                  }
                                },
                                kLayerWaitLimit);
    EXPECT_FALSE(registry_.HoldsTask(action)) << "the action ends";
    return lift;
  }

  EffectList effects_;
};

TEST_F(UnitLayerActionTest, EachActionLiftsThePieceAndChangesTheLayer) {
  Unit* p = world_->Labelled("P");
  ASSERT_NE(p, nullptr);
  p->ChangeTerrainLayer(2, true);
  // The commands start them as the command menu's decide does.
  UnitLayerAction::InstallCommandTasks();
  auto* input = new MapControllerOperation(TaskType::kNone);
  registry_.AddTask(input, Task::kPriorityLast);
  registry_.MergeNewTasks();
  struct Case {
    uint16_t command;
    uint8_t from;
    uint8_t to;
    uint32_t effect;
  };
  const std::vector<Case> cases = {
      {UnitCommand::kRise, 2, 1, 10026},
      {UnitCommand::kLand, 1, 2, 10025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    ASSERT_EQ(p->terrainLayer, c.from);
    input->OnCommandDecide(nullptr, c.command, p, 0);
    UnitLayerAction* action = nullptr;
    registry_.MergeNewTasks();
    for (Task* t : registry_.GetLiveTasks()) {
      if (auto* a = dynamic_cast<UnitLayerAction*>(t)) action = a;
    }
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetTargetLayer(), c.to);
    EXPECT_EQ(action->GetEffectNumber(), c.effect);
    const dav::math::Vector3 a = p->GetPieceOffset(c.to);
    const dav::math::Vector3 b = p->GetPieceOffset(c.from);
    const float expected = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                     (a.z - b.z) * (a.z - b.z));
    const float lift = Run(action, p, false);
    EXPECT_EQ(p->terrainLayer, c.to);
    EXPECT_EQ(p->extraOffset, (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << "the lift is over";
    EXPECT_GT(expected, 0.0f);
    EXPECT_NEAR(lift, expected, expected * 0.1f) << "the piece moved the layers' difference";
  }
}

TEST_F(UnitLayerActionTest, TheWaterActionsPickTheirLayerAndEffect) {
  Unit* e = world_->Labelled("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(UnitActionSplashdown(e, false).GetTargetLayer(), 3);
  EXPECT_EQ(UnitActionSplashdown(e, true).GetTargetLayer(), 4);
  EXPECT_EQ(UnitActionSplashdown(e, true).GetEffectNumber(), 10024u);
  EXPECT_EQ(UnitActionSurfacing(e).GetTargetLayer(), 3);
  EXPECT_EQ(UnitActionSurfacing(e).GetEffectNumber(), 10027u);
  e->ChangeTerrainLayer(4, true);
  EXPECT_EQ(UnitActionFlotation(e).GetEffectNumber(), 10027u) << "rising from under water";
  // Without an effect list the change still happens.
  SetMapEffectList(nullptr);
  Unit* p = world_->Labelled("P");
  p->ChangeTerrainLayer(2, true);
  Run(new UnitActionFlotation(p), p);
  EXPECT_EQ(p->terrainLayer, 1);
}

}  // namespace
}  // namespace TMap
