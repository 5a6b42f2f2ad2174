#include "common/source/module/tmap/effect/mapweapontrackdamage.h"

#include <cstring>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/exs/animationset.h"

namespace TMap {

namespace {

constexpr int32_t kFacingDown = 2;

const Exs::PartState* PartAt(const EffectPlayerBase* player, int index) {
  if (player == nullptr || index < 0) return nullptr;
  const dav::SsaPlayerWrapper& ssa = player->GetSsaPlayer();
  const Exs::AnimationSet* set = ssa.GetAnimationSet();
  if (set == nullptr || index >= set->GetPartCount(ssa.currentAnimation)) return nullptr;
  const Exs::PartState* states = set->GetPartStates(ssa.currentAnimation);
  return states != nullptr ? &states[index] : nullptr;
}

}  // namespace

MapWeaponTrackDamage::MapWeaponTrackDamage(const std::string& name, CellPos cell,
                                           int32_t cameraDirection)
    : EffectPlayer(name, cell.x, cell.y, 0),
      cell_(cell),
      cameraDirection_(cameraDirection >= 0 && cameraDirection < 4 ? cameraDirection : kUnturned) {
  direction = kFacingDown;
  // The track plays on the ground of the area, not on a unit standing
  // there.
  flags = static_cast<uint8_t>(flags & ~kFlagFollowUnit);
  const float grid = GetMapConstants().gridSize;
  worldPosition_ = {(static_cast<float>(cell.x) + 0.5f) * grid, 0.0f,
                    (static_cast<float>(cell.y) + 0.5f) * grid};
}

MapWeaponTrackDamage::~MapWeaponTrackDamage() = default;

void MapWeaponTrackDamage::TurnOffset(float x, float y, int32_t direction, float* first,
                                      float* second) {
  float a = x;
  float b = y;
  switch (direction) {
    case 0:
      b = -y;
      break;
    case 1:
      a = y;
      b = x;
      break;
    case 3:
      a = -y;
      b = x;
      break;
    default:
      break;
  }
  if (first != nullptr) *first = a;
  if (second != nullptr) *second = b;
}

int MapWeaponTrackDamage::FindCameraPart(const EffectPlayerBase& player) {
  const dav::SsaPlayerWrapper& ssa = player.GetSsaPlayer();
  const Exs::AnimationSet* set = ssa.GetAnimationSet();
  if (set == nullptr) return -1;
  const Exs::PartState* states = set->GetPartStates(ssa.currentAnimation);
  const int count = set->GetPartCount(ssa.currentAnimation);
  for (int i = 0; states != nullptr && i < count; ++i) {
    if (states[i].name != nullptr && std::strstr(states[i].name, kCameraPartName) != nullptr) {
      return i;
    }
  }
  return -1;
}

bool MapWeaponTrackDamage::ReadPartOffset(const EffectPlayerBase* player, int index, float* x,
                                          float* y) {
  const Exs::PartState* part = PartAt(player, index);
  if (part == nullptr) return false;
  *x = part->position[0];
  *y = part->position[1];
  return true;
}

void MapWeaponTrackDamage::Update(const TaskParam& param) {
  EffectPlayer::Update(param);
  if (state != kStatePlaying || GetEnginePlayer() == nullptr) return;
  CameraControl* camera = GetCameraControl();
  if (phase_ == 0) {
    SetPosition(worldPosition_);
    cameraPart_ = FindCameraPart(*GetEnginePlayer());
    if (camera != nullptr) cameraStart_ = camera->GetStoredPosition();
    phase_ = 1;
    return;
  }
  const Exs::PartState* part = PartAt(GetEnginePlayer(), cameraPart_);
  if (part == nullptr || camera == nullptr) return;
  float first = 0.0f;
  float second = 0.0f;
  TurnOffset(part->position[0], part->position[1], cameraDirection_, &first, &second);
  const dav::math::Vector3 target{cameraStart_.x + first, cameraStart_.y, cameraStart_.z + second};
  if (param.deltaTime > 0.0f) {
    camera->StartMove(target, param.deltaTime);
  } else {
    camera->MoveTo(target, true);
  }
}

}  // namespace TMap
