#pragma once
// Scrolling the group dispatch lists by the pointer: every scrollable list
// of the mode implements IVerticalScrollBar, and ScrollListByInput moves
// it by the mouse wheel or by the list's scroll bar.

#include "common/source/system/input/inputstate.h"

namespace CommonLayout {
class CommonScrollBar;
}

namespace GroupDispatch {

class IVerticalScrollBar {
 public:
  virtual ~IVerticalScrollBar() = default;
  virtual int GetTopIndex() const = 0;
  // Top index - 1 and + 1; the list keeps its own bounds.
  virtual void ScrollUp() = 0;
  virtual void ScrollDown() = 0;
  virtual void SetTopIndex(int index) = 0;
};

// A wheel turn away from the user scrolls up, towards the user down.
// Otherwise the bar's answer: a thumb drag sets the list's top index to
// the bar's, the arrows and the frame above (below) the thumb scroll up
// (down). When something scrolled, the bar is brought to the list's new
// top index. True when the input was used; false without a list.
bool ScrollListByInput(const Input::MouseState* pointer, CommonLayout::CommonScrollBar* bar,
                       IVerticalScrollBar* list);

}  // namespace GroupDispatch
