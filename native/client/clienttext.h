#pragma once
// Gamepad text input of the platform client: the client's own text entry,
// shown over the game when it runs in its big-screen mode. The offline
// client has no on-screen keyboard; it takes the text from SDL text input
// instead (typed characters and the input method), with these keys:
//   Return (or a controller's A or Start)  submits; in multi-line mode
//                                           Ctrl+Return adds a line break
//   Escape (or a controller's B)            closes without text
//   Backspace                               deletes the last character
// Closing, either way, queues GamepadTextInputDismissed (callback 714),
// which RunCallbacks delivers; a submitted text is then read with
// GetEnteredGamepadTextLength and GetEnteredGamepadTextInput.
//
// Settings from the environment:
//   TAVIS_CLIENT_BIG_PICTURE  "1": the client reports its big-screen mode
//
// Every call fails (false, 0) unless the client is initialised
// (platformclient.h). Main thread only: the text arrives through the
// window pump.

#include <cstdint>

namespace native::client {

enum GamepadTextInputMode : int {
  kGamepadTextInputModeNormal = 0,
  kGamepadTextInputModePassword = 1,
};

enum GamepadTextInputLineMode : int {
  kGamepadTextInputLineModeSingleLine = 0,
  kGamepadTextInputLineModeMultipleLines = 1,
};

struct GamepadTextInputDismissed {
  static constexpr int kCallbackId = 714;
  bool submitted;                // false: closed without text
  uint32_t submittedTextLength;  // bytes of the UTF-8 text, without terminator
  uint32_t appId;
};

// Whether the client runs in its big-screen mode.
bool IsBigPictureMode();

// Opens the text input with existingText (UTF-8, cut to maxChars
// characters) as the initial text; at most maxChars characters can be
// entered. False, opening nothing, when it is already open, maxChars is 0
// or the client is not initialised. The description is the prompt the
// client would show.
bool ShowGamepadTextInput(int inputMode, int lineMode, const char* description, uint32_t maxChars,
                          const char* existingText);
// Whether the text input is open.
bool IsGamepadTextInputShown();
// Bytes of the last submitted text, without the terminator; 0 when the
// last input was closed without text.
uint32_t GetEnteredGamepadTextLength();
// Copies the last submitted text and its terminator into text. False when
// the last input was closed without text, or text is null or smaller than
// the length plus one.
bool GetEnteredGamepadTextInput(char* text, uint32_t size);

}  // namespace native::client
