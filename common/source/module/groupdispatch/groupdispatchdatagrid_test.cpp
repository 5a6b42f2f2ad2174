#include "common/source/module/groupdispatch/groupdispatchdatagrid.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

namespace GroupDispatch {
namespace {

// A grid of `count` entries, 3 columns, 2 visible rows, on entry `at`.
struct Grid {
  GroupDispatchDataGrid<int> grid{3, 2};
  int announced = 0;
  Grid(int count, int at) {
    std::vector<int> items(static_cast<size_t>(count));
    std::iota(items.begin(), items.end(), 0);
    grid.SetItems(items);
    grid.Select(at);
    grid.SelectionChanged.Add(
        System::CreateLambdaHandler([this](void*, System::EventArgs) { ++announced; }));
  }
};

TEST(GroupDispatchDataGridTest, MovesWrapWithinRowsAndColumnsAndTheWindowFollows) {
  enum Move { kLeft, kRight, kUp, kDown };
  struct Case {
    int count;
    int from;
    Move move;
    int to;
    int top;
  };
  // 7 entries: rows {0 1 2} {3 4 5} {6}; 10 entries: a fourth row {9}.
  const Case cases[] = {
      {7, 1, kLeft, 0, 0},  {7, 0, kLeft, 2, 0},  {7, 6, kLeft, 6, 1},  {7, 3, kLeft, 5, 0},
      {7, 1, kRight, 2, 0}, {7, 2, kRight, 0, 0}, {7, 6, kRight, 6, 1}, {7, 4, kUp, 1, 0},
      {7, 1, kUp, 6, 1},    {7, 0, kUp, 6, 1},    {7, 5, kDown, 6, 1},  {7, 6, kDown, 0, 0},
      {10, 2, kUp, 9, 2},   {10, 9, kDown, 0, 0}, {10, 4, kDown, 7, 1}, {1, 0, kRight, 0, 0},
      {1, 0, kDown, 0, 0},
  };
  for (const Case& c : cases) {
    Grid g(c.count, c.from);
    switch (c.move) {
      case kLeft:
        g.grid.MoveLeft();
        break;
      case kRight:
        g.grid.MoveRight();
        break;
      case kUp:
        g.grid.MoveUp();
        break;
      case kDown:
        g.grid.MoveDown();
        break;
    }
    SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.from << " move " << c.move);
    EXPECT_EQ(g.grid.GetSelection(), std::optional<int32_t>(c.to));
    EXPECT_EQ(g.grid.GetTopIndex(), c.top);
    EXPECT_EQ(g.announced, c.to != c.from ? 1 : 0);
  }
}

TEST(GroupDispatchDataGridTest, EdgesScrollingAndCellsStayInsideTheEntries) {
  Grid g(7, 6);
  EXPECT_TRUE(g.grid.OnLastRow());
  EXPECT_TRUE(g.grid.OnFirstColumn());
  EXPECT_TRUE(g.grid.AtRowEnd()) << "the last entry ends its short row";
  EXPECT_FALSE(g.grid.OnFirstRow());
  EXPECT_EQ(g.grid.RowCount(), 3);
  EXPECT_EQ(g.grid.MaxTop(), 1);

  // Scrolling keeps the top row in 0..1 and pulls the selection into the
  // window on its column.
  g.grid.SetTopIndex(0);
  EXPECT_EQ(g.grid.GetSelection(), std::optional<int32_t>(3));
  g.grid.ScrollDown();
  g.grid.ScrollDown();
  EXPECT_EQ(g.grid.GetTopIndex(), 1);
  EXPECT_EQ(g.grid.GetSelection(), std::optional<int32_t>(3));
  g.grid.SetTopIndex(-5);
  EXPECT_EQ(g.grid.GetTopIndex(), 0);

  // Cells: visible row and column to entry, none past the entries or the
  // window.
  g.grid.SetTopIndex(1);
  EXPECT_EQ(g.grid.IndexAt(0, 2), std::optional<int32_t>(5));
  EXPECT_EQ(g.grid.IndexAt(1, 0), std::optional<int32_t>(6));
  EXPECT_EQ(g.grid.IndexAt(1, 1), std::nullopt);
  EXPECT_EQ(g.grid.IndexAt(2, 0), std::nullopt);
  EXPECT_EQ(g.grid.IndexAt(0, 3), std::nullopt);
  EXPECT_EQ(g.grid.IndexAt(-1, 0), std::nullopt);
  g.grid.Select(7);
  EXPECT_EQ(g.grid.GetSelection(), std::optional<int32_t>(3)) << "an index past the entries";

  // An empty grid has no selection and nothing moves.
  GroupDispatchDataGrid<int> empty(6, 4);
  empty.SetItems({});
  empty.MoveDown();
  empty.MoveLeft();
  EXPECT_EQ(empty.GetSelection(), std::nullopt);
  EXPECT_EQ(empty.MaxTop(), 0);
  EXPECT_FALSE(empty.OnLastRow());
}

}  // namespace
}  // namespace GroupDispatch
