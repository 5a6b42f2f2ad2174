// The stage script's stage-flow functions on the running sample map (an
// opening event battle): the turn and phase, the stage's facts, the limits
// the conditions panel shows, the condition windows and the banner.

#include "common/source/module/tmap/core/root/scriptstageflow.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {
namespace {

using TMapTest::ScriptChallengeConditions;

class StageFlowScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  // The first value of a script expression, as text ("nil" for none).
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
};

TEST_F(StageFlowScriptTest, TheScriptReadsTheStageItPlays) {
  const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  ASSERT_GT(stage->GetTurn(), 0);
  const int32_t number = GetCurrentStageRecord().stageNumber;
  const uint32_t level = GameFlags::GetWord(2);
  Map()->SetScore(4321);
  GameFlags::SetWord(2, 3);
  // The clear records live in the campaign block, which the program's
  // start-up allocates and this fixture does not; a new game's reset
  // registers every stage of the table. The stage played reads the count
  // kept under its number rounded down to a multiple of ten.
  allocateBriefingBuffers();
  resetBriefingBuffers();
  Briefing::StageClearBuffer::StageClearCountIncrement(number - number % 10, 1);
  Briefing::StageClearBuffer::StageClearCountIncrement(number - number % 10, 2);
  struct Case {
    std::string expression;
    std::string answer;
  } cases[] = {
      {"System.GetTurn()", std::to_string(stage->GetTurn())},
      {"System.GetPhase()", std::to_string(Map()->GetPhase())},
      {"System.IsEventBattle()", number % 10 == 1 ? "true" : "false"},
      {"System.IsChallengeStage()", "false"},
      {"System.GetScore()", "4321"},
      {"System.GetStageLevel()", "3"},
      {"System.GetClearCount()", "2"},
      {"System.CheckQuestAchieved()", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.answer) << c.expression;
  // The challenge stages: a tenth of the number in 99000..99999.
  for (const auto& [stageNumber, challenge] :
       {std::pair{989999, "false"}, {990000, "true"}, {999991, "true"}, {1000000, "false"}}) {
    GetCurrentStageRecord().stageNumber = stageNumber;
    EXPECT_EQ(Eval("System.IsChallengeStage()"), challenge) << stageNumber;
    EXPECT_EQ(Eval("System.IsEventBattle()"), stageNumber % 10 == 1 ? "true" : "false");
  }
  GetCurrentStageRecord().stageNumber = number;
  GameFlags::SetWord(2, level);
  resetBriefingBuffers();
}

TEST_F(StageFlowScriptTest, LimitsReachTheConditionsPanelForTheFourKindsOnly) {
  auto* panel = dynamic_cast<TurnLimit*>(Map()->FindTask(TurnLimit::kTypeId));
  ASSERT_NE(panel, nullptr);
  const std::string conditions = ScriptChallengeConditions();
  ASSERT_TRUE(Map()->GetStageConditions().LoadFile(
      reinterpret_cast<const uint8_t*>(conditions.data()), conditions.size()));
  Map()->GetStageConditions().OpenCondition(StageConditions::kChallenge, 0, true, 1);
  constexpr int32_t kChallenge = StageConditions::kChallenge;
  const auto shown = [&] {
    const StageConditions::Limits limits = panel->GetShownLimits(kChallenge);
    return std::to_string(limits.turns) + "/" + std::to_string(limits.count);
  };
  // Nothing limits the challenge: 255 is the byte of "no limit".
  EXPECT_EQ(Eval("System.GetTurnLimit(3)"), "255");
  EXPECT_EQ(Eval("System.GetMachineLimit(3)"), "255");
  for (const char* outside : {"System.GetTurnLimit(4)", "System.GetTurnLimit(7)",
                              "System.GetTurnLimit(-1)", "System.GetMachineLimit(99)"})
    EXPECT_EQ(Eval(outside), "0") << outside;
  // A kind of a wrong type reads as kind 0.
  EXPECT_EQ(Eval("System.GetTurnLimit('x')"), Eval("System.GetTurnLimit(0)"));
  struct Step {
    const char* call;
    const char* shown;
  } steps[] = {
      {"System.SetTurnMachineLimit(3, 4, 2)", "4/2"},
      {"System.SetTurnLimit(4, 9)", "4/2"},
      {"System.SetTurnLimit(-1, 9)", "4/2"},
      {"System.SetTurnMachineLimit(5, 1, 1)", "4/2"},
      {"System.SetTurnLimit(3, 6)", "6/-1"},
      {"System.SetMachineLimit(3, 5)", "-1/5"},
      {"System.SetMachineLimit(4, 1)", "-1/5"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Eval(s.call), "nil") << s.call;
    EXPECT_EQ(shown(), s.shown) << s.call;
  }
  // The challenge decided: the panel lists it no more.
  const auto listed = [&] {
    const std::vector<uint8_t>& kinds = panel->GetListedKinds();
    return std::find(kinds.begin(), kinds.end(), kChallenge) != kinds.end();
  };
  EXPECT_TRUE(listed()) << "a pending challenge with a count";
  EXPECT_EQ(Eval("System.SetChallengeStatus(1)"), "nil");
  EXPECT_EQ(Eval("System.GetChallengeStatus()"), "1");
  EXPECT_FALSE(listed());
}

TEST_F(StageFlowScriptTest, ConditionWindowsOpenAsProceduresAndTheBannerShowsAValue) {
  for (const auto& [call, type] :
       {std::pair{"System.ShowVictoryCondition()", VictoryCondition::kTypeId},
        {"System.ShowEventCondition()", EventCondition::kTypeId}}) {
    SCOPED_TRACE(call);
    ASSERT_EQ(Map()->FindTask(type), nullptr);
    EXPECT_EQ(Eval(std::string("type(") + call + ")"), "userdata");
    ASSERT_NE(Map()->FindTask(type), nullptr);
    // The player closes it.
    ASSERT_TRUE(
        RunUntil([&, type = type] { return Map()->FindTask(type) == nullptr; }, Input::kConfirm));
  }
  auto* banner = dynamic_cast<AnnounceWindow*>(Map()->FindTask(AnnounceWindow::kTypeId));
  ASSERT_NE(banner, nullptr);
  const size_t queued = banner->GetQueuedCount();
  const bool playing = banner->GetAnnounceState() == AnnounceWindow::kPlaying;
  EXPECT_EQ(Eval("System.ShowAnnounceWindow(false, 300)"), "nil");
  if (playing) {
    EXPECT_EQ(banner->GetQueuedCount(), queued + 1);
  } else {
    EXPECT_EQ(banner->GetAnnounceState(), AnnounceWindow::kPlaying);
  }
}

// The stage's own bonus: the record's value for the opening event battle
// or for the stage's other battles goes to the score and the banner shows
// it as a score; without the banner nothing happens, to the score neither.
TEST_F(StageFlowScriptTest, TheStageBonusGoesToTheScoreAndTheBannerShowsIt) {
  auto* banner = dynamic_cast<AnnounceWindow*>(Map()->FindTask(AnnounceWindow::kTypeId));
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(Map()->FindTask(Score::kTypeId), nullptr);
  const int32_t opening = GetCurrentStageRecord().stageNumber;
  ASSERT_TRUE(StageConditions::IsEventBattleStage(opening));
  const auto idle = [&] {
    return banner->GetAnnounceState() == AnnounceWindow::kIdle && banner->GetQueuedCount() == 0;
  };
  const auto shown = [](const char* node) -> std::string {
    auto* package = LayoutAnime::GetGlobalManager().FindPackage(AnnounceWindow::kLayoutName);
    const auto* text =
        package != nullptr ? package->GetNodeText(AnnounceWindow::kLayoutName, node) : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "(none)";
  };
  // The sample stage's bonuses: 500 on its opening battle, 800 on the others.
  for (const auto& [number, bonus] : {std::pair{opening, 500}, {opening + 1, 800}}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(RunUntil(idle));
    GetCurrentStageRecord().stageNumber = number;
    const int32_t before = Map()->GetScore();
    EXPECT_EQ(Eval("System.ShowAnnounceWindow(true)"), "nil");
    EXPECT_EQ(Map()->GetScore(), before + bonus);
    EXPECT_EQ(banner->GetAnnounceState(), AnnounceWindow::kPlaying);
    EXPECT_EQ(shown("ScoreValue"), ToFullWidthNumber(bonus, 0));
  }
  GetCurrentStageRecord().stageNumber = opening;
  // A stage without a record announces a bonus of 0, which the score
  // does not take.
  ASSERT_TRUE(RunUntil(idle));
  GetCurrentStageRecord().stageNumber = 9990;
  const int32_t before = Map()->GetScore();
  EXPECT_EQ(Eval("System.ShowAnnounceWindow(true)"), "nil");
  GetCurrentStageRecord().stageNumber = opening;
  EXPECT_EQ(Map()->GetScore(), before);
  EXPECT_EQ(shown("ScoreValue"), ToFullWidthNumber(0, 0));

  Map()->EndTask(AnnounceWindow::kTypeId);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(AnnounceWindow::kTypeId) == nullptr; }));
  EXPECT_EQ(Eval("System.ShowAnnounceWindow(true)"), "nil");
  EXPECT_EQ(Map()->GetScore(), before);
}

}  // namespace
}  // namespace TMap
