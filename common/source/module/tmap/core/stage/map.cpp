#include "common/source/module/tmap/core/stage/map.h"

#include <algorithm>
#include <cmath>

namespace TMap {

Map::Map(MapInfo info) : info_(std::move(info)) {
  xMax_ = static_cast<int16_t>(info_.width);
  yMax_ = static_cast<int16_t>(info_.height);
}

const MapCellRecord* Map::GetCellRecord(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= info_.width || y >= info_.height) return nullptr;
  const size_t index = static_cast<size_t>(y) * info_.width + static_cast<size_t>(x);
  return index < info_.cells.size() ? &info_.cells[index] : nullptr;
}

void Map::SetEnabled(bool on) {
  stateFlags_ =
      static_cast<uint8_t>(on ? stateFlags_ | kStateEnabled : stateFlags_ & ~kStateEnabled);
}

void Map::SetBounds(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  xMin_ = xMin;
  yMin_ = yMin;
  xMax_ = xMax;
  yMax_ = yMax;
}

bool Map::HasCell(int32_t x, int32_t y) const {
  return x >= xMin_ && x <= xMax_ && y >= yMin_ && y <= yMax_;
}

void Map::ComputeVisibleBounds() {
  const int32_t width = info_.width;
  const int32_t height = info_.height;
  std::vector<uint8_t> hidden(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (const auto& area : info_.areas) {
    if (area->kind != NonUnitSettings::kHidden || area->enabled == 0) continue;
    const auto& h = static_cast<const NonUnitSettings::HiddenAreaInfo&>(*area);
    for (int32_t y = h.y; y < h.y + h.height && y < height; ++y) {
      for (int32_t x = h.x; x < h.x + h.width && x < width; ++x) {
        hidden[static_cast<size_t>(y * width + x)] = 1;
      }
    }
  }
  auto isHidden = [&](int32_t x, int32_t y) {
    return hidden[static_cast<size_t>(y * width + x)] != 0;
  };
  int32_t x0 = -1;
  int32_t y0 = -1;
  // Along the anti-diagonals: (d, 0), (d - 1, 1), ... while inside.
  for (int32_t d = 0; d < width + height && x0 < 0; ++d) {
    for (int32_t y = 0; y <= d; ++y) {
      const int32_t x = d - y;
      if (x >= width || y >= height) continue;
      if (!isHidden(x, y)) {
        x0 = x;
        y0 = y;
        break;
      }
    }
  }
  if (x0 < 0) {
    SetBounds(-1, -1, -1, -1);
    return;
  }
  int32_t yMax = height - 1;
  for (int32_t y = y0; y < height; ++y) {
    if (isHidden(x0, y)) {
      yMax = y - 1;
      break;
    }
  }
  int32_t xMax = width - 1;
  for (int32_t x = x0; x < width; ++x) {
    if (isHidden(x, yMax)) {
      xMax = x - 1;
      break;
    }
  }
  SetBounds(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(xMax),
            static_cast<int16_t>(yMax));
  SetCursorCell(cursorCell_);
}

void Map::SetCursorCell(CellPos cell) {
  cursorCell_.x = std::clamp<int16_t>(cell.x, xMin_, std::max(xMin_, xMax_));
  cursorCell_.y = std::clamp<int16_t>(cell.y, yMin_, std::max(yMin_, yMax_));
}

void Map::CollectOtherSettings(uint8_t kind, std::vector<const MapOtherSettings*>* out) const {
  out->clear();
  for (const auto& s : info_.otherSettings) {
    if (s->kind == kind) out->push_back(s.get());
  }
}

CellPos MapCellOnOtherMap(const Map* a, const Map* b, CellPos c) {
  if (a == nullptr || b == nullptr || c.x < 0 || c.y < 0) return CellPos::None();
  auto scale = [](int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax, int32_t v) {
    if (bMax == bMin) return aMin;
    const float ratio = static_cast<float>(aMax - aMin) / static_cast<float>(bMax - bMin);
    return aMin + static_cast<int32_t>(std::trunc(ratio * static_cast<float>(v - bMin) + 0.5f));
  };
  return {static_cast<int16_t>(scale(a->GetXMin(), a->GetXMax(), b->GetXMin(), b->GetXMax(), c.x)),
          static_cast<int16_t>(scale(a->GetYMin(), a->GetYMax(), b->GetYMin(), b->GetYMax(), c.y))};
}

}  // namespace TMap
