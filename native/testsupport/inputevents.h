#pragma once
// Input events for tests: pushed into SDL's queue as the system would
// deliver them, then taken by the window pump.
//
// Tests never take the real keyboard focus: test programs run side by
// side on one X server, where the focus is shared. They push a focus
// event instead, and let game controllers report without the focus
// (AllowBackgroundPads).

#include <SDL.h>

#include <cstdint>

namespace native::testsupport {

inline bool PushEvent(SDL_Event event) { return SDL_PushEvent(&event) == 1; }

// SDL drops controller presses while no window of the program has the
// focus; tests read controllers without it.
inline void AllowBackgroundPads(bool allow) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, allow ? "1" : nullptr);
}

// A window event (close, focus, size...) as the system would send it.
inline bool PushWindowEvent(SDL_Window* window, SDL_WindowEventID kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window);
  e.window.event = kind;
  return PushEvent(e);
}

inline bool PushFocus(SDL_Window* window, bool gained) {
  return PushWindowEvent(window,
                         gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

inline bool PushKey(SDL_Window* window, SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(window);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(scancode);
  // Letters and digits carry their character, as with a standard layout.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    e.key.keysym.sym = SDLK_a + (scancode - SDL_SCANCODE_A);
  } else if (scancode == SDL_SCANCODE_SPACE) {
    e.key.keysym.sym = SDLK_SPACE;
  }
  return PushEvent(e);
}

// Entered text, as an input method delivers it (cut to SDL's 31 bytes).
inline bool PushText(SDL_Window* window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(window);
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  return PushEvent(e);
}

inline bool PushMouseMove(SDL_Window* window, int x, int y, int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return PushEvent(e);
}

inline bool PushMouseButton(SDL_Window* window, uint8_t button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(window);
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return PushEvent(e);
}

inline bool PushWheel(SDL_Window* window, int steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SDL_GetWindowID(window);
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return PushEvent(e);
}

// A virtual game controller with the standard layout (buttons and axes
// numbered as SDL_GameControllerButton and SDL_GameControllerAxis), or a
// plain joystick with 4 axes, 14 buttons and a hat. The USB ids choose
// the kind SDL reports (e.g. 0x054C/0x05C4 a PS4 pad, 0x045E/0x02EA an
// Xbox One pad). Detached when destroyed.
class VirtualPad {
 public:
  explicit VirtualPad(bool gameController, uint16_t vendor = 0, uint16_t product = 0) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = gameController ? SDL_CONTROLLER_AXIS_MAX : 4;
    desc.nbuttons = gameController ? SDL_CONTROLLER_BUTTON_MAX : 14;
    desc.nhats = gameController ? 0 : 1;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    joystick_ = SDL_JoystickOpen(index);
  }
  ~VirtualPad() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return joystick_ != nullptr; }
  void Button(int button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
  void Hat(uint8_t value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }

 private:
  SDL_JoystickID instance_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace native::testsupport

namespace native::testsupport {

// Hides a shown window and drains the focus change that follows. SDL
// gives every window it shows the focus when no window manager runs, and
// other test programs showing theirs take it away again; a hidden window
// sees no such changes.
inline void HideWindow(SDL_Window* window) {
  SDL_HideWindow(window);
  for (int i = 0; i < 200 && SDL_GetKeyboardFocus() == window; ++i) {
    SDL_PumpEvents();
    SDL_Delay(5);
  }
}

}  // namespace native::testsupport
