#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"

#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace BriefingCommon {

TutorialWindow::TutorialWindow(int32_t tutorialId, uint32_t layout)
    : tutorialId_(tutorialId), layout_(layout) {}

TutorialWindow::~TutorialWindow() {
  dialog_.reset();
  if (loaded_) CommonLayout::TutorialDialog::UnloadLayout();
}

void TutorialWindow::Start() {
  if (!Database::FindTutorial(tutorialId_) || Tutorials::IsSeen(tutorialId_)) {
    Close();
    return;
  }
  CommonLayout::TutorialDialog::LoadLayout();
  loaded_ = true;
  dialog_ =
      std::make_unique<CommonLayout::TutorialDialog>(static_cast<int32_t>(layout_), tutorialId_);
}

void TutorialWindow::Close() {
  if (closed_) return;
  closed_ = true;
  EndTask(kSelf, -1);
}

void TutorialWindow::Update(BriefingTask::BriefingTaskParam* param) {
  if (closed_ || dialog_ == nullptr) return;
  if (LayoutAnime::GetGlobalManager().IsPackageFailed(CommonLayout::kTutorialDialogPackage)) {
    Close();
    return;
  }
  dialog_->Update(BriefingTask::FrameParam(param));
  if (dialog_->GetState() == CommonLayout::TutorialDialog::kFinished) Close();
}

void TutorialWindow::Draw() {
  if (dialog_ != nullptr && !closed_) dialog_->Draw();
}

}  // namespace BriefingCommon
