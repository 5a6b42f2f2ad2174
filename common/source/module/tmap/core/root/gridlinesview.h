#pragma once
// The current map's ground and grid lines, drawn flat into the first
// default 3-D layer: a ground plate under the playable cells and a line
// along every cell border (the units' own squares mark whose units stand
// where). The map background (its model, its grid texture and its
// switches) takes this place once the program has it; until then this
// task lets the map show where its cells are. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace dav {
class RectDrawer3d;
}

namespace TMap {

class GridLinesView final : public Task {
 public:
  // Below the cursor's frame (50800) and the pieces.
  static constexpr int32_t kPriorityGround = 10000;
  static constexpr int32_t kPriorityLines = 10001;
  // Line width in world units.
  static constexpr float kLineWidth = 1.5f;

  GridLinesView();
  ~GridLinesView() override;

  void Update(const TaskParam& param) override { (void)param; }
  void Draw(const TaskParam& param) override;

  // Quads drawn by the last Draw (the plate and the lines).
  size_t GetDrawnCount() const { return drawn_; }

 private:
  dav::RectDrawer3d* Next(size_t index);

  std::vector<std::unique_ptr<dav::RectDrawer3d>> drawers_;
  size_t drawn_ = 0;
};

}  // namespace TMap
