#pragma once
// List cursors of the map's windows.

#include "common/source/system/input/inputstate.h"

namespace TMap {

// Steps a list index by one: the direction bits come from the held mask
// when `fast` is set and 0x200 (accelerate) is held, else from the repeat
// mask. Up steps back when the index is above 0 or up was newly pressed;
// otherwise down steps on when the index is below count - 1 or down was
// newly pressed; the index wraps round the list. Lists of fewer than two
// entries never move. Returns the step (-1, 0 or 1).
int StepListCursor(int* index, int count, const Input::ButtonState& buttons, uint32_t upMask,
                   uint32_t downMask, bool fast);

// Scrolls a window of `visible` rows so that `index` is inside it.
void ScrollToShow(int* top, int index, int visible);

}  // namespace TMap
