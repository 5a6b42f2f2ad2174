#pragma once
// The auto-save of the map (type 3): writes the campaign's main save (slot
// 1, with the map's state and a picture of the screen as its icon) without
// asking, while the turning save icon ("autoSaveIcon" of the map's layout
// package) shows. The save runs on the save task's worker from the first
// frame; the icon shows once its package is ready, and a package still
// loading when the save is done holds nothing back. Until the task ends
// the soft reset is off and IsAutoSaveRunning() answers true (the map's
// save screen and menus refuse to open); both are given back when it ends
// with its save done (else when it is removed), so the task that takes the
// focus next already finds them free. A failed save shows the save
// task's error dialog, which takes the input until the player answers.
// The save never waits on its icon: without the icon package (one
// diagnostic) or with the icon already registered by another owner (who
// shows it and keeps it), the campaign is saved without this task's
// icon. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace SaveLoad {
class MainDataSave;
}

namespace TMap {

class AutoSaveTask final : public Task {
 public:
  static constexpr const char* kIconName = "autoSaveIcon";
  static constexpr int32_t kIconPriority = 3700;
  static constexpr int kSaveSlot = 1;

  AutoSaveTask();
  ~AutoSaveTask() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void End() override;

  int32_t GetState() const { return state_; }
  const SaveLoad::MainDataSave* GetSave() const { return save_.get(); }

 private:
  // Gives the soft reset back and stops counting as running (once).
  void Release();

  // 0 waiting for the icon, 1 saving, 2 saving with the error dialog up.
  int32_t state_ = 0;
  std::unique_ptr<SaveLoad::MainDataSave> save_;
  bool iconRegistered_ = false;
  bool softResetTaken_ = false;
  bool softResetWas_ = true;
  AutoSaveRunningMark running_;
};

}  // namespace TMap
