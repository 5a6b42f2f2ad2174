#include "common/source/module/tmap/core/piece/komaplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/piece/komainstance.h"
#include "common/source/module/tmap/core/piece/piececonfig.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/sound/sound.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {

// The root's flag while the stage script's event skip runs (it is the
// script runner's to set and clear).
constexpr uint16_t kKomaEventSkipFlag = 0x0004;
constexpr float kKomaPi = 3.14159265358979f;
constexpr const char* kKomaShadowTexture = "shadow";

// The optional piece parts by number (3..5 have no name and never match).
constexpr const char* kKomaPartNames[8] = {"@vernier01",    "@vernier_ma01", "@hover_ground01",
                                           nullptr,         nullptr,         nullptr,
                                           "@vernier_vx_g", "@hover_water01"};
constexpr const char* kKomaColourParts[5] = {"@vernier_vx_g", "@vernier_vx_r", "@vernier_vx_o",
                                             "@vernier_vx_y", "@vernier_vx_p"};
constexpr uint8_t kKomaLayerSurface = 3;
constexpr uint8_t kKomaLayerUnder = 4;

int KomaPartNumber(std::string_view reference) {
  for (int part = 0; part < 8; ++part) {
    if (kKomaPartNames[part] != nullptr && reference == kKomaPartNames[part]) return part;
  }
  return -1;
}

dav::math::Quaternion KomaYaw(float radians) {
  return {0.0f, std::sin(radians * 0.5f), 0.0f, std::cos(radians * 0.5f)};
}

const dav::Texture* KomaTextureAt(const KomaPlayer::TextureList* textures, int index) {
  if (textures == nullptr || index < 0 || index >= static_cast<int>(textures->size())) {
    return nullptr;
  }
  return (*textures)[static_cast<size_t>(index)].texture.get();
}

dav::Layer* KomaLayer() { return dav::DrawManager::Get3dLayers().defaultLayer; }

// A flat sprite over a whole texture: the pivot in its middle, linear
// filters, half size.
void SetUpKomaSprite(dav::Sprite3d* sprite, const dav::Texture* texture) {
  sprite->SetTexture(const_cast<dav::Texture*>(texture));
  float width = 0.0f;
  float height = 0.0f;
  if (texture != nullptr && texture->Get() != nullptr) {
    width = static_cast<float>(texture->Get()->GetWidth());
    height = static_cast<float>(texture->Get()->GetHeight());
  }
  sprite->size = {width, height};
  sprite->SetTextureRect(0.0f, 0.0f, width, height);
  sprite->pivot = {width * 0.5f, 0.0f, height * 0.5f};
  sprite->textureBinding.minFilter = 1;
  sprite->textureBinding.magFilter = 1;
  sprite->scale = dav::math::Scale3{0.5f, 1.0f, 0.5f};
  sprite->MarkDirty();
}

bool KomaUnitIsWarship(const Unit* unit) {
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  return member != nullptr && member->isWarship();
}

uint16_t KomaMapTypeFlags(const Unit* unit) {
  const Map* map = unit != nullptr ? unit->map : nullptr;
  const MapTypeRecord* type = map != nullptr ? map->GetTypeRecord() : nullptr;
  return type != nullptr ? type->GetFlags() : 0;
}

template <typename T>
T* FindKomaTask(uint16_t type) {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<T*>(root->FindTask(type)) : nullptr;
}

// Every live or new task of the type (the show tasks of other pieces too).
template <typename T>
void ForEachKomaTask(uint16_t type, const std::function<void(T*)>& visit) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  for (const auto* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
    for (Task* task : *list) {
      if (task->GetTypeId() != type) continue;
      if (auto* typed = dynamic_cast<T*>(task)) visit(typed);
    }
  }
}

}  // namespace

int KomaFacingIndex(uint8_t facing) {
  static constexpr int kIndex[4] = {0, 3, 1, 2};
  return facing < 4 ? kIndex[facing] : 0;
}

std::vector<std::string> SelectPieceParts(const std::vector<std::string>& references, uint8_t layer,
                                          uint16_t typeFlags, uint8_t pieceKind) {
  std::vector<std::string> out;
  for (const std::string& reference : references) {
    const int part = KomaPartNumber(reference);
    if (part < 0) {
      out.push_back(reference);
      continue;
    }
    const bool enabled =
        layer == kKomaLayerUnder ? IsDefaultPiecePart(part) : ((typeFlags >> (part + 5)) & 1u) != 0;
    if (!enabled) continue;
    if (pieceKind < 5) {
      out.emplace_back(kKomaColourParts[pieceKind]);
    } else if (part == 2 && layer == kKomaLayerSurface) {
      out.emplace_back("@hover_water01");
    } else {
      out.push_back(reference);
    }
  }
  return out;
}

// ---------------------------------------------------------------- player

KomaPlayer::KomaPlayer(Zip::Handle* zip, const TextureList* textureList, bool loop, Unit* owner,
                       uint8_t facing, uint8_t pieceLayer, bool withoutParts, bool playLayerSound)
    : layer(pieceLayer), unit(owner), textures(textureList), zip_(zip) {
  instance_ = std::make_unique<KomaInstance>();
  hasAnimation = instance_->LoadPiece(zip, textureList);
  InitPose(facing);
  instance_->SetLoop(loop);
  SetDirection(facing);
  playerFlags |= kFlagVisibleUseMapWeapon;
  if (hasAnimation && !withoutParts && layer != kLayerNone) {
    partNames_ = SelectPieceParts(instance_->GetReferences(0), layer, KomaMapTypeFlags(unit),
                                  unit != nullptr ? unit->GetPieceKind() : 255);
  }
  playState_ = partNames_.empty() ? kPlaying : kPlayRequestParts;
  const int configEntry = zip != nullptr ? zip->find("config.luac") : -1;
  if (configEntry >= 0 && zip->getData(configEntry) != nullptr) {
    ApplyConfig(ReadPieceConfig(zip->getData(configEntry), zip->getLoadedSize(configEntry),
                                zip->getName(configEntry)),
                false);
  }
  if (playLayerSound) {
    playerFlags &= static_cast<uint8_t>(~kFlagLayerSoundDone);
  } else {
    playerFlags |= kFlagLayerSoundDone;
  }
}

KomaPlayer::KomaPlayer(Zip::Handle* zip, const TextureList* textureList, bool loop, Unit* owner,
                       int32_t motionNumber)
    : unit(owner), motion(motionNumber), textures(textureList), zip_(zip) {
  instance_ = std::make_unique<KomaInstance>();
  instance_->LoadPiece(zip, textureList);
  playerFlags = kFlagVisibleUseMapWeapon;
  layer = kLayerNone;
  hasAnimation = true;
  InitPose(0);
  // Every package an animation names is loaded: a motion player plays
  // no matter the map (the last animation's list stands).
  for (int i = 0; i < instance_->GetAnimationCount(); ++i) {
    partNames_ = instance_->GetReferences(i);
  }
  const int configEntry = zip != nullptr ? zip->find("config.luac") : -1;
  if (configEntry >= 0 && zip->getData(configEntry) != nullptr) {
    ApplyConfig(ReadPieceConfig(zip->getData(configEntry), zip->getLoadedSize(configEntry),
                                zip->getName(configEntry)),
                true);
  }
  for (const auto& [start, end] : loopPoints) instance_->AddLoopRange(start, end);
  playerFlags |= kFlagLayerSoundDone;
  instance_->SetLoop(loop);
  instance_->setSSAIndex(0);
  playerFlags |= kFlagMotion;
  playState_ = partNames_.empty() ? kPlaying : kPlayRequestParts;
}

KomaPlayer::~KomaPlayer() {
  if ((playerFlags & kFlagStopCuesOnDestroy) != 0) StopCueSounds();
  // The show tasks follow this player and its unit by pointer: they lose
  // them rather than read a deleted piece.
  ForEachKomaTask<NonTargetAbilityKoma>(TaskType::kNonTargetAbilityKoma,
                                        [this](NonTargetAbilityKoma* task) { task->Forget(this); });
  if (unit != nullptr) {
    ForEachKomaTask<RotationKoma>(TaskType::kRotationKoma,
                                  [this](RotationKoma* task) { task->Forget(unit); });
  }
  parts_.clear();
}

void KomaPlayer::ApplyConfig(const PieceConfig& config, bool motionPlayer) {
  if (!config.loaded) return;
  // Sound cues: a motion player's, and a piece player's only for a
  // positive motion (a piece player has none).
  if (motionPlayer || motion > 0) {
    for (const PieceConfig::Cue& cue : config.cues) {
      if (cue.motion == motion) cues_.push_back({cue.time, cue.name, cue.loop, false, -1});
    }
  }
  if (config.stopSeMask) {
    playerFlags |= kFlagStopCuesOnDestroy;
    if (motion > 0 && motion <= 32 && ((*config.stopSeMask >> (motion - 1)) & 1u) != 0) {
      playerFlags &= static_cast<uint8_t>(~kFlagStopCuesOnDestroy);
    }
  }
  const auto position = [](const std::array<float, 2>& p) {
    return dav::math::Vector3{p[0], 0.0f, p[1]};
  };
  const auto scale = [](const std::array<float, 2>& p) {
    return dav::math::Vector3{p[0], 1.0f, p[1]};
  };
  if (motionPlayer) {
    for (const PieceConfig::LoopPoint& point : config.loopPoints) {
      if (point.motion == motion) loopPoints.emplace_back(point.start, point.end);
    }
    if (motion <= 0) return;
    const auto at = [this](const auto& list) -> decltype(&list[0]) {
      return static_cast<size_t>(motion) < list.size() && list[static_cast<size_t>(motion)]
                 ? &list[static_cast<size_t>(motion)]
                 : nullptr;
    };
    KomaPose& p = poses[0];
    if (auto v = at(config.eventAdjustPosition)) p.adjustPosition = position(**v);
    if (auto v = at(config.eventAdjustScale)) p.adjustScale = scale(**v);
    if (auto v = at(config.eventAdjustRotation)) p.adjustRotation = **v;
    if (auto v = at(config.eventShadowAdjustPosition)) p.shadowAdjustPosition = position(**v);
    if (auto v = at(config.eventShadowAdjustScale)) p.shadowAdjustScale = scale(**v);
    if (auto v = at(config.eventShadowAdjustRotation)) p.shadowAdjustRotation = **v;
    if (auto v = at(config.eventShadowAlpha)) p.shadowAlpha = **v / 255.0f;
    return;
  }
  static constexpr const char* kLayerSuffix = ".hqa";
  layerSounds.assign(5, std::string());
  for (size_t i = 0; i < 5; ++i) {
    if (!config.layerSounds[i].empty()) layerSounds[i] = config.layerSounds[i] + kLayerSuffix;
  }
  if (config.visibleUseMapWeapon) {
    if (*config.visibleUseMapWeapon) {
      playerFlags |= kFlagVisibleUseMapWeapon;
    } else {
      playerFlags &= static_cast<uint8_t>(~kFlagVisibleUseMapWeapon);
    }
  }
  const uint8_t variant = unit != nullptr ? unit->pieceVariant : 0;
  if (variant > 1) return;
  const size_t first = variant == 1 ? 4 : 0;
  for (size_t d = 0; d < 4; ++d) {
    KomaPose& p = poses[d];
    const size_t i = first + d;
    if (config.adjustPosition[i]) p.adjustPosition = position(*config.adjustPosition[i]);
    if (config.shadowAdjustPosition[i]) {
      p.shadowAdjustPosition = position(*config.shadowAdjustPosition[i]);
    }
    if (config.adjustScale[i]) p.adjustScale = scale(*config.adjustScale[i]);
    if (config.shadowAdjustScale[i]) p.shadowAdjustScale = scale(*config.shadowAdjustScale[i]);
    if (config.adjustRotation[i]) p.adjustRotation = *config.adjustRotation[i];
    if (config.shadowAdjustRotation[i]) p.shadowAdjustRotation = *config.shadowAdjustRotation[i];
    if (config.shadowAlpha[i]) p.shadowAlpha = *config.shadowAlpha[i] / 255.0f;
  }
}

void KomaPlayer::InitPose(uint8_t facing) {
  poses = {};
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.25f * kKomaPi + 0.3f;
    ring_[static_cast<size_t>(i)] = {5.0f * std::cos(a), 0.0f, 5.0f * std::sin(a)};
  }
  const int count = textures != nullptr ? static_cast<int>(textures->size()) : 0;
  const int index = std::min(KomaFacingIndex(facing), std::max(count - 1, 0));
  if (!hasAnimation) {
    stillSprite_ = std::make_unique<dav::Sprite3d>();
    SetUpKomaSprite(stillSprite_.get(), KomaTextureAt(textures, index));
  }
  const bool warship = KomaUnitIsWarship(unit);
  if (!warship) {
    poseFlags |= kPoseNotWarship;
  } else {
    poseFlags &= static_cast<uint8_t>(~kPoseNotWarship);
  }
  const dav::Texture* shadow = nullptr;
  if (!warship) {
    ResourceManager* manager = FindResourceManager(GetRoot());
    const Drawing::Texture* common =
        manager != nullptr ? manager->GetCommonTexture(kKomaShadowTexture) : nullptr;
    shadow = common != nullptr ? common->texture : nullptr;
    playerFlags |= kFlagShadow;
  } else if (count >= 5) {
    shadow = KomaTextureAt(textures, std::min(index + 4, count - 1));
    playerFlags |= kFlagShadow;
  } else {
    playerFlags &= static_cast<uint8_t>(~kFlagShadow);
  }
  shadowSprite_.reset();
  if ((playerFlags & kFlagShadow) != 0) {
    shadowSprite_ = std::make_unique<dav::Sprite3d>();
    SetUpKomaSprite(shadowSprite_.get(), shadow);
  }
}

void KomaPlayer::SetDirection(uint8_t facing) {
  if (facing >= 4) return;
  if ((playerFlags & kFlagMotion) != 0 && motion + 9 < 16) return;
  const int count = textures != nullptr ? static_cast<int>(textures->size()) : 0;
  const int index = KomaFacingIndex(facing);
  if (hasAnimation) {
    instance_->setSSAIndex(index);
  } else if (stillSprite_ != nullptr) {
    stillSprite_->SetTexture(const_cast<dav::Texture*>(
        KomaTextureAt(textures, std::min(index, std::max(count - 1, 0)))));
  }
  if ((poseFlags & kPoseNotWarship) == 0 && (playerFlags & kFlagShadow) != 0 &&
      shadowSprite_ != nullptr && index + 4 < count) {
    shadowSprite_->SetTexture(const_cast<dav::Texture*>(KomaTextureAt(textures, index + 4)));
  }
  if ((playerFlags & kFlagMotion) == 0) direction = facing;
}

void KomaPlayer::SetPosition(const dav::math::Vector3& position) {
  position_ = position + poses[direction & 3].adjustPosition;
  instance_->position = position_;
}

void KomaPlayer::SetCellPosition(int16_t x, int16_t y) {
  const float grid = GetMapConstants().gridSize;
  SetPosition({(static_cast<float>(x) + 0.5f) * grid, 0.0f, (static_cast<float>(y) + 0.5f) * grid});
}

void KomaPlayer::SetColor(float r, float g, float b, float a) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  color_[3] = a;
}

bool KomaPlayer::IsPlaying() const {
  return GetState() != kEnded && playState_ != kPlayEnded && playState_ != kPlayFailed;
}

int KomaPlayer::GetAnimationIndex() const { return hasAnimation ? instance_->GetSsaIndex() : -1; }

const dav::Texture* KomaPlayer::GetStillTexture() const {
  return stillSprite_ != nullptr ? stillSprite_->textureBinding.texture : nullptr;
}

const dav::Texture* KomaPlayer::GetImage(int index) const { return KomaTextureAt(textures, index); }

void KomaPlayer::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -2;
}

bool KomaPlayer::EventSkipRunning() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && (root->GetFlags() & kKomaEventSkipFlag) != 0;
}

void KomaPlayer::MarkUnitVariantDone() {
  if (unit != nullptr) unit->pieceFlags |= Unit::kPieceDropVariant;
}

void KomaPlayer::Update(const TaskParam& param) {
  switch (playState_) {
    case kPlayRequestParts: {
      ResourceManager* manager = FindResourceManager(GetRoot());
      parts_.clear();
      for (const std::string& name : partNames_) {
        std::shared_ptr<EffectLoader> part;
        if (manager != nullptr) {
          uint32_t size = 0;
          const uint8_t* image = manager->GetEffectPackageData(name.c_str(), &size);
          part = manager->LoadEffectPackage(name.c_str(), image, size, false);
        }
        if (part == nullptr) {
          // Nothing can load the part: the piece plays without it.
          continue;
        }
        parts_.push_back(std::move(part));
      }
      playState_ = kPlayWaitParts;
      break;
    }
    case kPlayWaitParts: {
      bool ready = true;
      for (const auto& part : parts_) {
        if (part->IsFailed()) {
          playState_ = kPlayFailed;
          return;
        }
        ready = ready && part->IsReady();
      }
      if (!ready) return;
      for (const auto& part : parts_) instance_->AttachPart(part);
      playState_ = kPlaying;
      break;
    }
    case kPlaying: {
      if (hasAnimation) {
        if (EventSkipRunning() && !instance_->IsLoop()) {
          MarkUnitVariantDone();
          playState_ = kPlayEnded;
          return;
        }
        instance_->Update(param.deltaTime);
        if (!instance_->IsPlaying()) {
          MarkUnitVariantDone();
          playState_ = kPlayEnded;
        }
      }
      if ((playerFlags & kFlagLayerSoundDone) == 0) {
        PlayLayerSound(layer);
        playerFlags |= kFlagLayerSoundDone;
      }
      if (!EventSkipRunning()) PlayDueCues();
      TaskRegistry* root = GetRoot();
      if (root == nullptr || root->FindTask(TaskType::kRotationKoma) == nullptr) {
        poseFlags &= static_cast<uint8_t>(~kPoseTurning);
      }
      if (root == nullptr || root->FindTask(TaskType::kNonTargetAbilityKoma) == nullptr) {
        poseFlags &= static_cast<uint8_t>(~kPoseAfterImage);
      }
      markTimer += param.deltaTime;
      break;
    }
    case kPlayEnded:
      StopCueSounds();
      End();
      break;
    case kPlayFailed:
      MarkUnitVariantDone();
      Sound::Specific::GetSe().StopAll();
      End();
      break;
    default:
      break;
  }
}

void KomaPlayer::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  instance_->Stop();
  StopCueSounds();
  playState_ = kPlayEnded;
}

void KomaPlayer::PlayLayerSound(uint8_t layerIndex) {
  if (EventSkipRunning() || layerIndex >= layerSounds.size()) return;
  const std::string& name = layerSounds[layerIndex];
  if (!name.empty()) Sound::Specific::GetSe().Play(name.c_str(), nullptr);
}

void KomaPlayer::PlayDueCues() {
  if (!hasAnimation || cues_.empty()) return;
  const float now = instance_->GetTime();
  for (SoundCue& cue : cues_) {
    // A looping animation that started over plays its cues again.
    if (cue.played && now < cue.time) cue.played = false;
    if (cue.played || now < cue.time) continue;
    cue.played = true;
    Sound::Specific::Se& se = Sound::Specific::GetSe();
    se.PushParams();
    se.GetParams().loop = cue.loop;
    cue.channel = se.Play((cue.name + ".hqa").c_str(), nullptr);
    se.PopParams();
  }
}

void KomaPlayer::StopCueSounds() {
  for (SoundCue& cue : cues_) {
    if (cue.channel >= 0) Sound::Specific::GetSe().Stop(cue.channel);
    cue.channel = -1;
  }
}

void KomaPlayer::Draw(const TaskParam& param) {
  lastDrawCount_ = 0;
  bool visible = true;
  if ((poseFlags & kPoseAfterImage) != 0) {
    if (auto* show = FindKomaTask<NonTargetAbilityKoma>(TaskType::kNonTargetAbilityKoma)) {
      visible = show->GetState() == 0;
    }
  }
  if (playState_ != kPlaying) return;
  float colour[4] = {color_[0], color_[1], color_[2], color_[3]};
  float turn = 0.0f;
  if ((poseFlags & kPoseTurning) != 0) {
    if (auto* show = FindKomaTask<RotationKoma>(TaskType::kRotationKoma)) {
      for (float& c : colour) c *= show->GetFactor();
      turn = show->GetAngle();
    }
  }
  const bool covered = (param.flags & TaskParam::kFlagCovered) != 0;
  if (!covered && (playerFlags & kFlagDimmed) != 0) {
    for (int i = 0; i < 3; ++i) colour[i] *= 128.0f / 255.0f;
  }
  colour[3] *= GetObjectOpacity();
  if (visible) {
    const bool marks = (playerFlags & (kFlagHighMark | kFlagTopMark)) != 0;
    if (hasAnimation) {
      instance_->SetMainPiece(motion < 0);
      instance_->SetDrawMode(1);
    }
    DrawBody(colour, 1, drawPriority_, 0, {0.0f, 0.0f, 0.0f}, turn, marks);
  }
  if ((playerFlags & kFlagShadow) != 0 && unit != nullptr && unit->GetMount() == nullptr &&
      shadowSprite_ != nullptr) {
    PlaceShadow(turn);
    const KomaPose& p = poses[direction & 3];
    const float alpha = (poseFlags & kPoseNotWarship) != 0 ? 0.5f : p.shadowAlpha;
    shadowSprite_->SetColor(1.0f, 1.0f, 1.0f, alpha);
    shadowSprite_->SetBlendMode(1);
    shadowSprite_->renderObject.priority = unit->GetSecondPieceKey();
    shadowSprite_->renderObject.secondaryKey = 0;
    if (dav::Layer* target = KomaLayer(); target != nullptr && target->scene != nullptr) {
      if (target->Draw(shadowSprite_.get(), nullptr) != nullptr) ++lastDrawCount_;
    }
  }
  if (!covered && visible) DrawMarks(colour, drawPriority_, turn);
}

void KomaPlayer::DrawBody(const float* colour, int blend, int32_t priority, int32_t secondary,
                          const dav::math::Vector3& offset, float turn, bool refresh) {
  const KomaPose& p = poses[direction & 3];
  const float yaw = (p.adjustRotation + turn) * kKomaPi / -180.0f;
  if (hasAnimation) {
    if (refresh) instance_->Refresh();
    float ssaScale = GetMapConstants().komaSsaScale;
    if (ssaScale <= 0.0f) ssaScale = 1.0f;
    if (instance_->DrawFlat(position_ + offset, yaw,
                            {p.adjustScale.x * ssaScale, p.adjustScale.z * ssaScale, 1.0f}, colour,
                            blend == 2 ? 2 : 0, priority)) {
      ++lastDrawCount_;
    }
    return;
  }
  if (stillSprite_ == nullptr) return;
  dav::Sprite3d& sprite = *stillSprite_;
  sprite.SetPosition(position_.x + offset.x, position_.y + offset.y, position_.z + offset.z);
  sprite.scale =
      dav::math::Scale3{p.adjustScale.x * 0.5f, p.adjustScale.y * 0.5f, p.adjustScale.z * 0.5f};
  sprite.SetRotation(KomaYaw(yaw));
  sprite.SetBlendMode(blend);
  sprite.SetColor(colour[0], colour[1], colour[2], colour[3]);
  sprite.renderObject.priority = priority;
  sprite.renderObject.secondaryKey = secondary;
  sprite.MarkDirty();
  dav::Layer* target = KomaLayer();
  if (target == nullptr || target->scene == nullptr) return;
  if (target->Draw(&sprite, nullptr) != nullptr) ++lastDrawCount_;
}

void KomaPlayer::DrawMarks(const float* colour, int32_t priority, float turn) {
  if ((playerFlags & kFlagHighMark) != 0) {
    float glow[4] = {colour[0], colour[1], colour[2],
                     colour[3] * (std::sin(3.0f * markTimer) + 1.0f) / 3.0f};
    if (hasAnimation) instance_->SetDrawMode(0);
    DrawBody(glow, 2, hasAnimation ? priority + 1 : priority, 1, {0.0f, 0.0f, 0.0f}, turn,
             hasAnimation);
  }
  if ((playerFlags & kFlagTopMark) != 0) {
    for (const dav::math::Vector3& offset : ring_) {
      DrawBody(colour, 2, hasAnimation ? priority - 1 : priority, -1, offset, turn, false);
    }
  }
  // The piece keeps its own place for the next frame.
  instance_->position = position_;
}

void KomaPlayer::PlaceShadow(float turn) {
  const KomaPose& p = poses[direction & 3];
  float f = 0.9f;
  if (unit != nullptr && unit->GetSizeClass() > 3) {
    const Footprint footprint = unit->GetFootprint();
    if (footprint.width == footprint.height && footprint.width > 0) {
      f = static_cast<float>(footprint.width) * 0.8f;
    }
  }
  dav::math::Vector3 base = position_;
  if (unit != nullptr) {
    base =
        base - dav::math::Vector3{unit->extraOffset[0], unit->extraOffset[1], unit->extraOffset[2]};
    base = base - unit->GetPieceOffset(unit->terrainLayer);
  }
  const dav::math::Vector3 at =
      (poseFlags & kPoseNotWarship) != 0 ? base - p.adjustPosition : base + p.shadowAdjustPosition;
  dav::Sprite3d& shadow = *shadowSprite_;
  shadow.SetPosition(at.x, at.y, at.z);
  shadow.SetRotation(KomaYaw((p.shadowAdjustRotation - turn) * kKomaPi / 180.0f));
  shadow.scale =
      dav::math::Scale3{0.5f * p.shadowAdjustScale.x * f, 0.5f * p.shadowAdjustScale.y * f,
                        0.5f * p.shadowAdjustScale.z * f};
  shadow.MarkDirty();
}

void KomaPlayer::StartTurn(uint8_t from, uint8_t to, bool flag) {
  if (unit == nullptr) return;
  const int d = ((static_cast<int>(to) - static_cast<int>(from)) % 4 + 4) % 4;
  if (d == 0) return;
  const float amplitude = d == 1 ? 45.0f : d == 3 ? -45.0f : (flag ? 90.0f : -90.0f);
  PlayLayerSound(unit->terrainLayer);
  if (TaskRegistry* root = GetRoot(); root != nullptr) {
    root->AddTask(new RotationKoma(unit, to, amplitude), Task::kPriorityLast);
  }
  poseFlags |= kPoseTurning;
}

void KomaPlayer::StartNonTargetAbilityEffect() {
  if (unit == nullptr) return;
  const KomaPose& p = poses[direction & 3];
  const dav::math::Vector3 scale = p.adjustScale * 0.5f;
  const float yaw = p.adjustRotation * kKomaPi / -180.0f;
  const dav::Texture* image = !hasAnimation ? GetStillTexture() : nullptr;
  if (image != nullptr || hasAnimation) {
    if (TaskRegistry* root = GetRoot(); root != nullptr) {
      root->AddTask(new NonTargetAbilityKoma(this, image, position_, scale, yaw, drawPriority_),
                    Task::kPriorityLast);
    }
  }
  poseFlags |= kPoseAfterImage;
}

// ---------------------------------------------------------------- shows

RotationKoma::RotationKoma(Unit* unit, uint8_t targetDirection, float amplitude)
    : Task(TaskType::kRotationKoma, false),
      unit_(unit),
      targetDirection_(targetDirection),
      amplitude_(amplitude) {}

void RotationKoma::Forget(const Unit* unit) {
  if (unit_ != unit) return;
  unit_ = nullptr;
  End();
}

void RotationKoma::Initialize(const TaskParam& param) {
  (void)param;
  if (unit_ == nullptr) End();
}

void RotationKoma::Update(const TaskParam& param) {
  if (state_ == 0) {
    if (time_ <= kHalf) {
      angle_ = amplitude_ * time_ / kHalf;
      factor_ = 1.0f - time_ / kHalf;
      time_ += param.deltaTime;
      return;
    }
    if (unit_ != nullptr) unit_->SetDirection(targetDirection_, false);
    state_ = 1;
  }
  if (time_ > 2.0f * kHalf) End();
  const float c = time_ / kHalf;
  factor_ = c - 1.0f;
  angle_ = (c - 2.0f) * amplitude_;
  time_ += param.deltaTime;
}

NonTargetAbilityKoma::NonTargetAbilityKoma(KomaPlayer* player, const dav::Texture* image,
                                           const dav::math::Vector3& position,
                                           const dav::math::Vector3& scale, float yawRadians,
                                           int32_t priority)
    : Task(TaskType::kNonTargetAbilityKoma, false),
      player_(player),
      image_(image),
      basePosition_(position),
      scale_(scale),
      yaw_(yawRadians),
      priority_(priority) {
  if (image_ != nullptr) {
    sprite_ = std::make_unique<dav::Sprite3d>();
    SetUpKomaSprite(sprite_.get(), image_);
  }
}

NonTargetAbilityKoma::~NonTargetAbilityKoma() = default;

void NonTargetAbilityKoma::Forget(const KomaPlayer* player) {
  if (player_ == player) player_ = nullptr;
}

void NonTargetAbilityKoma::Update(const TaskParam& param) {
  switch (state_) {
    case 0:
      copies_ = 5;
      state_ = 1;
      break;
    case 1: {
      timer_ += param.deltaTime;
      const float c = timer_ / kSpreadSeconds;
      alpha_ = 1.0f - c;
      spreadX_ = spreadZ_ = c * 16.0f;
      if (timer_ > kSpreadSeconds) {
        copies_ = 1;
        timer_ = 0.0f;
        state_ = 2;
      }
      break;
    }
    case 2:
      timer_ += param.deltaTime;
      if (timer_ > kGapSeconds) {
        timer_ = 0.0f;
        state_ = 3;
      }
      break;
    default:
      timer_ += param.deltaTime;
      alpha_ = timer_ / kReturnSeconds;
      if (alpha_ > 1.0f) End();
      break;
  }
}

void NonTargetAbilityKoma::Draw(const TaskParam& param) {
  (void)param;
  static constexpr float kOffsets[5][2] = {{0, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  dav::Layer* target = KomaLayer();
  if (target == nullptr || target->scene == nullptr) return;
  if (sprite_ != nullptr) {
    sprite_->SetColor(alpha_, alpha_, alpha_, alpha_);
    sprite_->SetRotation(KomaYaw(yaw_));
    sprite_->scale = dav::math::Scale3{scale_.x, scale_.y, scale_.z};
    for (int i = 0; i < copies_ && i < 5; ++i) {
      sprite_->SetPosition(basePosition_.x + kOffsets[i][0] * spreadX_, basePosition_.y,
                           basePosition_.z + kOffsets[i][1] * spreadZ_);
      sprite_->renderObject.priority = priority_;
      sprite_->renderObject.secondaryKey = i;
      sprite_->MarkDirty();
      target->Draw(sprite_.get(), nullptr);
    }
    return;
  }
  KomaInstance* instance = player_ != nullptr ? player_->GetInstance() : nullptr;
  if (instance == nullptr) return;
  const float colour[4] = {1.0f, 1.0f, 1.0f, alpha_};
  const dav::math::Vector3 kept = instance->position;
  float ssaScale = GetMapConstants().komaSsaScale;
  if (ssaScale <= 0.0f) ssaScale = 1.0f;
  for (int i = 0; i < copies_ && i < 5; ++i) {
    instance->DrawFlat(basePosition_ + dav::math::Vector3{kOffsets[i][0] * spreadX_, 0.0f,
                                                          kOffsets[i][1] * spreadZ_},
                       yaw_, {scale_.x * 2.0f * ssaScale, scale_.z * 2.0f * ssaScale, 1.0f}, colour,
                       0, priority_ - i);
  }
  instance->position = kept;
}

}  // namespace TMap
