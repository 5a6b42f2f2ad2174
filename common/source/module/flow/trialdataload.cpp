#include "common/source/module/flow/trialdataload.h"

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/savetasks.h"

namespace SaveLoad {

TrialDataLoadFromTopMenu::TrialDataLoadFromTopMenu() = default;
TrialDataLoadFromTopMenu::~TrialDataLoadFromTopMenu() = default;

void TrialDataLoadFromTopMenu::Update(const TaskUpdateParam&) {
  if (state_ == kStart) state_ = kFinished;
}

void TrialDataLoadFromTopMenu::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
  if (screen_ != nullptr) screen_->Draw();
  if (save_ != nullptr) save_->Draw();
}

}  // namespace SaveLoad
