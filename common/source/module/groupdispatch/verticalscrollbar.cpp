#include "common/source/module/groupdispatch/verticalscrollbar.h"

#include <cstdint>

#include "common/source/module/commonlayout/commonscrollbar.h"

namespace GroupDispatch {
namespace {

using Bar = CommonLayout::CommonScrollBar;
constexpr uint8_t kUpFlags = Bar::kPageUp | Bar::kRowUp;
constexpr uint8_t kDownFlags = Bar::kPageDown | Bar::kRowDown;

}  // namespace

bool ScrollListByInput(const Input::MouseState* pointer, CommonLayout::CommonScrollBar* bar,
                       IVerticalScrollBar* list) {
  if (list == nullptr) return false;
  const float wheel = pointer != nullptr ? pointer->wheelDelta : 0.0f;
  if (wheel > 0.0f) {
    list->ScrollUp();
  } else if (wheel < 0.0f) {
    list->ScrollDown();
  } else if (bar != nullptr) {
    // The bar drops an arrow or frame request once the pointer stops
    // repeating, so the requests are read before it answers.
    const uint8_t requested = bar->GetState().flags;
    const Bar::State& answer = bar->CheckInput();
    const uint8_t flags = requested | answer.flags;
    if ((answer.flags & Bar::kDragging) != 0) {
      list->SetTopIndex(answer.resultTop);
    } else if ((flags & kUpFlags) != 0) {
      list->ScrollUp();
    } else if ((flags & kDownFlags) != 0) {
      list->ScrollDown();
    } else {
      return false;
    }
  } else {
    return false;
  }
  if (bar != nullptr) bar->Update(list->GetTopIndex(), 0.0f);
  return true;
}

}  // namespace GroupDispatch
