#include "common/source/module/flow/bootcheck.h"

#include <algorithm>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/core/appflags.h"
#include "native/log.h"

namespace GameFlow {
namespace {

constexpr uint32_t kDecideButton = 0x80;
constexpr int8_t kOkValue = 1;

// The soft-reset setting found when the boot check started (one boot check
// runs at a time).
bool g_softResetWas = false;

}  // namespace

BootCheck::~BootCheck() { Release(); }

void BootCheck::Release() {
  delete load_;
  load_ = nullptr;
  delete save_;
  save_ = nullptr;
  delete dialog_;
  dialog_ = nullptr;
}

void BootCheck::Start() {
  g_softResetWas = Game::IsSoftResetEnabled();
  Game::SetSoftResetEnabled(false);
  state_ = kStart;
}

void BootCheck::End() {
  Release();
  Game::SetSoftResetEnabled(g_softResetWas);
}

void BootCheck::Update(const TaskUpdateParam& param) {
  switch (state_) {
    case kStart:
      load_ = new SaveLoad::SystemDataLoad();
      state_ = kLoading;
      return;
    case kLoading:
      load_->Update(param);
      if (!load_->IsFinished()) return;
      if (load_->IsSucceeded()) {
        SystemBuffer::GetConfigParameter().Apply();
        state_ = kDone;
      } else {
        state_ = kOpenMessage;
      }
      delete load_;
      load_ = nullptr;
      return;
    case kOpenMessage:
      delete dialog_;
      dialog_ = new CommonLayout::CommonDialog(
          kDialogPriority, Database::GetMessageText(kFailureMessage), kOkValue, kDecideButton,
          CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
          true, true);
      dialogTime_ = 0.0f;
      state_ = kMessageShown;
      return;
    case kMessageShown:
      dialogTime_ += std::min(param.deltaTime, kLongestFrameSeconds);
      if (dialog_->Update(param) != 0) {
        state_ = kMessageClosing;
      } else if (dialogTime_ > kDialogSeconds) {
        dialog_->ForceInput(0);
        state_ = kMessageClosing;
      }
      return;
    case kMessageClosing:
      if (dialog_ != nullptr && dialog_->Update(param) == 0) return;
      delete dialog_;
      dialog_ = nullptr;
      save_ = new SaveLoad::SystemDataSave();
      state_ = kSaving;
      return;
    case kSaving: {
      save_->Update(param);
      if (!save_->IsFinished()) return;
      SystemBuffer::GetConfigParameter().Apply();
      const bool saved = save_->IsSucceeded();
      delete save_;
      save_ = nullptr;
      if (saved) {
        state_ = kDone;
      } else if (++failedSaves_ >= kMaxSaveAttempts) {
        native::Log("[BootCheck] システムデータを保存できません。保存せずに続行します。(%d)\n",
                    failedSaves_);
        state_ = kDone;
      } else {
        state_ = kOpenMessage;
      }
      return;
    }
    case kDone:
      RequestEnd();
      return;
    default:
      return;
  }
}

void BootCheck::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
  // The save's own dialogs (please wait, and its error, which waits for
  // decide) are shown so the player sees what is being asked.
  if (save_ != nullptr) save_->Draw();
}

}  // namespace GameFlow
