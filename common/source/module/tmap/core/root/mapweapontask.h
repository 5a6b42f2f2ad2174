#pragma once
// A script procedure (type 87) that makes a unit fire its map weapon
// without the player or the computer player choosing it: the first of its
// usable weapons that is a map weapon the unit may fire now is aimed in
// the unit's facing and fired through the computer player's map-weapon
// action; then the stage script's hook "BeforeEndWithoutBattleControl"
// runs, and the procedure ends once the script's coroutine has. Fired
// from a running event, the procedure's handle finds nothing once the shot
// is done (the event goes on) and the hook starts when that event has
// finished. Without
// such a weapon, or (unless told to fire anyway) with nobody in the area,
// it ends at once: nothing is fired and no hook runs. The player cannot
// skip the event while the weapon fires. It answers the game-over
// question with the units in its area. Main thread only; needs the map.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/root/scriptbattlequeries.h"
#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class ComMapWeapon;
class MapWeaponTargetArea;
class StageScriptRunner;
class Unit;

class MapWeaponTask final : public ScriptProcedure, public ScriptMapWeaponUnits {
 public:
  static constexpr uint16_t kTypeId = kScriptMapWeaponType;
  static constexpr const char* kHook = "BeforeEndWithoutBattleControl";

  MapWeaponTask(Unit* unit, bool fireWithoutTargets);
  ~MapWeaponTask() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  const std::vector<Unit*>& GetScriptMapWeaponUnits() const override;

  // Firing; the follow-up hook running; the shot done while an event
  // still runs, the hook waiting for that event to finish.
  static constexpr uint8_t kFiring = 0;
  static constexpr uint8_t kHookRunning = 1;
  static constexpr uint8_t kHookQueued = 2;
  uint8_t GetStep() const { return step_; }
  // The chosen weapon's number among the usable ones; 0 before or without.
  int GetWeaponNumber() const { return weaponNumber_; }
  // Null before the shot and once terminated.
  const ComMapWeapon* GetAction() const { return action_.get(); }

 private:
  uint8_t step_ = kFiring;
  Unit* unit_;
  bool fireWithoutTargets_;
  int weaponNumber_ = 0;
  std::unique_ptr<MapWeaponTargetArea> area_;
  StageScriptRunner* runner_ = nullptr;
  std::unique_ptr<ComMapWeapon> action_;
  bool skipHeld_ = false;
};

}  // namespace TMap
