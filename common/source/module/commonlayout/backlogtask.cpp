#include "common/source/module/commonlayout/backlogtask.h"

#include <utility>

#include "common/source/system/input/inputstate.h"

namespace CommonLayout {

BacklogTask::BacklogTask(bool stageTalk, bool continueStage, Backlog::MovieCallback movie,
                         Backlog::SecondCallback second)
    : log_(Backlog::kPriority, stageTalk), movie_(std::move(movie)), second_(std::move(second)) {
  if (!continueStage) Backlog::ClearHeldEntries();
  log_.RestoreEntries();
}

BacklogTask::~BacklogTask() = default;

void BacklogTask::Start() { log_.LoadLayout(movie_, second_); }

void BacklogTask::Update(const TaskUpdateParam& param) {
  static const Input::ButtonState kNoButtons{};
  Input::MouseState noMouse;
  Input::ClearMouseState(noMouse);
  showing_ = log_.Update(param.deltaTime, param.buttons != nullptr ? *param.buttons : kNoButtons,
                         param.mouse != nullptr ? *param.mouse : noMouse);
}

}  // namespace CommonLayout
