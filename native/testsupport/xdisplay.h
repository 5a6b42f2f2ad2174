#pragma once
// Makes the X server drop a window's client connection, as a display that
// goes away would: a second client asks the server to kill the client that
// owns the window. The window's program sees its connection end at its
// next request or read. Include this header after GoogleTest's: Xlib's
// macros (None, Bool, Status) clash with its names.

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace native::testing {

// True when the request reached the server.
inline bool DropDisplayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return false;
  XKillClient(other, info.info.x11.window);
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

}  // namespace native::testing
