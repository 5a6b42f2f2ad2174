#include "common/source/module/tmap/script/blinkaroundunit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

// The texture's nine-slice source: its top-left 12 x 12 texels, mirrored.
constexpr float kSourceSize = 12.0f;

CellPos TileCell(int32_t x, int32_t y) { return {Script::ClampCell(x), Script::ClampCell(y)}; }

}  // namespace

std::vector<BlinkTile> MakeBlinkTiles(CellPos cell, int32_t left, int32_t top, int32_t right,
                                      int32_t bottom, int32_t thickness) {
  std::vector<BlinkTile> tiles;
  if (thickness < 1) return tiles;
  const int32_t n = thickness;
  const int32_t x = cell.x;
  const int32_t y = cell.y;
  const int32_t w = right - left + 1;
  const int32_t h = bottom - top + 1;
  tiles.push_back({TileCell(x + left, y + top - n), w, n});
  tiles.push_back({TileCell(x + left, y + bottom + 1), w, n});
  for (int32_t i = 0; i < n; ++i) {
    tiles.push_back({TileCell(x + left - n + i, y + top - i), 1, h + 2 * i});
    tiles.push_back({TileCell(x + right + 1 + i, y + top - n + i + 1), 1, h + 2 * n - 2 * i - 2});
  }
  return tiles;
}

BlinkAroundUnitClass::BlinkAroundUnitClass(Unit* unit, int32_t thickness,
                                           const std::array<float, 3>& rgb)
    : ScriptProcedure(kType, false), unit_(unit), rgb_(rgb) {
  if (unit_ == nullptr) return;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  for (const CellPos& offset : unit_->GetFootprint().offsets) {
    left = std::min<int32_t>(left, offset.x);
    top = std::min<int32_t>(top, offset.y);
    right = std::max<int32_t>(right, offset.x);
    bottom = std::max<int32_t>(bottom, offset.y);
  }
  tiles_ =
      MakeBlinkTiles(unit_->cell, left, top, right, bottom, std::min(thickness, kMaxThickness));
  const float grid = GetMapConstants().gridSize;
  dav::Texture* texture = RangeDraw::CommonTexture(kTexture);
  for (const BlinkTile& tile : tiles_) {
    auto sprite = std::make_unique<dav::Sprite3dMiddleSplit3x3Mirrored>();
    if (texture != nullptr) sprite->SetTexture(texture);
    sprite->SetTextureRect(0.0f, 0.0f, kSourceSize, kSourceSize);
    sprite->SetPosition(static_cast<float>(tile.cell.x) * grid, 0.0f,
                        static_cast<float>(tile.cell.y) * grid);
    sprite->size = {static_cast<float>(tile.width) * grid, static_cast<float>(tile.height) * grid};
    sprite->renderObject.priority = kPriority;
    sprite->MarkDirty();
    sprites_.push_back(std::move(sprite));
  }
}

BlinkAroundUnitClass::~BlinkAroundUnitClass() = default;

void BlinkAroundUnitClass::StartFade() {
  fading_ = true;
  timer_ = 0.0f;
}

void BlinkAroundUnitClass::Update(const TaskParam& param) {
  timer_ += param.deltaTime;
  if (fading_) {
    alpha_ = std::max(0.0f, 1.0f - 2.0f * timer_);
    if (timer_ > kFadeSeconds) {
      alpha_ = 0.0f;
      End();
    }
    return;
  }
  alpha_ = (std::cos(2.0f * std::numbers::pi_v<float> * timer_) + 1.0f) * 0.25f + 0.3f;
}

void BlinkAroundUnitClass::Draw(const TaskParam& param) {
  (void)param;
  if (unit_ == nullptr || sprites_.empty()) return;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr || unit_->map == nullptr || unit_->map != stage->GetCurrentMap()) return;
  for (const auto& sprite : sprites_) {
    sprite->SetColor(rgb_[0] * alpha_, rgb_[1] * alpha_, rgb_[2] * alpha_, alpha_);
    RangeDraw::ToDefaultLayer(sprite.get());
  }
}

}  // namespace TMap
