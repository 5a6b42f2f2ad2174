#pragma once
// A phase banner as the game shows it: the map effect (type 28) of the
// package the effect list names for the banner's number, played on no cell by an effect task this
// banner owns and steps in its own place in the map's lists. The banner ends when its effect has
// ended (finished, stopped or failed to load: a missing package prints the effect task's own
// diagnostic and the banner is gone, so the phase change never waits on it). It takes part in the
// release and reload of the map's resources around a battle scene. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/flow/phasechange.h"

namespace TMap {

class EffectPlayer;

class EffectPhaseBanner final : public PhaseBanner, public ResourceReloadManager::Reloader {
 public:
  // The effect package `name` (the effect list's name of `effectId`; an
  // empty name fails to load); `ssaIndex` < 0 keeps the first animation.
  EffectPhaseBanner(int32_t effectId, const std::string& name, int32_t ssaIndex);
  ~EffectPhaseBanner() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  bool IsPlaying() const override;
  void Stop() override;

  void ReleaseResources() override;
  void ReloadResources() override;
  bool IsReloaded() override;

  int32_t GetEffectId() const { return effectId_; }
  const EffectPlayer& GetEffect() const { return *effect_; }

 private:
  int32_t effectId_;
  std::unique_ptr<EffectPlayer> effect_;
};

}  // namespace TMap
