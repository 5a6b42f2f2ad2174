// Text entry driven as the player drives it: typed text and keys pushed
// into the game window's event queue, frames run as the frame loop runs
// them, answers through the completion callback.

#include "common/source/system/debugui/ime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/debugui/testsupport/debuguitest.h"
#include "native/client/platformclient.h"
#include "native/testsupport/logcapture.h"

namespace Ime {
namespace {

// What the callback was told.
struct Answer {
  std::optional<std::u16string> text;  // empty for a null text
  bool accepted = false;
  int calls = 0;
};

class ImeTest : public DebugUiTest::Fixture {
 protected:
  Callback Record() {
    return [this](const char16_t* text, bool accepted) {
      answer_.text = text != nullptr ? std::optional<std::u16string>(text) : std::nullopt;
      answer_.accepted = accepted;
      ++answer_.calls;
    };
  }
  // Starts a text box and runs frames until its field takes the keyboard.
  void StartBox(const char16_t* text, int maxLength, bool multiLine) {
    Open();
    ASSERT_TRUE(BeginTextInput(u"Name", text, maxLength, multiLine, 10, 10, 200, 60, Record()));
    ASSERT_EQ(GetState(), kTextBox);
    for (int i = 0; i < 3; ++i) Frame();
  }
  Answer answer_;
};

TEST_F(ImeTest, TypedTextIsAcceptedWithEnterAndCutToTheMaximumLength) {
  struct Case {
    const char* typed;
    int maxLength;
    std::u16string expected;
  } cases[] = {
      {"abcde", 8, u"abcde"},
      {"abcdefghij", 8, u"abcdefgh"},                    // the 25-byte buffer holds all ten
      {"\xE5\x90\x8D\xE5\x89\x8D", 8, u"\u540D\u524D"},  // two kanji
      {"", 8, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    answer_ = {};
    StartBox(u"", c.maxLength, false);
    if (*c.typed != '\0') Text(c.typed);
    Frame();
    EXPECT_EQ(answer_.calls, 0);
    Key(native::kScancodeReturn, true);
    Frame();
    EXPECT_TRUE(IsFinished());
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_TRUE(answer_.accepted);
    EXPECT_EQ(answer_.text, c.expected);
    Key(native::kScancodeReturn, false);
    Frame();
    EXPECT_EQ(answer_.calls, 1) << "answered once";
    Close();
  }
}

TEST_F(ImeTest, ConfirmInTheOpeningFrameIsIgnored) {
  Open();
  ASSERT_TRUE(BeginTextInput(nullptr, u"Old name", 8, false, 10, 10, 200, 40, Record()));
  Input::ButtonState confirm{};
  confirm.triggered = Input::kConfirm;
  Frame({}, &confirm);
  EXPECT_EQ(GetState(), kTextBox) << "the press that opened the box";
  Frame({}, &confirm);
  EXPECT_TRUE(IsFinished());
  EXPECT_TRUE(answer_.accepted);
  EXPECT_EQ(answer_.text, u"Old name");
}

TEST_F(ImeTest, CtrlEnterBreaksTheLineInAMultiLineBox) {
  StartBox(u"", 16, true);
  Text("ab");
  Frame();
  Key(native::kScancodeLeftCtrl, true);
  Frame();
  Key(native::kScancodeReturn, true);
  Frame();
  EXPECT_EQ(answer_.calls, 0) << "Ctrl+Enter does not accept";
  Key(native::kScancodeReturn, false);
  Key(native::kScancodeLeftCtrl, false);
  Frame();
  Text("cd");
  Frame();
  Key(native::kScancodeReturn, true);
  Frame();
  EXPECT_TRUE(answer_.accepted);
  EXPECT_EQ(answer_.text, u"ab\ncd");
}

TEST_F(ImeTest, EscapeOrCancelGivesNoText) {
  struct Case {
    const char* what;
    bool escape;
  } cases[] = {{"escape key", true}, {"pad cancel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_ = {};
    StartBox(u"keep", 8, false);
    Text("x");
    Input::ButtonState cancel{};
    cancel.triggered = Input::kCancel;
    if (c.escape) Key(native::kScancodeEscape, true);
    Frame({}, c.escape ? nullptr : &cancel);
    EXPECT_TRUE(IsFinished());
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_FALSE(answer_.accepted);
    EXPECT_EQ(answer_.text, std::nullopt);
    if (c.escape) Key(native::kScancodeEscape, false);
    Close();
  }
}

TEST_F(ImeTest, ModeHoldsTheBackEndAndEntriesDoNotOverlap) {
  EXPECT_FALSE(BeginTextInput(nullptr, nullptr, 8, false, 0, 0, 100, 30, Record()))
      << "text-entry mode is off";
  Open();
  Open();
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(ImguiBackend::GetReferenceCount(), 1);
  EXPECT_FALSE(BeginTextInput(nullptr, nullptr, 0, false, 0, 0, 100, 30, Record()));
  ASSERT_TRUE(BeginTextInput(nullptr, u"one", 8, false, 0, 0, 100, 30, Record()));
  EXPECT_EQ(GetFrameHook(), &Update);
  EXPECT_FALSE(BeginTextInput(nullptr, u"two", 8, false, 0, 0, 100, 30, Record()));
  Frame();
  Key(native::kScancodeReturn, true);
  Frame();
  EXPECT_EQ(answer_.text, u"one") << "the refused start changed nothing";
  Key(native::kScancodeReturn, false);
  // A finished entry allows a new one.
  EXPECT_TRUE(BeginTextInput(nullptr, u"two", 8, false, 0, 0, 100, 30, Record()));
  Close();
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(ImguiBackend::IsAlive());
  EXPECT_EQ(GetFrameHook(), nullptr);
  EXPECT_EQ(GetState(), kIdle);
  CallFrameHook(&param_);  // nothing set: nothing happens
}

// In the client's big-screen mode with the pad in use, the client's own
// keyboard takes the text; its dismissal arrives as callback 714.
TEST_F(ImeTest, PlatformKeyboardAnswersThroughTheDismissalCallback) {
  ASSERT_TRUE(native::client::Init());
  ::setenv("TAVIS_CLIENT_BIG_PICTURE", "1", 1);
  struct Case {
    const char* what;
    native::Scancode key;
    bool accepted;
    std::optional<std::u16string> text;
    std::string output;
  } cases[] = {
      {"submitted", native::kScancodeReturn, true, u"Zeta9",
       "SteamTextInput::OnGamepadTextInputDismissed called.\n"
       "SteamUtils()->GetEnteredGamepadTextInput succeeded.\n"
       "Ime::OnGamepadTextInputDismissed called\n"},
      {"closed", native::kScancodeEscape, false, std::nullopt,
       "SteamTextInput::OnGamepadTextInputDismissed called.\n"
       "Ime::OnGamepadTextInputDismissed called\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_ = {};
    // Input starts on the pad group (the keys of the case before made the
    // keyboard the active group).
    RestartInput();
    Open();
    ASSERT_TRUE(BeginTextInput(u"Name", u"Ze", 5, false, 0, 0, 100, 30, Record()));
    EXPECT_EQ(GetState(), kPlatformKeyboard);
    Text("ta9X");  // the fifth character is the last one taken
    Key(c.key, true);
    native::testing::LogCapture logged;
    Frame();
    EXPECT_EQ(GetState(), kPlatformKeyboard) << "the dismissal is not run yet";
    native::client::RunCallbacks();
    Frame();
    EXPECT_EQ(logged.Text(), c.output);
    EXPECT_TRUE(IsFinished());
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_EQ(answer_.accepted, c.accepted);
    EXPECT_EQ(answer_.text, c.text);
    Key(c.key, false);
    Close();
  }
  // Once the pointer group is in use, the text box is shown instead.
  Key(native::kScancodeSpace, true);
  Frame();
  Key(native::kScancodeSpace, false);
  Frame();
  Open();
  ASSERT_TRUE(BeginTextInput(nullptr, nullptr, 5, false, 0, 0, 100, 30, Record()));
  EXPECT_EQ(GetState(), kTextBox);
  Close();
  ::unsetenv("TAVIS_CLIENT_BIG_PICTURE");
  native::client::Shutdown();
}

}  // namespace
}  // namespace Ime
