#include "common/source/module/tmap/playerturn/skill/executesalvage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

std::vector<std::string> gSalvageNotices;
Task* RecordSalvageNotice(const char* key) {
  gSalvageNotices.emplace_back(key);
  return nullptr;
}

// The user U at (1, 3); targets at distances 8 (F), 6 (R riding C), 4
// (M at (5, 3) and L at (1, 7), M first in reading order) and 2 (N), each
// of its own machine so that the list shows the order.
class ExecuteSalvageTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    BuildStage();
    allocateBriefingBuffers();
    SetMapNoticeFactory(&RecordSalvageNotice);
  }
  // A fresh stage, an empty capture list and no notices.
  void BuildStage() {
    registry_.DestroyTasks();
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 1, 3, "U"},
                             {3, true, false, "G1400U00200", 9, 3, "F"},
                             {3, true, false, "G1300U00200", 5, 0, "R"},
                             {3, false, false, "G1300U00300", 5, 1, "C"},
                             {3, true, false, "G5190U00100", 5, 3, "M"},
                             {3, true, false, "G1400U00100", 1, 7, "L"},
                             {3, true, false, "G1300U00100", 3, 3, "N"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    world_->Labelled("C")->SetRider(world_->Labelled("R"));
    ASSERT_NE(world_->Labelled("R")->mount, nullptr);
    Briefing::BBCaptureList::Clear();
    gSalvageNotices.clear();
  }
  void TearDown() override {
    SetMapNoticeFactory(nullptr);
    resetBriefingBuffers();
    MoveStageTest::TearDown();
  }
  std::vector<std::string> ListedIds() const {
    std::vector<std::string> ids;
    for (int32_t slot = 0; slot < Briefing::BBCaptureList::GetCapacity(); ++slot) {
      if (Briefing::BBCaptureList::IsUsed(slot)) {
        ids.push_back(Database::formatSpecId(Briefing::BBCaptureList::GetEntry(slot)));
      }
    }
    return ids;
  }
};

TEST_F(ExecuteSalvageTest, FarthestFirstAndNeverMoreThanTheListHolds) {
  struct Case {
    int32_t room;  // free entries before the salvage
    std::vector<std::string> listed;
    std::vector<std::string> stillOnMap;
    bool notice;
  };
  const std::vector<Case> cases = {
      {200,
       {"G1400U00200", "G1300U00200", "G1300U00300", "G5190U00100", "G1400U00100", "G1300U00100"},
       {},
       false},
      // R and its platform need two entries: the salvage stops there.
      {2, {"G1400U00200"}, {"R", "C", "M", "L", "N"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    BuildStage();
    const int32_t capacity = Briefing::BBCaptureList::GetCapacity();
    ASSERT_GE(capacity, c.room);
    for (int32_t i = 0; i < capacity - c.room; ++i) {
      Briefing::BBCaptureList::SetSpecId(i, Database::ParseSpecId("G1300U00100"), 0);
    }
    std::vector<Unit*> targets;
    for (const char* label : {"N", "L", "R", "M", "F"}) targets.push_back(world_->Labelled(label));
    auto* salvage = new ExecuteSalvage(world_->Labelled("U"), nullptr, targets);
    registry_.AddTask(salvage, Task::kPriorityLast);
    for (int i = 0; i < 3; ++i) RunStageFrame(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
    EXPECT_FALSE(registry_.HoldsTask(salvage)) << "ends without an effect to wait for";
    std::vector<std::string> listed = ListedIds();
    listed.erase(listed.begin(), listed.begin() + (capacity - c.room));
    EXPECT_EQ(listed, c.listed);
    for (const char* label : {"F", "R", "C", "M", "L", "N"}) {
      const bool kept =
          std::find(c.stillOnMap.begin(), c.stillOnMap.end(), label) != c.stillOnMap.end();
      EXPECT_EQ(world_->Labelled(label)->map != nullptr, kept) << label;
    }
    EXPECT_EQ(gSalvageNotices,
              c.notice ? std::vector<std::string>{"d01221"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace TMap
