#include "common/source/module/tmap/playerturn/input/footprintoutline.h"

#include "common/source/module/tmap/core/unit/footprint.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

constexpr float kSplit = 0.5f;
constexpr uint8_t kLinearFilter = 1;

}  // namespace

FootprintOutline::FootprintOutline() = default;
FootprintOutline::~FootprintOutline() = default;

void FootprintOutline::Draw(const Unit& unit, uint8_t direction, float x, float z, bool fits) {
  if (sprite_ == nullptr) {
    sprite_ = std::make_unique<dav::Sprite3dMiddleSplit3x3>();
    if (dav::Texture* texture = RangeDraw::CommonTexture("sq_move")) sprite_->SetTexture(texture);
    sprite_->splitU = kSplit;
    sprite_->splitV = kSplit;
    sprite_->textureBinding.minFilter = kLinearFilter;
    sprite_->textureBinding.magFilter = kLinearFilter;
    sprite_->renderObject.priority = kPriority;
  }
  const Footprint footprint = unit.GetFootprintForDirection(direction);
  const float grid = GetMapConstants().gridSize;
  sprite_->size = {static_cast<float>(footprint.width) * grid,
                   static_cast<float>(footprint.height) * grid};
  sprite_->SetPosition(x + static_cast<float>(footprint.lowCorner.x) * grid, 0.0f,
                       z + static_cast<float>(footprint.lowCorner.y) * grid);
  sprite_->SetColor(1.0f, fits ? 1.0f : 0.0f, fits ? 1.0f : 0.0f, 1.0f);
  lastFits_ = fits;
  sprite_->MarkDirty();
  RangeDraw::ToDefaultLayer(sprite_.get());
}

}  // namespace TMap
