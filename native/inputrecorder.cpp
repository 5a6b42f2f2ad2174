#include "native/inputrecorder.h"

#include <SDL.h>

#include <utility>

#include "native/window.h"

namespace native {

InputRecorder::InputRecorder(std::function<void(const RecordedInput&)> sink) {
  listener_ = AddEventListener([sink = std::move(sink)](const SDL_Event& event) {
    RecordedInput input;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (event.key.repeat != 0) return;
        input.kind = event.type == SDL_KEYDOWN ? RecordedInput::kKeyDown : RecordedInput::kKeyUp;
        input.code = static_cast<uint32_t>(event.key.keysym.scancode);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        input.kind = event.type == SDL_CONTROLLERBUTTONDOWN ? RecordedInput::kPadDown
                                                            : RecordedInput::kPadUp;
        input.code = event.cbutton.button;
        break;
      case SDL_MOUSEMOTION:
        input.kind = RecordedInput::kPointerMove;
        input.x = event.motion.x;
        input.y = event.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        input.kind = event.type == SDL_MOUSEBUTTONDOWN ? RecordedInput::kPointerDown
                                                       : RecordedInput::kPointerUp;
        input.code = event.button.button;
        input.x = event.button.x;
        input.y = event.button.y;
        break;
      default:
        return;
    }
    sink(input);
  });
}

InputRecorder::~InputRecorder() { RemoveEventListener(listener_); }

}  // namespace native
