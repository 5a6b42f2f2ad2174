#include "common/source/system/debugui/steamtextinput.h"

#include <vector>

#include "native/client/clientpayload.h"
#include "native/log.h"

SteamTextInput::SteamTextInput() {
  native::client::RegisterCallback(&CCallbackInternal_OnGamepadTextInputDismissed,
                                   native::client::GamepadTextInputDismissed::kCallbackId);
}

SteamTextInput::~SteamTextInput() {
  native::client::UnregisterCallback(&CCallbackInternal_OnGamepadTextInputDismissed);
}

bool SteamTextInput::Show(int inputMode, int lineMode, const char* description, uint32_t maxChars,
                          const char* existingText) {
  if (state_ == kSubmitted || state_ == kClosed) {
    state_ = kIdle;
    text_.clear();
  }
  if (state_ != kIdle) return false;
  if (!native::client::ShowGamepadTextInput(inputMode, lineMode, description, maxChars,
                                            existingText)) {
    return false;
  }
  state_ = kShown;
  return true;
}

void SteamTextInput::OnGamepadTextInputDismissed(
    const native::client::GamepadTextInputDismissed& data) {
  native::Log("SteamTextInput::OnGamepadTextInputDismissed called.\n");
  // Only the keyboard this object showed is answered.
  if (state_ != kShown) return;
  if (!data.submitted) {
    state_ = kClosed;
    return;
  }
  const uint32_t length = native::client::GetEnteredGamepadTextLength();
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  if (native::client::GetEnteredGamepadTextInput(buffer.data(), length + 1)) {
    native::Log("SteamUtils()->GetEnteredGamepadTextInput succeeded.\n");
    text_.assign(buffer.data());
  }
  state_ = kSubmitted;
}

void SteamTextInput::DismissedCallback::Run(const void* data, size_t size, bool /*ioFailure*/) {
  native::client::GamepadTextInputDismissed record{};
  if (!native::client::FromPayload(data, size, &record)) return;
  owner_->OnGamepadTextInputDismissed(record);
}
