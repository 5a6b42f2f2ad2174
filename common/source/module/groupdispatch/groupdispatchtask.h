#pragma once
// Scene 10 of the scene switch: group dispatch. A thin shell around the
// scene's view model (groupdispatchviewmodel.h) that adds the game-mode
// telemetry (mode 2), the shared chip service the scene's pictures come
// from, and the management menu the player can open from the scene as a
// child task. While that child runs, the scene neither updates nor draws
// itself; on the first frame without it the view model is refreshed once.
// The scene always ends with the default result, so the switch returns to
// the top menu.

#include <cstdint>

#include "common/source/module/groupdispatch/groupdispatchviewmodel.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GroupDispatch {

// The telemetry game-mode number of group dispatch.
inline constexpr int32_t kKpiMode = 2;

// The player's group (0..3) the scene selects first, or -1 for none. The
// top menu writes -1 when it sends the player here; the management menu's
// organisation screen the group it shows.
int32_t& GroupDispatchStartGroup();

class GroupDispatchTask final : public BaseTaskHandler {
 public:
  static constexpr const char* kChildName = "BriefingTask";

  GroupDispatchTask();
  ~GroupDispatchTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  GroupDispatchViewModel& GetViewModel() { return viewModel_; }

 private:
  GroupDispatchViewModel viewModel_;
  int32_t editReturn_ = 0;
};

// Registers the factory of scene 10 and installs the summary of the four
// groups into the management menu.
void RegisterScenes();

}  // namespace GroupDispatch
