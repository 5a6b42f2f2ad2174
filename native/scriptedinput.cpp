#include "native/scriptedinput.h"

#include <SDL.h>

namespace native {
namespace {

bool Push(SDL_Event event) { return SDL_PushEvent(&event) == 1; }

}  // namespace

ScriptedInput::ScriptedInput(SDL_Window* window) : window_(window) {
  // Without the real focus SDL drops a pad's presses; the script's pad is
  // the window's whatever has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "scripted pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index >= 0) {
    padInstance_ = SDL_JoystickGetDeviceInstanceID(index);
    pad_ = SDL_JoystickOpen(index);
  }
  if (pad_ == nullptr) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

ScriptedInput::~ScriptedInput() {
  if (pad_ == nullptr) return;
  SDL_JoystickClose(pad_);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == padInstance_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void ScriptedInput::Focus() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window_);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(e);
}

void ScriptedInput::Key(uint32_t scancode, bool down) {
  Focus();
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(window_);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  const auto code = static_cast<SDL_Scancode>(scancode);
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  Push(e);
}

void ScriptedInput::PointerMove(int x, int y) {
  Focus();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window_);
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = x - lastX_;
  e.motion.yrel = y - lastY_;
  lastX_ = x;
  lastY_ = y;
  Push(e);
}

void ScriptedInput::PointerButton(uint8_t button, bool down, int x, int y) {
  Focus();
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(window_);
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  lastX_ = x;
  lastY_ = y;
  Push(e);
}

void ScriptedInput::PadButton(int button, bool down) {
  if (pad_ != nullptr) SDL_JoystickSetVirtualButton(pad_, button, down ? 1 : 0);
}

}  // namespace native
