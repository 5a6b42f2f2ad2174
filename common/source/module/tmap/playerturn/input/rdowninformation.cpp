#include "common/source/module/tmap/playerturn/input/rdowninformation.h"

#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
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
    root->AddTask(new DisplayMapRange(unit_, false, false), kPriorityLast);
  }
}

void RDownInformation::Update(const TaskParam& param) {
  MapControllerOperation::ScrollCamera(param, false, true);
  const bool cancel = (param.buttons != nullptr &&
                       (param.buttons->triggered & MapControllerOperation::kPadCancel) != 0) ||
                      (param.mouse != nullptr && (param.mouse->released & kPointerSecondary) != 0);
  if (!cancel) return;
  Sound::Specific::GetSe().Play(kCloseSound, nullptr);
  if (TaskRegistry* root = GetRoot()) root->EndTask(DisplayMapRange::kTypeId);
  End();
}

void RDownInformation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

}  // namespace TMap
