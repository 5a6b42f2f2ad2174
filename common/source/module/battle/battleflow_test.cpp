#include "common/source/module/battle/battleflow.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/battle/slate.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace Btl {
namespace {

// What the scenes report: hits count per unit index only in scenes of
// kinds 3, 4, 7 and 10 (a group battle names the struck unit by its shot's
// unit entry), the result stops the counting, and a UI trigger of kind 0
// or in a group battle is ignored.
TEST(BtlBattleFlowTest, TheScenesReportHitsTriggersAndTheResultByTheRecordOnScreen) {
  ScriptTest::DataFolder folder;
  const struct {
    uint32_t sceneKind;
    bool group;
    int shot, unit;
    int countedUnit;  // -1: not counted
    int trigger;
    int keptTrigger;
  } cases[] = {
      {3, false, 1, 2, 2, 4, 4},    {4, false, 0, 0, 0, 0, 0},  {7, false, 5, 9, 9, 1, 1},
      {10, false, 1, 10, -1, 1, 1}, {5, false, 1, 1, -1, 2, 2}, {2, false, 1, 0, -1, 3, 3},
      {3, true, 2, 0, 6, 4, 0},     {3, true, 0, 0, -1, 4, 0},  {3, true, 3, 0, -1, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.sceneKind << " group " << c.group << " shot "
                                    << c.shot << " unit " << c.unit);
    Slate slate;
    auto record = std::make_unique<Scene::SceneRecord>();
    record->sceneKind = c.sceneKind;
    record->isGroupBattle = c.group ? 1 : 0;
    // Shot 2's unit entry (9 + 2) holds request 6; shot 3's is empty.
    record->units[11].unitId = 0x1234;
    record->units[11].requestIndex = 6;
    slate.records.push_back(std::move(record));
    BeginBattleFlow(&slate);

    RecordSceneHit(c.shot, c.unit);
    RecordSceneUiTrigger(c.trigger);
    const SceneReport& report = GetSceneReport();
    for (int u = 0; u < SceneReport::kUnits; ++u) {
      EXPECT_EQ(report.hits[u], u == c.countedUnit ? 1 : 0) << u;
    }
    EXPECT_EQ(report.uiTrigger, c.keptTrigger);
    EXPECT_FALSE(report.resultShown);
    RecordSceneResult();
    EXPECT_TRUE(report.resultShown);
    RecordSceneHit(c.shot, c.unit);
    if (c.countedUnit >= 0) {
      EXPECT_EQ(report.hits[c.countedUnit], 1) << "counting stopped";
    }

    // The abort and exit run on their loader thread to the end.
    FinishBattleFlow();
  }
}

}  // namespace
}  // namespace Btl
