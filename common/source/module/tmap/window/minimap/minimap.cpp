#include "common/source/module/tmap/window/minimap/minimap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/sound/sound.h"
#include "engine/drawer/splitsprite.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {

constexpr float kScreenWidth = 1920.0f;
// The frame's texture: the rectangle (24, 24)-(104, 104), its corners
// 40 texels each; it reaches 5 pixels beyond the picture.
constexpr float kFrameSource[4] = {24.0f, 24.0f, 104.0f, 104.0f};
constexpr float kFrameSplit = 40.0f;
constexpr float kFrameOutside = 5.0f;
constexpr float kFrameGrowth = 9.0f;
constexpr float kLineWidth = 2.0f;
// Option bytes that keep the minimap from switching maps: without and
// with the modifier held.
constexpr size_t kSwitchOption = 26;
constexpr size_t kModifiedSwitchOption = 28;

bool gMiniMapOpen = false;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

bool SortieRunning() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(TaskType::kPlayerSallyOperation) != nullptr;
}

dav::Layer* Layer2d() {
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  return layer != nullptr && layer->scene != nullptr ? layer : nullptr;
}

// The rectangle clipped to the picture; false when nothing is left.
bool ClipTo(const MiniMapPlacement& p, float* x0, float* y0, float* x1, float* y1) {
  *x0 = std::max(*x0, p.left);
  *y0 = std::max(*y0, p.top);
  *x1 = std::min(*x1, p.left + p.width);
  *y1 = std::min(*y1, p.top + p.height);
  return *x1 > *x0 && *y1 > *y0;
}

RectColor ColorOf(const float (&c)[4]) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

MiniMapPlacement PlaceMiniMap(const Map& map, bool sortie) {
  MiniMapPlacement p;
  p.width =
      static_cast<float>(std::max(0, map.GetXMax() - map.GetXMin() + 1)) * MiniMap::kPixelsPerCell;
  p.height =
      static_cast<float>(std::max(0, map.GetYMax() - map.GetYMin() + 1)) * MiniMap::kPixelsPerCell;
  p.left = kScreenWidth - p.width - MiniMap::kMargin;
  p.top = sortie ? MiniMap::kSortieTop : MiniMap::kMargin;
  return p;
}

bool IsMiniMapClosed() { return !gMiniMapOpen; }

MiniMap::MiniMap(Map* map, const Drawing::Texture* picture)
    : Task(kTypeId, true), picture_(picture), map_(map) {
  gMiniMapOpen = true;
  PlaySe(kOpenSound);
  if (const CameraControl* camera = GetCameraControl()) cameraAtOpen_ = camera->GetStoredPosition();
}

MiniMap::~MiniMap() { gMiniMapOpen = false; }

void MiniMap::InstallFactory() {
  SetMiniMapFactory(
      [](Map* map, const Drawing::Texture* picture) -> Task* { return new MiniMap(map, picture); });
}

void MiniMap::ShowMap(Map* map, const Drawing::Texture* picture) {
  map_ = map;
  picture_ = picture;
}

void MiniMap::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

void MiniMap::Update(const TaskParam& param) {
  MapControllerOperation::ScrollCamera(param, true, false);
  const Input::ButtonState& b = *param.buttons;
  if ((b.triggered & MapControllerOperation::kPadCancel) != 0 ||
      (b.released & MapControllerOperation::kPadStatus) != 0 ||
      (param.mouse->released & 0x2) != 0) {
    End();
    return;
  }
  const bool modified = (b.held & MapControllerOperation::kPadModifier) != 0;
  if ((b.released & MapControllerOperation::kPadPrevA) != 0) {
    SwitchMap(-1, modified);
  } else if ((b.released & MapControllerOperation::kPadNextA) != 0) {
    SwitchMap(1, modified);
  }
  if ((b.triggered & MapControllerOperation::kPadDirections) != 0) moved_ = true;
}

void MiniMap::SwitchMap(int32_t step, bool modified) {
  Stage* stage = FindStage();
  if (stage == nullptr || stage->GetBackground()->GetState() != Background::kShown) return;
  const SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  if (options.Get(modified ? kModifiedSwitchOption : kSwitchOption) != 0) return;
  MoveCursorToView();
  stage->SwitchMap(stage->GetCurrentMapIndex() + step);
}

void MiniMap::MoveCursorToView() {
  const CameraControl* camera = GetCameraControl();
  // A minimap reaped as the map ends may outlive the stage and its maps.
  const Stage* stage = FindStage();
  if (camera == nullptr || map_ == nullptr || stage == nullptr || stage->GetMapIndex(map_) < 0)
    return;
  const dav::math::Vector3 now = camera->GetStoredPosition();
  const bool cameraMoved =
      now.x != cameraAtOpen_.x || now.y != cameraAtOpen_.y || now.z != cameraAtOpen_.z;
  if (!moved_ && !cameraMoved) return;
  const float grid = GetMapConstants().gridSize;
  if (!(grid > 0.0f)) return;
  const GroundRect view = camera->GetViewGroundRect();
  const auto x = static_cast<int32_t>((view.minX + view.maxX) / grid / 2.0f);
  const auto y = static_cast<int32_t>((view.minZ + view.maxZ) / grid / 2.0f);
  map_->SetCursorCell({static_cast<int16_t>(std::clamp(x, -32768, 32767)),
                       static_cast<int16_t>(std::clamp(y, -32768, 32767))});
}

void MiniMap::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  MoveCursorToView();
  PlaySe(kCloseSound);
}

void MiniMap::Draw(const TaskParam& param) {
  (void)param;
  if (map_ == nullptr) return;
  dav::Layer* layer = Layer2d();
  if (layer == nullptr) return;
  const MiniMapPlacement p = PlaceMiniMap(*map_, SortieRunning());
  if (!(p.width > 0.0f) || !(p.height > 0.0f)) return;
  const float scale = kPixelsPerCell;
  const float originX = p.left - static_cast<float>(map_->GetXMin()) * scale;
  const float originY = p.top - static_cast<float>(map_->GetYMin()) * scale;

  // The frame, then the picture over its middle.
  if (dav::Texture* frame = FindCommonDeviceTexture(kFrameTexture)) {
    dav::SpriteMiddleSplit3x3 sprite;
    sprite.textureBinding.texture = frame;
    sprite.sourceRect = {kFrameSource[0], kFrameSource[1], kFrameSource[2], kFrameSource[3]};
    sprite.splitX = kFrameSplit;
    sprite.splitY = kFrameSplit;
    sprite.size = {p.width + kFrameGrowth, p.height + kFrameGrowth};
    sprite.SetPosition(p.left - kFrameOutside, p.top - kFrameOutside);
    sprite.renderObject.priority = kPriorityFrame;
    sprite.MarkDirty();
    layer->Draw(&sprite);
  }
  if (picture_ != nullptr && picture_->texture != nullptr) {
    dav::Sprite sprite;
    sprite.SetTexture(picture_->texture);
    const float sx = static_cast<float>(map_->GetXMin()) * scale;
    const float sy = static_cast<float>(map_->GetYMin()) * scale;
    sprite.SetSourceRect(sx, sy, sx + p.width, sy + p.height);
    sprite.SetSize(p.width, p.height);
    sprite.SetPosition(p.left, p.top);
    sprite.renderObject.priority = kPriorityFrame + 1;
    sprite.MarkDirty();
    layer->Draw(&sprite);
  }

  // The free-placement areas that lie wholly on the map.
  std::vector<const MapOtherSettings*> areas;
  map_->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &areas);
  for (const MapOtherSettings* s : areas) {
    const auto& area = static_cast<const MapOtherSettings::AnyPositionMoveInfo&>(*s);
    if (!map_->IsRectInside(area.value16, area.value17, area.value18, area.value19)) continue;
    DrawRect(kPriorityFrame + 2, originX + area.value16 * scale, originY + area.value17 * scale,
             area.value18 * scale, area.value19 * scale, ColorOf(area.color));
  }

  // The units standing on the map, each over its footprint.
  for (const MapObject* object : map_->GetObjects()) {
    if (!object->IsUnit()) continue;
    const auto* unit = static_cast<const Unit*>(object);
    if (!unit->IsPlaced() || map_->GetCell(unit->cell) == nullptr) continue;
    const Footprint footprint = unit->GetFootprint();
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t w = 1;
    int32_t h = 1;
    if (!footprint.IsEmpty()) {
      dx = footprint.offsets.front().x;
      dy = footprint.offsets.front().y;
      for (const CellPos& o : footprint.offsets) {
        dx = std::min<int32_t>(dx, o.x);
        dy = std::min<int32_t>(dy, o.y);
      }
      w = footprint.width;
      h = footprint.height;
    }
    const std::array<float, 4> c = unit->GetSideColor();
    DrawRect(kPriorityFrame + 3, originX + static_cast<float>(unit->cell.x + dx) * scale,
             originY + static_cast<float>(unit->cell.y + dy) * scale, static_cast<float>(w) * scale,
             static_cast<float>(h) * scale, {c[0], c[1], c[2], c[3]});
  }

  // The camera's view, clipped to the picture, as four lines.
  const CameraControl* camera = GetCameraControl();
  const float grid = GetMapConstants().gridSize;
  if (camera == nullptr || !(grid > 0.0f)) return;
  const GroundRect view = camera->GetViewGroundRect();
  float x0 = originX + view.minX / grid * scale;
  float y0 = originY + view.minZ / grid * scale;
  float x1 = originX + view.maxX / grid * scale;
  float y1 = originY + view.maxZ / grid * scale;
  if (!ClipTo(p, &x0, &y0, &x1, &y1)) return;
  const RectColor white{1.0f, 1.0f, 1.0f, 1.0f};
  const int32_t lines = kPriorityFrame + 4;
  DrawRect(lines, x0, y0, x1 - x0, kLineWidth, white);
  DrawRect(lines, x0, y1 - kLineWidth, x1 - x0, kLineWidth, white);
  DrawRect(lines, x0, y0, kLineWidth, y1 - y0, white);
  DrawRect(lines, x1 - kLineWidth, y0, kLineWidth, y1 - y0, white);
}

}  // namespace TMap
