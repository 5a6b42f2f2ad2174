#include "common/source/module/groupdispatch/groupdispatchlistbox.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

namespace GroupDispatch {
namespace {

std::vector<int> Range(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// A list box with its announcements counted.
struct Counted {
  explicit Counted(int rows) : list(rows) {
    list.SelectionChanged.Add(System::CreateLambdaHandler([this](void* sender, System::EventArgs) {
      EXPECT_EQ(sender, &list);
      ++events;
    }));
  }
  GroupDispatchListBox<int> list;
  int events = 0;
};

TEST(GroupDispatchListBoxTest, NewItemsSelectTheFirstAndAnnounceOnlyRealChanges) {
  Counted c(7);
  c.list.SetItems(Range(10));
  EXPECT_EQ(c.list.GetSelection(), 0);
  EXPECT_EQ(c.events, 1) << "nothing was selected before";
  c.list.Select(0);
  c.list.SetSelection(10);  // == count: ignored
  c.list.SetSelection(-1);
  EXPECT_EQ(c.events, 1);
  EXPECT_EQ(c.list.SelectedItem(), 0);

  c.list.SetItems({});
  EXPECT_EQ(c.list.GetSelection(), std::nullopt);
  EXPECT_EQ(c.list.SelectedItem(), std::nullopt);
  EXPECT_EQ(c.events, 2) << "once, for the selection that was there";
  c.list.SetItems({});
  EXPECT_EQ(c.events, 2);
  c.list.SelectNext();
  c.list.SelectPrevious();
  EXPECT_EQ(c.events, 2) << "no selection, no step";
}

TEST(GroupDispatchListBoxTest, StepsWrapAndTheWindowFollows) {
  Counted c(7);
  c.list.SetItems(Range(10));
  struct Step {
    void (GroupDispatchListBox<int>::*op)();
    int selection, top;
  };
  using L = GroupDispatchListBox<int>;
  const Step steps[] = {
      {&L::SelectPrevious, 9, 3},  // wraps to the last, window at the bottom
      {&L::SelectNext, 0, 0},      // wraps to the first, window at the top
      {&L::SelectLast, 9, 3},     {&L::SelectPrevious, 8, 3}, {&L::SelectFirst, 0, 0},
  };
  for (const Step& s : steps) {
    (c.list.*s.op)();
    EXPECT_EQ(c.list.GetSelection(), s.selection);
    EXPECT_EQ(c.list.GetTopIndex(), s.top);
  }
  for (int i = 1; i <= 7; ++i) c.list.SelectNext();
  EXPECT_EQ(c.list.GetSelection(), 7);
  EXPECT_EQ(c.list.GetTopIndex(), 1) << "row 7 passed the window's last row";
  for (int i = 0; i < 7; ++i) c.list.SelectPrevious();
  EXPECT_EQ(c.list.GetSelection(), 0);
  EXPECT_EQ(c.list.GetTopIndex(), 0);
}

TEST(GroupDispatchListBoxTest, ScrollingKeepsTheWindowInRangeAndDragsTheSelection) {
  Counted c(7);
  c.list.SetItems(Range(10));
  c.list.ScrollDown();
  EXPECT_EQ(c.list.GetTopIndex(), 1);
  EXPECT_EQ(c.list.GetSelection(), 1) << "dragged down to the new top row";
  c.list.SetTopIndex(4);  // above the largest top row 3
  EXPECT_EQ(c.list.GetTopIndex(), 1);
  c.list.SetTopIndex(3);
  c.list.SetTopIndex(-1);
  EXPECT_EQ(c.list.GetTopIndex(), 3);
  EXPECT_EQ(c.list.IndexAtRow(6), 9);
  EXPECT_EQ(c.list.IndexAtRow(7), std::nullopt);
  EXPECT_EQ(c.list.IndexAtRow(-4), std::nullopt);

  c.list.Select(9);
  c.list.ScrollUp();
  EXPECT_EQ(c.list.GetSelection(), 8) << "pulled back to the last visible row";

  // The window moves to the selection instead.
  c.list.Select(0);
  EXPECT_EQ(c.list.GetTopIndex(), 2);
  c.list.EnsureSelectionVisible();
  EXPECT_EQ(c.list.GetTopIndex(), 0);
  c.list.Select(9);
  c.list.EnsureSelectionVisible();
  EXPECT_EQ(c.list.GetTopIndex(), 3);

  // Fewer elements than rows: only top row 0.
  GroupDispatchListBox<int> small(3);
  small.SetItems(Range(2));
  small.ScrollDown();
  EXPECT_EQ(small.GetTopIndex(), 0);
  small.SelectPrevious();
  EXPECT_EQ(small.GetSelection(), 1);
  EXPECT_EQ(small.GetTopIndex(), 0);
}

TEST(GroupDispatchListBoxTest, SelectWhereEndsOnTheLastEqualElement) {
  GroupDispatchListBox<std::optional<int>> list(3);
  list.SetItems({1, std::nullopt, 2, std::nullopt, 1});
  list.SelectWhere(std::nullopt);
  EXPECT_EQ(list.GetSelection(), 3);
  list.SelectWhere(1);
  EXPECT_EQ(list.GetSelection(), 4);
  list.SelectWhere(7);
  EXPECT_EQ(list.GetSelection(), 4) << "no equal element: unchanged";
}

}  // namespace
}  // namespace GroupDispatch
