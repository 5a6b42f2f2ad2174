#include "common/source/module/groupdispatch/cursorstep.h"

#include <algorithm>
#include <cmath>

namespace GroupDispatch {
namespace {

constexpr uint32_t kUp = Input::kUp;
constexpr uint32_t kDown = Input::kDown;
constexpr uint32_t kFast = Input::kAccelerate;
constexpr float kDeadZone = 0.1f;
constexpr float kSlowStep = 10.0f;
constexpr float kFastStep = 30.0f;

bool WhollyHeld(const Input::ButtonState& buttons, uint32_t mask) {
  return mask != 0 && (buttons.held & mask) == mask;
}

// The direction of two masks: in the held mask while the fast mask is
// held, else in the repeat mask.
int MaskAxis(const Input::ButtonState& buttons, uint32_t plusMask, uint32_t minusMask,
             uint32_t fastMask) {
  const uint32_t mask = WhollyHeld(buttons, fastMask) ? buttons.held : buttons.repeat;
  return Input::GetButtonAxis(mask, minusMask, plusMask);
}

bool NewlyPressed(const Input::ButtonState& buttons, uint32_t mask) {
  return (buttons.triggered & mask) != 0;
}

bool Scroll(const Input::ButtonState& buttons, float* value, float min, float max, float axis,
            uint32_t fastMask) {
  if (value == nullptr || !(std::fabs(axis) > kDeadZone)) return false;
  float step = WhollyHeld(buttons, fastMask) ? kFastStep : kSlowStep;
  if (axis < 0.0f) step = -step;
  const float old = *value;
  // max wins over min for a range given the wrong way round.
  *value = std::min(std::max(old + step, min), max);
  return *value != old;
}

}  // namespace

bool StepCursor(int* value, int max, int direction, int amount, bool wrapLow, bool wrapHigh) {
  if (value == nullptr || max < 0 || direction == 0) return false;
  const int old = *value;
  // Wide enough that value +- amount never overflows.
  int64_t next = old;
  if (direction < 0) {
    if (old <= 0) {
      if (!wrapLow) return false;
      next = max;
    } else {
      next = int64_t{old} - amount;
    }
  } else {
    if (old >= max) {
      if (!wrapHigh) return false;
      next = 0;
    } else {
      next = int64_t{old} + amount;
    }
  }
  *value = static_cast<int>(std::clamp<int64_t>(next, 0, max));
  return *value != old;
}

bool StepCursorClamped(int* value, int max, int direction, int amount) {
  return StepCursor(value, max, direction, amount, false, false);
}

bool StepCursorUpDown(const Input::ButtonState& buttons, int* value, int max) {
  return StepCursorByMasks(buttons, value, max, kDown, kUp, kFast);
}

bool StepCursorByMasks(const Input::ButtonState& buttons, int* value, int max, uint32_t plusMask,
                       uint32_t minusMask, uint32_t fastMask) {
  return StepCursorByMasksEx(buttons, value, max, plusMask, minusMask, fastMask, 1, true, true);
}

bool StepCursorByMasksEx(const Input::ButtonState& buttons, int* value, int max, uint32_t plusMask,
                         uint32_t minusMask, uint32_t fastMask, int amount, bool allowWrapLow,
                         bool allowWrapHigh) {
  return StepCursor(value, max, MaskAxis(buttons, plusMask, minusMask, fastMask), amount,
                    allowWrapLow && NewlyPressed(buttons, minusMask),
                    allowWrapHigh && NewlyPressed(buttons, plusMask));
}

bool StepCursorClampedByMasks(const Input::ButtonState& buttons, int* value, int max,
                              uint32_t plusMask, uint32_t minusMask, uint32_t fastMask,
                              int amount) {
  return StepCursorClamped(value, max, MaskAxis(buttons, plusMask, minusMask, fastMask), amount);
}

bool ScrollValueByButtons(const Input::ButtonState& buttons, float* value, float min, float max,
                          uint32_t plusMask, uint32_t minusMask, uint32_t fastMask) {
  const int axis = Input::GetButtonAxis(buttons.held, minusMask, plusMask);
  return Scroll(buttons, value, min, max, static_cast<float>(axis), fastMask);
}

bool ScrollValueByAxis(const Input::ButtonState& buttons, float* value, float min, float max,
                       float axis, uint32_t fastMask) {
  return Scroll(buttons, value, min, max, axis, fastMask);
}

}  // namespace GroupDispatch
