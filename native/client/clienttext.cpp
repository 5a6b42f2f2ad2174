#include "native/client/clienttext.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "native/client/clientpayload.h"
#include "native/client/platformclient.h"
#include "native/window.h"

namespace native::client {
namespace {

struct TextInputState {
  bool shown = false;
  bool multiLine = false;
  uint32_t maxChars = 0;
  std::string text;        // while shown
  bool submitted = false;  // of the last input
  std::string entered;     // the last submitted text
  int listener = -1;
  bool textInputWasOn = false;
};

TextInputState& T() {
  static TextInputState state;
  return state;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CountCharacters(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += IsContinuation(c) ? 0 : 1;
  return count;
}

// Appends the characters of a UTF-8 text while fewer than maxChars are
// held; line breaks only in multi-line mode.
void AppendText(std::string& text, const char* utf8, uint32_t maxChars, bool multiLine) {
  size_t count = CountCharacters(text);
  const char* p = utf8;
  while (*p != '\0') {
    const char* next = p + 1;
    while (*next != '\0' && IsContinuation(*next)) ++next;
    const bool lineBreak = *p == '\n' || *p == '\r';
    if (lineBreak && !multiLine) {
      p = next;
      continue;
    }
    if (count >= maxChars) break;
    text.append(p, next);
    ++count;
    p = next;
  }
}

void EraseLastCharacter(std::string& text) {
  while (!text.empty()) {
    const char c = text.back();
    text.pop_back();
    if (!IsContinuation(c)) break;
  }
}

void StopListening() {
  TextInputState& t = T();
  if (t.listener >= 0) RemoveEventListener(t.listener);
  t.listener = -1;
  if (!t.textInputWasOn) SetTextInputEnabled(false);
  t.shown = false;
}

void Dismiss(bool submitted) {
  TextInputState& t = T();
  StopListening();
  t.submitted = submitted;
  t.entered = submitted ? t.text : std::string();
  t.text.clear();
  GamepadTextInputDismissed record{};
  record.submitted = submitted;
  record.submittedTextLength = static_cast<uint32_t>(t.entered.size());
  record.appId = 0;
  PostCallback(GamepadTextInputDismissed::kCallbackId, ToPayload(record));
}

void OnEvent(const SDL_Event& event) {
  TextInputState& t = T();
  if (!t.shown) return;
  if (!IsInitialized()) {
    // The client went away while the input was open: nobody is told.
    StopListening();
    t.text.clear();
    return;
  }
  switch (event.type) {
    case SDL_TEXTINPUT:
      AppendText(t.text, event.text.text, t.maxChars, t.multiLine);
      break;
    case SDL_KEYDOWN:
      switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
          if (t.multiLine && (event.key.keysym.mod & KMOD_CTRL) != 0) {
            AppendText(t.text, "\n", t.maxChars, true);
          } else {
            Dismiss(true);
          }
          break;
        case SDL_SCANCODE_ESCAPE:
          Dismiss(false);
          break;
        case SDL_SCANCODE_BACKSPACE:
          EraseLastCharacter(t.text);
          break;
        default:
          break;
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A ||
          event.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
        Dismiss(true);
      } else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
        Dismiss(false);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool IsBigPictureMode() {
  const char* value = std::getenv("TAVIS_CLIENT_BIG_PICTURE");
  return IsInitialized() && value != nullptr && std::strcmp(value, "1") == 0;
}

bool ShowGamepadTextInput(int /*inputMode*/, int lineMode, const char* /*description*/,
                          uint32_t maxChars, const char* existingText) {
  TextInputState& t = T();
  if (!IsInitialized() || t.shown || maxChars == 0) return false;
  t.multiLine = lineMode == kGamepadTextInputLineModeMultipleLines;
  t.maxChars = maxChars;
  t.text.clear();
  if (existingText != nullptr) AppendText(t.text, existingText, maxChars, t.multiLine);
  t.textInputWasOn = IsTextInputEnabled();
  SetTextInputEnabled(true);
  t.listener = AddEventListener(&OnEvent);
  t.shown = true;
  return true;
}

bool IsGamepadTextInputShown() { return IsInitialized() && T().shown; }

uint32_t GetEnteredGamepadTextLength() {
  if (!IsInitialized() || !T().submitted) return 0;
  return static_cast<uint32_t>(T().entered.size());
}

bool GetEnteredGamepadTextInput(char* text, uint32_t size) {
  const TextInputState& t = T();
  if (!IsInitialized() || !t.submitted || text == nullptr || size < t.entered.size() + 1) {
    return false;
  }
  std::memcpy(text, t.entered.c_str(), t.entered.size() + 1);
  return true;
}

}  // namespace native::client
