#pragma once
// The map's partner of the battle scene. The battle control adds one for
// each battle shown as a battle scene: it starts the battle loader beside
// the map, lets the map release its textures, models and layouts while
// the battle plays (it is the reload manager's observer), has them rebuilt
// afterwards, fades the map back in and starts the on-map epilogue of the
// battle (the simple battle in its after-scene mode). Map and loader meet
// on the loader's hand-over state (battleloader.h). Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/fade.h"

namespace TMap {

class BattleTaskLauncher final : public Task,
                                 public Fade::Listener,
                                 public ResourceReloadManager::StateObserver,
                                 public Task::EventListener {
 public:
  static constexpr uint16_t kType = 6;
  static constexpr float kFadeInSeconds = 1.25f;
  // The option that points the camera at the destroyed unit afterwards.
  static constexpr size_t kOptionFocusDestroyed = 4;
  static constexpr const char* kStartSe = "sb10160.hqa";

  BattleTaskLauncher();
  ~BattleTaskLauncher() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override { (void)param; }
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // ---- Fade::Listener ----
  void OnFadeInEnd(Fade* fade) override;
  // Starts the reload manager (the map releases its resources).
  void OnFadeOutEnd(Fade* fade) override;

  // ---- ResourceReloadManager::StateObserver ----
  void OnReloadTick() override;
  void OnResourcesReleased() override;
  bool IsReadyToReload() override { return step_ == 2; }
  void OnResourcesReloaded() override;
  bool IsReadyToResume() override { return step_ == 4; }
  bool IsFinished() override { return step_ == 5; }

  // ---- Task::EventListener (the reload manager) ----
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetStep() const { return step_; }

 private:
  void Advance();
  void FocusOnDestroyedUnit();

  int32_t step_ = 0;
  // The reload manager while it lives (owned by the registry).
  ResourceReloadManager* manager_ = nullptr;
  bool managerCalledBack_ = false;
  // The manager found nothing to release: the launcher answers the
  // loader's requests itself.
  bool answering_ = false;
};

// Lets the battle control show its battles through the launcher.
void InstallBattleSceneLauncher();

}  // namespace TMap
