#pragma once
// The map's half of a battle scene's hand-over word (Btl::GetHandOverState).
// The map task that needs the battle scene (the battle launcher, a
// scripted battle animation) owns one and calls Follow every frame once it
// has started the battle loader: when the loader asks for the map's
// resources (word 1) the map's reload manager starts with this object as
// its observer; every map task holding textures, models or layouts lets
// them go (word 2), takes them back once the battle is over (word 3, then
// 4), and the map runs again when the loader is done (word 5).
//
// A loader that finishes without asking (word 5 first) leaves the map as
// it is; a map with nothing to release answers the words at once. The
// owner may end while the reload manager still runs: the manager is ended
// with it and nothing is called back. Main thread only.

#include <cstdint>
#include <functional>

#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class BattleSceneHandOver final : public ResourceReloadManager::StateObserver,
                                  public Task::EventListener {
 public:
  enum Progress : uint8_t {
    kWaiting = 0,    // no release asked yet
    kReleasing = 1,  // the reload manager runs
    kResumed = 2,    // the map runs again
    kSkipped = 3,    // the battle ended without the map's resources
    kAnswering = 4,  // nothing held resources: the words are answered here
  };

  // `tick` runs in every frame of the reload, while the owner is not
  // updated (the reload manager runs alone).
  explicit BattleSceneHandOver(std::function<void()> tick = {});
  ~BattleSceneHandOver() override;
  BattleSceneHandOver(const BattleSceneHandOver&) = delete;
  BattleSceneHandOver& operator=(const BattleSceneHandOver&) = delete;

  // Once per frame: starts the reload manager on the map's registry when
  // the loader asks for the release (or answers the words itself when the
  // manager found nothing to release). Returns the progress.
  Progress Follow();
  Progress GetProgress() const { return progress_; }

  // ---- ResourceReloadManager::StateObserver ----
  void OnReloadTick() override;
  void OnResourcesReleased() override;
  bool IsReadyToReload() override;
  void OnResourcesReloaded() override;
  bool IsReadyToResume() override;
  bool IsFinished() override;

  // ---- Task::EventListener (the reload manager) ----
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

 private:
  std::function<void()> tick_;
  Progress progress_ = kWaiting;
  // Owned by the registry; null once reaped.
  ResourceReloadManager* manager_ = nullptr;
  bool managerCalledBack_ = false;
};

}  // namespace TMap
