#pragma once
// The tactical map mode: the scene task the scene switch creates for scene
// 8 ("TMap::RootTask"). It is the only map object the program's task tree
// knows; it keeps every map task in its own lists (TMap::TaskRegistry),
// chooses the input focus, runs, draws and reaps them each frame, and ends
// the scene with an exit kind. While it runs it is the map's registry
// (TMap::GetRoot). Main thread only.
//
// The stage, its start-up task and the map's windows are not part of the
// program yet: until they are, the root starts a stand-in stage task
// (Confirm clears the stage, Cancel gives up to the title) and the
// placeholder's log and map save (GameFlow::PlaceholderMap), so the scene
// switch goes on through the map.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GameFlow {
class PlaceholderMap;
}

namespace TMap {

class RootTask final : public BaseTaskHandler, public TaskRegistry {
 public:
  static constexpr const char* kTaskName = "TMap::RootTask";

  // Exit kinds; the start reads the kind as its mode (0 fresh, 2 restart).
  enum ExitKind : int32_t {
    kExitNone = 0,
    kExitStageClear = 1,
    kExitRetry = 2,
    kExitGameOverTitle = 3,
    kExitGameOverMenu = 4,
    kExitLoaded = 5,
  };
  // Root flag bits beyond the registry's.
  static constexpr uint16_t kFlagCameraFollow = 0x0010;
  static constexpr uint16_t kFlagConfirmSkips = 0x0020;

  RootTask();
  ~RootTask() override;

  // Registers the factory of scene 8 with the scene switch.
  static void RegisterScene();

  void Start() override;
  // The program's children first, then the map's tasks by state.
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  // The scene ends: every map task is terminated and deleted, the root is
  // uninstalled and the end of the mode reported.
  void End() override;

  // Ends the scene with the exit kind (the task tree removes it next frame).
  void EndScene(ExitKind kind);
  // Retry in place: every map task but the kept services goes, and the
  // map starts again (the scene does not end). Asked from inside a map
  // task's Update, so it is carried out after the frame's pass, when no
  // task is running.
  void RestartStage();
  int32_t GetExitKind() const { return exitKind_; }
  GameFlow::PlaceholderMap* GetPlaceholderMap() const { return placeholder_; }

 private:
  int32_t exitKind_ = kExitNone;
  bool restartPending_ = false;
  uint8_t phase_ = 0;
  int32_t experienceTotal_ = 0;
  GameFlow::PlaceholderMap* placeholder_ = nullptr;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

}  // namespace TMap
