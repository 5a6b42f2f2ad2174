#pragma once
// The camera track of a map weapon (an effect task, type 28): the weapon's
// "<effect>_camera" package played over the hit area while the map camera
// follows the package's camera part, the first part of the playing
// animation whose name contains "Null_camera". Each playing frame the
// part's offset (x, y), turned for the firing unit's facing, is added to
// where the camera stood when the effect began to play (the first value
// along world x, the second along world z) and the camera moves there over
// that frame; its height stays. A package without a camera part plays
// without moving the camera; one that cannot load ends as failed with the
// effect task's one diagnostic, like every effect. The map-weapon battle
// makes one for the weapons of the list's tracking kind and plays it with
// the damage numbers. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "engine/math/vector.h"

class EffectPlayerBase;

namespace TMap {

class MapWeaponTrackDamage final : public EffectPlayer {
 public:
  static constexpr const char* kCameraPartName = "Null_camera";
  // The direction that leaves the offset as the package has it.
  static constexpr int32_t kUnturned = 2;

  // The package `name` on `cell`, facing down (direction 2); the camera
  // offset is turned by `cameraDirection` (0..3, the firing unit's facing;
  // any other value leaves it unturned).
  MapWeaponTrackDamage(const std::string& name, CellPos cell, int32_t cameraDirection);
  ~MapWeaponTrackDamage() override;

  void Update(const TaskParam& param) override;

  // The part offset (x, y) turned for `direction`: 0 (x, -y), 1 (y, x),
  // 2 (x, y), 3 (-y, x); (first, second) go to world x and z.
  static void TurnOffset(float x, float y, int32_t direction, float* first, float* second);
  // The index of the first part of the player's current animation whose
  // name contains "Null_camera"; -1 when none (or nothing loaded).
  static int FindCameraPart(const EffectPlayerBase& player);
  // The offset (x, y) of part `index` of the player's current animation as
  // it stands now; false (nothing written) without such a part.
  static bool ReadPartOffset(const EffectPlayerBase* player, int index, float* x, float* y);

  CellPos GetCell() const { return cell_; }
  int32_t GetCameraDirection() const { return cameraDirection_; }
  // The cell's centre on the ground, where the package plays.
  const dav::math::Vector3& GetWorldPosition() const { return worldPosition_; }
  // Once playing: whether the package has a camera part, and where the
  // camera stood when it began.
  bool HasCameraPart() const { return cameraPart_ >= 0; }
  const dav::math::Vector3& GetCameraStart() const { return cameraStart_; }

 private:
  CellPos cell_;
  int32_t phase_ = 0;
  dav::math::Vector3 worldPosition_{0.0f, 0.0f, 0.0f};
  int32_t cameraDirection_ = kUnturned;
  // An index, not a pointer: the engine player is rebuilt when the map's
  // resources come back after a battle scene.
  int cameraPart_ = -1;
  dav::math::Vector3 cameraStart_{0.0f, 0.0f, 0.0f};
};

}  // namespace TMap
