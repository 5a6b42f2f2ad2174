#include "common/source/module/tmap/view/displaygroupattacknumber.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "engine/drawer/drawer3d.h"

namespace TMap {

DisplayGroupAttackNumber::GlyphRect DisplayGroupAttackNumber::GlyphCell(int32_t n) {
  const int32_t x = kGlyphWidth * (n % kGlyphsPerRow);
  const int32_t y = kGlyphHeight * (n / kGlyphsPerRow);
  return GlyphRect{x, y, x + kGlyphWidth, y + kGlyphHeight};
}

DisplayGroupAttackNumber::DisplayGroupAttackNumber() : Task(TaskType::kNone, false) {}

DisplayGroupAttackNumber::~DisplayGroupAttackNumber() = default;

void DisplayGroupAttackNumber::AddUnit(Unit* unit) {
  if (unit == nullptr || std::find(units_.begin(), units_.end(), unit) != units_.end()) return;
  units_.push_back(unit);
}

void DisplayGroupAttackNumber::RemoveUnit(const Unit* unit) {
  const auto it = std::find(units_.begin(), units_.end(), unit);
  if (it != units_.end()) units_.erase(it);
}

void DisplayGroupAttackNumber::Draw(const TaskParam& param) {
  (void)param;
  drawn_ = 0;
  dav::Texture* texture = FindCommonDeviceTexture(kTextureName);
  if (texture == nullptr) return;
  const float g = GetMapConstants().gridSize;
  for (size_t i = 0; i < units_.size(); ++i) {
    const Unit* unit = units_[i];
    if (unit == nullptr) continue;
    const GlyphRect cell = GlyphCell(static_cast<int32_t>(i + 1));
    const float source[4] = {static_cast<float>(cell.left), static_cast<float>(cell.top),
                             static_cast<float>(cell.right), static_cast<float>(cell.bottom)};
    // One cell wide: the glyph's texels scaled to the grid.
    const float scale = g / static_cast<float>(kGlyphWidth);
    const dav::math::Vector3 at{static_cast<float>(unit->cell.x) * g, 0.0f,
                                static_cast<float>(unit->cell.y) * g};
    if (sprites_.size() <= i) sprites_.resize(i + 1);
    if (DrawGroundSprite(sprites_[i], texture, source, at, scale, kPriority, true)) ++drawn_;
  }
}

}  // namespace TMap
