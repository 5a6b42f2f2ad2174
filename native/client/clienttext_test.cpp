#include "native/client/clienttext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "native/client/clientpayload.h"
#include "native/client/platformclient.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

namespace native::client {
namespace {

namespace ts = native::testsupport;

// Keeps every dismissal delivered by RunCallbacks.
class DismissalLog : public CallbackBase {
 public:
  void Run(const void* data, size_t size, bool) override {
    GamepadTextInputDismissed record{};
    ASSERT_TRUE(FromPayload(data, size, &record));
    records.push_back(record);
  }
  std::vector<GamepadTextInputDismissed> records;
};

class ClientTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = NativeWindow::Create(32, 32, "text input test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    SetTextInputEnabled(false);
    ASSERT_TRUE(Init());
    RegisterCallback(&log_, GamepadTextInputDismissed::kCallbackId);
  }
  void TearDown() override {
    UnregisterCallback(&log_);
    Shutdown();
    NativeWindow::Destroy(window_);
    while (!PumpEvents()) {
    }
  }

  // A step of the player: typed text, or a key with modifiers, or a
  // controller button.
  struct Step {
    const char* text = nullptr;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    uint16_t mod = KMOD_NONE;
    int padButton = -1;
  };
  void Play(const Step& step) {
    SDL_Event e{};
    if (step.text != nullptr) {
      e.type = SDL_TEXTINPUT;
      e.text.windowID = SDL_GetWindowID(window_->GetSdlWindow());
      SDL_strlcpy(e.text.text, step.text, sizeof(e.text.text));
    } else if (step.padButton >= 0) {
      e.type = SDL_CONTROLLERBUTTONDOWN;
      e.cbutton.button = static_cast<uint8_t>(step.padButton);
      e.cbutton.state = SDL_PRESSED;
    } else {
      e.type = SDL_KEYDOWN;
      e.key.windowID = SDL_GetWindowID(window_->GetSdlWindow());
      e.key.state = SDL_PRESSED;
      e.key.keysym.scancode = step.key;
      e.key.keysym.mod = step.mod;
    }
    ASSERT_TRUE(ts::PushEvent(e));
    PumpEvents();
  }

  NativeWindow* window_ = nullptr;
  DismissalLog log_;
};

TEST_F(ClientTextTest, EnteredTextIsSubmittedOrDropped) {
  const Step ret{nullptr, SDL_SCANCODE_RETURN};
  struct Case {
    const char* what;
    const char* existing;
    uint32_t maxChars;
    int lineMode;
    std::vector<Step> steps;
    bool submitted;
    std::string text;
  } cases[] = {
      {"typed after the existing text, up to the limit",
       "Ze",
       5,
       0,
       {{"ta9X"}, ret},
       true,
       "Zeta9"},
      {"backspace removes a whole character",
       "ab\xC3\xA9",
       5,
       0,
       {{nullptr, SDL_SCANCODE_BACKSPACE}, {"\xE5\x90\x8D"}, ret},
       true,
       "ab\xE5\x90\x8D"},
      {"ctrl+return breaks the line in multi-line mode",
       "",
       8,
       1,
       {{"ab"}, {nullptr, SDL_SCANCODE_RETURN, KMOD_LCTRL}, {"cd"}, ret},
       true,
       "ab\ncd"},
      {"single-line mode drops line breaks", "", 8, 0, {{"a\nb"}, ret}, true, "ab"},
      {"the existing text is cut to the limit", "toolong", 4, 0, {ret}, true, "tool"},
      {"escape closes without text",
       "x",
       4,
       0,
       {{"yz"}, {nullptr, SDL_SCANCODE_ESCAPE}},
       false,
       ""},
      {"controller A submits",
       "",
       4,
       0,
       {{"go"}, {nullptr, {}, 0, SDL_CONTROLLER_BUTTON_A}},
       true,
       "go"},
      {"controller B closes",
       "",
       4,
       0,
       {{"go"}, {nullptr, {}, 0, SDL_CONTROLLER_BUTTON_B}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.records.clear();
    ASSERT_TRUE(ShowGamepadTextInput(kGamepadTextInputModeNormal, c.lineMode, "Name", c.maxChars,
                                     c.existing));
    EXPECT_TRUE(IsGamepadTextInputShown());
    EXPECT_TRUE(IsTextInputEnabled()) << "text input is on while shown";
    for (const Step& step : c.steps) Play(step);
    EXPECT_FALSE(IsGamepadTextInputShown());
    EXPECT_FALSE(IsTextInputEnabled()) << "and back off afterwards";
    EXPECT_TRUE(log_.records.empty()) << "delivered by RunCallbacks only";
    RunCallbacks();
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].submitted, c.submitted);
    EXPECT_EQ(log_.records[0].submittedTextLength, c.text.size());
    EXPECT_EQ(GetEnteredGamepadTextLength(), c.text.size());
    std::vector<char> buffer(c.text.size() + 1, '#');
    EXPECT_EQ(GetEnteredGamepadTextInput(buffer.data(), static_cast<uint32_t>(buffer.size())),
              c.submitted);
    if (c.submitted) {
      EXPECT_EQ(std::string(buffer.data()), c.text);
    }
    // Further typing goes nowhere.
    Play({"more"});
    RunCallbacks();
    EXPECT_EQ(log_.records.size(), 1u);
  }
}

TEST_F(ClientTextTest, RefusalsAndTheBigScreenSetting) {
  EXPECT_FALSE(ShowGamepadTextInput(0, 0, "", 0, "")) << "no room for a character";
  ASSERT_TRUE(ShowGamepadTextInput(0, 0, "", 8, "abc"));
  EXPECT_FALSE(ShowGamepadTextInput(0, 0, "", 8, "")) << "already shown";
  Play({nullptr, SDL_SCANCODE_RETURN});
  char small[3];
  EXPECT_FALSE(GetEnteredGamepadTextInput(small, sizeof(small))) << "no room for the terminator";
  EXPECT_FALSE(GetEnteredGamepadTextInput(nullptr, 100));
  char exact[4];
  EXPECT_TRUE(GetEnteredGamepadTextInput(exact, sizeof(exact)));

  ::unsetenv("TAVIS_CLIENT_BIG_PICTURE");
  EXPECT_FALSE(IsBigPictureMode());
  ::setenv("TAVIS_CLIENT_BIG_PICTURE", "1", 1);
  EXPECT_TRUE(IsBigPictureMode());
  Shutdown();
  EXPECT_FALSE(IsBigPictureMode()) << "no client";
  EXPECT_FALSE(ShowGamepadTextInput(0, 0, "", 8, ""));
  EXPECT_EQ(GetEnteredGamepadTextLength(), 0u);
  ::unsetenv("TAVIS_CLIENT_BIG_PICTURE");
  ASSERT_TRUE(Init());
}

}  // namespace
}  // namespace native::client
