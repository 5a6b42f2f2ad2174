#pragma once
// The music editor's screens that change the player's own music library
// (the user music list of the music store): the import (screen 8) asks,
// lets the player pick a folder with the system's folder picker and lists
// its MP3 files; the removal (screen 9) asks and forgets the whole
// library. Files are never copied, moved or deleted. Both save the system
// data at once behind the save task's saving message, and keep the soft
// reset off from the question until they end.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/editbgm/editbgmtask.h"

namespace CommonLayout {
class CommonDialog;
}

namespace SaveLoad {
class SystemDataSave;
}

namespace EditBGM {

// Whether a folder the picker handed back may become the music folder
// (the picker's answer is the player's: it is checked before use):
// an absolute path of at most 1,022 characters without control
// characters, without "." or ".." parts (a path that names its folder
// plainly, so that every stored track lies below it), that is a folder.
bool IsUsableMusicFolder(const std::string& folder);

class UserBGMTransfer final : public EditBGMTaskHandler {
 public:
  static constexpr int32_t kDialogPriority = 1000;
  // The question: choose a folder and import its music files?
  static constexpr const char* kQuestionText = "d00981";

  enum State : int32_t {
    kStateQuestion = 0,
    kStatePrepare = 7,
    kStatePick = 8,
    kStateImport = 9,
    kStateSaving = 10,
    kStateEnd = 102,
  };

  UserBGMTransfer();
  ~UserBGMTransfer() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  const std::string& GetFolder() const { return folder_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  SaveLoad::SystemDataSave* GetSave() const { return save_.get(); }

 private:
  int32_t state_ = kStateQuestion;
  std::string folder_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
};

class UserBGMRemove final : public EditBGMTaskHandler {
 public:
  static constexpr int32_t kDialogPriority = 1000;
  // The question: forget every imported file (the files stay)?
  static constexpr const char* kQuestionText = "d00986";

  enum State : int32_t { kStateQuestion = 0, kStateRemove = 1, kStateSaving = 2, kStateEnd = 3 };

  UserBGMRemove();
  ~UserBGMRemove() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  SaveLoad::SystemDataSave* GetSave() const { return save_.get(); }

 private:
  int32_t state_ = kStateQuestion;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
};

}  // namespace EditBGM
