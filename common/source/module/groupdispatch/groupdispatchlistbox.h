#pragma once
// The scrolling-window selection model behind the group dispatch lists: the
// elements, a window of a fixed number of visible rows starting at a top
// row, and an optional selected element whose changes are announced
// through SelectionChanged (sender: the list box). It holds no nodes; the
// screen binds its rows to layout repetitions through IndexAtRow.
//
// Every operation keeps the selection, when present, within 0..count - 1
// and the top row within 0..max(count - rows, 0). Main thread only.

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
class GroupDispatchListBox : public IVerticalScrollBar {
 public:
  explicit GroupDispatchListBox(int32_t rows) : rows_(std::max(rows, 1)) {}
  ~GroupDispatchListBox() override {
    SelectionChanged.Clear();
    items_.clear();
    selection_.reset();
  }
  GroupDispatchListBox(const GroupDispatchListBox&) = delete;
  GroupDispatchListBox& operator=(const GroupDispatchListBox&) = delete;

  int GetTopIndex() const override { return top_; }
  void ScrollUp() override { SetTopIndex(top_ - 1); }
  void ScrollDown() override { SetTopIndex(top_ + 1); }
  // Ignored outside 0..the largest top row; else the window moves and the
  // selection is brought back into it.
  void SetTopIndex(int row) override {
    if (row < 0 || row > MaxTop()) return;
    top_ = row;
    KeepSelectionVisible();
  }

  int32_t GetRows() const { return rows_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<T>& Items() const { return items_; }
  const std::optional<int32_t>& GetSelection() const { return selection_; }
  // A copy of the selected element, or none.
  std::optional<T> SelectedItem() const {
    if (!selection_.has_value() || *selection_ < 0 || *selection_ >= Count()) return std::nullopt;
    return items_[static_cast<size_t>(*selection_)];
  }

  // New elements: top row 0, the selection cleared (announced when there
  // was one), then element 0 selected when there is one.
  void SetItems(std::vector<T> items) {
    items_ = std::move(items);
    top_ = 0;
    SetSelection(std::nullopt);
    if (!items_.empty()) Select(0);
  }

  // Empty clears; an index outside the elements is ignored; an equal value
  // announces nothing.
  void SetSelection(std::optional<int32_t> index) {
    if (index.has_value() && (*index < 0 || *index >= Count())) return;
    if (index == selection_) return;
    selection_ = index;
    System::EventArgs args;
    args.inputSourceFlag = Input::GetEventSourceFlag() ? 1 : 0;
    SelectionChanged.Invoke(this, args);
  }
  void Select(int32_t index) { SetSelection(index); }
  // Selects each equal element in turn: the last one ends selected.
  void SelectWhere(const T& value) {
    for (int32_t i = 0; i < Count(); ++i) {
      if (items_[static_cast<size_t>(i)] == value) Select(i);
    }
  }

  // The element shown in visible row `row`, or none.
  std::optional<int32_t> IndexAtRow(int32_t row) const {
    const int64_t index = int64_t{top_} + row;
    if (index < 0 || index >= Count()) return std::nullopt;
    return static_cast<int32_t>(index);
  }

  // Moves the selection into the window.
  void KeepSelectionVisible() {
    if (!selection_.has_value()) return;
    if (*selection_ < top_) {
      Select(top_);
    } else if (*selection_ > LastVisible()) {
      Select(LastVisible());
    }
  }
  // Moves the window to the selection.
  void EnsureSelectionVisible() {
    if (!selection_.has_value()) return;
    if (*selection_ < top_) {
      top_ = *selection_;
    } else if (*selection_ > LastVisible()) {
      top_ += *selection_ - LastVisible();
    }
  }

  // One element on, the window following; from the last one back to the
  // first with the window at the top. Nothing without a selection.
  void SelectNext() {
    if (!selection_.has_value() || items_.empty()) return;
    if (*selection_ >= Count() - 1) {
      Select(0);
      top_ = 0;
      return;
    }
    Select(*selection_ + 1);
    if (*selection_ > top_ + rows_ - 1) ++top_;
  }
  // One element back; from the first one to the last with the window at
  // the bottom.
  void SelectPrevious() {
    if (!selection_.has_value() || items_.empty()) return;
    if (*selection_ <= 0) {
      Select(Count() - 1);
      top_ = MaxTop();
      return;
    }
    Select(*selection_ - 1);
    if (*selection_ < top_) --top_;
  }
  void SelectFirst() {
    if (items_.empty()) return;
    Select(0);
    top_ = 0;
  }
  void SelectLast() {
    if (items_.empty()) return;
    Select(Count() - 1);
    SetTopIndex(MaxTop());
  }

  System::EventHandlerList SelectionChanged;

 private:
  int32_t MaxTop() const { return std::max(Count() - rows_, 0); }
  int32_t LastVisible() const { return std::min(top_ + rows_ - 1, Count() - 1); }

  int32_t top_ = 0;
  std::optional<int32_t> selection_;
  int32_t rows_;
  std::vector<T> items_;
};

}  // namespace GroupDispatch
