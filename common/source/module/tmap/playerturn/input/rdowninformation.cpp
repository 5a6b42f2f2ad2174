#include "common/source/module/tmap/playerturn/input/rdowninformation.h"

#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/input/teaminformation.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {
constexpr uint32_t kPointerSecondary = 0x2;
}  // namespace

RDownInformation::RDownInformation(Unit* unit) : Task(kTypeId, true), unit_(unit) {}

void RDownInformation::Initialize(const TaskParam& param) {
  (void)param;
  if (TaskRegistry* root = GetRoot()) {
    teamInformation_ = new TeamInformation(unit_);
    root->AddTask(teamInformation_, kPriorityLast);
    root->AddTask(new DisplayMapRange(unit_, false, false), kPriorityLast);
  }
}

void RDownInformation::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  // The list, once it is shown or gone (a list that cannot come leaves the
  // mode working without it).
  if (teamInformation_ != nullptr && (root == nullptr || !root->IsTaskAlive(teamInformation_)))
    teamInformation_ = nullptr;
  TeamInformation* list = teamInformation_;
  if (state_ == kWaiting) {
    if (list != nullptr && list->GetPanelState() != TeamInformation::kShown) return;
    state_ = kActive;
  }
  MapControllerOperation::ScrollCamera(param, false, true);
  if (list != nullptr) list->HandleInput(param);
  const bool cancel =
      (param.buttons != nullptr &&
       (param.buttons->triggered & MapControllerOperation::kPadCancel) != 0) ||
      (param.mouse != nullptr && (param.mouse->released & kPointerSecondary) != 0) ||
      (list != nullptr && list->IsCloseRequested());
  if (!cancel) return;
  Sound::Specific::GetSe().Play(kCloseSound, nullptr);
  if (root != nullptr) root->EndTask(DisplayMapRange::kTypeId);
  if (list != nullptr) list->End();
  teamInformation_ = nullptr;
  End();
}

void RDownInformation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

}  // namespace TMap
