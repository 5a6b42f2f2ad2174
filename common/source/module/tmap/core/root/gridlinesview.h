#pragma once
// The ground under a map without a background model: a plate under the
// playable cells, drawn flat into the first default 3-D layer (the map
// background draws the grid over it). Main thread only.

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

  GridLinesView();
  ~GridLinesView() override;

  void Update(const TaskParam& param) override { (void)param; }
  void Draw(const TaskParam& param) override;

  // Quads drawn by the last Draw (the plate).
  size_t GetDrawnCount() const { return drawn_; }

 private:
  dav::RectDrawer3d* Next(size_t index);

  std::vector<std::unique_ptr<dav::RectDrawer3d>> drawers_;
  size_t drawn_ = 0;
};

}  // namespace TMap
