#include "common/source/module/tmap/listcursor.h"

namespace TMap {

namespace {
constexpr uint32_t kAccelerate = 0x200;
}

int StepListCursor(int* index, int count, const Input::ButtonState& buttons, uint32_t upMask,
                   uint32_t downMask, bool fast) {
  if (index == nullptr || count < 2) return 0;
  const uint32_t bits = fast && (buttons.held & kAccelerate) != 0 ? buttons.held : buttons.repeat;
  int step = 0;
  if ((bits & upMask) != 0) {
    if (*index > 0 || (buttons.triggered & upMask) != 0) step = -1;
  } else if ((bits & downMask) != 0) {
    if (*index < count - 1 || (buttons.triggered & downMask) != 0) step = 1;
  }
  *index = ((*index + step) % count + count) % count;
  return step;
}

void ScrollToShow(int* top, int index, int visible) {
  if (top == nullptr || visible < 1) return;
  if (index < *top) {
    *top = index;
  } else if (index >= *top + visible) {
    *top = index - visible + 1;
  }
}

}  // namespace TMap
