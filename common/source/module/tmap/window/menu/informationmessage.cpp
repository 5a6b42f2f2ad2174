#include "common/source/module/tmap/window/menu/informationmessage.h"

#include "common/source/module/tmap/eventscriptrunner.h"

namespace TMap {

using Line = CommonLayout::InformationMessage;

InformationMessage::InformationMessage() : Task(kTypeId, false) { line_.SetMessageId(Line::kHide); }

void InformationMessage::Update(const TaskParam& param) {
  line_.Update(param.deltaTime);
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // A task in its first frames has not chosen its line yet.
  if (Task* focus = root->GetFocusTask(); focus != nullptr && focus->GetState() >= kResumed) {
    int32_t id = Line::kClear;
    int32_t hideCount = 0;
    focus->GetInformationMessageId(&id, &hideCount);
    if (hideCount > 0) id = Line::kClear;
    // An empty line given again would restart its scroll every frame.
    const bool alreadyEmpty =
        id == Line::kClear && line_.GetMessageId() == Line::kClear && line_.IsVisible();
    if (id != Line::kKeep && !alreadyEmpty) line_.SetMessageId(id);
  }
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
  if (runner != nullptr && runner->IsLongEvent()) line_.SetMessageId(Line::kHide);
}

void InformationMessage::Draw(const TaskParam& param) {
  (void)param;
  line_.Draw();
}

}  // namespace TMap
