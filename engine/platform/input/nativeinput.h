#pragma once
// The engine's default input devices, on the platform layer: the first
// game controller or joystick, the system mouse and the system keyboard
// of the game window. Keyboard and mouse follow the window's events and
// report nothing while the window is in the background.

#include <memory>

#include "engine/math/size2.h"
#include "engine/platform/input/inputdevice.h"

namespace native {
class InputEventQueue;
class JoystickReader;
struct JoystickState;
}  // namespace native

namespace dav {

class NativeInputDeviceManager : public InputDeviceManager {
 public:
  NativeInputDeviceManager(Window* window, const math::Size2& designSize);
  Window* GetWindow() const { return window_; }
  const math::Size2& GetDesignSize() const { return designSize_; }

 private:
  Window* window_;
  math::Size2 designSize_;
};

// One pad: count 1, type 0.
class NativePadDevice : public PadDevice {
 public:
  explicit NativePadDevice(NativeInputDeviceManager* manager);
  ~NativePadDevice() override;
  void Update(float frames) override;
  int GetCount() override { return 1; }
  int GetType(int) override { return 0; }
  const PadState& GetState(int index) override;

  // Engine pad buttons of a reading: the standard layout for devices SDL
  // knows, otherwise raw buttons 0-3 face left/bottom/right/top, 4/5
  // L1/R1, 6/7 L2/R2, 9 start, 10/11 stick presses, 13 select, and the
  // first hat as the d-pad.
  static uint32_t ButtonsOf(const native::JoystickState& state);

 private:
  std::unique_ptr<native::JoystickReader> reader_;
  PadState state_;
};

class NativeMouseDevice : public MouseDevice {
 public:
  explicit NativeMouseDevice(NativeInputDeviceManager* manager);
  ~NativeMouseDevice() override;
  void Update(float frames) override;
  int GetCount() override { return count_; }
  const MouseInputState& GetState(int index) override;

 private:
  void ToDesign(float client[2]) const;

  Window* window_ = nullptr;
  math::Size2 designSize_;
  int count_ = 0;
  std::unique_ptr<native::InputEventQueue> events_;
  bool foreground_ = false;
  uint32_t down_ = 0;         // buttons down after the events so far
  float client_[2] = {0, 0};  // pointer in client pixels at the last event
  MouseInputState state_;
};

class NativeKeyboardDevice : public KeyboardDevice {
 public:
  explicit NativeKeyboardDevice(NativeInputDeviceManager* manager);
  ~NativeKeyboardDevice() override;
  void Update(float frames) override;
  int GetCount() override { return count_; }
  const KeyboardState& GetState(int index) override;

 private:
  int count_ = 0;
  std::unique_ptr<native::InputEventQueue> events_;
  bool foreground_ = false;
  uint8_t down_[kKeyCodeCount] = {};
  KeyboardState state_;
};

}  // namespace dav
