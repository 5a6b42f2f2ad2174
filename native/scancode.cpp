#include "native/scancode.h"

#include <SDL.h>

// The numbers must stay SDL's: the window passes SDL's scancodes on as they
// come.
namespace native {
namespace {

constexpr bool Same(Scancode ours, SDL_Scancode sdl) {
  return static_cast<int>(ours) == static_cast<int>(sdl);
}

static_assert(Same(kScancodeA, SDL_SCANCODE_A));
static_assert(Same(kScancodeC, SDL_SCANCODE_C));
static_assert(Same(kScancodeV, SDL_SCANCODE_V));
static_assert(Same(kScancodeX, SDL_SCANCODE_X));
static_assert(Same(kScancodeY, SDL_SCANCODE_Y));
static_assert(Same(kScancodeZ, SDL_SCANCODE_Z));
static_assert(Same(kScancodeReturn, SDL_SCANCODE_RETURN));
static_assert(Same(kScancodeEscape, SDL_SCANCODE_ESCAPE));
static_assert(Same(kScancodeBackspace, SDL_SCANCODE_BACKSPACE));
static_assert(Same(kScancodeTab, SDL_SCANCODE_TAB));
static_assert(Same(kScancodeSpace, SDL_SCANCODE_SPACE));
static_assert(Same(kScancodeInsert, SDL_SCANCODE_INSERT));
static_assert(Same(kScancodeHome, SDL_SCANCODE_HOME));
static_assert(Same(kScancodePageUp, SDL_SCANCODE_PAGEUP));
static_assert(Same(kScancodeDelete, SDL_SCANCODE_DELETE));
static_assert(Same(kScancodeEnd, SDL_SCANCODE_END));
static_assert(Same(kScancodePageDown, SDL_SCANCODE_PAGEDOWN));
static_assert(Same(kScancodeRight, SDL_SCANCODE_RIGHT));
static_assert(Same(kScancodeLeft, SDL_SCANCODE_LEFT));
static_assert(Same(kScancodeDown, SDL_SCANCODE_DOWN));
static_assert(Same(kScancodeUp, SDL_SCANCODE_UP));
static_assert(Same(kScancodeLeftCtrl, SDL_SCANCODE_LCTRL));
static_assert(Same(kScancodeLeftShift, SDL_SCANCODE_LSHIFT));
static_assert(Same(kScancodeLeftAlt, SDL_SCANCODE_LALT));
static_assert(Same(kScancodeRightCtrl, SDL_SCANCODE_RCTRL));
static_assert(Same(kScancodeRightShift, SDL_SCANCODE_RSHIFT));
static_assert(Same(kScancodeRightAlt, SDL_SCANCODE_RALT));

}  // namespace
}  // namespace native
