#include "common/source/module/tmap/core/utility/rangearea.h"

#include <algorithm>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr int32_t kAreaStepCost = 10;
constexpr int16_t kAreaDx[4] = {0, 1, 0, -1};
constexpr int16_t kAreaDy[4] = {-1, 0, 1, 0};
constexpr uint8_t kAreaBack[4] = {2, 3, 0, 1};
constexpr uint8_t kAreaAllTried = 0x0F;
constexpr uint8_t kAreaFootprint = 4;

}  // namespace

RangeArea::RangeArea(Unit* unit, int32_t range, int32_t budget) { Init(unit, 0, range, budget); }

void RangeArea::Init(Unit* unit, int32_t minimum, int32_t range, int32_t budget) {
  budget_ = budget < 0 ? kDefaultBudget : budget;
  unit_ = unit;
  map_ = unit != nullptr ? unit->map : nullptr;
  footprintCells_.clear();
  results_.clear();
  nodes_.clear();
  originX_ = originY_ = walkerX_ = walkerY_ = -1;
  width_ = height_ = 0;
  nextFootprint_ = 0;
  flags_ = 0;
  range = std::clamp(range, 0, kMaxRange);
  minimum = std::clamp(minimum, 0, range);
  if (unit != nullptr) unit->CollectOccupiedCells(&footprintCells_);
  if (map_ == nullptr || footprintCells_.empty()) {
    // Nothing to search around: complete with an empty result.
    flags_ = kFlagComplete;
    return;
  }
  CellPos low;
  CellPos high;
  unit->GetOccupiedBounds(&low, &high);
  const int32_t left = low.x - range < map_->GetXMin() ? low.x - map_->GetXMin() : range;
  const int32_t up = low.y - range < map_->GetYMin() ? low.y - map_->GetYMin() : range;
  const int32_t right = high.x + range > map_->GetXMax() ? map_->GetXMax() - high.x : range;
  const int32_t down = high.y + range > map_->GetYMax() ? map_->GetYMax() - high.y : range;
  originX_ = static_cast<int16_t>(low.x - std::max(left, 0));
  originY_ = static_cast<int16_t>(low.y - std::max(up, 0));
  width_ = (high.x + std::max(right, 0)) - originX_ + 1;
  height_ = (high.y + std::max(down, 0)) - originY_ + 1;
  nodes_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Node{});
  for (size_t i = 0; i < nodes_.size(); ++i) {
    nodes_[i].cell =
        map_->GetCellAt(originX_ + static_cast<int32_t>(i % static_cast<size_t>(width_)),
                        originY_ + static_cast<int32_t>(i / static_cast<size_t>(width_)));
  }
  for (const Cell* c : footprintCells_) {
    if (Node* n = NodeAt(c->x, c->y)) n->value = range * kAreaStepCost;
  }
  walkerX_ = footprintCells_.front()->x;
  walkerY_ = footprintCells_.front()->y;
  threshold_ = (range - minimum) * kAreaStepCost;
  if (minimum == 0) flags_ |= kFlagFootprintInResult;
}

RangeArea::Node* RangeArea::NodeAt(int32_t x, int32_t y) {
  if (nodes_.empty() || x < originX_ || y < originY_ || x >= originX_ + width_ ||
      y >= originY_ + height_) {
    return nullptr;
  }
  return &nodes_[static_cast<size_t>(y - originY_) * static_cast<size_t>(width_) +
                 static_cast<size_t>(x - originX_)];
}

const RangeArea::Node* RangeArea::GetNode(CellPos pos) const {
  return const_cast<RangeArea*>(this)->NodeAt(pos.x, pos.y);
}

bool RangeArea::GoBack(Node* node) {
  if (node->backDirection == kAreaFootprint) {
    ++nextFootprint_;
    if (nextFootprint_ >= footprintCells_.size()) return false;
    walkerX_ = footprintCells_[nextFootprint_]->x;
    walkerY_ = footprintCells_[nextFootprint_]->y;
    return true;
  }
  const uint8_t b = node->backDirection;
  walkerX_ = static_cast<int16_t>(walkerX_ + kAreaDx[b]);
  walkerY_ = static_cast<int16_t>(walkerY_ + kAreaDy[b]);
  if (Node* parent = NodeAt(walkerX_, walkerY_))
    parent->tried |= static_cast<uint8_t>(1u << kAreaBack[b]);
  return true;
}

bool RangeArea::Step() {
  if ((flags_ & kFlagComplete) != 0) return true;
  for (int32_t move = 0; move < budget_; ++move) {
    Node* n = NodeAt(walkerX_, walkerY_);
    if (n == nullptr || (n->tried & kAreaAllTried) == kAreaAllTried) {
      if (n == nullptr || !GoBack(n)) {
        Complete();
        break;
      }
      continue;
    }
    uint8_t d = 0;
    while ((n->tried & (1u << d)) != 0) ++d;
    Node* m = NodeAt(walkerX_ + kAreaDx[d], walkerY_ + kAreaDy[d]);
    const int32_t v = n->value - kAreaStepCost;
    if (m != nullptr && v > m->value) {
      if (v >= 0 && v <= threshold_) {
        m->mark |= kMarkResult;
      } else {
        m->mark = static_cast<uint8_t>(m->mark & ~kMarkResult);
      }
    }
    if (m != nullptr && v >= 0 && v > m->value) {
      walkerX_ = static_cast<int16_t>(walkerX_ + kAreaDx[d]);
      walkerY_ = static_cast<int16_t>(walkerY_ + kAreaDy[d]);
      m->value = v;
      m->backDirection = kAreaBack[d];
      m->tried = static_cast<uint8_t>(1u << kAreaBack[d]);
    } else {
      n->tried |= static_cast<uint8_t>(1u << d);
    }
  }
  return (flags_ & kFlagComplete) != 0;
}

void RangeArea::Complete() {
  flags_ |= kFlagComplete;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if ((nodes_[i].mark & kMarkResult) == 0) continue;
    results_.push_back(
        {static_cast<int16_t>(originX_ + static_cast<int32_t>(i % static_cast<size_t>(width_))),
         static_cast<int16_t>(originY_ + static_cast<int32_t>(i / static_cast<size_t>(width_)))});
  }
  if ((flags_ & kFlagFootprintInResult) != 0) {
    for (const Cell* c : footprintCells_) results_.push_back(c->GetPos());
  }
  nodes_.clear();
  nodes_.shrink_to_fit();
}

}  // namespace TMap
