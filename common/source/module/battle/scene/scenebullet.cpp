#include "common/source/module/battle/scene/scenebullet.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenetables.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Scene {
namespace {

constexpr uint32_t kLetterBits = 0xF8000000u;
constexpr uint32_t kHitTableBits = 0xA000u;  // bits 13 and 15
constexpr uint32_t kSpecialOnlyBit = 1u << 15;
constexpr uint32_t kPlainHitBit = 1u << 13;
constexpr uint32_t kMissTableBit = 1u << 14;
constexpr uint32_t kImpactTableBit = 1u << 16;

int CodeCategory(uint32_t code) {
  return (code & kLetterBits) != 0 ? static_cast<int>(code >> 27) - 1 : 0;
}

const SceneEditorPb::BulletActionNode& Bullet(const SceneEditorPb::BaseNode& n) {
  return n.file_holder()
      .effect_base_node()
      .effect_node()
      .switching_effect_node()
      .bullet_action_node();
}

const SceneEditorPb::SwitchingEffectNode& Switching(const SceneEditorPb::BaseNode& n) {
  return n.file_holder().effect_base_node().effect_node().switching_effect_node();
}

SceneEditorPb::SwitchingEffectNode* MutableSwitching(SceneEditorPb::BaseNode* n) {
  return n->mutable_file_holder()
      ->mutable_effect_base_node()
      ->mutable_effect_node()
      ->mutable_switching_effect_node();
}

const ShotEntry* FindInTable(const SceneRecord& record, uint32_t flags, int32_t key, int table) {
  const ShotEntry* entries = record.shots.hitBullets;
  int count = SceneShots::kHitBullets;
  if (table == 0) {
    entries = record.shots.missBullets;
    count = SceneShots::kMissBullets;
  } else if (table == 2) {
    entries = record.shots.impacts;
    count = SceneShots::kImpacts;
  }
  for (int i = 0; i < count; ++i) {
    if (entries[i].key == key && IsShotCategoryEnabled(flags, CodeCategory(entries[i].effectCode)))
      return &entries[i];
  }
  return nullptr;
}

// Whether the background the scene file in use views is a terrain where
// shots raise bomb effects.
bool IsBackgroundFlagged(const SceneNodeContainer& node) {
  const SceneResource* resource = node.GetSceneResource();
  return resource != nullptr && resource->IsSelectedBackgroundFlagged();
}

// The shot's own sounds in place of the effect's placeholders: group 0
// for "shot01".."shot03", group 1 for "hit01".."hit03", group 2 for
// "abi01".."abi03". A name is at most four characters (the record's field
// need not end in a NUL); an empty one leaves its placeholder.
void RenameShotSounds(dav::effect::PlayingEffect& effect, const ShotEntry& shot) {
  static const char* const kPlaceholders[3] = {"shot", "hit", "abi"};
  for (int group = 0; group < 3; ++group) {
    for (int n = 0; n < 3; ++n) {
      const char* name = shot.names[group][n];
      const std::string sound(name, strnlen(name, 4));
      if (sound.empty()) continue;
      effect.RenameSound(kPlaceholders[group] + std::string("0") + static_cast<char>('1' + n),
                         sound);
    }
  }
}

}  // namespace

bool IsShotCategoryEnabled(uint32_t flags, int letterIndex) {
  switch (letterIndex) {
    case 0:
      return (flags & (1u << 17)) != 0;
    case 1:
      return (flags & (1u << 18)) != 0;
    case 3:
      return (flags & (1u << 20)) != 0;
    case 4:
      return (flags & (1u << 21)) != 0;
    case 5:
      return (flags & (1u << 22)) != 0;
    default:
      return false;
  }
}

bool IsSpecialShot(const ShotEntry& entry) {
  if (entry.abilityFx[2] != 0) return true;
  const uint8_t kind = entry.abilityFx[0];
  const bool listed = kind == 7 || kind == 12 || (kind >= 14 && kind <= 23) || kind == 25 ||
                      (kind >= 29 && kind <= 32);
  return listed && (entry.abilityFx[3] & 1u) == 0;
}

const ShotEntry* FindShotEntry(const SceneRecord& record, uint32_t flags, int32_t key, bool* ok) {
  const ShotEntry* entry = nullptr;
  bool fromHits = false;
  if ((flags & kHitTableBits) != 0) {
    entry = FindInTable(record, flags, key, 1);
    fromHits = entry != nullptr;
  }
  if (entry == nullptr && (flags & kMissTableBit) != 0) entry = FindInTable(record, flags, key, 0);
  if (entry == nullptr && (flags & kImpactTableBit) != 0)
    entry = FindInTable(record, flags, key, 2);
  bool found = entry != nullptr;
  if (found && fromHits && (flags & kSpecialOnlyBit) != 0 && (flags & kPlainHitBit) == 0)
    found = IsSpecialShot(*entry);
  if (found) found = entry->effectCode != 0;
  *ok = found;
  return entry;
}

std::string EffectCodeText(uint32_t code) {
  if (code == 0) return "INVALID_ID";
  const uint32_t letter = code >> 27;
  const uint32_t v = code & ~kLetterBits;
  std::string out;
  if (letter != 0) out += static_cast<char>('a' + letter - 1);
  const int groups = letter == 0 || letter == 13 ? 3 : (letter == 23 ? 2 : 4);
  const uint32_t numbers[4] = {v / 1000000u % 100u, v / 10000u % 100u, v / 100u % 100u, v % 100u};
  for (int i = 0; i < groups; ++i) {
    char two[3];
    std::snprintf(two, sizeof(two), "%02u", static_cast<unsigned>(numbers[i]));
    if (i > 0) out += '_';
    out += two;
  }
  return out;
}

// ---- Bullet action ------------------------------------------------------------

SceneBulletAction::~SceneBulletAction() = default;

void SceneBulletAction::Prepare() {
  bombFactory.reset();
  bulletModel.reset();
  shotEntry = ShotEntry{};
  const int32_t n = node->shot_number();
  const uint32_t flags = node->variation_mask();
  bool ok = false;
  if (n > 0) {
    if (const ShotEntry* entry = FindShotEntry(GetSceneRecord(), flags, n, &ok)) shotEntry = *entry;
    native::Log("load by shot count... %s", ok ? "OK, " : "NG ");
  } else if (GetUnitData() != nullptr &&
             Bullet(*node).load_from_unit() != SceneEditorPb::BULLET_LOAD_MODE_SHOT) {
    const UnitShot& shot = GetUnitData()->shot;
    shotEntry.effectCode = shot.effectCode;
    shotEntry.bulletModel = shot.bulletModel;
    std::copy(&shot.names[0][0][0], &shot.names[0][0][0] + sizeof(shot.names),
              &shotEntry.names[0][0][0]);
    ok = shotEntry.effectCode != 0;
    native::Log("load by unit no ... %s", ok ? "OK, " : "invalid ID ");
  }
  if (ok) ok = IsShotCategoryEnabled(flags, CodeCategory(shotEntry.effectCode));
  DeactivateUnless(ok);
}

void SceneBulletAction::Setup() {
  if (shotEntry.bulletModel != 0) {
    bulletModel = std::make_unique<dav::ModelDrawer>();
    const std::string path =
        "data/battle/effects/99_model/" + EffectCodeText(shotEntry.bulletModel) + ".pmdl";
    const bool loaded = Btl::LoadSceneModel(bulletModel.get(), path);
    native::Log("Bullet Model %s %s\n", path.c_str(), loaded ? "OK" : "failed");
  }
  SetEffectCode(shotEntry.effectCode);
  if (shotEntry.effectCode == 0) return;
  if (IsBackgroundFlagged(*this) && BombValue(shotEntry.effectCode) >= 0) {
    const std::string bomb = GetBombPath(GetEffectCode());
    if (!bomb.empty()) bombFactory = Btl::LoadEffectPackage(bomb);
  }
  native::Log("-> finally %s will be loaded.\n", GetFileName().c_str());
  effectFactory = Btl::LoadEffectPackage(GetFilePath());
}

dav::RenderNode* SceneBulletAction::Draw(SceneDrawParam& param, const SceneNodeList&) {
  volumeFactor = GetOverride().volumeSet ? GetOverride().volumeFactor : 1.0f;
  return Draw3d(param, false);
}

void SceneBulletAction::PrepareChildInstance(dav::effect::EffectDrawer& effect,
                                             SceneDrawParam& param) {
  effect.SetCamera(FirstLayerCamera());
  ApplyEffectParam(effect);
  ApplyTransform3d(effect, param, true, true);
  effect.SetLayer(GetLayer(param));
}

int SceneBulletAction::GetBulletKind() const {
  const int32_t field = Bullet(*node).bullet_type();
  int32_t kind = field;
  if ((field == 3 || field == 4) && !IsBackgroundFlagged(*this)) kind += 2;
  if ((field == 1 || field == 2 || field == 201 || field == 202) && IsSpecialShot(shotEntry))
    kind = kind % 100 + 100;
  return kind;
}

std::string SceneBulletAction::GetFileName() const {
  const SceneEditorPb::SwitchingEffectNode& s = Switching(*node);
  char name[14];  // thirteen characters at most: a longer name is cut
  std::snprintf(name, sizeof(name), "%c%02d_%02d_%03d_%02d",
                static_cast<char>('a' + Bullet(*node).letter_index()), Bullet(*node).bullet_group(),
                s.effect_number(), GetBulletKind(), s.effect_variation());
  return std::string(name) + ".fgv";
}

std::string SceneBulletAction::GetFilePath() const {
  return "data/battle/effects/99_bullet/" + GetFileName();
}

uint32_t SceneBulletAction::GetEffectCode() const {
  const SceneEditorPb::SwitchingEffectNode& s = Switching(*node);
  const SceneEditorPb::BulletActionNode& b = Bullet(*node);
  // Unsigned arithmetic: any field values wrap instead of overflowing.
  return ((static_cast<uint32_t>(b.letter_index()) + 1u) << 27) |
         (static_cast<uint32_t>(b.bullet_group()) * 1000000u +
          static_cast<uint32_t>(s.effect_number()) * 10000u +
          static_cast<uint32_t>(s.effect_variation()) * 100u);
}

void SceneBulletAction::SetEffectCode(uint32_t code) {
  const uint32_t v = code & ~kLetterBits;
  SceneEditorPb::SwitchingEffectNode* s = MutableSwitching(node);
  auto* b = s->mutable_bullet_action_node();
  b->set_letter_index(static_cast<SceneEditorPb::BulletLetter>(CodeCategory(code)));
  b->set_bullet_group(static_cast<int32_t>(v / 1000000u));
  s->set_effect_number(static_cast<int32_t>(v / 10000u % 100u));
  s->set_effect_variation(static_cast<int32_t>(v / 100u % 100u));
}

int32_t SceneBulletAction::BombValue(uint32_t code) const {
  const SceneResource* resource = GetSceneResource();
  const SceneManager* bg = resource != nullptr ? resource->GetBgSceneManager() : nullptr;
  const SceneNodeContainer* background = bg != nullptr ? bg->GetBackground() : nullptr;
  const SceneBombData* table = GetBombData();
  const uint32_t key = BombFamilyKeyOfIdentity(code);
  if (background == nullptr || table == nullptr || !table->HasFamily(key)) return -1;
  return table->EffectNumber(
      key,
      background->GetMessage().composition_base_node().composition_node().bg_node().bomb_number());
}

std::string SceneBulletAction::GetBombPath(uint32_t code) const {
  const SceneResource* resource = GetSceneResource();
  const SceneManager* bg = resource != nullptr ? resource->GetBgSceneManager() : nullptr;
  const SceneNodeContainer* background = bg != nullptr ? bg->GetBackground() : nullptr;
  const SceneBombData* table = GetBombData();
  if (background == nullptr || table == nullptr || BombValue(code) < 0) return std::string();
  return table->EffectPath(
      BombFamilyKeyOfIdentity(code),
      background->GetMessage().composition_base_node().composition_node().bg_node().bomb_number());
}

// ---- Bullet trigger -----------------------------------------------------------

SceneBulletTrigger::~SceneBulletTrigger() { bulletAction = nullptr; }

bool SceneBulletTrigger::IsActiveFrame(int) const { return true; }

void SceneBulletTrigger::Prepare() {
  bulletAction = dynamic_cast<SceneBulletAction*>(parent);
  DeactivateUnless(bulletAction != nullptr && bulletAction->IsActive());
}

bool SceneBulletTrigger::IsBombAllowed() const {
  if (bulletAction == nullptr || !node->bullet_trigger_node().with_bomb_effect()) return false;
  const int32_t kind = Bullet(bulletAction->GetMessage()).bullet_type();
  return IsBackgroundFlagged(*this) && (kind == 3 || kind == 4);
}

void SceneBulletTrigger::Setup() {
  hitInstance.reset();
  bombInstance.reset();
  bulletModelCopy.reset();
  if (bulletAction == nullptr) return;
  if (const dav::effect::EffectFactory* factory = bulletAction->GetEffectFactory()) {
    hitInstance = factory->CreateDrawer();
    if (hitInstance != nullptr) hitInstance->speed = 0.0f;
    if (factory->GetHitFrame() < 0)
      native::Log("DataWarning !!! : HitFrame not set. please edit .efg userdata\n");
    if (hitInstance != nullptr) RenameShotSounds(*hitInstance, bulletAction->GetShotEntry());
  }
  if (IsBombAllowed() && bulletAction->GetBombFactory() != nullptr) {
    bombInstance = bulletAction->GetBombFactory()->CreateDrawer();
    if (bombInstance != nullptr) bombInstance->speed = 0.0f;
  }
  if (bulletAction->GetBulletModel() != nullptr)
    bulletModelCopy.reset(bulletAction->GetBulletModel()->Clone());
}

int SceneBulletTrigger::HitFrameShift() const {
  const dav::effect::EffectFactory* factory =
      bulletAction != nullptr ? bulletAction->GetEffectFactory() : nullptr;
  if (factory == nullptr || hitInstance == nullptr) return 0;
  if (factory->GetHitFrame() >= 0) return factory->GetHitFrame();
  const int32_t lifetime = hitInstance->GetEndFrame();
  return lifetime == INT_MAX ? GetStartFrame() : lifetime;
}

int SceneBulletTrigger::GetLocalFrame() const {
  if (!node->bullet_trigger_node().with_bomb_effect()) return localFrame;
  const int64_t shifted = static_cast<int64_t>(localFrame) + HitFrameShift();
  return static_cast<int>(std::clamp<int64_t>(shifted, INT_MIN, INT_MAX));
}

int SceneBulletTrigger::GetContentFrame() const {
  const int64_t offset = bulletAction != nullptr ? bulletAction->GetMessage().frame_offset() : 0;
  return static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(GetLocalFrame()) + offset, INT_MIN, INT_MAX));
}

void SceneBulletTrigger::StopSe() {
  if (hitInstance != nullptr) hitInstance->StopAllSounds();
  if (bombInstance != nullptr) bombInstance->StopAllSounds();
}

bool SceneBulletTrigger::IsArmed() const {
  return IsActive() && bulletAction != nullptr && GetShotNo() > 0 &&
         bulletAction->GetShotEntry().mode == 1;
}

int SceneBulletTrigger::GetShotNo() const {
  return bulletAction != nullptr ? bulletAction->GetMessage().shot_number() : -1;
}

int SceneBulletTrigger::GetUnitIndex() const {
  return bulletAction != nullptr ? bulletAction->GetShotEntry().unitIndex : -1;
}

void SceneBulletTrigger::Fire() {
  native::Log("Bullet Trigger try to call callback, unit_index : %d, shot no : %d\n",
              GetUnitIndex(), GetShotNo());
  if (SceneResource* resource = GetSceneResource()) resource->OnHit(GetShotNo(), GetUnitIndex());
}

void SceneBulletTrigger::Advance(float) {
  if (hitInstance == nullptr || bulletAction == nullptr) return;
  const int f = GetContentFrame();
  // The hit follows the bullet's model (none: detached), the bomb the
  // model the action is attached to.
  hitInstance->AttachModel(bulletModelCopy.get());
  hitInstance->seekFrame = f;
  hitInstance->seekPending = true;
  if (bombInstance != nullptr) {
    bombInstance->AttachModel(bulletAction->GetAttachModel());
    const int64_t bombFrame =
        static_cast<int64_t>(localFrame) + bulletAction->GetMessage().frame_offset();
    bombInstance->seekFrame =
        static_cast<int32_t>(std::clamp<int64_t>(bombFrame, INT_MIN, INT_MAX));
    bombInstance->seekPending = true;
  }
  const ShotEntry& shot = bulletAction->GetShotEntry();
  const int32_t kind = Bullet(bulletAction->GetMessage()).bullet_type();
  const bool shakes = GetSceneRecord().sceneKind == 3 && IsActive() && GetShotNo() > 0 &&
                      (shot.mode == 1 || (shot.mode == 2 && (kind == 3 || kind == 4)));
  SceneResource* resource = GetSceneResource();
  const dav::effect::EffectFactory* factory = bulletAction->GetEffectFactory();
  if (shakes && resource != nullptr && factory != nullptr) {
    for (int32_t i = 0; i < factory->GetShockCount(); ++i) {
      const dav::effect::ShockEntry key = factory->GetShock(i);
      if (key.start <= 0 || key.start != f) continue;
      if (std::find(startedShakeFrames.begin(), startedShakeFrames.end(), key.start) !=
          startedShakeFrames.end())
        continue;
      resource->GetImpulseGenerator().Start(key.level, key.duration, key.tail);
      startedShakeFrames.push_back(key.start);
    }
  }
  if (counted && !fired && localFrame >= 0 && localFrame <= node->frame_count()) {
    Fire();
    fired = true;
  }
}

dav::RenderNode* SceneBulletTrigger::DrawInstance(dav::effect::EffectDrawer& effect,
                                                  SceneDrawParam& param) {
  bulletAction->PrepareChildInstance(effect, param);
  effect.SetPosition(0.0f, 0.0f, 0.0f);
  effect.SetRotation(dav::math::Quaternion{});
  effect.SetScale(1.0f);
  effect.SetVolume(effect.GetVolume() * bulletAction->GetVolumeFactor());
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&effect, param.parentRenderNode);
}

dav::RenderNode* SceneBulletTrigger::Draw(SceneDrawParam& param, const SceneNodeList&) {
  if (hitInstance == nullptr || bulletAction == nullptr) return nullptr;
  if (bombInstance != nullptr && IsBombAllowed()) DrawInstance(*bombInstance, param);
  return DrawInstance(*hitInstance, param);
}

// ---- Hit trigger --------------------------------------------------------------

int SceneHitTrigger::GetShotNo() const { return node->shot_number(); }

int SceneHitTrigger::GetUnitIndex() const {
  if (GetShotNo() > 0) return 0;
  const SceneUnitEntry* unit = GetUnitData();
  return unit != nullptr ? unit->requestIndex : -1;
}

void SceneHitTrigger::Fire() {
  native::Log("Hit Trigger try to call callback, unit_index : %d, shot no : %d\n", GetUnitIndex(),
              GetShotNo());
  if (SceneResource* resource = GetSceneResource()) resource->OnHit(GetShotNo(), GetUnitIndex());
}

void SceneHitTrigger::Advance(float) {
  if (counted && !fired && IsActiveFrame(GetLocalFrame())) {
    Fire();
    fired = true;
  }
}

dav::RenderNode* SceneHitTrigger::Draw(SceneDrawParam&, const SceneNodeList&) { return nullptr; }

}  // namespace Scene
