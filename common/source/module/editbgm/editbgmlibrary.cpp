#include "common/source/module/editbgm/editbgmlibrary.h"

#include <cstring>
#include <string_view>

#include "common/source/module/briefing/briefingtask/briefingframe.h"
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

// ---- UserBGMLibraryScreen ----------------------------------------------------------------

UserBGMLibraryScreen::UserBGMLibraryScreen(const Steps& steps) : steps_(steps) {}
UserBGMLibraryScreen::~UserBGMLibraryScreen() = default;

void UserBGMLibraryScreen::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  dialog_ = std::make_unique<CommonLayout::CommonDialog>(
      kDialogPriority, steps_.question, 1, Input::kConfirm, 2, Input::kCancel,
      CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
      true, true);
}

void UserBGMLibraryScreen::Update(BriefingTask::BriefingTaskParam* param) {
  if (state_ == kStateQuestion) {
    // The second pointer button answers no, as cancel does.
    if (dialog_ != nullptr && param != nullptr &&
        (param->mouse.triggered & Input::kSecondPointer) != 0 &&
        dialog_->GetState() == CommonLayout::CommonDialog::kWaiting)
      dialog_->ForceInput(Input::kCancel);
    const int8_t answer = dialog_ != nullptr ? dialog_->Update(BriefingTask::FrameParam(param)) : 2;
    if (answer == 0) return;
    dialog_.reset();
    if (answer == 1) {
      Game::SetSoftResetEnabled(false);
      state_ = steps_.accepted;
    } else {
      state_ = steps_.end;
    }
  } else if (state_ == steps_.saving) {
    if (save_ != nullptr) {
      save_->Update(BriefingTask::FrameParam(param));
      if (!save_->IsFinished()) return;
      save_.reset();
    }
    state_ = steps_.end;
  } else if (state_ == steps_.end) {
    EndScreen();
  } else {
    UpdateChange();
  }
}

void UserBGMLibraryScreen::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
  if (save_ != nullptr) save_->Draw();
}

void UserBGMLibraryScreen::End() { Game::SetSoftResetEnabled(true); }

void UserBGMLibraryScreen::StartSave() {
  save_ = std::make_unique<SaveLoad::SystemDataSave>();
  state_ = steps_.saving;
}

void UserBGMLibraryScreen::EndScreen() {
  if (!IsEnded()) EndTask(kSelf, GetReturnId());
}

// ---- UserBGMTransfer --------------------------------------------------------------------

UserBGMTransfer::UserBGMTransfer()
    : UserBGMLibraryScreen({kQuestionText, kStatePrepare, kStateSaving, kStateEnd}) {}
UserBGMTransfer::~UserBGMTransfer() = default;

void UserBGMTransfer::UpdateChange() {
  switch (state_) {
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
        Finish();
      } else if (!IsUsableMusicFolder(folder_)) {
        native::Log(
            "## EditBGM::UserBGMTransfer - the picked folder is not a usable music folder\n");
        folder_.clear();
        Finish();
      } else {
        state_ = kStateImport;
      }
      break;
    }
    case kStateImport:
      UserBgm::Import(folder_.c_str());
      StartSave();
      break;
    default:
      EndScreen();
      break;
  }
}

// ---- UserBGMRemove ----------------------------------------------------------------------

UserBGMRemove::UserBGMRemove()
    : UserBGMLibraryScreen({kQuestionText, kStateRemove, kStateSaving, kStateEnd}) {}
UserBGMRemove::~UserBGMRemove() = default;

void UserBGMRemove::UpdateChange() {
  if (state_ != kStateRemove) {
    EndScreen();
    return;
  }
  UserBgm::RemoveAll();
  native::Log("[UserBGMRemove] 削除完了\n");
  StartSave();
}

}  // namespace EditBGM
