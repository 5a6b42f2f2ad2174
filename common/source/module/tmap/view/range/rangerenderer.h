#pragma once
// Flat marks over sets of cells on the map's ground plane (move and weapon
// ranges, goal areas, effect areas). Every member of the family is a map
// task that its owner creates complete, adds to the root task or updates
// and draws itself, and deletes; none reads input.
//
// Cell (x, y) covers world X x*GridSize..(x+1)*GridSize and Z
// y*GridSize..(y+1)*GridSize at height 0 (GridSize is read from the map
// constants at every use). A cell list is split into runs, horizontal
// strips of consecutive cells of one row, so that a range costs one
// drawer per run rather than one per cell.
//
// Colours are stored premultiplied: a colour (r, g, b) at opacity a is
// written (r a, g a, b a, a).
//
// The members share the stencil buffer of the default 3-D layer: command
// ranges mark their pixels 1, the dark overlay's runs 128, and the
// overlay darkens only the pixels still 0. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace dav {
class DrawerBase;
class RectDrawer3d;
class Texture;
}  // namespace dav

namespace TMap {

// Draw priorities of the family (larger draws later).
namespace RangePriority {
inline constexpr int32_t kGoalArea = 50398;
inline constexpr int32_t kCommandRuns = 50400;
inline constexpr int32_t kCommandAllEdges = 50401;
inline constexpr int32_t kCommandOutlines = 50451;
inline constexpr int32_t kDarkOverlay = 50700;
}  // namespace RangePriority

// Stencil compare and operation codes of the engine's render state.
namespace Stencil {
inline constexpr uint8_t kGreater = 3;
inline constexpr uint8_t kGreaterEqual = 4;
inline constexpr uint8_t kEqual = 5;
inline constexpr uint8_t kAlways = 7;
inline constexpr uint8_t kKeep = 0;
inline constexpr uint8_t kReplace = 2;
}  // namespace Stencil

// Sorts into row order (y, then x) with a stable sort of the keys
// x + 256*y; x must lie in 0..255.
void SortCells(std::vector<CellPos>& cells);

// The base: the cell-list input, the common fields. Draws nothing.
class RangeRenderer : public Task {
 public:
  static constexpr uint16_t kTypeId = 77;
  static constexpr uint8_t kFlagHidden = 1u << 0;

  RangeRenderer();
  ~RangeRenderer() override;

  void Update(const TaskParam& param) override { (void)param; }

  // Splits the list, in its given order, into maximal stretches of entries
  // of one row whose x rise by exactly 1, and calls AddRun for each. An
  // unsorted or duplicated list gives more, shorter runs over the same
  // cells.
  virtual void SetCells(const std::vector<CellPos>& cells);
  // One run: `count` cells of row `y` from `x`. Nothing in the base.
  virtual void AddRun(int32_t x, int32_t y, int32_t count);
  virtual void SetAlpha(float alpha) { this->alpha = alpha; }

  bool IsHidden() const { return (flags & kFlagHidden) != 0; }

  int32_t priority = RangePriority::kDarkOverlay;
  float alpha = 1.0f;
  dav::Texture* texture = nullptr;  // not owned
  uint8_t flags = 0;
};

// Darkens at half opacity every visible pixel of the map outside its
// cells: invisible run rectangles mark the stencil with 128, then one
// rectangle over the visible ground draws where the stencil is still 0.
class DarkRangeRenderer final : public RangeRenderer {
 public:
  static constexpr uint32_t kStencilMark = 128;

  explicit DarkRangeRenderer(const std::vector<CellPos>& cells);
  ~DarkRangeRenderer() override;

  // The runs within two cells of the visible rows at `priority` - 1, then
  // the overlay at `priority`, into the default 3-D layer.
  void Draw(const TaskParam& param) override;
  void AddRun(int32_t x, int32_t y, int32_t count) override;

  size_t GetRunCount() const { return runRects_.size(); }
  // The runs the last Draw submitted.
  size_t GetDrawnRunCount() const { return drawnRuns_; }

 private:
  void MakeOverlay();

  std::vector<std::unique_ptr<dav::RectDrawer3d>> runRects_;
  std::unique_ptr<dav::RectDrawer3d> overlay_;
  size_t drawnRuns_ = 0;
};

// Helpers the family shares.
namespace RangeDraw {
// The default 3-D layer's Draw of the drawer; nothing without the layer.
void ToDefaultLayer(dav::DrawerBase* drawer);
// A common texture of the map's resource manager, or null.
dav::Texture* CommonTexture(const char* name);
// A run rectangle at (x*GridSize, 0, y*GridSize), count*GridSize by
// GridSize, colour 0.
std::unique_ptr<dav::RectDrawer3d> MakeRunRect(int32_t x, int32_t y, int32_t count);
void SetStencil(dav::DrawerBase& drawer, uint8_t compare, uint32_t reference, uint32_t mask,
                uint8_t fail, uint8_t depthFail, uint8_t depthPass);
// Stores a colour that is already premultiplied, (r a, g a, b a, a), as it
// is (the drawer's SetColor would multiply by the alpha again); dirty only
// on a change.
void SetStoredColor(dav::DrawerBase& drawer, float r, float g, float b, float a);
}  // namespace RangeDraw

}  // namespace TMap
