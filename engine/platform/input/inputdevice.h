#pragma once
// Input devices and the process-wide device list. Every device is updated
// once per frame, in registration order, with the elapsed time in frames
// of 1/59.94 s. The pad, mouse and keyboard are singletons made on first
// use (the pad through a factory when one is set) and registered then.
// Main thread only; nothing here is locked.

#include <functional>

#include "engine/math/size2.h"
#include "engine/platform/input/inputstate.h"

namespace dav {

class Window;

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual void Update(float /*frames*/) {}
};

class PadDevice : public InputDevice {
 public:
  virtual int GetCount() = 0;
  // 0 unknown; other values are the kinds a platform pad reports.
  virtual int GetType(int index) = 0;
  virtual const PadState& GetState(int index) = 0;

  // Settings shared by every pad device.
  bool rightStickDpad = false;
  bool leftStickDpad = false;
  float stickThreshold = 0.5f;
  float repeatDelay = 20.0f;
  float repeatInterval = 4.0f;
};

class MouseDevice : public InputDevice {
 public:
  virtual int GetCount() = 0;
  // An index outside 0 to count - 1 gives a shared empty state.
  virtual const MouseInputState& GetState(int index) = 0;

  float repeatDelay = 20.0f;
  float repeatInterval = 4.0f;
};

class KeyboardDevice : public InputDevice {
 public:
  virtual int GetCount() = 0;
  // An index outside 0 to count - 1 gives a shared empty state.
  virtual const KeyboardState& GetState(int index) = 0;

  float repeatDelay = 20.0f;
  float repeatInterval = 4.0f;
};

class InputDeviceManager {
 public:
  virtual ~InputDeviceManager() = default;
  virtual void Update(float /*frames*/) {}
};

// Creates the device manager for the window (input is mapped to the
// design size); returns the existing one when called again.
InputDeviceManager* CreateInputDeviceManager(Window* window, const math::Size2& designSize);
// Null before creation.
InputDeviceManager* GetInputDeviceManager();
// Destroys the device singletons, the factory and the manager and
// empties the device list (shutdown; tests start afresh with it).
void DestroyInputDevices();

// Appends a device to the list updated every frame; no effect before the
// manager exists. The caller keeps ownership.
void RegisterInputDevice(InputDevice* device);
// The manager's update, then every registered device's, in order.
void UpdateInputDevices(float frames);

using PadDeviceFactory = std::function<PadDevice*()>;
// Stored until the pad singleton is first made.
void SetPadDeviceFactory(PadDeviceFactory factory);
// The pad singleton: made by the factory when one is set (which is then
// dropped), otherwise the engine's own pad device.
PadDevice* GetPadDevice();
int GetPadCount();
int GetPadType(int index);
const PadState& GetPadState(int index);
void SetPadRightStickDpad(bool enabled);
void SetPadLeftStickDpad(bool enabled);
bool IsPadRightStickDpad();
bool IsPadLeftStickDpad();
void SetPadStickThreshold(float threshold);
void SetPadRepeatDelay(float frames);
void SetPadRepeatInterval(float frames);

MouseDevice* GetMouseDevice();
const MouseInputState& GetMouseState(int index);
void SetMouseRepeatDelay(float frames);
void SetMouseRepeatInterval(float frames);

KeyboardDevice* GetKeyboardDevice();
const KeyboardState& GetKeyboardState(int index);
void SetKeyboardRepeatDelay(float frames);
void SetKeyboardRepeatInterval(float frames);

}  // namespace dav
