#include "native/inputpad.h"

#include <algorithm>

#include "native/inputpad_internal.h"

namespace native {

namespace {
constexpr float kDeadZone = 0.1f;
}

float AxisWithDeadZone(int16_t value) {
  float v = std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
  float magnitude = v < 0.0f ? -v : v;
  if (magnitude <= kDeadZone) return 0.0f;
  float scaled = (magnitude - kDeadZone) / (1.0f - kDeadZone);
  return v < 0.0f ? -scaled : scaled;
}

JoystickReader::JoystickReader() { subsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

JoystickReader::~JoystickReader() {
  Close();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void JoystickReader::Close() {
  if (controller_) {
    SDL_GameControllerClose(controller_);
  } else if (joystick_) {
    SDL_JoystickClose(joystick_);
  }
  controller_ = nullptr;
  joystick_ = nullptr;
}

bool JoystickReader::Read(JoystickState* state) {
  if (!subsystem_) return false;
  SDL_GameControllerUpdate();  // also updates plain joysticks
  if (joystick_ && !SDL_JoystickGetAttached(joystick_)) Close();
  if (!joystick_ && SDL_NumJoysticks() > 0) {
    if (SDL_IsGameController(0)) {
      controller_ = SDL_GameControllerOpen(0);
      joystick_ = controller_ ? SDL_GameControllerGetJoystick(controller_) : nullptr;
    } else {
      joystick_ = SDL_JoystickOpen(0);
    }
  }
  if (!joystick_) return false;

  JoystickState s;
  if (controller_) {
    s.gameController = true;
    auto axis = [&](SDL_GameControllerAxis a) {
      return AxisWithDeadZone(SDL_GameControllerGetAxis(controller_, a));
    };
    s.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    s.leftY = axis(SDL_CONTROLLER_AXIS_LEFTY);
    s.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightY = axis(SDL_CONTROLLER_AXIS_RIGHTY);
    s.leftTrigger = std::max(0.0f, axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.rightTrigger = std::max(0.0f, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b) {
      if (SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(b))) {
        s.buttons |= 1u << b;
      }
    }
  } else {
    int axes = SDL_JoystickNumAxes(joystick_);
    float* sticks[] = {&s.leftX, &s.leftY, &s.rightX, &s.rightY};
    for (int a = 0; a < 4 && a < axes; ++a)
      *sticks[a] = AxisWithDeadZone(SDL_JoystickGetAxis(joystick_, a));
    if (SDL_JoystickNumHats(joystick_) > 0) s.hat = SDL_JoystickGetHat(joystick_, 0);
    int buttons = std::min(SDL_JoystickNumButtons(joystick_), 32);
    for (int b = 0; b < buttons; ++b) {
      if (SDL_JoystickGetButton(joystick_, b)) s.buttons |= 1u << b;
    }
  }
  *state = s;
  return true;
}

}  // namespace native
