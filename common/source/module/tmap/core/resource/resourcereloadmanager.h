#pragma once
// The map's side of a battle scene's hand-over: before the battle the map
// tasks that hold textures, models and layouts release them, after it they
// load them again, with their state untouched.
//
// ResourceReloadManager (task type 81) runs the hand-over for the task
// that needs the battle scene (its StateObserver, which creates it and
// adds it last). While it runs it is the root's exclusive task (it alone
// is updated, running the resource manager's update itself) and its
// draw-exclusive task (it draws nothing, so the map is not shown):
//   0 trim the icon cache, clear the resource manager's dictionary cache,
//     every reloader releases; 1 the render core frees its pools at the
//     frame's end, the observer hears of the release; 2 once the observer
//     is ready, every reloader reloads; 3 once every reloader reports its
//     resources back, the observer hears of it; 4 once the observer lets
//     the map resume, the map updates again; 5 the map is drawn again; 6
//     the task ends once the observer is finished.
// There is no time-out: the observer and the reloaders decide. Main
// thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class ResourceReloadManager final : public Task {
 public:
  // A map task holding reloadable resources.
  class Reloader {
   public:
    virtual ~Reloader() = default;
    // Drops every texture, model, layout and loader it holds (its state
    // stays).
    virtual void ReleaseResources() = 0;
    // Requests them again through the resource manager.
    virtual void ReloadResources() = 0;
    // True once everything requested by ReloadResources is ready.
    virtual bool IsReloaded() = 0;
  };

  // The task that needs the battle scene (the battle launcher, a scripted
  // battle animation).
  class StateObserver {
   public:
    virtual ~StateObserver() = default;
    // First in every frame of the reload (the other map tasks do not run).
    virtual void OnReloadTick() = 0;
    virtual void OnResourcesReleased() = 0;
    virtual bool IsReadyToReload() = 0;
    virtual void OnResourcesReloaded() = 0;
    virtual bool IsReadyToResume() = 0;
    virtual bool IsFinished() = 0;
  };

  // The observer is not owned and must outlive the task.
  explicit ResourceReloadManager(StateObserver* observer);

  // Collects the reloaders among the root's live tasks (ends at once when
  // there are none or no root) and takes the exclusive and draw-exclusive
  // places.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // Gives back the exclusive and draw-exclusive places it still holds.
  void Terminate(const TaskParam& param) override;
  // The help line is hidden.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override {
    (void)hideCount;
    if (messageId != nullptr) *messageId = -3;
  }

  int32_t GetStep() const { return step_; }

 private:
  // Each reloader with its task, so that one reaped meanwhile is skipped.
  struct Held {
    Task* task;
    Reloader* reloader;
  };
  // The reloaders whose tasks are still alive.
  std::vector<Reloader*> LiveReloaders() const;
  void GiveBackPlaces();

  int32_t step_ = 0;
  StateObserver* observer_;
  std::vector<Held> reloaders_;
};

}  // namespace TMap
