#pragma once
// The layouts the map's battle flow and windows open again and again,
// kept loaded and registered for the whole stage (map task type 148, no
// input) so that those screens open without a load: "selectWeaponWindow",
// "counterWindow", "battleConfirmation", "selectGroupAttackTarget",
// "groupAttack", "abilityHolder", "unitAbilityText", "unitTable". The
// packages are held the way the layout tasks hold theirs, so a window that
// closes leaves them loaded, and a package another owner registered first
// is not registered again. Around a battle scene the reload manager has
// them released and reloaded like every other reloadable map object. A
// package the map cannot give or that fails to load is reported once by
// name and no longer waited for (IsReady then means "settled"), so the
// hand-over goes on without it. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class ResidentLayout final : public Task, public ResourceReloadManager::Reloader {
 public:
  static constexpr uint16_t kTypeId = 148;
  static constexpr std::array<const char*, 8> kLayoutNames = {
      "selectWeaponWindow", "counterWindow", "battleConfirmation", "selectGroupAttackTarget",
      "groupAttack",        "abilityHolder", "unitAbilityText",    "unitTable"};

  ResidentLayout();
  ~ResidentLayout() override;

  // Has every package loaded and registered (ReloadResources).
  void Initialize(const TaskParam& param) override;
  // Until ready: ready once every package has loaded (or can never load),
  // tested in list order.
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  void ReleaseResources() override;
  void ReloadResources() override;
  // One Update, then whether every package is settled.
  bool IsReloaded() override;

  bool IsReady() const { return ready_; }

 private:
  std::array<std::shared_ptr<void>, kLayoutNames.size()> holds_;
  std::array<bool, kLayoutNames.size()> reported_{};
  bool ready_ = false;
};

}  // namespace TMap
