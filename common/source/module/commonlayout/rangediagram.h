#pragma once
// The range diagram of the weapon detail: an off-screen canvas of
// 420 x 610 on which every cell of the machine's footprint is an 18 x 18
// red square and every cell of the weapon's range shape a white one over
// them. Cell (x, y) sits at (200 + 20 x, 295 + 20 y), so the unit's own
// cell is in the middle. The layer renders once in the next frame after
// Draw; its texture then shows the diagram on the detail's sprite.
//
// Main thread only. The layer is created with the diagram and handed back
// to the draw manager when the diagram goes.

#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/database/machinespec.h"

namespace dav {
class OffscreenLayer;
class RectDrawer;
class Texture;
}  // namespace dav

namespace CommonLayout {

class RangeDiagram {
 public:
  using Cell = std::pair<int8_t, int8_t>;  // x, y offset from the unit

  static constexpr float kWidth = 420.0f;
  static constexpr float kHeight = 610.0f;
  static constexpr float kOriginX = 200.0f;
  static constexpr float kOriginY = 295.0f;
  static constexpr float kPitch = 20.0f;
  static constexpr float kSquare = 18.0f;

  RangeDiagram();
  ~RangeDiagram();
  RangeDiagram(const RangeDiagram&) = delete;
  RangeDiagram& operator=(const RangeDiagram&) = delete;

  // The cells of a shape record (none for an empty view).
  static std::vector<Cell> CellsOf(const Database::RangeShape& shape);

  // Places a square on every cell (the footprint in red first, then the
  // range in white) and asks the layer to render once.
  void Draw(const std::vector<Cell>& footprint, const std::vector<Cell>& range);
  // The canvas (null without a graphics device or before the first Draw).
  dav::Texture* GetTexture() const;
  dav::OffscreenLayer* GetLayer() const { return layer_; }
  // Squares placed by the last Draw.
  size_t GetSquareCount() const { return used_; }

 private:
  dav::RectDrawer* Square(size_t index);

  dav::OffscreenLayer* layer_ = nullptr;
  std::vector<std::unique_ptr<dav::RectDrawer>> squares_;
  size_t used_ = 0;
};

}  // namespace CommonLayout
