#pragma once
// The outline of a unit's footprint in a facing, lying on the ground: the
// nine-slice "sq_move" frame over the cells the footprint would cover with
// its smallest corner placed relative to a cell, white when the facing
// fits and red when it does not. The turning state draws it at the
// cursor, the map-weapon aiming at the user. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace dav {
class Sprite3dMiddleSplit3x3;
}

namespace TMap {

class Unit;

class FootprintOutline {
 public:
  static constexpr int32_t kPriority = 50800;

  FootprintOutline();
  ~FootprintOutline();

  // Draws the unit's footprint for `direction` with its cell (0, 0) at
  // the ground position (x, z) of a cell's corner into the default 3-D
  // layer.
  void Draw(const Unit& unit, uint8_t direction, float x, float z, bool fits);

  // The frame as last drawn (null before the first draw), and whether it
  // was white.
  const dav::Sprite3dMiddleSplit3x3* GetSprite() const { return sprite_.get(); }
  bool LastFits() const { return lastFits_; }

 private:
  std::unique_ptr<dav::Sprite3dMiddleSplit3x3> sprite_;
  bool lastFits_ = false;
};

}  // namespace TMap
