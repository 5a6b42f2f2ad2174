#pragma once
// Cursor and page stepping shared by the consent screens, and the page
// counter text.

#include <cstdint>
#include <string>

#include "common/source/system/input/inputstate.h"

namespace Agreement {

// Sounds of page and cursor steps, and of a step that cannot go on.
inline constexpr const char* kCursorSound = "sa00140.hqa";
inline constexpr const char* kRefusedSound = "sa00070.hqa";

// Moves `*value` by one for the `next` or `previous` button on the repeat
// mask, kept inside [0, count). Without wrapping the value stops at the
// ends; with `wrapOnPress` a fresh press (not a key repeat) at an end goes
// round to the other end. True when the value changed.
bool StepByMasks(const Input::ButtonState& buttons, uint32_t previous, uint32_t next, int32_t count,
                 bool wrapOnPress, int32_t* value);

// "current/total".
std::string FormatFraction(int32_t current, int32_t total);

}  // namespace Agreement
