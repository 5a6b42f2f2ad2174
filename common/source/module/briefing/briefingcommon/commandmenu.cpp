#include "common/source/module/briefing/briefingcommon/commandmenu.h"

#include <utility>

#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"

namespace BriefingCommon {
namespace {

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

CommandMenu::CommandMenu() = default;

CommandMenu::~CommandMenu() = default;

void CommandMenu::AddEntry(int32_t command, int32_t textId) {
  if (menu_ == nullptr) menu_ = std::make_unique<CommonLayout::CommandMenu>(0.0f, 0.0f, kPriority);
  menu_->AddCommand(command, false, 0, textId);
}

void CommandMenu::Open(float x, float y, Answer answer) {
  if (menu_ == nullptr) menu_ = std::make_unique<CommonLayout::CommandMenu>(x, y, kPriority);
  menu_->SetPosition(x, y);
  answer_ = std::move(answer);
}

void CommandMenu::Reply(int32_t command) {
  answered_ = true;
  if (answer_) {
    // The callback may end this screen: it runs last.
    const Answer answer = answer_;
    answer(command);
  } else {
    EndTask(kSelf, -1);
  }
}

void CommandMenu::Update(BriefingTask::BriefingTaskParam* param) {
  if (answered_ || param == nullptr || !IsActive()) return;
  if (menu_ == nullptr || menu_->GetEntryCount() == 0) {
    Reply(kNone);
    return;
  }
  menu_->Update(param->deltaTime, &param->buttons);
  if (param->buttons.IsTriggered(Input::kConfirm) || menu_->decided) {
    menu_->decided = false;
    PlaySe("sa00010.hqa");
    Reply(menu_->GetCommand(-1));
  } else if (param->buttons.IsTriggered(Input::kCancel) ||
             (param->mouse.triggered & Input::kSecondPointer) != 0 || menu_->closeRequested) {
    menu_->closeRequested = false;
    PlaySe("sa00040.hqa");
    Reply(kNone);
  }
}

void CommandMenu::Draw() {
  if (menu_ != nullptr && !answered_) menu_->Draw();
}

}  // namespace BriefingCommon
