#pragma once
// Input played from a script instead of a person: events pushed into
// SDL's queue for the game window, where the window pump takes them as it
// takes the system's, and a virtual game controller whose buttons the
// pad reader finds as a plugged-in pad's. Each event is preceded by a
// focus event for the window (a player's press finds the window focused),
// and the pad reports while the window lacks the real focus, so a
// scripted run on a shared X server is not at the mercy of other windows.
// Main thread only.

#include <cstdint>

struct SDL_Window;
struct _SDL_Joystick;

namespace native {

class ScriptedInput {
 public:
  // `window` is the game window (SDL's, not owned). The virtual pad is
  // attached here; HasPad is false when SDL refused it.
  explicit ScriptedInput(SDL_Window* window);
  ~ScriptedInput();
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  // A physical key by its scancode (native/scancode.h numbering).
  void Key(uint32_t scancode, bool down);
  // The pointer at a point of the window's client area, in pixels.
  void PointerMove(int x, int y);
  // A mouse button (1 left, 2 middle, 3 right) at a point in pixels.
  void PointerButton(uint8_t button, bool down, int x, int y);
  // A button of the virtual pad, numbered as SDL_GameControllerButton.
  void PadButton(int button, bool down);
  bool HasPad() const { return pad_ != nullptr; }

 private:
  void Focus();

  SDL_Window* window_ = nullptr;
  _SDL_Joystick* pad_ = nullptr;
  int32_t padInstance_ = -1;
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace native
