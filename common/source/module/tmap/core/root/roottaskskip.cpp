// The map root's event skip: the frame's skip requests, and the fast
// passes that run while a skip is under way.

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace TMap {

void RootTask::HandleSkipRequests(TaskParam& frame) {
  const bool covered = IsEventFadeCovering();
  frame.flags = covered ? TaskParam::kFlagCovered : 0;
  // The confirm button asks: the runner offers the skip (its dialog's
  // choice comes back as kFlagSkipAccepted). Screens that cover the map
  // themselves keep the button.
  if ((GetFlags() & kFlagConfirmSkips) != 0 && covered &&
      frame.buttons->IsTriggered(Input::kConfirm)) {
    const Task* screen = GetFullScreenTask();
    const uint16_t id = screen != nullptr ? screen->GetTypeId() : TaskType::kNone;
    if (id != TaskType::kMoviePlayer && id != TaskType::kPlayBattleAnimation &&
        id != TaskType::kStatusPanel) {
      frame.flags |= TaskParam::kFlagSkipRequested;
    }
  }
  bool wanted = false;
  if (const int32_t request = StageComment::GetSkipRequest(); request >= 1) {
    wanted = covered;
    if (request == StageComment::kSkipInAdvance) {
      SetFlags(kFlagSkipInAdvance);
    } else {
      ClearFlags(kFlagSkipInAdvance);
    }
  }
  if ((GetFlags() & kFlagSkipAccepted) != 0) {
    wanted = covered;
    SetFlags(kFlagSkipInAdvance);
  }
  if (!wanted) return;
  // While the log shows, the request waits until it closes.
  if (const Backlog* log = Backlog::Find(); log != nullptr && log->IsShowing()) return;
  // Covered means the runner exists.
  if (auto* runner = dynamic_cast<EventScriptRunner*>(FindTask(TaskType::kEventScriptExecuter))) {
    runner->StartEventSkip();
  }
  Input::ClearButtonState(buttons_);
  Input::ClearMouseState(mouse_);
  StageComment::SetSkipRequest(StageComment::kSkipNone);
  ClearFlags(kFlagSkipAccepted);
}

void RootTask::RunPasses(const TaskParam& frame) {
  if ((GetFlags() & kFlagEventSkipRunning) == 0) {
    RunPass(frame);
    return;
  }
  TaskParam fast = frame;
  fast.deltaTime = frame.deltaTime * kSkipTimeScale;
  const TaskUpdateParam idle{nullptr, nullptr, frame.deltaTime};
  for (int pass = 0; pass < kMaxSkipPasses; ++pass) {
    RunPass(fast);
    // The frame's input is the first pass's only: a press is not repeated
    // into every pass.
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
    CommonLayout::NowLoading::Update(&idle);
    LayoutAnime::GetGlobalManager().UpdateNoInput(frame.deltaTime);
    WaitFrame();
    MergeNewTasks();
    if ((GetFlags() & kFlagEventSkipRunning) == 0) break;
  }
}

}  // namespace TMap
