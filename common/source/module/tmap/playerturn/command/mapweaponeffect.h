#pragma once
// A map weapon's own animation at its firing cell (an effect task, type
// 28): the package the map-weapon list names for the firing machine,
// facing the way the machine faces. On its first playing frame it holds
// the animation on its first frame, stands on the cell lifted by the
// firing unit's offset for its terrain layer (the running map-weapon
// battle's unit's, while one runs), and notes where the map camera stood;
// from then on it reports playing, is drawn, and the camera follows the
// package's camera part (the first part whose name contains
// "Null_camera"), that part's offset (x, y) added to the camera's start
// along world x and z. Its owner (the stage script) lets the animation run
// by unpausing it and waits for its end. A package that cannot load ends
// as failed with the effect task's one diagnostic. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "engine/math/vector.h"

namespace TMap {

class Unit;

class MapWeaponEffect final : public EffectPlayer {
 public:
  // The list's kind whose effect follows the firing unit wherever it is.
  static constexpr uint8_t kKindFollowsUnit = 5;
  static constexpr float kHeight = 20.0f;
  static constexpr float kCameraSeconds = 0.02f;

  // `unit`'s map-weapon effect on `cell`; `weaponIndex` is the weapon's
  // number (kept for the script).
  MapWeaponEffect(Unit* unit, CellPos cell, int32_t weaponIndex);
  ~MapWeaponEffect() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  bool IsPlaying() const override { return state == kStatePlaying && phase_ == 1; }
  Unit* FindAttachedObject() const override;

  // The effect stands lifted by `unit`'s offset for its terrain layer from
  // now on (nothing without a unit or before it plays).
  void SetTerrainOffset(const Unit* unit);

  Unit* GetFiringUnit() const { return firingUnit_; }
  uint8_t GetWeaponKind() const { return weaponKind_; }
  int32_t GetWeaponIndex() const { return weaponIndex_; }
  const dav::math::Vector3& GetBasePosition() const { return basePosition_; }
  const dav::math::Vector3& GetUnitOffset() const { return unitOffset_; }
  bool HasCameraPart() const { return cameraPart_ >= 0; }
  const dav::math::Vector3& GetCameraStart() const { return cameraStart_; }

 private:
  int32_t phase_ = 0;
  Unit* firingUnit_ = nullptr;
  uint8_t unitDirection_ = kNoDirection;
  dav::math::Vector3 basePosition_{0.0f, 0.0f, 0.0f};
  dav::math::Vector3 unitOffset_{0.0f, 0.0f, 0.0f};
  // An index, not a pointer: the engine player is rebuilt when the map's
  // resources come back after a battle scene.
  int cameraPart_ = -1;
  dav::math::Vector3 cameraStart_{0.0f, 0.0f, 0.0f};
  uint8_t weaponKind_ = 0;
  int32_t weaponIndex_ = 0;
};

}  // namespace TMap
