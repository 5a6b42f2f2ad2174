#pragma once
// The platform client's on-screen keyboard for one text entry: shown with
// Show, answered by the client's dismissal callback (714), which RunCallbacks
// delivers on the main thread. The object is registered for the callback
// from construction to destruction.

#include <cstdint>
#include <string>

#include "native/client/clienttext.h"
#include "native/client/platformclient.h"

class SteamTextInput {
 public:
  enum State : int {
    kIdle = 0,
    kShown = 1,
    kSubmitted = 2,  // the text is in GetText
    kClosed = 3,     // closed without text
  };

  SteamTextInput();
  ~SteamTextInput();
  SteamTextInput(const SteamTextInput&) = delete;
  SteamTextInput& operator=(const SteamTextInput&) = delete;

  // After a finished input (submitted or closed) first returns to idle
  // with an empty text. Shows the keyboard from idle only; true when the
  // client showed it (the state is then kShown).
  bool Show(int inputMode, int lineMode, const char* description, uint32_t maxChars,
            const char* existingText);

  State GetState() const { return state_; }
  // The submitted text (UTF-8).
  const std::string& GetText() const { return text_; }

  // The dismissal: closed without text, or submitted with the client's
  // entered text.
  void OnGamepadTextInputDismissed(const native::client::GamepadTextInputDismissed& data);

 private:
  class DismissedCallback : public native::client::CallbackBase {
   public:
    explicit DismissedCallback(SteamTextInput* owner) : owner_(owner) {}
    void Run(const void* data, size_t size, bool ioFailure) override;

   private:
    SteamTextInput* owner_;
  };

  State state_ = kIdle;
  std::string text_;
  DismissedCallback CCallbackInternal_OnGamepadTextInputDismissed{this};
};
