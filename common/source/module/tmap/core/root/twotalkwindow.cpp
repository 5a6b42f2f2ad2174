#include "common/source/module/tmap/core/root/twotalkwindow.h"

#include "common/source/module/stagecomment/twotalkhalves.h"
#include "common/source/module/tmap/core/root/talkwindow.h"

namespace TMap {

TwoTalkWindow::TwoTalkWindow()
    : Task(kTypeId, true),
      upper_(std::make_unique<TalkWindow>(1)),
      lower_(std::make_unique<TalkWindow>(2)) {}

TwoTalkWindow::~TwoTalkWindow() = default;

void TwoTalkWindow::Initialize(const TaskParam& param) {
  upper_->Initialize(param);
  lower_->Initialize(param);
}

void TwoTalkWindow::Update(const TaskParam& param) {
  if (state_ == kStarting) {
    UpdateHalvesToPage(*upper_, *lower_, param);
    if (HalvesHoldPages(*upper_, *lower_)) state_ = kRunning;
  } else {
    upper_->Update(param);
    lower_->Update(param);
  }
  if (upper_->GetState() == kEnded && lower_->GetState() == kEnded) End();
}

void TwoTalkWindow::Draw(const TaskParam& param) {
  upper_->Draw(param);
  lower_->Draw(param);
}

void TwoTalkWindow::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  upper_->Terminate(param);
  lower_->Terminate(param);
}

void TwoTalkWindow::SetMessages(int32_t upperId, const char* upperFace, int32_t upperExpression,
                                const char* upperName, int32_t lowerId, const char* lowerFace,
                                int32_t lowerExpression, const char* lowerName, int32_t colourKind,
                                int32_t logColours[2]) {
  logColours[0] = upper_->SetMessage(upperId, upperFace, upperExpression, upperName, colourKind,
                                     false, false, "");
  logColours[1] = lower_->SetMessage(lowerId, lowerFace, lowerExpression, lowerName, colourKind,
                                     false, false, "");
  state_ = kStarting;
}

bool TwoTalkWindow::IsReady() const {
  return upper_->GetWindowState() >= TalkWindow::kReady &&
         lower_->GetWindowState() >= TalkWindow::kReady;
}

bool TwoTalkWindow::IsPageFinished() const { return lower_->IsPageFinished(); }

void TwoTalkWindow::Close() {
  upper_->Close();
  lower_->Close();
}

}  // namespace TMap
