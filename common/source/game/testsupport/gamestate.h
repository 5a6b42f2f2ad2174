#pragma once
// What a play test reads of the running game between its inputs: which
// scene runs, the title's and the top menu's screens and their states, and
// the tactical map's focus, phase, turn and units. Each answers for the frame last
// run and is empty (null, -1 or 0) while its scene is not up.

#include <cstdint>
#include <functional>

#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"

namespace GameTest {

inline bool SceneRuns(Scene::Id scene) {
  return TaskManager::Get().FindChild(Scene::GetTaskName(scene)) != nullptr;
}

inline Title::Title* TitleShown() {
  auto* title = static_cast<Title::TitleMainTask*>(
      TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTitle)));
  return title != nullptr
             ? static_cast<Title::Title*>(title->GetTask(Title::TitleMainTask::kTitleScreenId))
             : nullptr;
}
inline int32_t TitleState() { return TitleShown() != nullptr ? TitleShown()->GetState() : -1; }
// Whether a Confirm pressed now leads on towards the title's main menu: not
// while the menu is open or opening (a press is read a frame after it is
// given, so one given in the opening's last frame is taken by the menu, as
// New game, before the test has seen the menu).
inline bool ConfirmLeadsToTheTitleMenu() {
  return TitleState() != Title::Title::kMainMenu && TitleState() != Title::Title::kMenuOpening;
}

inline TopMenu::TopMenuTask* TopMenuShown() {
  return static_cast<TopMenu::TopMenuTask*>(
      TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTopMenu)));
}
// The top menu's stage select while it takes input, else null.
inline TopMenu::TopMenuStageSelect* StageSelectTakingInput() {
  TopMenu::TopMenuTask* menu = TopMenuShown();
  auto* select =
      menu != nullptr
          ? static_cast<TopMenu::TopMenuStageSelect*>(menu->GetTask(TopMenu::kScreenStageSelect))
          : nullptr;
  return select != nullptr && select->GetState() == TopMenu::TopMenuStageSelect::kInput ? select
                                                                                        : nullptr;
}
// The stage select's cursor taken down to `stage`: `down` presses Down,
// `runUntil` runs frames until its condition holds, so that each press is
// given once the select takes input again. True once the cursor is there.
inline bool MoveStageSelectDownTo(
    int32_t stage, const std::function<void()>& down,
    const std::function<bool(const std::function<bool()>&)>& runUntil) {
  const auto there = [stage] {
    return StageSelectTakingInput() != nullptr &&
           StageSelectTakingInput()->GetCursorStage().GetId() == stage;
  };
  for (int i = 0; i < 4 && StageSelectTakingInput() != nullptr && !there(); ++i) {
    down();
    runUntil([] { return StageSelectTakingInput() != nullptr; });
  }
  return there();
}
inline TopMenu::TopMenuTop* TopMenuTopShown() {
  TopMenu::TopMenuTask* menu = TopMenuShown();
  return menu != nullptr ? static_cast<TopMenu::TopMenuTop*>(menu->GetTask(TopMenu::kScreenTop))
                         : nullptr;
}
inline bool TopMenuTakesInput() {
  return TopMenuTopShown() != nullptr &&
         TopMenuTopShown()->GetState() == TopMenu::TopMenuTop::kInput;
}
// Whether the top menu's top screen is about to take input: opening its
// rows, checking for a trial save, or arming its input. A key is read two
// frames after it is given, so a Confirm given now (to a page before the
// menu) would be taken by the menu as a choice.
inline bool TopMenuAboutToTakeInput() {
  using TopMenu::TopMenuTop;
  const TopMenuTop* top = TopMenuTopShown();
  if (top == nullptr) return false;
  const int32_t state = top->GetState();
  return state == TopMenuTop::kWaitIpo || state == TopMenuTop::kArm ||
         (state == TopMenuTop::kWaitDialog && top->GetDialog() == nullptr);
}
// Whether a Confirm given now goes to what comes before the top menu's
// input (a talk, a page, a notice), not to the menu.
inline bool ConfirmLeadsToTheTopMenu() {
  return !TopMenuTakesInput() && !TopMenuAboutToTakeInput();
}

inline TMap::RootTask* MapShown() {
  return dynamic_cast<TMap::RootTask*>(
      TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTacticalMap)));
}
// The type of the map's task that has the focus (-1 without one).
inline int FocusType() {
  const TMap::RootTask* map = MapShown();
  const TMap::Task* focus = map != nullptr ? map->GetFocusTask() : nullptr;
  return focus != nullptr ? focus->GetTypeId() : -1;
}
// The player's phase has begun: the first command's choice has the map's
// focus, with no phase change, stage start or auto-save left.
inline bool PlayerPhaseUnderWay() {
  const TMap::RootTask* map = MapShown();
  if (map == nullptr) return false;
  const TMap::Task* first = map->FindTask(TMap::TaskType::kFirstCommandOperation);
  return first != nullptr && map->GetFocusTask() == first && map->GetPhase() == 0 &&
         !map->ExistsAnyTask({TMap::TaskType::kPhaseChange, TMap::TaskType::kAutoSave});
}
// The map's turn (0 without a running stage).
inline int32_t Turn() {
  const TMap::RootTask* map = MapShown();
  const auto* stage = map != nullptr
                          ? dynamic_cast<const TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                          : nullptr;
  return stage != nullptr ? stage->GetTurn() : 0;
}

// The units standing on the map that `counts`.
template <typename Counts>
int StandingUnitsThat(Counts counts) {
  const TMap::RootTask* map = MapShown();
  const auto* stage = map != nullptr
                          ? dynamic_cast<const TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                          : nullptr;
  if (stage == nullptr) return 0;
  int count = 0;
  for (const auto& unit : stage->GetUnits()) count += unit != nullptr && counts(*unit);
  return count;
}
// The units standing on the map: the player's with the guests (`enemies`
// false) or the enemy armies'.
inline int StandingUnits(bool enemies) {
  return StandingUnitsThat([enemies](const auto& unit) {
    return enemies ? TMap::IsStandingEnemy(unit) : TMap::IsStandingPlayer(unit, true);
  });
}
// The player's own units standing on the map (not the guests).
inline int StandingPlayers() {
  return StandingUnitsThat([](const auto& unit) { return TMap::IsStandingPlayer(unit, false); });
}
// The sample stage's main part plays (its opening event battle won): its
// stage number ends in 2.
inline bool InMainPart() { return TMap::GetCurrentStageRecord().stageNumber % 10 == 2; }

}  // namespace GameTest
