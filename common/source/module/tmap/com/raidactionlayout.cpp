#include "common/source/module/tmap/com/raidactionlayout.h"

#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TMap {

namespace {

// While one of these is open the raid cannot be cancelled: the weapon
// selection window, the battle forecast and the command menu.
constexpr uint16_t kBlockingTypes[] = {91, 4, 17};

const EventScriptRunner* FindRaidScriptRunner() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const EventScriptRunner*>(
                               root->FindTask(TaskType::kEventScriptExecuter))
                         : nullptr;
}

}  // namespace

RaidActionLayout::RaidActionLayout() : LayoutTask(TaskType::kNone, false, false) {}

RaidActionLayout::~RaidActionLayout() {
  // The package may outlive the overlay in the layout manager.
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* button = package->GetNodeButton(kLayoutName, "CancelButton"))
    button->SetReleaseCallback(nullptr);
}

void RaidActionLayout::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetVisible(true, kLayoutName);
  if (auto* button = package->GetNodeButton(kLayoutName, "CancelButton")) {
    button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && step_ == 1) Cancel();
    });
    button->SetButtonEnabled(true);
  }
  step_ = 1;
  ShowState();
}

void RaidActionLayout::OnUpdate(const TaskParam& param) {
  const TaskRegistry* root = GetRoot();
  cancelAllowed_ = true;
  for (const uint16_t type : kBlockingTypes) {
    if (root != nullptr && root->FindTask(type) != nullptr) cancelAllowed_ = false;
  }
  if (step_ != 1) return;
  const bool padCancel =
      param.buttons != nullptr && (param.buttons->triggered & Input::kCancel) != 0;
  const bool pointerCancel =
      param.mouse != nullptr && (param.mouse->triggered & Input::kSecondPointer) != 0;
  if (padCancel || pointerCancel) Cancel();
  ShowState();
}

void RaidActionLayout::Cancel() {
  if (cancelled_ || !cancelAllowed_) return;
  cancelled_ = true;
  Sound::Specific::GetSe().PlayFile(kCancelSe);
}

void RaidActionLayout::ShowState() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  const int state =
      cancelled_ ? kShowCancelled : (cancelAllowed_ ? kShowCancellable : kShowRunning);
  if (auto* shown = package->GetNodeSwitch(kLayoutName, "IsFinishedRaidAction"))
    shown->SetSwitchIndex(state, false);
  if (LayoutAnime::LayoutNodeBase* cancel = package->GetNodeBase(kLayoutName, "IsVisibleCancel"))
    cancel->SetVisible(cancelAllowed_ && !cancelled_, false);
}

void RaidActionLayout::Draw(const TaskParam& param) {
  const EventScriptRunner* runner = FindRaidScriptRunner();
  if (runner != nullptr && runner->IsLongEvent()) return;
  LayoutTask::Draw(param);
}

}  // namespace TMap
