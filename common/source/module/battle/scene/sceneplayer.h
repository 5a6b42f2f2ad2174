#pragma once
// One playable battle cut-scene: what the battle core makes for each scene
// of its slate, loads on a scene loader thread and then starts, updates,
// draws and queries on the main thread until the scene ends. Everything
// the battle core asks of a scene goes through this class; nodes never see
// it.
//
// The player owns the running scene manager and the scene resource (its
// private copy of the scene record, the four callbacks, the cameras and
// the camera shake). A player whose load failed has no manager and answers
// every query as an ended scene: frames -1, finished and near its end, not
// loaded, no cut-in, hit count -1. A scene is never restarted: at its end
// it keeps its end frame and reports finished.
//
// Threads: SyncLoad runs on a loader thread, every other operation on the
// main thread, which never updates, draws or queries a player while its
// load runs (it may abort it). The mutex guards only the manager pointer
// and the loading flag; the loader publishes the manager before its set-up
// so that AbortLoad reaches it while Setup runs, and the manager's abort
// flag is atomic.

#include <memory>
#include <mutex>
#include <vector>

#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"

namespace Scene {

class SceneManager;

class ScenePlayer {
 public:
  explicit ScenePlayer(const SceneRecord& record);
  virtual ~ScenePlayer();
  ScenePlayer(const ScenePlayer&) = delete;
  ScenePlayer& operator=(const ScenePlayer&) = delete;

  // Loader-thread side: drops a previous manager, reads and parses the
  // file, publishes the manager and sets it up (every node loads its
  // resources). True when a manager exists afterwards (also after an
  // abort, which leaves it partly set up for the caller to discard).
  bool SyncLoad(const char* path);
  // While a load runs and its manager exists: cuts its set-up short at the
  // next node. False (and nothing changes) otherwise.
  bool AbortLoad();

  // Time starts to run.
  void Start();
  bool IsLoaded();
  // Seconds; advances by 0 until Start. Hands the scene camera to the
  // first 3-D default layer when asked to.
  void Update(float dt);
  // Draws only after the first Update since the load.
  void Draw();

  int GetCurrentFrame() const;
  int GetEndFrame() const;
  bool IsFinished() const;
  // Fewer than 15 frames left.
  bool IsNearEnd() const;
  bool IsCutinPlaying() const;
  int GetUnitHitCount(int unitIndex) const;

  void SetUseSceneCamera(bool value) { useSceneCamera = value; }
  void SetEndCallback(SceneResource::EndCallback callback) { resource.SetEndCallback(callback); }
  void SetHitCallback(SceneResource::HitCallback callback) { resource.SetHitCallback(callback); }
  void SetResultCallback(SceneResource::ResultCallback callback) {
    resource.SetResultCallback(callback);
  }
  void SetUiTriggerCallback(SceneResource::UiTriggerCallback callback) {
    resource.SetUiTriggerCallback(callback);
  }

  // The scene's manager and the managers of its sub-scenes; empty without
  // a manager.
  void CollectManagers(std::vector<SceneManager*>& out);
  // Stops the waves of every sound-effect node, then the sound effects of
  // every effect node, in every manager of CollectManagers.
  void StopSoundEffects();
  // Both 3-D default layers back to their default render settings.
  void ResetSceneCameras();

  const SceneResource& GetSceneResource() const { return resource; }

 private:
  SceneResource resource;
  std::unique_ptr<SceneManager> manager;
  bool useSceneCamera = false;
  bool loading = false;
  bool updated = false;
  std::mutex mutex;
};

}  // namespace Scene
