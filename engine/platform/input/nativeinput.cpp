#include "engine/platform/input/nativeinput.h"

#include "engine/platform/window.h"
#include "native/input.h"
#include "native/inputpad.h"

namespace dav {

NativeInputDeviceManager::NativeInputDeviceManager(Window* window, const math::Size2& designSize)
    : window_(window), designSize_(designSize) {}

// ---- Pad -------------------------------------------------------------------

NativePadDevice::NativePadDevice(NativeInputDeviceManager*)
    : reader_(std::make_unique<native::JoystickReader>()) {}

NativePadDevice::~NativePadDevice() = default;

const PadState& NativePadDevice::GetState(int index) {
  static const PadState empty;
  return index == 0 ? state_ : empty;
}

uint32_t NativePadDevice::ButtonsOf(const native::JoystickState& s) {
  uint32_t out = 0;
  auto set = [&](int bit) { out |= 1u << bit; };
  if (s.gameController) {
    static constexpr struct {
      int button;
      int bit;
    } kMap[] = {
        {SDL_CONTROLLER_BUTTON_A, kPadFaceBottom},    {SDL_CONTROLLER_BUTTON_B, kPadFaceRight},
        {SDL_CONTROLLER_BUTTON_X, kPadFaceLeft},      {SDL_CONTROLLER_BUTTON_Y, kPadFaceTop},
        {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},     {SDL_CONTROLLER_BUTTON_START, kPadStart},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadL3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadR3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR1},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    };
    for (const auto& m : kMap) {
      if ((s.buttons >> m.button) & 1u) set(m.bit);
    }
    if (s.leftTrigger > 0.5f) set(kPadL2);
    if (s.rightTrigger > 0.5f) set(kPadR2);
  } else {
    static constexpr int kRaw[14] = {
        kPadFaceLeft, kPadFaceBottom, kPadFaceRight, kPadFaceTop, kPadL1, kPadR1,    kPadL2, kPadR2,
        -1,           kPadStart,      kPadL3,        kPadR3,      -1,     kPadSelect};
    for (int b = 0; b < 14; ++b) {
      if (kRaw[b] >= 0 && ((s.buttons >> b) & 1u)) set(kRaw[b]);
    }
    if (s.hat & SDL_HAT_UP) set(kPadUp);
    if (s.hat & SDL_HAT_RIGHT) set(kPadRight);
    if (s.hat & SDL_HAT_DOWN) set(kPadDown);
    if (s.hat & SDL_HAT_LEFT) set(kPadLeft);
  }
  return out;
}

void NativePadDevice::Update(float frames) {
  state_.BeginFrame(true);
  native::JoystickState reading;
  // Without a device, or when it was unplugged, the frame ends cleared.
  if (!reader_->Read(&reading)) return;
  state_.SetLeftStick(reading.leftX, reading.leftY);
  state_.SetRightStick(reading.rightX, reading.rightY);
  state_.held = ButtonsOf(reading);
  if (rightStickDpad) state_.RightStickToDpad(stickThreshold);
  if (leftStickDpad) state_.LeftStickToDpad(stickThreshold);
  state_.UpdateRepeat(frames, repeatDelay, repeatInterval);
}

// ---- Mouse -----------------------------------------------------------------

NativeMouseDevice::NativeMouseDevice(NativeInputDeviceManager* manager)
    : window_(manager ? manager->GetWindow() : nullptr),
      designSize_(manager ? manager->GetDesignSize() : math::Size2{}) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;  // no mouse to read
  count_ = 1;
  events_ = std::make_unique<native::InputEventQueue>();
  foreground_ = native::HasKeyboardFocus();
  if (native::GetPointerPosition(&client_[0], &client_[1])) {
    float p[2] = {client_[0], client_[1]};
    ToDesign(p);
    state_.SetPosition(p[0], p[1], 0.0f);
  }
}

NativeMouseDevice::~NativeMouseDevice() = default;

const MouseInputState& NativeMouseDevice::GetState(int index) {
  static const MouseInputState empty;
  return index >= 0 && index < count_ ? state_ : empty;
}

void NativeMouseDevice::ToDesign(float point[2]) const {
  if (window_) ClientToVirtual(*window_, point, designSize_);
}

void NativeMouseDevice::Update(float frames) {
  if (count_ == 0) return;
  state_.BeginFrame(false);
  const bool inside = state_.position[0] >= 0.0f && state_.position[0] <= designSize_.width &&
                      state_.position[1] >= 0.0f && state_.position[1] <= designSize_.height;
  float delta[3] = {0.0f, 0.0f, 0.0f};
  bool moved = false;
  bool buttonEvent = false;
  uint32_t pressed = 0;  // presses of this frame, held for it even when let go again
  for (const native::InputEvent& e : events_->Take()) {
    switch (e.kind) {
      case native::InputEvent::kFocusGained:
        foreground_ = true;
        break;
      case native::InputEvent::kFocusLost:
        foreground_ = false;
        break;
      case native::InputEvent::kMouseMove:
        if (!foreground_) break;
        delta[0] += e.dx;
        delta[1] += e.dy;
        client_[0] = e.x;
        client_[1] = e.y;
        moved = true;
        break;
      case native::InputEvent::kMouseWheel:
        if (!foreground_ || !inside) break;
        delta[2] += e.wheel;
        moved = true;
        break;
      case native::InputEvent::kMouseDown:
        if (!foreground_ || !inside) break;
        down_ |= 1u << e.code;
        pressed |= 1u << e.code;
        client_[0] = e.x;
        client_[1] = e.y;
        buttonEvent = true;
        break;
      case native::InputEvent::kMouseUp:
        // A release always counts, so that no button stays stuck.
        down_ &= ~(1u << e.code);
        if (foreground_) {
          client_[0] = e.x;
          client_[1] = e.y;
          buttonEvent = true;
        }
        break;
      default:
        break;
    }
  }
  state_.held = down_ | pressed;
  state_.SetDelta(delta[0], delta[1], delta[2]);
  if (buttonEvent || moved) {
    float p[2] = {client_[0], client_[1]};
    ToDesign(p);
    state_.SetPosition(p[0], p[1], state_.position[2] + delta[2]);
  }
  state_.UpdateRepeat(frames, repeatDelay, repeatInterval);
}

// ---- Keyboard --------------------------------------------------------------

NativeKeyboardDevice::NativeKeyboardDevice(NativeInputDeviceManager*) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;  // no keyboard to read
  count_ = 1;
  events_ = std::make_unique<native::InputEventQueue>();
  foreground_ = native::HasKeyboardFocus();
}

NativeKeyboardDevice::~NativeKeyboardDevice() = default;

const KeyboardState& NativeKeyboardDevice::GetState(int index) {
  static const KeyboardState empty;
  return index >= 0 && index < count_ ? state_ : empty;
}

void NativeKeyboardDevice::Update(float frames) {
  if (count_ == 0) return;
  state_.BeginFrame(true);
  uint8_t pressed[kKeyCodeCount] = {};  // presses of this frame
  for (const native::InputEvent& e : events_->Take()) {
    switch (e.kind) {
      case native::InputEvent::kFocusGained:
        foreground_ = true;
        break;
      case native::InputEvent::kFocusLost:
        // In the background the keyboard reports no keys.
        foreground_ = false;
        for (uint8_t& d : down_) d = 0;
        break;
      case native::InputEvent::kKeyDown:
        if (!foreground_ || e.code >= kKeyCodeCount) break;
        down_[e.code] = 1;
        pressed[e.code] = 1;
        break;
      case native::InputEvent::kKeyUp:
        if (e.code < kKeyCodeCount) down_[e.code] = 0;
        break;
      default:
        break;
    }
  }
  // A key pressed while the window had the focus is that frame's press
  // even when the focus went later in the frame: the player pressed it.
  // The focus going released every key (no key is held in the
  // background).
  for (int code = 1; code < kKeyCodeCount; ++code) {
    if (down_[code] || pressed[code]) state_.SetKey(code, true);
  }
  state_.UpdateRepeat(frames, repeatDelay, repeatInterval);
}

}  // namespace dav
