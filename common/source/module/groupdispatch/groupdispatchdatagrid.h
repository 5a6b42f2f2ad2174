#pragma once
// The selection model of a grid of group dispatch entries: the entries laid
// out row by row, `columns` to a row, a window of `rows` visible rows from a
// top row, and an optional selected entry whose changes are announced
// through SelectionChanged (sender: the grid). Entry index = column + row x
// columns. It holds no nodes; the screen binds its cells through IndexAt.
//
// Every operation keeps the selection, when present, within the entries and
// the top row within 0..max(0, last row - rows + 1). Main thread only.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/source/module/groupdispatch/verticalscrollbar.h"
#include "common/source/system/event/eventhandler.h"
#include "common/source/system/input/input.h"

namespace GroupDispatch {

template <typename T>
class GroupDispatchDataGrid : public IVerticalScrollBar {
 public:
  GroupDispatchDataGrid(int32_t columns, int32_t rows)
      : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)) {}
  ~GroupDispatchDataGrid() override { SelectionChanged.Clear(); }
  GroupDispatchDataGrid(const GroupDispatchDataGrid&) = delete;
  GroupDispatchDataGrid& operator=(const GroupDispatchDataGrid&) = delete;

  int GetTopIndex() const override { return top_; }
  void ScrollUp() override { SetTopIndex(top_ - 1); }
  void ScrollDown() override { SetTopIndex(top_ + 1); }
  // The top row within its bounds; the selection is brought into the
  // window, on the same column.
  void SetTopIndex(int row) override {
    top_ = std::clamp(row, 0, MaxTop());
    KeepSelectionVisible();
  }

  int32_t GetColumns() const { return columns_; }
  int32_t GetRows() const { return rows_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<T>& Items() const { return items_; }
  // Rows holding entries (0 when empty).
  int32_t RowCount() const { return (Count() + columns_ - 1) / columns_; }
  int32_t LastRow() const { return std::max(RowCount() - 1, 0); }
  int32_t MaxTop() const { return std::max(LastRow() - rows_ + 1, 0); }
  const std::optional<int32_t>& GetSelection() const { return selection_; }
  const T* Get(int32_t index) const {
    return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr;
  }

  // New entries: top row 0, entry 0 selected (none when empty).
  void SetItems(std::vector<T> items) {
    items_ = std::move(items);
    top_ = 0;
    Select(items_.empty() ? std::nullopt : std::optional<int32_t>(0));
  }

  // Empty clears; an index outside the entries is ignored; an equal value
  // announces nothing.
  void Select(std::optional<int32_t> index) {
    if (index.has_value() && (*index < 0 || *index >= Count())) return;
    if (index == selection_) return;
    selection_ = index;
    System::EventArgs args;
    args.inputSourceFlag = Input::GetEventSourceFlag() ? 1 : 0;
    SelectionChanged.Invoke(this, args);
  }

  // The entry in visible row `row`, column `column`, or none.
  std::optional<int32_t> IndexAt(int32_t row, int32_t column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return std::nullopt;
    const int64_t index = int64_t{column} + (int64_t{top_} + row) * columns_;
    if (index >= Count()) return std::nullopt;
    return static_cast<int32_t>(index);
  }

  // Where the selection stands (false without one).
  bool OnFirstRow() const { return selection_.has_value() && *selection_ / columns_ == 0; }
  bool OnLastRow() const { return selection_.has_value() && *selection_ / columns_ == LastRow(); }
  bool OnFirstColumn() const { return selection_.has_value() && *selection_ % columns_ == 0; }
  // On the last column, or on the last entry of a shorter last row.
  bool AtRowEnd() const {
    return selection_.has_value() &&
           (*selection_ % columns_ == columns_ - 1 || *selection_ == Count() - 1);
  }

  // The previous entry; from the first column to the end of its row.
  void MoveLeft() {
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    Move(OnFirstColumn() ? RowEnd(row) : *selection_ - 1);
  }
  // The next entry; from the end of its row to the row's start.
  void MoveRight() {
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    Move(AtRowEnd() ? row * columns_ : *selection_ + 1);
  }
  // The same column a row higher; from the first row to the last.
  void MoveUp() {
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    Move(*selection_ % columns_ + (row == 0 ? LastRow() : row - 1) * columns_);
  }
  // The same column a row lower; from the last row to the first.
  void MoveDown() {
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    Move(*selection_ % columns_ + (row >= LastRow() ? 0 : row + 1) * columns_);
  }

  System::EventHandlerList SelectionChanged;

 private:
  int32_t RowEnd(int32_t row) const { return std::min(row * columns_ + columns_, Count()) - 1; }
  // Selects `index` (past the entries: the last one) and moves the window
  // to it.
  void Move(int32_t index) {
    Select(std::min(index, Count() - 1));
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    if (row < top_) top_ = row;
    if (row > top_ + rows_ - 1) top_ = row - rows_ + 1;
  }
  void KeepSelectionVisible() {
    if (!selection_.has_value()) return;
    const int32_t row = *selection_ / columns_;
    const int32_t inside = std::clamp(row, top_, top_ + rows_ - 1);
    if (inside != row) Select(std::min(*selection_ % columns_ + inside * columns_, Count() - 1));
  }

  int32_t columns_;
  int32_t rows_;
  int32_t top_ = 0;
  std::optional<int32_t> selection_;
  std::vector<T> items_;
};

}  // namespace GroupDispatch
