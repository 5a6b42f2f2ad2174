#pragma once
// Cursor and scroll-value stepping by the pad, shared by the group
// dispatch screens and the consent dialogs. Every cursor form ends in
// StepCursor; the others only choose its direction, amount and wrapping
// from a button record. Directions come from the repeat mask (from the
// held mask while a fast mask is held), and wrapping from one end to the
// other needs the button's new press, so a held button stops at the ends.
// They keep no state.

#include <cstdint>

#include "common/source/system/input/inputstate.h"

namespace GroupDispatch {

// Steps *value within 0..max by `amount` in `direction` (-1, 0, +1). At 0
// a minus step wraps to max when wrapLow, at max a plus step wraps to 0
// when wrapHigh; otherwise a step at an end does nothing. The result is
// clamped to 0..max. True when *value changed; false for max below 0 or
// direction 0.
bool StepCursor(int* value, int max, int direction, int amount, bool wrapLow, bool wrapHigh);
// StepCursor without wrapping.
bool StepCursorClamped(int* value, int max, int direction, int amount);

// One row up (0x4) or down (0x10), from the held mask while 0x200 is held;
// wraps only on the frame the direction is newly pressed.
bool StepCursorUpDown(const Input::ButtonState& buttons, int* value, int max);
// One step by two masks (plus, minus), from the held mask while the
// non-zero fast mask is wholly held; wraps only on a new press.
bool StepCursorByMasks(const Input::ButtonState& buttons, int* value, int max, uint32_t plusMask,
                       uint32_t minusMask, uint32_t fastMask);
// The same with its amount and with wrapping allowed per end.
bool StepCursorByMasksEx(const Input::ButtonState& buttons, int* value, int max, uint32_t plusMask,
                         uint32_t minusMask, uint32_t fastMask, int amount, bool allowWrapLow,
                         bool allowWrapHigh);
// The masks' step by `amount`, never wrapping.
bool StepCursorClampedByMasks(const Input::ButtonState& buttons, int* value, int max,
                              uint32_t plusMask, uint32_t minusMask, uint32_t fastMask, int amount);

// Scrolls a float value within min..max by the axis of two masks in the
// held mask: 10 a frame, 30 while the non-zero fast mask is wholly held.
// True when the value changed.
bool ScrollValueByButtons(const Input::ButtonState& buttons, float* value, float min, float max,
                          uint32_t plusMask, uint32_t minusMask, uint32_t fastMask);
// The same with an analog axis: any axis beyond 0.1 either way steps.
bool ScrollValueByAxis(const Input::ButtonState& buttons, float* value, float min, float max,
                       float axis, uint32_t fastMask);

}  // namespace GroupDispatch
