#pragma once
// The map's side of a battle scene's hand-over: before the battle the map
// tasks that hold textures, models and layouts release them, after it they
// load them again, with their state untouched. The two interfaces below
// are what those tasks and the task that needs the battle scene implement;
// the reload manager task (type 81) that drives them builds on them.

namespace TMap {

class ResourceReloadManager {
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
};

}  // namespace TMap
