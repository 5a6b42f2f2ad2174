#include "common/source/module/tmap/core/root/mapdialog.h"

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/messagetext.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kDecideButton = 0x80;
constexpr uint32_t kCancelButton = 0x100;
constexpr int8_t kAnswerYes = 1;
constexpr int8_t kAnswerNo = 2;

}  // namespace

CommonDialog::CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1,
                           int8_t value2, uint32_t mask2, float x, float y, bool darken, bool fade)
    : Task(TaskType::kCommonDialog, true),
      dialog_(std::make_unique<CommonLayout::CommonDialog>(priority, text, value1, mask1, value2,
                                                           mask2, x, y, darken, fade)) {}

CommonDialog::CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1,
                           float x, float y, bool darken, bool fade)
    : Task(TaskType::kCommonDialog, true),
      dialog_(std::make_unique<CommonLayout::CommonDialog>(priority, text, value1, mask1, x, y,
                                                           darken, fade)) {}

CommonDialog::~CommonDialog() = default;

void CommonDialog::Update(const TaskParam& param) {
  const int8_t result = dialog_->UpdateMain(*param.buttons, *param.mouse, param.deltaTime);
  if (result == 0) return;
  result_ = result;
  End();
}

void CommonDialog::Draw(const TaskParam& param) {
  (void)param;
  dialog_->Draw();
}

void CommonDialog::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

PhaseChangeWindow::PhaseChangeWindow(int32_t actable)
    : PhaseConfirmWindow(true), actable_(actable) {}

std::string PhaseChangeWindow::FormatQuestion(const char* message, int32_t actable) {
  std::string text;
  for (const char* p = message; p != nullptr && *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      text += std::to_string(actable);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

void PhaseChangeWindow::Update(const TaskParam& param) {
  (void)param;
  if (state_ != 0) return;
  state_ = 1;
  const char* message = Database::GetMessageText(kMessageId);
  TaskRegistry* root = GetRoot();
  if (message == nullptr || *message == '\0' || root == nullptr) {
    native::Log("## TMap::PhaseChangeWindow - no text for message %d; the phase is not ended\n",
                kMessageId);
    End();
    return;
  }
  const std::string text = FormatQuestion(message, actable_);
  dialog_ = new CommonDialog(kDialogPriority, text.c_str(), kAnswerYes, kDecideButton, kAnswerNo,
                             kCancelButton, CommonLayout::CommonDialog::DefaultPosition,
                             CommonLayout::CommonDialog::DefaultPosition, true, true);
  dialog_->SetEventListener(this);
  root->AddTask(dialog_, kPriorityLast);
}

void PhaseChangeWindow::Terminate(const TaskParam& param) {
  PhaseConfirmWindow::Terminate(param);
  TaskRegistry* root = GetRoot();
  if (dialog_ != nullptr && root != nullptr && root->IsTaskAlive(dialog_)) {
    dialog_->SetEventListener(nullptr);
    dialog_->End();
  }
  dialog_ = nullptr;
}

void PhaseChangeWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

bool PhaseChangeWindow::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void PhaseChangeWindow::OnTaskRemoved(Task* task) {
  if (task != dialog_) return;
  confirmed_ = dialog_->GetResult() == kAnswerYes;
  dialog_ = nullptr;
  End();
}

}  // namespace TMap
