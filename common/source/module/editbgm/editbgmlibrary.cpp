#include "common/source/module/editbgm/editbgmlibrary.h"

#include <cstring>
#include <string_view>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/debugui/folderpicker.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmimport.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace EditBGM {
namespace {

// The longest music folder the library stores (it adds a separator).
constexpr size_t kMaxFolderLength = 1022;

std::unique_ptr<CommonLayout::CommonDialog> MakeQuestion(const char* text) {
  return std::make_unique<CommonLayout::CommonDialog>(
      UserBGMTransfer::kDialogPriority, text, 1, Input::kConfirm, 2, Input::kCancel,
      CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
      true, true);
}

// Steps the question; the second pointer button answers no, as cancel
// does. 0 while it waits, else the answer.
int8_t Ask(CommonLayout::CommonDialog* dialog, const BriefingTask::BriefingTaskParam* param) {
  if (dialog == nullptr) return 2;
  if (param != nullptr && (param->mouse.triggered & Input::kSecondPointer) != 0 &&
      dialog->GetState() == CommonLayout::CommonDialog::kWaiting)
    dialog->ForceInput(Input::kCancel);
  return dialog->Update(FrameParam(param));
}

// Steps the save task; true once it has finished (or there is none).
bool SaveDone(std::unique_ptr<SaveLoad::SystemDataSave>* save,
              const BriefingTask::BriefingTaskParam* param) {
  if (*save == nullptr) return true;
  (*save)->Update(FrameParam(param));
  if (!(*save)->IsFinished()) return false;
  save->reset();
  return true;
}

}  // namespace

bool IsUsableMusicFolder(const std::string& folder) {
  if (folder.empty() || folder.size() > kMaxFolderLength || folder[0] != '/') return false;
  for (const char c : folder)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  // Every part between separators ('\\' counts as one: the library cuts
  // its paths there too).
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("/\\", start);
    if (end == std::string::npos) end = folder.size();
    const std::string_view part(folder.data() + start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return dav::filesystem::IsDirectory(dav::filesystem::Path(folder));
}

// ---- UserBGMTransfer --------------------------------------------------------------------

UserBGMTransfer::UserBGMTransfer() = default;
UserBGMTransfer::~UserBGMTransfer() = default;

void UserBGMTransfer::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  dialog_ = MakeQuestion(kQuestionText);
}

void UserBGMTransfer::Update(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kStateQuestion: {
      if (dialog_ == nullptr) {
        state_ = kStateEnd;
        break;
      }
      const int8_t answer = Ask(dialog_.get(), param);
      if (answer == 0) break;
      dialog_.reset();
      if (answer == 1) {
        Game::SetSoftResetEnabled(false);
        state_ = kStatePrepare;
      } else {
        state_ = kStateEnd;
      }
      break;
    }
    case kStatePrepare:
      // Soft reset stays off from the answer until the screen ends.
      Sound::SetWindowInactive(true);
      Platform::SetCursorVisible(true);
      Platform::PrepareFolderPicker();
      state_ = kStatePick;
      break;
    case kStatePick: {
      // The stored folder may fill its field: read to its end at most.
      const char* root = UserBgm::GetMusicRoot();
      folder_ = Platform::PickFolder(std::string(root, strnlen(root, 1024)));
      Sound::SetWindowInactive(false);
      if (folder_.empty()) {
        state_ = kStateEnd;
      } else if (!IsUsableMusicFolder(folder_)) {
        native::Log(
            "## EditBGM::UserBGMTransfer - the picked folder is not a usable music folder\n");
        folder_.clear();
        state_ = kStateEnd;
      } else {
        state_ = kStateImport;
      }
      break;
    }
    case kStateImport:
      UserBgm::Import(folder_.c_str());
      // The save task shows the saving message until it has finished.
      save_ = std::make_unique<SaveLoad::SystemDataSave>();
      state_ = kStateSaving;
      break;
    case kStateSaving:
      if (SaveDone(&save_, param)) state_ = kStateEnd;
      break;
    default:
      if (!IsEnded()) EndTask(kSelf, GetReturnId());
      break;
  }
}

void UserBGMTransfer::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
  if (save_ != nullptr) save_->Draw();
}

void UserBGMTransfer::End() { Game::SetSoftResetEnabled(true); }

// ---- UserBGMRemove ----------------------------------------------------------------------

UserBGMRemove::UserBGMRemove() = default;
UserBGMRemove::~UserBGMRemove() = default;

void UserBGMRemove::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  dialog_ = MakeQuestion(kQuestionText);
}

void UserBGMRemove::Update(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kStateQuestion: {
      const int8_t answer = Ask(dialog_.get(), param);
      if (answer == 0) break;
      dialog_.reset();
      if (answer == 1) {
        Game::SetSoftResetEnabled(false);
        state_ = kStateRemove;
      } else {
        state_ = kStateEnd;
      }
      break;
    }
    case kStateRemove:
      UserBgm::RemoveAll();
      native::Log("[UserBGMRemove] 削除完了\n");
      save_ = std::make_unique<SaveLoad::SystemDataSave>();
      state_ = kStateSaving;
      break;
    case kStateSaving:
      if (SaveDone(&save_, param)) state_ = kStateEnd;
      break;
    default:
      if (!IsEnded()) EndTask(kSelf, GetReturnId());
      break;
  }
}

void UserBGMRemove::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
  if (save_ != nullptr) save_->Draw();
}

void UserBGMRemove::End() { Game::SetSoftResetEnabled(true); }

}  // namespace EditBGM
