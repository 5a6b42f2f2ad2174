#pragma once
// Scene 1, the first scene after program start: loads the system data
// (options, key configuration, music assignments, consent) and applies the
// options. When it cannot be loaded (first start, damaged or outdated
// file) it tells the player (message 200120) and writes fresh system data
// from the live values, telling the player again after every failed
// write. After kMaxSaveAttempts failed writes it gives up and lets the
// player go on without saved settings, so an unwritable save folder cannot
// hold the game at this screen. The soft reset is off while it runs.
//
// States: 0 start, 10 loading, 11 opening the message, 12 message shown
// (closed by decide or after 10 s of frames, a frame counting at most
// kLongestFrameSeconds: a stalled frame, such as the first draw of new
// graphics on a slow machine, does not eat the player's reading time), 13
// waiting for it to close, 14 saving, 255 done (the task ends).

#include <cstdint>

#include "common/source/system/task/basetaskhandler.h"

namespace CommonLayout {
class CommonDialog;
}

namespace SaveLoad {
class SystemDataLoad;
class SystemDataSave;
}  // namespace SaveLoad

namespace GameFlow {

class BootCheck final : public BaseTaskHandler {
 public:
  static constexpr int32_t kFailureMessage = 200120;
  static constexpr int32_t kDialogPriority = 1000;
  static constexpr float kDialogSeconds = 10.0f;
  static constexpr float kLongestFrameSeconds = 0.5f;
  static constexpr int kMaxSaveAttempts = 3;

  enum State : int32_t {
    kStart = 0,
    kLoading = 10,
    kOpenMessage = 11,
    kMessageShown = 12,
    kMessageClosing = 13,
    kSaving = 14,
    kDone = 255,
  };

  BootCheck() = default;
  ~BootCheck() override;

  // Keeps the soft-reset setting and switches it off.
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  // Draws the message when there is one, and the save task's dialogs.
  void Draw() override;
  // Deletes the tasks and the message; gives the soft reset back.
  void End() override;

  int32_t GetState() const { return state_; }
  const CommonLayout::CommonDialog* GetDialog() const { return dialog_; }
  int GetFailedSaves() const { return failedSaves_; }

 private:
  void Release();

  int32_t state_ = kStart;
  CommonLayout::CommonDialog* dialog_ = nullptr;
  SaveLoad::SystemDataLoad* load_ = nullptr;
  SaveLoad::SystemDataSave* save_ = nullptr;
  float dialogTime_ = 0.0f;
  int failedSaves_ = 0;
};

}  // namespace GameFlow
