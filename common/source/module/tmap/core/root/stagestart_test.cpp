// The stage's opening sequence on the running sample stage, as its script
// asks for it at the end of "Startup": the banner of an opening event with
// its jingle, the victory conditions and the two explanations taken with
// the keys, then the first "StartPhase" in the player's phase, the first
// turn and the auto-save; and a stage whose banner cannot load.
#include "common/source/module/tmap/core/root/stagestart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/testsupport/tutorialmap.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/system/sound/sound.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/phasebanner.h"

namespace TMap {
namespace {

class StageStartTest : public TMapTest::TutorialMapTest {
 protected:
  // Through the title until the map's start-up has run its "Startup".
  void StartMap() {
    StartRoot();
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame();
    }
    ASSERT_NE(Map(), nullptr);
  }
  StageStart* Sequence() const {
    return dynamic_cast<StageStart*>(Map()->FindTask(StageStart::kTypeId));
  }
  StageScriptRunner* Runner() const {
    return dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
  }
  const Stage* GetStage() const {
    return dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  }
  TutorialDialog* ShownTutorial(int32_t id) const {
    auto* dialog = dynamic_cast<TutorialDialog*>(Map()->FindTask(TutorialDialog::kTypeId));
    return dialog != nullptr && dialog->GetShownId() == id && dialog->GetViewer() != nullptr &&
                   dialog->GetViewer()->GetState() == CommonLayout::TutorialDialog::kShown
               ? dialog
               : nullptr;
  }
  const EffectPlayer* Banner() const {
    for (const std::vector<Task*>* list : {&Map()->GetLiveTasks(), &Map()->GetNewTasks()}) {
      for (Task* task : *list) {
        auto* effect = dynamic_cast<const EffectPlayer*>(task);
        if (effect != nullptr && effect->GetName() == ModelSample::kStageStartBannerNames[1])
          return effect;
      }
    }
    return nullptr;
  }
};

TEST_F(StageStartTest, TheOpeningEventsSequenceShowsItsBannerConditionsAndExplanations) {
  ASSERT_NO_FATAL_FAILURE(StartMap());
  // The opening event plays first; the sequence waits for its end.
  ASSERT_TRUE(RunUntil([&] {
    TMapTest::ReadStageTalk(*Map());
    return Sequence() != nullptr;
  }));
  ASSERT_TRUE(IsStartEventStage()) << "the sample stage is an opening event";
  EXPECT_TRUE(Runner()->IsStageStartRequested());
  EXPECT_FALSE(Runner()->IsStageStarted()) << "the phases wait for the sequence";
  EXPECT_EQ(GetStage()->GetTurn(), 0);

  // The banner of an opening event, and its jingle once it has played a
  // moment; the conditions only after it.
  bool bannerSeen = false, windowDuringBanner = false;
  std::string jingle;
  ASSERT_TRUE(RunUntil([&] {
    if (const EffectPlayer* banner = Banner(); banner != nullptr && banner->IsPlaying()) {
      bannerSeen = true;
      windowDuringBanner |= Map()->FindTask(VictoryCondition::kTypeId) != nullptr;
      if (jingle.empty() && Sound::Specific::GetBgm().CurrentPath()[0] != '\0' &&
          Sequence() != nullptr && Sequence()->GetStep() == StageStart::kJingle)
        jingle = Sound::Specific::GetBgm().CurrentPath();
    }
    const auto* window =
        dynamic_cast<const ConditionWindow*>(Map()->FindTask(VictoryCondition::kTypeId));
    return window != nullptr && window->GetWindowState() == ConditionWindow::kOpen;
  }));
  EXPECT_TRUE(bannerSeen);
  EXPECT_FALSE(windowDuringBanner);
  EXPECT_NE(jingle.find("QZ2JIN025"), std::string::npos) << jingle;
  EXPECT_EQ(Map()->GetFocusTask(), Map()->FindTask(VictoryCondition::kTypeId));
  EXPECT_EQ(Map()->GetPhase(), TaskRegistry::kNoPhase);

  // Decide closes the conditions; the conditions' explanation follows, then
  // that of the stage's two maps, each taken with decide.
  Frame(Input::kConfirm);
  for (const int32_t id : {StageStart::kConditionsTutorialId, StageStart::kMapsTutorialId}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(RunUntil([&] { return ShownTutorial(id) != nullptr; }));
    EXPECT_EQ(Map()->GetPhase(), TaskRegistry::kNoPhase) << "the first phase waits for the page";
    EXPECT_TRUE(IsTutorialShown(id));
    if (id == StageStart::kConditionsTutorialId) {
      EXPECT_FALSE(IsTutorialShown(StageStart::kMapsTutorialId)) << "one page at a time";
    }
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TutorialDialog::kTypeId) == nullptr; }));
  }

  // The first phase is entered without a phase change: "StartPhase" runs
  // with the player's phase, the first turn is counted and the map is
  // saved.
  bool autoSaved = false;
  ASSERT_TRUE(RunUntil([&] {
    autoSaved |= Map()->FindTask(TaskType::kAutoSave) != nullptr;
    return TMapTest::IsPlayerPhaseUnderWay(*Map());
  }));
  EXPECT_TRUE(autoSaved);
  EXPECT_EQ(Sequence(), nullptr);
  EXPECT_EQ(Map()->GetPhase(), 0);
  EXPECT_EQ(GetStage()->GetTurn(), 1);
  EXPECT_TRUE(Runner()->IsStageStarted());
  EXPECT_EQ(Runner()->GetHookName(), StageStart::kStartPhaseHook);
  EXPECT_EQ(Map()->FindTask(TaskType::kPhaseChange), nullptr);
}

TEST_F(StageStartTest, ABannerThatCannotLoadLeavesNoJingleAndTheStageStillOpens) {
  data_.Folder().Write(std::string(ModelSample::kPhaseBannerFolder) + "/" +
                           ModelSample::kStageStartBannerNames[1] + ".zip",
                       "not a package");
  // Both explanations seen before: none is asked for again.
  Tutorials::SetSeen(StageStart::kConditionsTutorialId, true);
  Tutorials::SetSeen(StageStart::kMapsTutorialId, true);
  ASSERT_NO_FATAL_FAILURE(StartMap());
  bool jingleStep = false, tutorial = false;
  ASSERT_TRUE(RunUntil([&] {
    jingleStep |= Sequence() != nullptr && Sequence()->GetStep() == StageStart::kJingle;
    tutorial |= Map()->FindTask(TutorialDialog::kTypeId) != nullptr;
    return TMapTest::IsPlayerPhaseUnderWay(*Map());
  }));
  EXPECT_FALSE(jingleStep);
  EXPECT_FALSE(tutorial);
  EXPECT_EQ(GetStage()->GetTurn(), 1);
  EXPECT_EQ(Map()->GetPhase(), 0);
}

}  // namespace
}  // namespace TMap
