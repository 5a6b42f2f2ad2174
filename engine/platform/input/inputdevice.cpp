#include "engine/platform/input/inputdevice.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/platform/input/nativeinput.h"

namespace dav {

namespace {

struct Devices {
  std::unique_ptr<NativeInputDeviceManager> manager;
  std::vector<InputDevice*> registered;
  PadDeviceFactory padFactory;
  std::unique_ptr<PadDevice> pad;
  std::unique_ptr<MouseDevice> mouse;
  std::unique_ptr<KeyboardDevice> keyboard;
};

Devices& D() {
  static Devices devices;
  return devices;
}

}  // namespace

InputDeviceManager* CreateInputDeviceManager(Window* window, const math::Size2& designSize) {
  Devices& d = D();
  if (!d.manager) d.manager = std::make_unique<NativeInputDeviceManager>(window, designSize);
  return d.manager.get();
}

InputDeviceManager* GetInputDeviceManager() { return D().manager.get(); }

void DestroyInputDevices() {
  Devices& d = D();
  d.registered.clear();
  d.pad.reset();
  d.mouse.reset();
  d.keyboard.reset();
  d.padFactory = nullptr;
  d.manager.reset();
}

void RegisterInputDevice(InputDevice* device) {
  Devices& d = D();
  if (d.manager && device) d.registered.push_back(device);
}

void UpdateInputDevices(float frames) {
  Devices& d = D();
  if (d.manager) d.manager->Update(frames);
  // By index: a device may register another while it updates.
  for (size_t i = 0; i < d.registered.size(); ++i) d.registered[i]->Update(frames);
}

void SetPadDeviceFactory(PadDeviceFactory factory) { D().padFactory = std::move(factory); }

PadDevice* GetPadDevice() {
  Devices& d = D();
  if (!d.pad) {
    PadDevice* made = nullptr;
    if (d.padFactory) {
      PadDeviceFactory factory = std::move(d.padFactory);
      d.padFactory = nullptr;
      made = factory();
    }
    if (!made) made = new NativePadDevice(d.manager.get());
    d.pad.reset(made);
    RegisterInputDevice(made);
  }
  return d.pad.get();
}

int GetPadCount() { return GetPadDevice()->GetCount(); }
int GetPadType(int index) { return GetPadDevice()->GetType(index); }
const PadState& GetPadState(int index) { return GetPadDevice()->GetState(index); }
void SetPadRightStickDpad(bool enabled) { GetPadDevice()->rightStickDpad = enabled; }
void SetPadLeftStickDpad(bool enabled) { GetPadDevice()->leftStickDpad = enabled; }
bool IsPadRightStickDpad() { return GetPadDevice()->rightStickDpad; }
bool IsPadLeftStickDpad() { return GetPadDevice()->leftStickDpad; }
void SetPadStickThreshold(float threshold) { GetPadDevice()->stickThreshold = threshold; }
void SetPadRepeatDelay(float frames) { GetPadDevice()->repeatDelay = frames; }
void SetPadRepeatInterval(float frames) { GetPadDevice()->repeatInterval = frames; }

MouseDevice* GetMouseDevice() {
  Devices& d = D();
  if (!d.mouse) {
    d.mouse = std::make_unique<NativeMouseDevice>(d.manager.get());
    RegisterInputDevice(d.mouse.get());
  }
  return d.mouse.get();
}

const MouseInputState& GetMouseState(int index) { return GetMouseDevice()->GetState(index); }
void SetMouseRepeatDelay(float frames) { GetMouseDevice()->repeatDelay = frames; }
void SetMouseRepeatInterval(float frames) { GetMouseDevice()->repeatInterval = frames; }

KeyboardDevice* GetKeyboardDevice() {
  Devices& d = D();
  if (!d.keyboard) {
    d.keyboard = std::make_unique<NativeKeyboardDevice>(d.manager.get());
    RegisterInputDevice(d.keyboard.get());
  }
  return d.keyboard.get();
}

const KeyboardState& GetKeyboardState(int index) { return GetKeyboardDevice()->GetState(index); }
void SetKeyboardRepeatDelay(float frames) { GetKeyboardDevice()->repeatDelay = frames; }
void SetKeyboardRepeatInterval(float frames) { GetKeyboardDevice()->repeatInterval = frames; }

}  // namespace dav
