#pragma once
// Controller input of the platform client: connected controllers by
// handle, named action sets whose digital and analog actions are read per
// controller, and the controller's kind. Backed by SDL game controllers;
// the one action set, "InGameControls", binds its actions to the standard
// controller layout:
//   "Up" "Down" "Left" "Right"   d-pad
//   "Confirm" south face button, "Cancel" east, "Accelerate" west,
//   "ShowDetail" north, "Start" start, "CallFunction" back,
//   "Left1" / "Right1" shoulders, "Left2" / "Right2" triggers pushed past
//   half way, "Switch" / "Reset" stick presses;
//   "LeftStick" / "RightStick" analog sticks (y grows upward),
//   "TouchPad" is known but never active.
// Every call answers nothing (0, empty or inactive data) unless the client
// and its input interface are initialised (platformclient.h). Main thread
// only.

#include <cstdint>

namespace native::client {

using InputHandle = uint64_t;  // a connected controller; 0 none
using InputActionSetHandle = uint64_t;
using InputDigitalActionHandle = uint64_t;
using InputAnalogActionHandle = uint64_t;

inline constexpr int kMaxInputControllers = 16;

// Controller kinds.
enum InputType : int {
  kInputTypeUnknown = 0,
  kInputTypeClientController = 1,  // the platform's own controller
  kInputTypeXbox360 = 2,
  kInputTypeXboxOne = 3,
  kInputTypeGenericGamepad = 4,
  kInputTypePS4 = 5,
  kInputTypeAppleMFi = 6,
  kInputTypeAndroid = 7,
  kInputTypeSwitchJoyConPair = 8,
  kInputTypeSwitchJoyConSingle = 9,
  kInputTypeSwitchPro = 10,
  kInputTypeMobileTouch = 11,
  kInputTypePS3 = 12,
  kInputTypePS5 = 13,
};

struct InputDigitalActionData {
  bool state = false;   // pressed
  bool active = false;  // the action is in the controller's active set
};

struct InputAnalogActionData {
  float x = 0.0f, y = 0.0f;  // [-1, 1], y grows upward
  bool active = false;
};

// Fills `handles` (kMaxInputControllers entries) with the connected
// controllers, in connection order, 0 in the unused entries; returns how
// many there are. Also brings every controller's state up to date.
int GetConnectedControllers(InputHandle* handles);
// 0 for an unknown name.
InputActionSetHandle GetActionSetHandle(const char* name);
// Makes the set the controller's active one; unknown handles are ignored.
void ActivateActionSet(InputHandle controller, InputActionSetHandle set);
InputDigitalActionHandle GetDigitalActionHandle(const char* name);
InputDigitalActionData GetDigitalActionData(InputHandle controller,
                                            InputDigitalActionHandle action);
InputAnalogActionHandle GetAnalogActionHandle(const char* name);
InputAnalogActionData GetAnalogActionData(InputHandle controller, InputAnalogActionHandle action);
// kInputTypeUnknown for an unknown handle.
InputType GetInputTypeForHandle(InputHandle controller);

// Lets go of every controller; the next GetConnectedControllers opens
// them again. For the input interface's shutdown.
void CloseControllers();

}  // namespace native::client
