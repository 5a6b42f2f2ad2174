#pragma once
// Keyboard and mouse input on SDL2: the engine's key-code numbering (the
// set-1 scan code of a key in the main block and keypad, 0x5E to 0x9C for
// the rest) from SDL scancodes and the keyboard layout, the mouse button
// numbering, and a queue that collects the input events of our windows
// between two frames. Main thread only, like the window pump that feeds it.

#include <cstdint>
#include <vector>

union SDL_Event;

namespace native {

// Number of engine key codes (0 to 156); code 0 means no key.
inline constexpr int kKeyCodeCount = 157;

// Keyboard layouts whose keys get codes of their own.
enum class KeyboardLayout : uint8_t {
  kOther,
  kUnitedStates,
  kJapanese,
  kGerman,
  kFrench,
};

// The layout of the current keymap (needs SDL video; kOther without it).
KeyboardLayout GetKeyboardLayout();

// An input event of one of our windows, reduced to what the devices need.
struct InputEvent {
  enum Kind : uint8_t {
    kKeyDown,      // code = engine key code (never 0)
    kKeyUp,        // code = engine key code (never 0)
    kMouseMove,    // dx, dy: movement; x, y: pointer in client pixels
    kMouseDown,    // code = mouse button index; x, y: pointer in client pixels
    kMouseUp,      // likewise
    kMouseWheel,   // wheel: steps, positive away from the user
    kFocusGained,  // a window of ours took the keyboard focus
    kFocusLost,    // it lost the focus
  };
  Kind kind = kKeyDown;
  uint8_t code = 0;
  float x = 0.0f, y = 0.0f;
  float dx = 0.0f, dy = 0.0f;
  float wheel = 0.0f;
};

// Collects keyboard, mouse and focus events from the window pump until
// they are taken. Key repeats sent by the system are dropped (the devices
// make their own repeat) and so are keys without a code.
class InputEventQueue {
 public:
  InputEventQueue();
  ~InputEventQueue();
  InputEventQueue(const InputEventQueue&) = delete;
  InputEventQueue& operator=(const InputEventQueue&) = delete;

  // The events since the last call, oldest first.
  std::vector<InputEvent> Take();
  // The layout key codes are worked out with; found again when the
  // system's keymap changes.
  KeyboardLayout GetLayout() const { return layout_; }

 private:
  void OnEvent(const SDL_Event& event);

  int listenerId_ = 0;
  KeyboardLayout layout_ = KeyboardLayout::kOther;
  std::vector<InputEvent> events_;
};

// True when one of the process's windows has the keyboard focus.
bool HasKeyboardFocus();
// Pointer position relative to the window with the mouse focus, in client
// pixels; false when no window of ours has it.
bool GetPointerPosition(float* x, float* y);

}  // namespace native
