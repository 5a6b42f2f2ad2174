#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

OccupiedSquareSwitches g_squareSwitches;

constexpr float kSquareFadeRate = 10.0f;
constexpr float kSquareSourceSize = 24.0f;
constexpr uint8_t kSquareLinearFilter = 1;
// Armies whose foot units under a warship's group may be captured.
constexpr uint8_t kSquareFirstEnemyArmy = 3;
constexpr uint8_t kSquareSecondEnemyArmy = 4;
constexpr uint8_t kSquareHideOptionBit = 1u << 0;

// The footprint's smallest x and y offsets.
CellPos SquareFootprintOrigin(const Footprint& footprint) {
  CellPos origin{0, 0};
  if (footprint.IsEmpty()) return origin;
  origin = footprint.offsets.front();
  for (const CellPos& o : footprint.offsets) {
    origin.x = std::min(origin.x, o.x);
    origin.y = std::min(origin.y, o.y);
  }
  return origin;
}

bool IsCaptureSquare(const Unit& unit) {
  const uint8_t army = Army::indexOf(unit.GetForce());
  if (army != kSquareFirstEnemyArmy && army != kSquareSecondEnemyArmy) return false;
  const Military::Member* member = unit.GetMember();
  if (member != nullptr && member->isWarship()) return false;
  const Military::Group* group = unit.GetGroupRecord();
  if (group == nullptr || group->getWarship() == nullptr) return false;
  return (unit.restrictions & Unit::kRestrictNoStatusMarker) == 0;
}

bool SquaresWanted() {
  const OccupiedSquareSwitches& s = g_squareSwitches;
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  const uint8_t option = f.readOption ? f.readOption(OccupiedRangeRenderer::kOptionHideSquares) : 0;
  return (s.squaresVisible && (option & kSquareHideOptionBit) == 0) || s.unitPlacingActive;
}

}  // namespace

OccupiedSquareSwitches& GetOccupiedSquareSwitches() { return g_squareSwitches; }

OccupiedRangeRenderer::OccupiedRangeRenderer(Unit* unit)
    : unit_(unit), sprite_(std::make_unique<dav::Sprite3dMiddleSplit3x3Mirrored>()) {
  alpha = 0.0f;
  if (unit_ == nullptr) return;
  const Footprint footprint = unit_->GetFootprint();
  if (footprint.IsEmpty()) return;
  const CellPos origin = SquareFootprintOrigin(footprint);
  offsetX_ = static_cast<int8_t>(origin.x);
  offsetY_ = static_cast<int8_t>(origin.y);
  ChooseTexture(*unit_);
  sprite_->textureBinding.minFilter = kSquareLinearFilter;
  sprite_->textureBinding.magFilter = kSquareLinearFilter;
  lastCell_ = unit_->cell;
  const float grid = GetMapConstants().gridSize;
  size_ = {static_cast<float>(footprint.width) * grid, static_cast<float>(footprint.height) * grid};
  Place(lastCell_);
  sprite_->renderObject.priority = kPriority;
}

OccupiedRangeRenderer::~OccupiedRangeRenderer() = default;

void OccupiedRangeRenderer::ChooseTexture(const Unit& chooser) {
  textureName_ = IsCaptureSquare(chooser) ? "sq_capture" : "sq_attack";
  dav::Texture* texture = RangeDraw::CommonTexture(textureName_);
  if (texture != nullptr) sprite_->SetTexture(texture);
  sprite_->SetTextureRect(0.0f, 0.0f, kSquareSourceSize, kSquareSourceSize);
}

void OccupiedRangeRenderer::Place(CellPos cell) {
  const float grid = GetMapConstants().gridSize;
  sprite_->SetPosition(static_cast<float>(cell.x + offsetX_) * grid, 0.0f,
                       static_cast<float>(cell.y + offsetY_) * grid);
  if (sprite_->size.x != size_[0] || sprite_->size.y != size_[1]) {
    sprite_->size = {size_[0], size_[1]};
    sprite_->MarkDirty();
  }
}

void OccupiedRangeRenderer::StartMove() {
  moving_ = g_squareSwitches.planningDone;
  if (moving_) alpha = 0.0f;
}

void OccupiedRangeRenderer::Refresh() {
  lastCell_ = CellPos::None();
  if (unit_ == nullptr) return;
  const Footprint footprint = unit_->GetFootprint();
  const CellPos cell = unit_->cell;
  if (footprint.IsEmpty()) return;
  const CellPos origin = SquareFootprintOrigin(footprint);
  offsetX_ = static_cast<int8_t>(origin.x);
  offsetY_ = static_cast<int8_t>(origin.y);
  const float grid = GetMapConstants().gridSize;
  size_ = {static_cast<float>(footprint.width) * grid, static_cast<float>(footprint.height) * grid};
  if (cell.x >= 0 && cell.y >= 0 && !(cell == lastCell_)) {
    Place(cell);
    StartMove();
  }
  lastCell_ = cell;
}

void OccupiedRangeRenderer::FollowUnit() {
  if (unit_ != nullptr) MoveTo(unit_->cell);
}

void OccupiedRangeRenderer::MoveTo(CellPos cell) {
  if (cell.x >= 0 && cell.y >= 0 && !(cell == lastCell_)) {
    Place(cell);
    StartMove();
  }
  lastCell_ = cell;
}

void OccupiedRangeRenderer::UpdateTexture() {
  if (unit_ == nullptr) return;
  ChooseTexture(*unit_->GetRiderOrSelf());
  const Footprint footprint = unit_->GetFootprint();
  const float grid = GetMapConstants().gridSize;
  size_ = {static_cast<float>(footprint.width) * grid, static_cast<float>(footprint.height) * grid};
  Place(lastCell_);
}

void OccupiedRangeRenderer::Update(const TaskParam& param) {
  const float step = kSquareFadeRate * param.deltaTime;
  if (moving_) {
    alpha = std::max(alpha - step, 0.0f);
    if (alpha == 0.0f && lastCell_.x >= 0 && lastCell_.y >= 0) {
      Place(lastCell_);
      moving_ = false;
    }
    return;
  }
  alpha = SquaresWanted() ? std::min(alpha + step, 1.0f) : std::max(alpha - step, 0.0f);
}

void OccupiedRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  drawn_ = false;
  if (alpha <= 0.0f) return;
  // A unit without cells was never placed; there is nothing to mark.
  if (textureName_ == nullptr) return;
  sprite_->renderObject.priority = priority;
  if (unit_ != nullptr) {
    const std::array<float, 4> c = unit_->GetSideColor();
    sprite_->SetColor(c[0], c[1], c[2], GetObjectOpacity() * alpha);
  }
  RangeDraw::ToDefaultLayer(sprite_.get());
  drawn_ = true;
}

}  // namespace TMap
