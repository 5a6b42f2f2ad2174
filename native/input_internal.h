#pragma once
// The key and button numbering behind the input event queue, apart from
// the queue so that it can be checked on its own; not for code outside
// native/.

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "native/input.h"

namespace native {

// Recognises the layout from the keys it gives for a few positions:
// Q giving 'a' is French, Y giving 'z' German, the key right of P giving
// '@' Japanese, and '[' there with an apostrophe right of the semicolon
// the United States layout.
KeyboardLayout ClassifyKeyboardLayout(const std::function<SDL_Keycode(SDL_Scancode)>& keyOf);

// The set-1 scan code of a physical key (0 for keys without one).
uint8_t Set1ScanCode(SDL_Scancode scancode);

// Engine key code of a key: the layout's own codes first, then the keypad,
// then letters by the character the layout gives them (`keycode`), then
// the other keys by position. 0 for keys that have no code.
uint8_t KeyCodeFromScancode(SDL_Scancode scancode, SDL_Keycode keycode, KeyboardLayout layout);

// Mouse button index of an SDL button: left 0, right 1, middle 2, the
// further buttons 3 to 7; -1 for buttons beyond.
int MouseButtonIndex(uint8_t sdlButton);

}  // namespace native
