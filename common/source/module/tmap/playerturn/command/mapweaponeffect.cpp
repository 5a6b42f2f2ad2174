#include "common/source/module/tmap/playerturn/command/mapweaponeffect.h"

#include <string>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapweapontrackdamage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap {

namespace {

std::string MachineKey(const Unit* unit) {
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  return member != nullptr ? Database::formatSpecId(member->getMachineSpecId()) : std::string();
}

std::string EffectName(const Unit* unit) {
  const EffectList* list = GetMapEffectList();
  return list != nullptr ? list->GetMapWeaponEffectName(MachineKey(unit)) : std::string();
}

// The offset the running map-weapon battle gives its effect's unit: where
// the effect plays less that unit's cell centre.
bool BattleUnitOffset(dav::math::Vector3* out) {
  TaskRegistry* root = GetRoot();
  const auto* battle =
      root != nullptr
          ? dynamic_cast<const MapWeaponBattle*>(root->FindTask(MapWeaponBattle::kTypeId))
          : nullptr;
  const Unit* unit = battle != nullptr ? battle->GetEffectUnit() : nullptr;
  if (unit == nullptr) return false;
  dav::math::Vector3 at{0.0f, 0.0f, 0.0f};
  battle->GetEffectPosition(&at);
  *out = at - unit->GetWorldPosition(true);
  return true;
}

}  // namespace

MapWeaponEffect::MapWeaponEffect(Unit* unit, CellPos cell, int32_t weaponIndex)
    : EffectPlayer(EffectName(unit), cell.x, cell.y, 0),
      firingUnit_(unit),
      weaponIndex_(weaponIndex) {
  if (unit != nullptr) unitDirection_ = unit->direction;
  direction = unitDirection_;
  // Placed by its own base position and offset, not by the unit standing
  // on the cell.
  flags = static_cast<uint8_t>(flags & ~kFlagFollowUnit);
  if (const EffectList* list = GetMapEffectList())
    weaponKind_ = list->GetMapWeaponKind(MachineKey(unit));
  if (!BattleUnitOffset(&unitOffset_) && unit != nullptr)
    unitOffset_ = unit->GetPieceOffset(unit->GetTerrainLayer());
}

MapWeaponEffect::~MapWeaponEffect() = default;

Unit* MapWeaponEffect::FindAttachedObject() const {
  return weaponKind_ == kKindFollowsUnit ? firingUnit_ : EffectPlayer::FindAttachedObject();
}

void MapWeaponEffect::SetTerrainOffset(const Unit* unit) {
  if (unit == nullptr || GetEnginePlayer() == nullptr) return;
  unitOffset_ = unit->GetPieceOffset(unit->GetTerrainLayer());
  SetPosition(basePosition_ + unitOffset_);
}

void MapWeaponEffect::Update(const TaskParam& param) {
  EffectPlayer::Update(param);
  if (state != kStatePlaying || GetEnginePlayer() == nullptr) return;
  CameraControl* camera = GetCameraControl();
  if (phase_ == 0) {
    SetPaused(true);
    const float height = rotationType == 2 && unitDirection_ != kNoDirection ? 0.0f : kHeight;
    const float grid = GetMapConstants().gridSize;
    basePosition_ = {(static_cast<float>(cellX) + 0.5f) * grid, height,
                     (static_cast<float>(cellY) + 0.5f) * grid};
    SetPosition(basePosition_ + unitOffset_);
    cameraPart_ = MapWeaponTrackDamage::FindCameraPart(*GetEnginePlayer());
    if (camera != nullptr) cameraStart_ = camera->GetStoredPosition();
    phase_ = 1;
    return;
  }
  float x = 0.0f;
  float y = 0.0f;
  if (camera == nullptr ||
      !MapWeaponTrackDamage::ReadPartOffset(GetEnginePlayer(), cameraPart_, &x, &y))
    return;
  camera->StartMove({cameraStart_.x + x, cameraStart_.y, cameraStart_.z + y}, kCameraSeconds);
}

void MapWeaponEffect::Draw(const TaskParam& param) {
  if (phase_ == 1) EffectPlayer::Draw(param);
}

}  // namespace TMap
