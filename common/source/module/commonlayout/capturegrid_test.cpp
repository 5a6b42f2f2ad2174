#include "common/source/module/commonlayout/capturegrid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace CommonLayout {
namespace {

using Input::kDown;
using Input::kLeft;
using Input::kLeft1;
using Input::kRight;
using Input::kRight1;
using Input::kUp;

Input::ButtonState Press(uint32_t mask) {
  Input::ButtonState b{};
  b.triggered = mask;
  b.repeat = mask;
  return b;
}
Input::ButtonState Repeat(uint32_t mask) {
  Input::ButtonState b{};
  b.repeat = mask;
  return b;
}

TEST(CaptureGridTest, PadMovesWrapOnlyOnAFreshPressAndJumpsFindTheNextEntry) {
  // 12 entries: 3 rows of 5, 2 visible; entries 3 and 11 hold something.
  const std::set<int> held = {3, 11};
  const auto exists = [&held](int index) { return held.count(index) != 0; };
  struct Step {
    const char* what;
    Input::ButtonState buttons;
    int index;
    int top;
    bool moved;
  };
  const Step steps[] = {
      {"down", Repeat(kDown), 5, 0, true},
      {"down scrolls the window", Repeat(kDown), 10, 1, true},
      {"held down stops at the last row", Repeat(kDown), 10, 1, false},
      {"pressed down wraps to the first row", Press(kDown), 0, 0, true},
      {"held left stops at the first column", Repeat(kLeft), 0, 0, false},
      {"pressed left wraps to the last column", Press(kLeft), 4, 0, true},
      {"right", Press(kRight), 0, 0, true},
      {"jump forward to the next entry", Press(kRight1), 3, 0, true},
      {"jump over rows, the window follows", Press(kRight1), 11, 1, true},
      {"jump wraps to the first entry", Press(kRight1), 3, 0, true},
      {"jump backwards wraps to the last entry", Press(kLeft1), 11, 1, true},
      {"up", Repeat(kUp), 6, 1, true},
  };
  CaptureGrid grid(12, 2);
  EXPECT_EQ(grid.GetRowCount(), 3);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(grid.Move(s.buttons, exists, 200), s.moved);
    EXPECT_EQ(grid.GetIndex(), s.index);
    EXPECT_EQ(grid.GetTop(), s.top);
  }

  // Without any entry the jumps do nothing.
  CaptureGrid empty(10, 7);
  EXPECT_FALSE(empty.Move(
      Press(kRight1), [](int) { return false; }, 200));
  EXPECT_EQ(empty.GetIndex(), 0);
}

TEST(CaptureGridTest, TheScrollBarMovesTheWindowAndTheCursorStaysInside) {
  CaptureGrid grid(40, 3);  // 8 rows
  grid.Select(2, 1);
  grid.SetTop(4);
  EXPECT_EQ(grid.GetTop(), 4);
  EXPECT_EQ(grid.GetRow(), 0);  // row 1 lies above the window: clamped
  grid.SetTop(99);
  EXPECT_EQ(grid.GetTop(), 5);
  grid.Select(7, 0);  // outside the grid: ignored
  EXPECT_EQ(grid.GetColumn(), 2);
}

TEST(CaptureGridTest, TheCommandMenuOpensBesideTheCellAndStaysAboveTheBottom) {
  struct Case {
    int column, row;
    float x, y;
  };
  // Base (100, 200), cells 150 x 120 apart, menu 180 x 300.
  const Case cases[] = {
      {0, 0, 250.0f, 200.0f},  // right of the cell
      {3, 2, 700.0f, 440.0f},
      {4, 0, 520.0f, 200.0f},  // last column: to the left, less its width
      {1, 6, 400.0f, 680.0f},  // 200 + 720 + 300 > 980: pushed up
  };
  for (const Case& c : cases) {
    CaptureGrid grid(100, 7);
    grid.Select(c.column, c.row);
    const CaptureGrid::Place place = grid.MenuPlace(100.0f, 200.0f, 150.0f, 120.0f, 180.0f, 300.0f);
    EXPECT_FLOAT_EQ(place.x, c.x) << c.column << "," << c.row;
    EXPECT_FLOAT_EQ(place.y, c.y) << c.column << "," << c.row;
  }
}

}  // namespace
}  // namespace CommonLayout
