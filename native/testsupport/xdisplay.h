#pragma once
// What other clients of the X server can do to a program's window: drop
// the program's connection, as a display that goes away would (the server
// kills the client that owns the window; the program sees its connection
// end at its next request or read), or destroy the window, as a window
// manager or `xdotool windowclose` does (the program's next requests on it
// fail). Include this header after GoogleTest's: Xlib's macros (None,
// Bool, Status) clash with its names.

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace native::testing {

// The request `act` makes on the window from a second connection; true
// when it reached the server.
template <typename Act>
bool ActOnWindowFromOutside(SDL_Window* window, Act act) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return false;
  act(other, info.info.x11.window);
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

inline bool DropDisplayConnection(SDL_Window* window) {
  return ActOnWindowFromOutside(window, [](Display* d, ::Window w) { XKillClient(d, w); });
}

inline bool DestroyWindowFromOutside(SDL_Window* window) {
  return ActOnWindowFromOutside(window, [](Display* d, ::Window w) { XDestroyWindow(d, w); });
}

}  // namespace native::testing
