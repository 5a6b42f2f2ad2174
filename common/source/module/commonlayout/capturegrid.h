#pragma once
// The cursor of the capture list's grid of cells: 5 columns, a window of
// visible rows over ceil(size / 5) rows. The entry under the cursor is
// (top + row) x 5 + column. Pad moves step rows (up/down) and columns
// (left/right), wrapping at the ends only on a fresh press, reading the
// held mask while Accelerate (0x200) is held and the repeat mask
// otherwise; Left1/Right1 jump to the previous or next non-empty entry.
// Also where the command menu opens beside the cursor cell.

#include <cstdint>
#include <functional>

#include "common/source/system/input/inputstate.h"

namespace CommonLayout {

class CaptureGrid {
 public:
  static constexpr int kColumns = 5;

  CaptureGrid(int size, int visibleRows) : size_(size), visible_(visibleRows) {}

  int GetRowCount() const { return (size_ + kColumns - 1) / kColumns; }
  int GetVisibleRows() const { return visible_; }
  int GetIndex() const { return (top_ + row_) * kColumns + column_; }
  int GetColumn() const { return column_; }
  int GetRow() const { return row_; }
  int GetTop() const { return top_; }
  // The scroll bar moved the window: the cursor keeps its entry where it
  // can (its row clamped to the window).
  void SetTop(int top);

  // Applies the pad's moves and jumps; true when the cursor moved (the
  // sound "sa00080.hqa" is played for every move). `exists` answers
  // whether an entry holds something (for the jumps); `capacity` bounds
  // the jump's steps.
  bool Move(const Input::ButtonState& buttons, const std::function<bool(int)>& exists,
            int capacity);
  // The cell under the pointer becomes the cursor cell.
  void Select(int column, int row);

  // The command menu's position beside the cursor cell: right of it, or
  // left of it (less the menu's width) in the last column; moved up so
  // that its bottom stays 100 above the 1080-unit screen's bottom.
  struct Place {
    float x, y;
  };
  Place MenuPlace(float baseX, float baseY, float columnStep, float rowStep, float menuWidth,
                  float menuHeight) const;

 private:
  int size_;
  int visible_;
  int column_ = 0;
  int row_ = 0;
  int top_ = 0;
};

}  // namespace CommonLayout
