#include "common/source/module/tmap/view/displayunitinformation.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/movingunitquery.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/script/luastate.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

// The stage's unit entry flag that exempts a sealed unit from the sealed
// mark.
constexpr uint32_t kRoleNoSealMark = 1u << 13;
// Sprite scales as stated; each is halved when drawn.
constexpr float kScaleSealed = 1.0f;
constexpr float kScaleDone = 1.2f;
constexpr float kScaleAttention = 0.6f;
constexpr float kScaleStar = 0.5f;
constexpr float kScaleBar = 1.0f;
constexpr float kScaleStep = 1.3f;
constexpr float kScaleFactor = 0.5f;
// The chance-step sheet: the "unlimited" icon and the frame between the
// remaining and the full count.
constexpr float kUnlimitedCell[4] = {136.0f, 204.0f, 200.0f, 252.0f};
constexpr float kStepFrameCell[4] = {202.0f, 108.0f, 240.0f, 152.0f};
constexpr uint8_t kUnlimitedSteps = 255;
constexpr int32_t kLabelHp = 0;
constexpr int32_t kLabelEn = 1;
constexpr int32_t kLabelStep = 2;
constexpr uint8_t kBlendPremultiplied = 1;
// Units of this size class and above (irregular footprints, warships).
constexpr uint8_t kLargeSizeClass = 6;

Map* OverlayCurrentMap() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

}  // namespace

UnitInformationRect RemainingStepCell(int32_t count) {
  const int32_t column = ((count % 5) + 5) % 5;
  return {48 * column + 4, count < 5 ? 4 : 56, 44, 48};
}

UnitInformationRect FullStepCell(int32_t count) {
  const int32_t column = ((count % 5) + 5) % 5;
  return {40 * column + 4, count < 5 ? 108 : 156, 36, 44};
}

int32_t BarFillWidth(int32_t value, int32_t maximum) {
  if (maximum <= 0) return 2 * 24;
  const int64_t clamped = std::clamp<int64_t>(value, 0, maximum);
  return static_cast<int32_t>(2 * (24 + 50 * clamped / maximum));
}

DisplayUnitInformation::DisplayUnitInformation() : Task(kType, false) {}

DisplayUnitInformation::DisplayUnitInformation(const std::string& effectName)
    : Task(kType, false), effect_(std::make_unique<EffectPlayer>(effectName, -1, -1, 0)) {
  effectHandle_ = effect_->GetHandle();
}

DisplayUnitInformation::~DisplayUnitInformation() = default;

void DisplayUnitInformation::Initialize(const TaskParam& param) {
  SetUpLabels();
  if (effect_ != nullptr) effect_->Initialize(param);
}

void DisplayUnitInformation::SetUpLabels() {
  if (labelsSetUp_) return;
  labelsSetUp_ = true;
  const ResourceManager* manager = FindResourceManager(GetRoot());
  for (int i = 0; i < 3; ++i) {
    uint32_t size = 0;
    const uint8_t* script =
        manager != nullptr ? manager->GetCommonLuaData(kLabelFonts[i], &size) : nullptr;
    if (script == nullptr) {
      native::Log("[DisplayUnitInformation] %s がありません。\n", kLabelFonts[i]);
      continue;
    }
    LuaState lua;
    lua_State* L = lua.Open(true);
    if (L == nullptr) continue;
    if (lua.DoBuffer(script, size, kLabelFonts[i]) != LUA_OK) {
      native::Log("[DisplayUnitInformation] %s が実行できません。\n", kLabelFonts[i]);
      continue;
    }
    auto label = std::make_unique<TextEffector>();
    label->ReadSettings(L);
    if (!label->HasText()) continue;
    label->Render(nullptr);
    labels_[i] = std::move(label);
  }
}

bool DisplayUnitInformation::IsReady() const {
  return effect_ == nullptr || effectHandle_.IsDone() || effect_->IsPlaying();
}

void DisplayUnitInformation::Update(const TaskParam& param) {
  // An effect that has ended is not updated again.
  if (effect_ != nullptr && !effectHandle_.IsDone()) effect_->Update(param);
  if (!IsReady() || !blinkActive) return;
  blinkTimer += param.deltaTime;
  if (blinkTimer <= kBlinkInterval) return;
  blinkTimer = 0.0f;
  ++blinkCount;
  blinkOn = !blinkOn;
  if (blinkCount >= kBlinkToggles) {
    blinkOn = false;
    blinkActive = false;
  }
}

void DisplayUnitInformation::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (effect_ != nullptr && !effectHandle_.IsDone()) effect_->Terminate(param);
}

bool DisplayUnitInformation::ShouldDraw() const {
  if (!IsReady()) return false;
  // A script hook that has run for a while holds the camera's event view:
  // the map then shows the event without the overlay.
  const CameraControl* camera = GetCameraControl();
  return camera == nullptr || !camera->IsEventView();
}

void DisplayUnitInformation::Draw(const TaskParam& param) {
  quads_.clear();
  effectUnits_.clear();
  rendered_ = 0;
  if (!ShouldDraw()) return;
  const Map* map = OverlayCurrentMap();
  if (map == nullptr) return;
  const Unit* atCursor = map->GetUnitAtCursor(false);
  // A large unit whose destination is being chosen shows no gauges or
  // effect: its range and preview are in the way.
  const Unit* moving = nullptr;
  if (TaskRegistry* root = GetRoot()) {
    const auto* choice =
        dynamic_cast<const MovingUnitQuery*>(root->FindTask(MovingUnitQuery::kTaskType));
    if (choice != nullptr && !choice->IsIdle() && choice->GetUnit() != nullptr &&
        choice->GetUnit()->GetSizeClass() >= kLargeSizeClass) {
      moving = choice->GetUnit();
    }
  }
  for (const MapObject* object : map->GetObjects()) {
    if (object == nullptr || !object->IsUnit()) continue;
    const Unit& unit = static_cast<const Unit&>(*object);
    CollectUnitQuads(*map, unit, atCursor, &unit != moving);
  }
  RenderQuads();
  if (effect_ != nullptr && effect_->IsPlaying()) {
    for (const Unit* unit : effectUnits_) {
      effect_->SetCellPosition(unit->cell.x, unit->cell.y);
      effect_->Draw(param);
    }
  }
}

void DisplayUnitInformation::AddQuad(const char* texture, float x, float z, float scale,
                                     int32_t priority, const Unit* unit) {
  Quad quad;
  quad.texture = texture;
  quad.position = {x, 0.0f, z};
  quad.scale = scale * kScaleFactor;
  quad.priority = priority;
  quad.unit = unit;
  quads_.push_back(quad);
}

void DisplayUnitInformation::CollectUnitQuads(const Map& map, const Unit& unit,
                                              const Unit* atCursor, bool withDisplay) {
  if (unit.map != &map || !map.HasCell(unit.cell.x, unit.cell.y)) return;
  if (unit.rider != nullptr || (unit.drawFlags & Unit::kDrawVisible) == 0) return;
  if (const CameraControl* camera = GetCameraControl();
      camera != nullptr &&
      !camera->IsCellInView(unit.cell, 0, unit.cellOffset[0], unit.cellOffset[1])) {
    return;
  }
  const float g = GetMapConstants().gridSize;
  const float x = (static_cast<float>(unit.cell.x) + 0.5f) * g + unit.cellOffset[0];
  float z = (static_cast<float>(unit.cell.y) + 0.5f) * g + unit.cellOffset[1];
  const float d = std::trunc(0.1f * g);

  // A unit riding a carrier platform is drawn nearer; the platform's
  // action-done mark beside it.
  if (unit.mount != nullptr && unit.mount->IsCarrierPlatform()) {
    z -= 0.15f * g;
    if ((unit.mount->state & Unit::kStateFinished) != 0) {
      AddQuad("E_mark_SFS", x + d, z, kScaleDone, kPriorityPlatformMark, &unit);
    }
  }
  const bool sealed = (unit.restrictions & Unit::kRestrictOutOfAction) != 0 &&
                      (unit.settings.flags & kRoleNoSealMark) == 0;
  if (sealed) {
    AddQuad("kinshi", x + d, z - 0.5f * g, kScaleSealed, kPriorityMark, &unit);
  } else if ((unit.state & Unit::kStateFinished) != 0) {
    AddQuad("E_mark", x + d, z - 0.5f * g, kScaleDone, kPriorityMark, &unit);
  }
  if (blinkOn) {
    if ((unit.overlayMarks & Unit::kMarkAttention) != 0 &&
        (blinkTarget == nullptr || blinkTarget == &unit)) {
      AddQuad("bikkuri", x - 0.5f * g, z - 0.5f * g, kScaleAttention, kPriorityMark, &unit);
    } else if ((unit.overlayMarks & Unit::kMarkStar) != 0 && blinkTarget == nullptr) {
      AddQuad("star", x - 0.5f * g, z - 0.5f * g, kScaleStar, kPriorityMark, &unit);
    }
  }

  if (!withDisplay) return;
  switch (displayMode) {
    case kModeBars: {
      const auto bar = [&](int32_t label, const char* texture, float labelZ, int32_t value,
                           int32_t maximum, int32_t labelPriority) {
        const float lx = x - 0.5f * g;
        Quad text;
        text.label = label;
        text.position = {lx, 0.0f, labelZ};
        text.scale = kScaleBar * kScaleFactor;
        text.priority = labelPriority;
        text.unit = &unit;
        quads_.push_back(text);
        float w = 0.0f;
        float h = 0.0f;
        if (!GetDeviceTextureSize(FindCommonDeviceTexture(texture), &w, &h)) return;
        AddQuad(texture, lx - 5.0f, labelZ - 3.0f, kScaleBar, kPriorityMark, &unit);
        Quad& frame = quads_.back();
        frame.source[2] = w;
        frame.source[3] = h * 0.5f;
        AddQuad(texture, lx - 5.0f, labelZ - 3.0f, kScaleBar, kPriorityFill, &unit);
        Quad& fill = quads_.back();
        fill.source[1] = h * 0.5f;
        fill.source[2] = std::min(w, static_cast<float>(BarFillWidth(value, maximum)));
        fill.source[3] = h;
      };
      bar(kLabelHp, "HP_bar", z + 0.12f * g, unit.GetHp(), unit.GetMaxHp(), kPriorityHpLabel);
      if (!unit.IsCarrierPlatform()) {
        bar(kLabelEn, "EN_bar", z + 0.26f * g, unit.GetEn(), unit.GetMaxEn(), kPriorityEnLabel);
      }
      break;
    }
    case kModeChanceSteps: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr || unit.GetPhase() != root->GetPhase() || unit.perTurnCount == 0) break;
      const float sx = x - 0.5f * g;
      const float sz = z - 0.15f * g;
      Quad text;
      text.label = kLabelStep;
      text.position = {sx + 5.0f, 0.0f, sz};
      text.scale = kScaleStep * kScaleFactor;
      text.unit = &unit;
      quads_.push_back(text);
      const auto cell = [&](const float(&source)[4], float px, float pz) {
        AddQuad("chance_step", px, pz, kScaleStep, kPriorityMark, &unit);
        std::copy(std::begin(source), std::end(source), quads_.back().source);
      };
      if (unit.perTurnCount == kUnlimitedSteps) {
        cell(kUnlimitedCell, sx + 20.0f, sz + 25.0f);
        break;
      }
      const auto rect = [](const UnitInformationRect& r, float(&out)[4]) {
        out[0] = static_cast<float>(r.left);
        out[1] = static_cast<float>(r.top);
        out[2] = static_cast<float>(r.left + r.width);
        out[3] = static_cast<float>(r.top + r.height);
      };
      float remaining[4];
      rect(RemainingStepCell(unit.perTurnCount), remaining);
      cell(remaining, sx + 5.0f, sz + 25.0f);
      cell(kStepFrameCell, sx + 29.0f, sz + 25.0f);
      float full[4];
      rect(FullStepCell(unit.CalcPerTurnCount()), full);
      cell(full, sx + 50.0f, sz + 28.0f);
      break;
    }
    case kModeEffect:
      if (unit.GetCurrentHeldAbility() != 0 && &unit != atCursor) effectUnits_.push_back(&unit);
      break;
    default:
      break;
  }
}

bool DrawGroundSprite(std::unique_ptr<dav::Sprite3d>& sprite, dav::Texture* texture,
                      const float (&source)[4], const dav::math::Vector3& position, float scale,
                      int32_t priority, bool linear) {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  float width = 0.0f;
  float height = 0.0f;
  if (layer == nullptr || layer->scene == nullptr ||
      !GetDeviceTextureSize(texture, &width, &height)) {
    return false;
  }
  if (sprite == nullptr) {
    sprite = std::make_unique<dav::Sprite3d>();
    if (linear) {
      sprite->textureBinding.minFilter = 1;
      sprite->textureBinding.magFilter = 1;
    }
  }
  if (sprite->textureBinding.texture != texture) sprite->SetTexture(texture);
  const bool whole = source[2] <= source[0] || source[3] <= source[1];
  const dav::math::Rect rect = whole ? dav::math::Rect{0.0f, 0.0f, width, height}
                                     : dav::math::Rect{source[0], source[1], source[2], source[3]};
  if (sprite->sourceRect.left != rect.left || sprite->sourceRect.top != rect.top ||
      sprite->sourceRect.right != rect.right || sprite->sourceRect.bottom != rect.bottom) {
    sprite->SetTextureRect(rect.left, rect.top, rect.right, rect.bottom);
  }
  const dav::math::Vector2 size{rect.right - rect.left, rect.bottom - rect.top};
  if (sprite->size.x != size.x || sprite->size.y != size.y) {
    sprite->size = size;
    sprite->MarkDirty();
  }
  if (sprite->renderObject.priority != priority) {
    sprite->renderObject.priority = priority;
    sprite->MarkDirty();
  }
  const CameraControl* camera = GetCameraControl();
  sprite->SetRotation(camera != nullptr ? camera->GetTiltRotation() : dav::math::Quaternion{});
  sprite->SetScale(scale);
  sprite->SetPosition(position.x, position.y, position.z);
  sprite->SetBlendMode(kBlendPremultiplied);
  sprite->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  layer->Draw(sprite.get());
  return true;
}

void DisplayUnitInformation::RenderQuads() {
  if (sprites_.size() < quads_.size()) sprites_.resize(quads_.size());
  for (size_t i = 0; i < quads_.size(); ++i) {
    const Quad& quad = quads_[i];
    dav::Texture* texture = nullptr;
    if (quad.texture != nullptr) {
      texture = FindCommonDeviceTexture(quad.texture);
    } else if (quad.label >= 0 && quad.label < 3 && labels_[quad.label] != nullptr) {
      texture = labels_[quad.label]->GetTextTexture().get();
    }
    if (DrawGroundSprite(sprites_[i], texture, quad.source, quad.position, quad.scale,
                         quad.priority, true)) {
      ++rendered_;
    }
  }
}

void DisplayUnitInformation::Serialize(SaveLoad::SaveStream& stream) {
  uint8_t mode = displayMode;
  if (!stream.SerializeValue(&mode)) return;
  if (mode > kModeEffect) {
    native::Log("[DisplayUnitInformation] 表示モードが不正です。(%u)\n",
                static_cast<unsigned>(mode));
    return;
  }
  displayMode = mode;
}

void DisplayUnitInformation::Write(SaveLoad::SaveStream& stream) const {
  stream.WriteValue(displayMode);
}

void DisplayUnitInformation::StartBlink(const Unit* unit) {
  blinkActive = true;
  blinkCount = 0;
  blinkTimer = 0.0f;
  blinkTarget = unit;
}

}  // namespace TMap
