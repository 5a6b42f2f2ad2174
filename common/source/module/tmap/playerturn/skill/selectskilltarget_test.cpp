#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/skillset.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/skilltargets.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/skill/skillwindow.h"
#include "common/source/module/tmap/playerturn/testsupport/skillstage.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// The sample repair skill (one own or guest unit in command range: 30 %
// HP, 20 % EN) learned by the sample character put in the warship.
constexpr uint16_t kRepairSkill = 2170;
constexpr const char* kSkillPilot = "G1300C00200";
// Skills of the suite's own, one per reach.
constexpr const char* kSkillPatch = R"(
src['skills'] += [
    {'code': 2171, 'description': {'skill_target_kind': 2, 'skill_target_side': 3}},
    {'code': 2172, 'description': {'skill_target_kind': 3, 'skill_target_side': 0}},
    {'code': 2173, 'description': {'skill_target_kind': 1, 'skill_target_side': 2}},
    {'code': 2174, 'description': {'skill_target_kind': 4, 'skill_target_side': 0}},
    {'code': 2175, 'description': {'skill_target_kind': 2, 'skill_target_side': 5,
                                   'skill_grants': 1}},
    {'code': 2176, 'description': {'skill_target_kind': 2, 'skill_target_side': 1,
                                   'tension_gain': 60}},
]
)";

// The player's warship W at (2, 2) with the skill's character as its
// captain (command range 2); own unit P at (4, 2), guest G at (2, 4),
// opponent E at (0, 2), and own unit F at (9, 7), the far corner of a
// 10 x 8 plain.
class SkillTest : public MoveTest::SkillPickStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kSkillPatch); }

  void SetUp() override {
    SkillPickStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowSkillStage({{0, true, false, "G1300W00100", 2, 2, "W", kSkillPilot},
                                            {0, true, false, MoveTest::kPlayerUnit, 4, 2, "P"},
                                            {1, true, false, MoveTest::kPlayerUnit, 2, 4, "G"},
                                            {3, true, false, MoveTest::kPlayerUnit, 0, 2, "E"},
                                            {0, true, false, MoveTest::kPlayerUnit, 9, 7, "F"}}));
    p_ = world_->Labelled("P");
    map_->SetCursorCell({0, 0});
  }
  void TearDown() override {
    MoveStageTest::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(CommonLayout::SkillSet::kPackageName, false);
    CommonDataManager::Release();
  }
  static std::vector<std::string> Labels(const std::vector<Unit*>& units) {
    std::vector<std::string> out;
    for (const Unit* u : units) out.push_back(u->settings.label);
    return out;
  }
  Task* Find(uint16_t type) const { return registry_.FindTask(type); }

  Unit* p_ = nullptr;
};

TEST_F(SkillTest, ReachByKindAndSide) {
  ASSERT_EQ(w_->GetCommandRange(), 2);
  struct Case {
    uint16_t code;
    std::vector<std::string> reached;  // own army, guests, opponents
    bool area;                         // the command range for display
    bool wholeMap;                     // the whole map's range instead
  };
  const Case cases[] = {
      {kRepairSkill, {"W", "P", "G"}, true, false},    // kind 1, own army and guests
      {2171, {"E"}, true, false},                      // kind 2, opponents
      {2172, {"W", "P", "F", "G", "E"}, false, true},  // kind 3, every side on the map
      {2173, {"G"}, true, false},                      // kind 1, guests
      {2174, {}, false, false},                        // kind 4 reaches nothing
      {2175, {"W", "P", "E"}, true, false},            // own army and opponents
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RangeArea* area = nullptr;
    CommandAllRangeRenderer* all = nullptr;
    EXPECT_EQ(Labels(CollectSkillTargets(w_, Skill(c.code), &area, &all)), c.reached);
    EXPECT_EQ(area != nullptr, c.area);
    EXPECT_EQ(all != nullptr, c.wholeMap);
    delete area;
    delete all;
  }
}

// The Skill row's task: the skill window over the warship's crew, the
// repair skill chosen, the pick backed out of (the window comes back),
// then chosen again, a unit picked and the skill carried out.
TEST_F(SkillTest, SkillRowChoosesPicksAndRepairs) {
  ASSERT_TRUE(LayoutSample::PutSampleData("."));
  ASSERT_TRUE(CommonDataManager::Initialize());
  SkillSet::InstallCommandTask();
  const MapControllerOperation::CommandTaskFactory make =
      MapControllerOperation::GetCommandTaskFactory(UnitCommand::kSkillSet);
  ASSERT_NE(make, nullptr);
  const int32_t maxHp = p_->GetMaxHp();
  const int32_t maxEn = p_->GetMaxEn();
  p_->SetHp(maxHp / 4);
  p_->SetEn(0);

  auto* window = dynamic_cast<SkillSet*>(make(w_, nullptr, 0));
  ASSERT_NE(window, nullptr);
  registry_.AddTask(window, Task::kPriorityLast);
  const auto rowsShown = [&] {
    return window->GetPanel() != nullptr &&
           window->GetPanel()->GetMode() == CommonLayout::SkillSet::kChoosingRow &&
           !window->GetPanel()->IsTimingActive(0);
  };
  ASSERT_TRUE(FramesUntil(rowsShown));
  const auto& rows = window->GetPanel()->GetRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].skill.getEffectCode(), kRepairSkill);
  EXPECT_TRUE(rows[0].usable);
  int32_t helpLine = -1;
  int32_t hideCount = 0;
  window->GetInformationMessageId(&helpLine, &hideCount);
  EXPECT_EQ(helpLine, 5140) << "the help line's number, not the text's message id";

  for (const bool backOut : {true, false}) {
    SCOPED_TRACE(backOut ? "backing out of the pick" : "picking P");
    Frame(MapControllerOperation::kPadDecide);
    // The rows slide out first; the window keeps the skill meanwhile.
    EXPECT_EQ(window->GetState(), Task::kRunning);
    EXPECT_EQ(window->GetPanel()->GetMode(), CommonLayout::SkillSet::kClosing);
    EXPECT_EQ(window->GetChosenSkill().getEffectCode(), kRepairSkill);
    EXPECT_EQ(Pick(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Pick() != nullptr; }));
    EXPECT_EQ(window->GetState(), Task::kSuspended);
    EXPECT_NE(Find(SelectSkillTarget::kRangeRendererType), nullptr);
    EXPECT_EQ(Labels(Pick()->GetCandidates()), (std::vector<std::string>{"W", "P", "G"}));
    EXPECT_EQ(world_->Labelled("F")->drawFlags & Unit::kDrawBright, 0);
    if (backOut) {
      Frame(MapControllerOperation::kPadCancel);
      ASSERT_TRUE(FramesUntil(rowsShown));
      EXPECT_TRUE(registry_.HoldsTask(window));
      EXPECT_FALSE(window->GetChosenSkill()) << "the skill is forgotten";
      EXPECT_EQ(Find(SelectSkillTarget::kRangeRendererType), nullptr);
      EXPECT_EQ(Find(ExecuteSkill::kTypeId), nullptr);
      EXPECT_NE(world_->Labelled("F")->drawFlags & Unit::kDrawBright, 0);
      continue;
    }
    PickUnit(p_);
    Frame();
    EXPECT_NE(Find(ExecuteSkill::kTypeId), nullptr);
    EXPECT_FALSE(registry_.HoldsTask(window)) << "the window ends once the skill is used";
  }
  ASSERT_TRUE(FramesUntil([&] { return Find(ExecuteSkill::kTypeId) == nullptr; }));
  EXPECT_EQ(p_->GetHp(), maxHp / 4 + maxHp * 30 / 100);
  EXPECT_EQ(p_->GetEn(), maxEn * 20 / 100);
  EXPECT_EQ(w_->skillUseCount, 1);
  EXPECT_EQ(registry_.GetUseCount(kRepairSkill, false), 1);
  EXPECT_EQ(Find(SelectSkillTarget::kRangeRendererType), nullptr);

  // Closed without a choice: the window ends and no target choice starts.
  window = dynamic_cast<SkillSet*>(make(w_, nullptr, 0));
  ASSERT_NE(window, nullptr);
  registry_.AddTask(window, Task::kPriorityLast);
  ASSERT_TRUE(FramesUntil(rowsShown));
  Frame(MapControllerOperation::kPadCancel);
  ASSERT_TRUE(FramesUntil([&] { return !registry_.HoldsTask(window); }));
  EXPECT_EQ(Pick(), nullptr);
  EXPECT_EQ(Find(SelectSkillTarget::kRangeRendererType), nullptr);
}

// The first use explains skills: the explanation opens once the rows are
// up, and the panel ignores the pointer until the player has closed it;
// from then on the explanation counts as seen and the panel takes the
// pointer at once.
TEST_F(SkillTest, TheFirstUseExplainsSkillsBeforeThePanelTakesThePointer) {
  constexpr int32_t kSkillTutorial = 600190;
  ASSERT_TRUE(LayoutSample::PutSampleData("."));
  ASSERT_TRUE(CommonDataManager::Initialize());
  // The seen marks live in the campaign's flags.
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  Tutorials::ResetFlags();
  TutorialDialog::InstallFactory();
  SkillSet::InstallCommandTask();
  const MapControllerOperation::CommandTaskFactory make =
      MapControllerOperation::GetCommandTaskFactory(UnitCommand::kSkillSet);
  ASSERT_NE(make, nullptr);
  const auto pointerTaken = [] {
    const LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::SkillSet::kPackageName);
    const LayoutAnime::LayAniObject* layout =
        package != nullptr ? package->FindLayout(CommonLayout::SkillSet::kMainLayout) : nullptr;
    return layout != nullptr && layout->IsInputEnabled();
  };
  const auto dialog = [this] {
    return dynamic_cast<TutorialDialog*>(Find(TutorialDialog::kTypeId));
  };
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first use" : "second use");
    auto* window = dynamic_cast<SkillSet*>(make(w_, nullptr, 0));
    ASSERT_NE(window, nullptr);
    registry_.AddTask(window, Task::kPriorityLast);
    ASSERT_TRUE(FramesUntil([&] {
      return window->GetPanel() != nullptr &&
             window->GetPanel()->GetMode() == CommonLayout::SkillSet::kChoosingRow &&
             !window->GetPanel()->IsTimingActive(0);
    }));
    if (first) {
      ASSERT_NE(dialog(), nullptr);
      EXPECT_EQ(dialog()->GetShownId(), kSkillTutorial);
      EXPECT_FALSE(pointerTaken());
      // The explanation's pages are closed with decide.
      ASSERT_TRUE(FramesUntil([&] {
        if (dialog() == nullptr) return true;
        Frame(MapControllerOperation::kPadDecide);
        return false;
      }));
      Frame();
      EXPECT_TRUE(Tutorials::IsSeen(kSkillTutorial));
    } else {
      EXPECT_EQ(dialog(), nullptr);
    }
    EXPECT_TRUE(pointerTaken());
    // The explanation's decides chose no skill.
    EXPECT_EQ(window->GetState(), Task::kRunning);
    EXPECT_EQ(Pick(), nullptr);
    Frame(MapControllerOperation::kPadCancel);
    ASSERT_TRUE(FramesUntil([&] { return !registry_.HoldsTask(window); }));
  }
  SetTutorialDialogFactory(nullptr);
  Tutorials::ResetFlags();
  GameState::SetEnvironment(nullptr);
}

// Skills that reach every candidate at once apply on one confirm: a
// granted ability, or MP raised by a share of the tension maximum; a
// confirm with every candidate dimmed is refused.
TEST_F(SkillTest, AllAtOnceOnConfirm) {
  struct Case {
    uint16_t code;
    std::vector<std::string> reached;
    bool grants;
  };
  const Case cases[] = {{2175, {"W", "P", "E"}, true}, {2176, {"W", "P"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<int32_t> mpBefore;
    std::vector<int32_t> raise;
    for (const std::string& label : c.reached) {
      Unit* u = world_->Labelled(label);
      u->SetMp(0);
      mpBefore.push_back(u->GetMp());
      const Military::Member* member = u->GetMember();
      raise.push_back(member != nullptr ? member->getPilotTensionMax() * 60 / 100 : 0);
    }
    auto* choice = new SelectSkillTarget(Skill(c.code), w_);
    registry_.AddTask(choice, Task::kPriorityLast);
    ASSERT_TRUE(
        FramesUntil([&] { return Find(SelectSkillTarget::kRangeRendererType) != nullptr; }));
    EXPECT_EQ(Labels(choice->GetCandidates()), c.reached);
    EXPECT_EQ(Pick(), nullptr) << "nothing to pick";

    map_->SetAllUnitsBright(false);
    Frame(MapControllerOperation::kPadDecide);
    EXPECT_TRUE(registry_.HoldsTask(choice)) << "no bright candidate: refused";
    EXPECT_EQ(Find(ExecuteSkill::kTypeId), nullptr);

    map_->SetUnitsBright(choice->GetCandidates(), true, false, true);
    Frame(MapControllerOperation::kPadDecide);
    Frame();
    EXPECT_FALSE(registry_.HoldsTask(choice));
    ASSERT_TRUE(FramesUntil([&] { return Find(ExecuteSkill::kTypeId) == nullptr; }));
    for (size_t i = 0; i < c.reached.size(); ++i) {
      const Unit* u = world_->Labelled(c.reached[i]);
      SCOPED_TRACE(c.reached[i]);
      const bool holds = std::find(u->extraAbilities.begin(), u->extraAbilities.end(), c.code) !=
                         u->extraAbilities.end();
      EXPECT_EQ(holds, c.grants);
      if (!c.grants) {
        EXPECT_EQ(u->GetMp(), mpBefore[i] + raise[i]);
      }
    }
  }
  EXPECT_EQ(w_->skillUseCount, 2);
}

}  // namespace
}  // namespace TMap
