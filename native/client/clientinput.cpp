#include "native/client/clientinput.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "native/client/platformclient.h"

namespace native::client {

namespace {

constexpr InputActionSetHandle kInGameControls = 1;

// How a digital action reads the controller.
struct DigitalAction {
  const char* name;
  int button;   // SDL_GameControllerButton, or -1
  int trigger;  // SDL_GameControllerAxis of a trigger, or -1
};
constexpr DigitalAction kDigitalActions[] = {
    {"Up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1},
    {"Down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1},
    {"Left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1},
    {"Right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1},
    {"Confirm", SDL_CONTROLLER_BUTTON_A, -1},
    {"Cancel", SDL_CONTROLLER_BUTTON_B, -1},
    {"Accelerate", SDL_CONTROLLER_BUTTON_X, -1},
    {"ShowDetail", SDL_CONTROLLER_BUTTON_Y, -1},
    {"Start", SDL_CONTROLLER_BUTTON_START, -1},
    {"CallFunction", SDL_CONTROLLER_BUTTON_BACK, -1},
    {"Left1", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1},
    {"Right1", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1},
    {"Left2", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {"Right2", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
    {"Switch", SDL_CONTROLLER_BUTTON_LEFTSTICK, -1},
    {"Reset", SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1},
};

// Analog actions: the x and y axes of a stick, or none (never active).
struct AnalogAction {
  const char* name;
  int xAxis;
  int yAxis;
};
constexpr AnalogAction kAnalogActions[] = {
    {"TouchPad", -1, -1},
    {"LeftStick", SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY},
    {"RightStick", SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY},
};

struct Controller {
  SDL_GameController* controller;
  InputHandle handle;  // instance id + 1
  InputActionSetHandle activeSet;
};

struct State {
  bool subsystem = false;
  std::vector<Controller> controllers;  // in connection order
};

State& S() {
  static State state;
  return state;
}

bool Ready() {
  InputInterface* input = Input();
  if (input && input->IsInitialized()) return true;
  CloseControllers();
  return false;
}

Controller* Find(InputHandle handle) {
  if (handle == 0 || !Ready()) return nullptr;
  for (Controller& c : S().controllers) {
    if (c.handle == handle) return &c;
  }
  return nullptr;
}

template <typename T, size_t N>
uint64_t HandleByName(const T (&list)[N], const char* name) {
  if (!name || !Ready()) return 0;
  for (size_t i = 0; i < N; ++i) {
    if (std::strcmp(list[i].name, name) == 0) return i + 1;
  }
  return 0;
}

float Axis(SDL_GameController* controller, int axis) {
  float v = static_cast<float>(
                SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis))) /
            32767.0f;
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

int GetConnectedControllers(InputHandle* handles) {
  if (handles) std::memset(handles, 0, sizeof(InputHandle) * kMaxInputControllers);
  if (!Ready()) return 0;
  State& s = S();
  if (!s.subsystem) {
    s.subsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!s.subsystem) return 0;
  }
  SDL_GameControllerUpdate();
  for (auto it = s.controllers.begin(); it != s.controllers.end();) {
    if (!SDL_GameControllerGetAttached(it->controller)) {
      SDL_GameControllerClose(it->controller);
      it = s.controllers.erase(it);
    } else {
      ++it;
    }
  }
  const int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices && s.controllers.size() < kMaxInputControllers; ++i) {
    // Called every frame: a device already open is not looked up in the
    // controller mappings again (a search through all of them).
    InputHandle handle = static_cast<InputHandle>(SDL_JoystickGetDeviceInstanceID(i)) + 1;
    bool known = false;
    for (const Controller& c : s.controllers) known = known || c.handle == handle;
    if (known || !SDL_IsGameController(i)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(i);
    if (controller) s.controllers.push_back(Controller{controller, handle, 0});
  }
  int count = static_cast<int>(s.controllers.size());
  if (handles) {
    for (int i = 0; i < count; ++i) handles[i] = s.controllers[static_cast<size_t>(i)].handle;
  }
  return count;
}

InputActionSetHandle GetActionSetHandle(const char* name) {
  if (!name || !Ready()) return 0;
  return std::strcmp(name, "InGameControls") == 0 ? kInGameControls : 0;
}

void ActivateActionSet(InputHandle controller, InputActionSetHandle set) {
  Controller* c = Find(controller);
  if (c && (set == kInGameControls || set == 0)) c->activeSet = set;
}

InputDigitalActionHandle GetDigitalActionHandle(const char* name) {
  return HandleByName(kDigitalActions, name);
}

InputDigitalActionData GetDigitalActionData(InputHandle controller,
                                            InputDigitalActionHandle action) {
  InputDigitalActionData data;
  Controller* c = Find(controller);
  if (!c || c->activeSet != kInGameControls || action == 0 || action > std::size(kDigitalActions)) {
    return data;
  }
  const DigitalAction& a = kDigitalActions[action - 1];
  data.active = true;
  if (a.button >= 0) {
    data.state = SDL_GameControllerGetButton(c->controller,
                                             static_cast<SDL_GameControllerButton>(a.button)) != 0;
  } else {
    data.state = Axis(c->controller, a.trigger) > 0.5f;
  }
  return data;
}

InputAnalogActionHandle GetAnalogActionHandle(const char* name) {
  return HandleByName(kAnalogActions, name);
}

InputAnalogActionData GetAnalogActionData(InputHandle controller, InputAnalogActionHandle action) {
  InputAnalogActionData data;
  Controller* c = Find(controller);
  if (!c || c->activeSet != kInGameControls || action == 0 || action > std::size(kAnalogActions)) {
    return data;
  }
  const AnalogAction& a = kAnalogActions[action - 1];
  if (a.xAxis < 0) return data;
  data.active = true;
  data.x = Axis(c->controller, a.xAxis);
  data.y = -Axis(c->controller, a.yAxis);  // the controller's y grows downward
  return data;
}

InputType GetInputTypeForHandle(InputHandle controller) {
  Controller* c = Find(controller);
  if (!c) return kInputTypeUnknown;
  switch (SDL_GameControllerGetType(c->controller)) {
    case SDL_CONTROLLER_TYPE_XBOX360:
      return kInputTypeXbox360;
    case SDL_CONTROLLER_TYPE_XBOXONE:
      return kInputTypeXboxOne;
    case SDL_CONTROLLER_TYPE_PS3:
      return kInputTypePS3;
    case SDL_CONTROLLER_TYPE_PS4:
      return kInputTypePS4;
    case SDL_CONTROLLER_TYPE_PS5:
      return kInputTypePS5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
      return kInputTypeSwitchPro;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
      return kInputTypeSwitchJoyConSingle;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
      return kInputTypeSwitchJoyConPair;
    default:
      // Any other device with a known layout is a plain gamepad.
      return kInputTypeGenericGamepad;
  }
}

void CloseControllers() {
  State& s = S();
  for (Controller& c : s.controllers) SDL_GameControllerClose(c.controller);
  s.controllers.clear();
  if (s.subsystem) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s.subsystem = false;
  }
}

}  // namespace native::client
