#include "common/source/module/briefing/briefingroom/briefingroomtask.h"

#include "common/source/system/input/inputstate.h"
#include "native/log.h"

namespace BriefingRoom {

void BriefingRoomTask::Start() {
  native::Log(
      ">> [BriefingRoom::BriefingRoomTask] management menu not built yet; Confirm or Cancel "
      "returns\n");
}

void BriefingRoomTask::Update(const TaskUpdateParam& param) {
  if (param.buttons == nullptr) return;
  if (param.buttons->IsTriggered(Input::kConfirm) || param.buttons->IsTriggered(Input::kCancel)) {
    RequestEnd();
  }
}

}  // namespace BriefingRoom
