// A skill that raises a pilot's tension level shows the change on the map
// through the tension display the map installs.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/motion/changetension.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/testsupport/skillstage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

// An MP raise of 60 % of the tension maximum for the user's surroundings.
constexpr const char* kSkillPatch = R"(
src['skills'] += [
    {'code': 2302, 'description': {'skill_target_kind': 2, 'tension_gain': 60}},
]
)";

// The player's warship W at (2, 2) and its unit P at (4, 2) on a plain,
// both on the map with pilots. The map's effect list names the skill's
// and the tension change's effects (no packages: they end at once).
class SkillTensionTest : public MoveTest::SkillStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kSkillPatch); }

  void SetUp() override {
    SkillStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ShowSkillStage({{0, true, false, MoveTest::kPlayerShip, 2, 2, "W", "G1300C00200"},
                        {0, true, false, MoveTest::kPlayerUnit, 4, 2, "P", "G1300C00300"}},
                       8, 6));
    p_ = world_->Labelled("P");
    ASSERT_NE(p_->GetCharacter(0), nullptr);
    ASSERT_TRUE(map_->PlaceObjectAt(p_, p_->cell, false, 1, false, false));
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(3);
    list.U32(ChangeTension::kLeaveLowestEffect).Text("left_lowest");
    list.U32(ChangeTension::kUpEffect).Text("tension_up");
    list.U32(ExecuteSkill::kActivationEffect).Text("skill_on");
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
    allocateBriefingBuffers();
    // Only this test's explanations are read (the fixture puts back what
    // was queued before).
    TutorialQueue().clear();
    seen_ = Tutorials::IsSeen(ChangeTension::kTensionTutorial);
    Tutorials::SetSeen(ChangeTension::kTensionTutorial, false);
    ExecuteSkill::SetTensionDisplayFactory(&ChangeTension::Make);
  }
  void TearDown() override {
    ExecuteSkill::SetTensionDisplayFactory(nullptr);
    registry_.DestroyTasks();
    TutorialQueue().clear();
    Tutorials::SetSeen(ChangeTension::kTensionTutorial, seen_);
    SetMapEffectList(nullptr);
    resetBriefingBuffers();
    MoveStageTest::TearDown();
  }

  Unit* p_ = nullptr;
  EffectList effects_;
  bool seen_ = false;
};

// The raise takes P over a level: once the skill's effects are gone the
// change is shown on P (the rise's effect, which only the tension change
// plays, the effect of the lowest level left and the first-time
// explanation), and the skill ends after it.
TEST_F(SkillTensionTest, ARaiseOverALevelShowsTheChangeBeforeTheSkillEnds) {
  p_->SetMp(0);
  const int before = p_->GetMember()->getPilotTensionLevel();
  auto* skill = new ExecuteSkill({Database::FindSkill(2302), w_->GetCharacter(0)}, w_, p_);
  registry_.AddTask(skill, Task::kPriorityLast);
  std::vector<std::string> effects;
  std::vector<int32_t> explanations;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (registry_.HoldsTask(skill) && std::chrono::steady_clock::now() < limit) {
    // The explanation is read and closed.
    if (Task* dialog = registry_.FindTask(TaskType::kTutorialDialog)) {
      explanations.insert(explanations.end(), TutorialQueue().begin(), TutorialQueue().end());
      TutorialQueue().clear();
      dialog->End();
    }
    RunStageFrame(TaskParam{&buttons_, &mouse_, kFrame, 0});
    for (const std::vector<Task*>* tasks : {&registry_.GetLiveTasks(), &registry_.GetNewTasks()}) {
      for (Task* task : *tasks) {
        if (const auto* effect = dynamic_cast<const EffectPlayer*>(task);
            effect != nullptr && (effects.empty() || effects.back() != effect->GetName())) {
          effects.push_back(effect->GetName());
        }
      }
    }
  }
  ASSERT_FALSE(registry_.HoldsTask(skill)) << "the skill ends once the change is shown";
  EXPECT_GT(p_->GetMember()->getPilotTensionLevel(), before);
  EXPECT_EQ(effects, (std::vector<std::string>{"tension_up", "left_lowest"}))
      << "the change's steps join the map's tasks";
  EXPECT_EQ(explanations, std::vector<int32_t>{ChangeTension::kTensionTutorial});
}

}  // namespace
}  // namespace TMap
