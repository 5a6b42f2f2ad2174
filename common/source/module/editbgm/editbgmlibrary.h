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

// The shape both library screens share: a question, the change once the
// player accepts, then the save of the system data. A declined question,
// or one that never opened (no package), ends the screen unchanged; the
// soft reset stays off from the accepted answer until the screen ends.
class UserBGMLibraryScreen : public EditBGMTaskHandler {
 public:
  static constexpr int32_t kDialogPriority = 1000;
  static constexpr int32_t kStateQuestion = 0;

  ~UserBGMLibraryScreen() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) final;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  SaveLoad::SystemDataSave* GetSave() const { return save_.get(); }

 protected:
  // The question's text id and the screen's own numbers for the state the
  // change begins with, the saving and the end.
  struct Steps {
    const char* question;
    int32_t accepted;
    int32_t saving;
    int32_t end;
  };
  explicit UserBGMLibraryScreen(const Steps& steps);

  // One update in a state of the change; a state it does not know ends
  // the screen (EndScreen).
  virtual void UpdateChange() = 0;
  // Starts the save, whose task shows the saving message until it has
  // finished; the screen ends after it.
  void StartSave();
  // Ends the screen without saving.
  void Finish() { state_ = steps_.end; }
  void EndScreen();

  int32_t state_ = kStateQuestion;

 private:
  const Steps steps_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
};

class UserBGMTransfer final : public UserBGMLibraryScreen {
 public:
  // The question: choose a folder and import its music files?
  static constexpr const char* kQuestionText = "d00981";

  enum State : int32_t {
    kStatePrepare = 7,
    kStatePick = 8,
    kStateImport = 9,
    kStateSaving = 10,
    kStateEnd = 102,
  };

  UserBGMTransfer();
  ~UserBGMTransfer() override;

  const std::string& GetFolder() const { return folder_; }

 private:
  void UpdateChange() override;

  std::string folder_;
};

class UserBGMRemove final : public UserBGMLibraryScreen {
 public:
  // The question: forget every imported file (the files stay)?
  static constexpr const char* kQuestionText = "d00986";

  enum State : int32_t { kStateRemove = 1, kStateSaving = 2, kStateEnd = 3 };

  UserBGMRemove();
  ~UserBGMRemove() override;

 private:
  void UpdateChange() override;
};

}  // namespace EditBGM
