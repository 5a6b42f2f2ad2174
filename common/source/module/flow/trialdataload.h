#pragma once
// The top menu's import of the trial version's progress. This platform has
// no trial save to read: the task finishes on its first update without
// reading or changing anything (the campaign, the system data and the save
// files stay as they are). It keeps the members a fuller import would use
// (a dialog, the save/load screen in its import mode, the slot-information
// read and a system-data save); nothing creates them, so they stay empty.
//
// The owner creates it, calls Start, updates it every frame until its
// state is 6 (finished) and deletes it.

#include <cstdint>
#include <memory>

#include "common/source/system/task/basetaskhandler.h"

namespace CommonLayout {
class CommonDialog;
}

namespace SaveLoad {

class SaveLoadLayout;
class LoadInformationHeader;
class SystemDataSave;

class TrialDataLoadFromTopMenu final : public BaseTaskHandler {
 public:
  enum State : int32_t { kStart = 0, kFinished = 6 };

  TrialDataLoadFromTopMenu();
  ~TrialDataLoadFromTopMenu() override;

  void Start() override {}
  // State 0 goes to 6 (finished).
  void Update(const TaskUpdateParam& param) override;
  // The dialog, the screen and the save task when present.
  void Draw() override;
  void End() override {}

  int32_t GetState() const { return state_; }

 private:
  int32_t state_ = kStart;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoadLayout> screen_;
  std::unique_ptr<LoadInformationHeader> information_;
  std::unique_ptr<SystemDataSave> save_;
};

}  // namespace SaveLoad
