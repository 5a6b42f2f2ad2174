#include "common/source/module/tmap/effect/sunthrelbeam.h"

#include <cmath>
#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {
constexpr uint8_t kBeamLinearFilter = 1;
}  // namespace

SunthrelBeam::SunthrelBeam(Unit* sender, Unit* receiver)
    : Task(TaskType::kNone, true), sender_(sender), receiver_(receiver) {}

SunthrelBeam::~SunthrelBeam() = default;

dav::math::Vector3 SunthrelBeam::PiecePoint(const Unit& unit) {
  const dav::math::Vector3 centre = unit.cell.ToWorld(true);
  const dav::math::Vector3 lift = unit.GetPieceOffset(unit.terrainLayer);
  return {centre.x + lift.x, centre.y + lift.y, centre.z + lift.z};
}

EffectPlayer* SunthrelBeam::MakeEffect(uint32_t number, const Unit& unit, bool visible) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  auto* effect = new EffectPlayer(name, unit.cell.x, unit.cell.y);
  effect->flags |= EffectPlayer::kFlagStartPaused;
  if (!visible) effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagVisible);
  GetRoot()->AddTask(effect, kPriorityLast);
  return effect;
}

void SunthrelBeam::Show(EffectPlayer* effect) {
  if (effect == nullptr) return;
  effect->flags |= EffectPlayer::kFlagVisible;
  effect->SetPaused(false);
}

EffectPlayer* SunthrelBeam::GetSendEffect() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTaskAlive(sendEffect_) ? sendEffect_ : nullptr;
}

EffectPlayer* SunthrelBeam::GetReceiveEffect() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTaskAlive(receiveEffect_) ? receiveEffect_ : nullptr;
}

float SunthrelBeam::GetDrawnLength() const { return growth_ * length_ * 0.5f; }

void SunthrelBeam::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  TaskRegistry* root = GetRoot();
  beamTexture_ = FindCommonDeviceTexture(kBeamTexture);
  stage_ = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (beamTexture_ == nullptr || sender_ == nullptr || receiver_ == nullptr || stage_ == nullptr ||
      sender_->cell.x < 0 || sender_->cell.y < 0 || receiver_->cell.x < 0 ||
      receiver_->cell.y < 0) {
    End();
    return;
  }
  sameMap_ = sender_->map == receiver_->map;
  beamStart_ = PiecePoint(*sender_);
  const dav::math::Vector3 to = PiecePoint(*receiver_);
  const float dx = to.x - beamStart_.x;
  const float dz = to.z - beamStart_.z;
  length_ = std::sqrt(dx * dx + dz * dz);
  // A turn about the vertical axis by -atan2(dz, dx).
  const float half = -std::atan2(dz, dx) * 0.5f;
  beamRotation_ = dav::math::Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)};
  sendEffect_ = MakeEffect(kSendEffect, *sender_, true);
  receiveEffect_ = MakeEffect(kReceiveEffect, *receiver_, false);
  if (sameMap_) FocusCameraOnCell(sender_->cell, false, true);
}

bool SunthrelBeam::IsMapSwitchDone(const Unit* unit) const {
  return stage_ != nullptr && !stage_->IsSwitchPending() && unit != nullptr &&
         stage_->GetCurrentMap() == unit->map;
}

void SunthrelBeam::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  const float t = param.deltaTime;
  switch (step_) {
    case kWaitEffects: {
      EffectPlayer* send = GetSendEffect();
      EffectPlayer* receive = GetReceiveEffect();
      if (send == nullptr || receive == nullptr) {
        step_ = kFinish;
        break;
      }
      if (!send->IsPlaying() || !receive->IsPlaying()) break;
      send->drawPriority = kDrawPriority;
      receive->drawPriority = kDrawPriority;
      if (sameMap_) {
        send->SetPaused(false);
        root->AddTask(new CameraAction(receiver_->cell, kCameraSeconds), kPriorityLast);
        step_ = kGrow;
      } else {
        send->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagVisible);
        stage_->SwitchToMap(sender_->map);
        step_ = kSwitchToSender;
      }
      break;
    }
    case kGrow:
      growth_ += t;
      if (growth_ > kGrowSeconds) {
        growth_ = kGrowSeconds;
        Show(GetReceiveEffect());
        step_ = kReceive;
      }
      break;
    case kReceive:
    case kSendOtherMap:
    case kReceiveOtherMap:
      timer_ += t;
      if (timer_ <= kHoldSeconds) break;
      if (step_ == kSendOtherMap) {
        stage_->SwitchToMap(receiver_->map);
        step_ = kSwitchToReceiver;
      } else {
        step_ = kFinish;
      }
      break;
    case kSwitchToSender:
      if (!IsMapSwitchDone(sender_)) break;
      root->AddTask(new CameraAction(sender_->cell, kSwitchCameraSeconds), kPriorityLast);
      Show(GetSendEffect());
      timer_ = 0.0f;
      step_ = kSendOtherMap;
      break;
    case kSwitchToReceiver:
      if (!IsMapSwitchDone(receiver_)) break;
      FocusCameraOnCell(receiver_->cell, false, true);
      Show(GetReceiveEffect());
      timer_ = 0.0f;
      step_ = kReceiveOtherMap;
      break;
    case kFinish:
    default:
      for (EffectPlayer* effect : {GetSendEffect(), GetReceiveEffect()}) {
        if (effect != nullptr) effect->Stop();
      }
      End();
      break;
  }
}

void SunthrelBeam::Draw(const TaskParam& param) {
  (void)param;
  if (!sameMap_ || beamTexture_ == nullptr || GetDrawnLength() <= 0.0f) return;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return;
  if (sprite_ == nullptr) {
    sprite_ = std::make_unique<dav::Sprite3d>();
    sprite_->SetTexture(beamTexture_);
    sprite_->textureBinding.minFilter = kBeamLinearFilter;
    sprite_->textureBinding.magFilter = kBeamLinearFilter;
    sprite_->renderObject.priority = kDrawPriority;
    sprite_->renderObject.secondaryKey = -1;
    sprite_->pivot = {0.0f, 0.0f, kBeamAnchor};
    sprite_->SetRotation(beamRotation_);
    sprite_->SetPosition(beamStart_.x, beamStart_.y, beamStart_.z);
  }
  sprite_->size = {GetDrawnLength(), kBeamWidth};
  sprite_->MarkDirty();
  layer->Draw(sprite_.get());
}

}  // namespace TMap
