#pragma once
// The first game controller or joystick through SDL2, read once per frame
// for the engine's default pad device. Main thread only.

#include <SDL.h>

#include <cstdint>

namespace native {

// One reading of a pad. Stick values lie in [-1, 1] with y growing
// downward; a dead zone of 10 % around the centre reads as 0 and the rest
// of the travel is spread over the full range.
struct JoystickState {
  // True when SDL knows the device's layout: `buttons` then holds
  // SDL_GameControllerButton bits and the triggers are read into
  // leftTrigger/rightTrigger (0 to 1). Otherwise `buttons` holds the raw
  // button numbers, `hat` the first hat and the sticks are axes 0 to 3.
  bool gameController = false;
  float leftX = 0.0f, leftY = 0.0f, rightX = 0.0f, rightY = 0.0f;
  float leftTrigger = 0.0f, rightTrigger = 0.0f;
  uint8_t hat = SDL_HAT_CENTERED;
  uint32_t buttons = 0;
};

class JoystickReader {
 public:
  // Starts SDL's game-controller subsystem for the reader's lifetime.
  JoystickReader();
  ~JoystickReader();
  JoystickReader(const JoystickReader&) = delete;
  JoystickReader& operator=(const JoystickReader&) = delete;

  // Opens the first device when none is open (also one plugged in later),
  // lets go of one that was unplugged, and reads the open one. False,
  // leaving `state` untouched, when no device is open.
  bool Read(JoystickState* state);
  bool IsOpen() const { return joystick_ != nullptr; }

 private:
  void Close();

  bool subsystem_ = false;
  SDL_GameController* controller_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace native
