// A skill used several times in a row: the recall skill (units of the
// user's group go back aboard its warship) may be aimed as many times as
// its count says; each pick is carried out before the next is offered,
// and backing out of a later pick keeps the uses made.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/skilltargets.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"
#include "common/source/module/tmap/playerturn/testsupport/skillstage.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace TMap {
namespace {

constexpr uint16_t kRecall = ExecuteSkill::kCodeReturnA;
// Three uses (a flat count: 1000 and above counts past 1000), own group only.
constexpr const char* kRecallPatch = R"(
# The suite's records stand in for the sample's own of these codes.
src['skills'] = [s for s in src['skills'] if s['code'] not in (670,)]
src['skills'] += [
    {'code': 670, 'description': {'skill_target_kind': 5, 'skill_target_side': 7,
                                  'value': 1003}},
]
)";

// The player's warship W at (2, 2) with a captain of command range 2, and
// P (4, 2), Q (2, 4) and R (3, 3) of its group on a 10 x 8 plain.
class RepeatedSkillTest : public MoveTest::SkillPickStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kRecallPatch); }

  void SetUp() override {
    SkillPickStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ShowSkillStage({{0, true, false, MoveTest::kPlayerShip, 2, 2, "W", "G1300C00200"},
                        {0, false, true, MoveTest::kPlayerUnit, 4, 2, "P"},
                        {0, false, true, MoveTest::kPlayerUnit, 2, 4, "Q"},
                        {0, false, false, MoveTest::kPlayerUnit, 3, 3, "R"}}));
    map_->SetCursorCell({0, 0});
  }
  const Cursor& TheCursor() const { return *map_->GetCursor(); }
  // Picks `picks` in turn, then backs out unless all three uses are made.
  void Run(const std::vector<std::string>& picks) {
    std::vector<Unit*> group;
    for (const char* label : {"P", "Q", "R"}) group.push_back(world_->Labelled(label));
    auto* choice = new SelectSkillTarget(Skill(kRecall), w_);
    registry_.AddTask(choice, Task::kPriorityLast);
    ASSERT_TRUE(FramesUntil([&] { return Pick() != nullptr; }));
    EXPECT_EQ(choice->GetUsesTotal(), 3);
    int32_t line = 0;
    int32_t hide = 0;
    choice->GetInformationMessageId(&line, &hide);
    EXPECT_EQ(line, SelectSkillTarget::kPickMessage);
    EXPECT_EQ(TheCursor().mode, SelectSkillTarget::kCursorModeRepeat);
    EXPECT_EQ(TheCursor().lockCount, 3);
    EXPECT_EQ(TheCursor().lockMax, 3);

    for (size_t i = 0; i < picks.size(); ++i) {
      SCOPED_TRACE(picks[i]);
      Unit* unit = world_->Labelled(picks[i]);
      PickUnit(unit);
      EXPECT_EQ(choice->GetUsesLeft(), 2 - static_cast<int32_t>(i));
      const bool last = i + 1 == 3;
      if (!last) {
        // Carried out first: the reach is hidden and the cursor plain.
        Frame();
        EXPECT_TRUE(registry_.HoldsTask(choice));
        EXPECT_EQ(TheCursor().mode, 0);
        ASSERT_TRUE(FramesUntil([&] { return Pick() != nullptr; })) << "the next pick";
        EXPECT_TRUE(unit->IsAboard());
        EXPECT_EQ(TheCursor().mode, SelectSkillTarget::kCursorModePick);
        EXPECT_EQ(TheCursor().lockCount, choice->GetUsesLeft());
        EXPECT_NE(registry_.FindTask(SelectSkillTarget::kRangeRendererType), nullptr);
      }
    }
    if (picks.size() < 3) Frame(MapControllerOperation::kPadCancel);
    ASSERT_TRUE(FramesUntil([&] {
      return !registry_.HoldsTask(choice) && registry_.FindTask(ExecuteSkill::kTypeId) == nullptr;
    }));
    for (const Unit* unit : group) {
      const std::string& label = unit->settings.label;
      const bool picked = std::find(picks.begin(), picks.end(), label) != picks.end();
      EXPECT_EQ(unit->IsAboard(), picked) << label;
    }
    EXPECT_EQ(w_->skillUseCount, 1) << "one use of the skill, however many picks";
    EXPECT_EQ(registry_.FindTask(SelectSkillTarget::kRangeRendererType), nullptr);
    EXPECT_EQ(TheCursor().mode, 0);
    EXPECT_EQ(TheCursor().lockCount, 0);
  }
};

TEST_F(RepeatedSkillTest, BackingOutOfTheSecondPickKeepsTheFirstUse) { Run({"P"}); }

TEST_F(RepeatedSkillTest, TheThirdPickUsesTheLastAndEndsTheChoice) { Run({"Q", "R", "P"}); }

}  // namespace
}  // namespace TMap
