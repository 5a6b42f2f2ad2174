#pragma once
// The overlay of a raid the computer plays in the player's phase (layout
// "raidAction" of the map's layout archive): the switch
// "IsFinishedRaidAction" shows the raid under way (0 while a weapon
// window, a forecast or a command menu is open, 1 while it may be
// cancelled, 2 once cancelled), and "IsVisibleCancel" offers the button
// "CancelButton" while cancelling is allowed. The cancel button (a
// primary click), the pad's cancel button or a secondary click cancels
// the raid once, with the cancel sound: the computer lets the acting unit
// finish and stops the others. It is owned and run by the computer
// player (not a task of the map's root) and is not drawn while the stage
// script's hook has run long. A layout that cannot be had leaves the raid
// without its cancel. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/layouttask.h"

namespace TMap {

class RaidActionLayout final : public LayoutTask {
 public:
  static constexpr const char* kLayoutName = "raidAction";
  static constexpr const char* kCancelSe = "sa00040.hqa";
  // The switch states of "IsFinishedRaidAction".
  static constexpr int kShowRunning = 0;
  static constexpr int kShowCancellable = 1;
  static constexpr int kShowCancelled = 2;

  RaidActionLayout();
  ~RaidActionLayout() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void Draw(const TaskParam& param) override;

  bool IsCancelled() const { return cancelled_; }
  bool IsCancelAllowed() const { return cancelAllowed_; }

 protected:
  void OnLayoutReady(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;

 private:
  void Cancel();
  void ShowState();

  // 0 waiting for the layout, 1 running.
  int32_t step_ = 0;
  bool cancelAllowed_ = false;
  bool cancelled_ = false;
};

}  // namespace TMap
