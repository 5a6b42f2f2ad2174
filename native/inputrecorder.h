#pragma once
// The player's input as the window pump takes it, handed on one event at a
// time for a recording: keys (auto-repeats left out: the held key repeats
// again when the recording is played), pad buttons, pointer moves and mouse
// button presses. Window, focus and other events are not the player's
// input and are not handed on. Main thread only (the pump's).

#include <cstdint>
#include <functional>

namespace native {

struct RecordedInput {
  enum Kind : uint8_t {
    kKeyDown,
    kKeyUp,
    kPadDown,
    kPadUp,
    kPointerMove,
    kPointerDown,
    kPointerUp
  };
  Kind kind = kKeyDown;
  // The key's scancode (native/scancode.h numbering), the pad button (as
  // SDL_GameControllerButton) or the mouse button (1 left, 2 middle, 3 right).
  uint32_t code = 0;
  // The pointer's point in the window's client area, in pixels.
  int x = 0;
  int y = 0;
};

class InputRecorder {
 public:
  // `sink` is called from the pump, for as long as the recorder lives.
  explicit InputRecorder(std::function<void(const RecordedInput&)> sink);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

 private:
  int listener_ = -1;
};

}  // namespace native
