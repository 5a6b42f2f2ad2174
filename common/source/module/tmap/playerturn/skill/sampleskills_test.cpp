// The skills of the sample data as a new player meets them: the sample
// captain knows, from level 1, a skill of each form the map carries out
// (a tension raise, the one-level raise, the repeated recall and the
// salvage), each reaching units on a stage where it has something to act
// on. (Their names and descriptions are checked with the sample's texts.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/skilltargets.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/testsupport/skillstage.h"

namespace TMap {
namespace {

// The sample's captain on the player's warship W at (2, 2) with its own
// unit P (4, 2) and an enemy E (0, 2), all within its command range, on
// the sample data as it is generated.
class SampleSkillsTest : public MoveTest::SkillStageTest {
 protected:
  void SetUp() override {
    SkillStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ShowSkillStage({{0, true, false, MoveTest::kPlayerShip, 2, 2, "W", "G1300C00300"},
                        {0, false, true, MoveTest::kPlayerUnit, 4, 2, "P"},
                        {3, true, false, MoveTest::kPlayerUnit, 0, 2, "E"}}));
  }
};

TEST_F(SampleSkillsTest, TheCaptainKnowsEachMapFormFromTheStartAndEachReachesItsUnits) {
  // The enemy shows its status marker: it may be taken (salvaged).
  world_->Labelled("E")->SetStatusMarker(true);
  const Military::Character* captain = w_->GetCharacter(0);
  std::vector<Military::SkillRef> learned;
  for (int slot = 0; slot < Military::Character::kLearnedSkills; ++slot) {
    const Military::SkillRef skill = captain->getLearnedSkill(slot);
    if (!skill.isEmpty()) learned.push_back(skill);
  }
  struct Form {
    const char* what;
    bool (*is)(const Military::SkillRef&);
    std::vector<const char*> reached;
  } forms[] = {
      {"tension raise",
       [](const Military::SkillRef& s) { return s.getMpIncrease() != 0; },
       {"W", "P"}},
      {"one-level raise",
       [](const Military::SkillRef& s) {
         return s.getEffectCode() == ExecuteSkill::kCodeTensionUp;
       },
       {"W", "P"}},
      {"repeated recall",
       [](const Military::SkillRef& s) {
         return s.getEffectCode() == ExecuteSkill::kCodeReturnA && s.getTargetKind() == 5 &&
                s.getFlatValue() == 3;
       },
       {"P"}},
      {"salvage",
       [](const Military::SkillRef& s) { return s.getEffectCode() == ExecuteSkill::kCodeSalvage; },
       {"E"}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    const auto found = std::find_if(learned.begin(), learned.end(), form.is);
    ASSERT_NE(found, learned.end()) << "no learned skill of this form";
    std::vector<std::string> reached;
    for (const Unit* unit : CollectSkillTargets(w_, *found, nullptr, nullptr))
      reached.push_back(unit->settings.label);
    std::sort(reached.begin(), reached.end());
    std::vector<std::string> expected(form.reached.begin(), form.reached.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reached, expected);
  }
}

}  // namespace
}  // namespace TMap
