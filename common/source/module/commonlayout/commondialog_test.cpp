#include "common/source/module/commonlayout/commondialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using TaskTest::kFrame;
constexpr float kDefault = CommonDialog::DefaultPosition;
using Input::kCancel;
using Input::kConfirm;

// The dialog on the resident sample package "dialog", with the decide and
// cancel sounds as real effects of the resident bank.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/se/system.pkd",
                  SoundTest::BuildPkd({{CommonDialog::kDecideSound, "HQA-decide"},
                                       {CommonDialog::kCancelSound, "HQA-cancel"}}));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildDialogPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CommonDialog::kPackageName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(CommonDialog::kPackageName);
         ++frame) {
      manager.UpdateNoInput(0.0f);
    }
    ASSERT_TRUE(manager.IsPackageReady(CommonDialog::kPackageName));
    package_ = manager.FindPackage(CommonDialog::kPackageName);
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{103870, "OK"},
                                            {103880, "Back"},
                                            {200971, "Delete all save data?"},
                                            {200080, "Loading..."}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }

  // One frame with these newly pressed pad and pointer buttons.
  static int8_t Step(CommonDialog& dialog, uint32_t pad = 0, uint32_t pointer = 0,
                     float dt = kFrame) {
    Input::ButtonState buttons{};
    buttons.triggered = pad;
    Input::MouseState mouse{};
    mouse.triggered = pointer;
    return dialog.UpdateMain(buttons, mouse, dt);
  }
  // Frames until the dialog waits for an answer.
  static void Open(CommonDialog& dialog) {
    for (int frame = 0; frame < 60 && dialog.GetState() != CommonDialog::kWaiting; ++frame)
      Step(dialog);
    ASSERT_EQ(dialog.GetState(), CommonDialog::kWaiting);
  }
  // Frames until the dialog answers; 0 when it does not within a second.
  static int8_t Answer(CommonDialog& dialog) {
    for (int frame = 0; frame < 60; ++frame)
      if (const int8_t result = Step(dialog)) return result;
    return 0;
  }
  // The names of the effects played since the last call.
  static std::vector<std::string> Sounds() { return SoundTest::TakePlayedEffects(); }
  LayoutAnime::LayoutNodeBase* Node(const char* name) {
    return package_->GetNodeBase("dialog", name);
  }

  ScriptTest::DataFolder folder_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(DialogTest, TheBoxPlacesItselfAndShowsTheButtonsItHas) {
  struct Case {
    const char* name;
    const char* text;
    int8_t value1, value2;
    float x, y;
    float boxX, boxY;
    int frame;  // BaseSwitch
    bool buttons, first, second;
  } cases[] = {
      {"two buttons, default place", "d00971", 1, 2, kDefault, kDefault, 349, 356, 0, true, true,
       true},
      {"one button", "Saved.", 1, 0, kDefault, kDefault, 349, 356, 0, true, true, false},
      {"no button", "d00080", 0, 0, kDefault, kDefault, 349, 356, 0, false, true, true},
      {"button-only frame, default place", nullptr, 1, 2, kDefault, kDefault, 349, 210, 1, true,
       true, true},
      {"button-only frame, own place", "", 1, 0, 700, 500, 390, 300, 1, true, true, true},
      {"message at its own place", "Text", 1, 2, 100, 50, 100, 50, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonDialog dialog(1000, c.text, false, {kConfirm, c.value1}, {kCancel, c.value2}, c.x, c.y,
                        true, false);
    EXPECT_EQ(Step(dialog), 0);
    ASSERT_EQ(dialog.GetState(), CommonDialog::kFadingIn);
    EXPECT_FLOAT_EQ(Node("MsgDialog")->GetPosition().x, c.boxX);
    EXPECT_FLOAT_EQ(Node("MsgDialog")->GetPosition().y, c.boxY);
    EXPECT_EQ(package_->GetNodeSwitch("dialog", "BaseSwitch")->GetSwitchIndex(), c.frame);
    EXPECT_EQ(Node("Button")->IsVisible(), c.buttons);
    if (c.buttons) {
      EXPECT_EQ(Node("Button1")->IsVisible(), c.first);
      EXPECT_EQ(Node("Button2")->IsVisible(), c.second);
    }
    EXPECT_EQ(Node("Root")->GetPriority(), 1000);
    EXPECT_TRUE(Node("DarkBG")->IsVisible());
  }
  // A lone first button sits at the placeholder's x; two buttons at their
  // fixed places.
  CommonDialog one(100, "Saved.", 1, kConfirm, kDefault, kDefault, false, false);
  Step(one);
  EXPECT_FLOAT_EQ(Node("Button1")->GetPosition().x, Node("nullBtn1")->GetPosition().x);
  CommonDialog two(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, false, false);
  Step(two);
  EXPECT_FLOAT_EQ(Node("Button1")->GetPosition().x, 652.0f);
  EXPECT_FLOAT_EQ(Node("Button2")->GetPosition().x, 362.0f);
  EXPECT_FALSE(Node("DarkBG")->IsVisible());
}

TEST_F(DialogTest, TheMessageAndTheButtonLabelsComeFromTheMessageTable) {
  auto text = [this](const char* node) {
    return std::string(package_->GetNodeText("dialog", node)->GetText());
  };
  auto glyph = [this](const char* node) {
    return package_->GetNodeController("dialog", node)->GetButtonId();
  };
  {
    CommonDialog dialog(100, "d00971", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, true);
    Step(dialog);
    EXPECT_EQ(text("Message"), "Delete all save data?");
    EXPECT_EQ(text("Btn1Text"), "OK");
    EXPECT_EQ(text("Btn2Text"), "Back");
    EXPECT_GE(glyph("CtrlrBtn1"), 0);
    EXPECT_GE(glyph("CtrlrBtn2"), 0);
    EXPECT_NE(glyph("CtrlrBtn1"), glyph("CtrlrBtn2"));
  }
  {
    // A literal text is shown as it is, even one that looks almost like an
    // id.
    CommonDialog dialog(100, "d0097", 1, kConfirm, kDefault, kDefault, true, true);
    Step(dialog);
    EXPECT_EQ(text("Message"), "d0097");
  }
}

TEST_F(DialogTest, PadButtonsAnswerWithTheirValuesAndSounds) {
  {
    // One button: cancel does nothing, decide answers 1.
    CommonDialog dialog(100, "Saved.", 1, kConfirm, kDefault, kDefault, true, true);
    Open(dialog);
    Sounds();
    Step(dialog, kCancel);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kWaiting);
    Step(dialog, kConfirm);
    EXPECT_EQ(Answer(dialog), 1);
    EXPECT_EQ(Sounds(), Names{CommonDialog::kDecideSound});
  }
  for (const auto& [pad, result, sound] : {std::tuple{kConfirm, 1, CommonDialog::kDecideSound},
                                           std::tuple{kCancel, 2, CommonDialog::kCancelSound}}) {
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, true);
    Open(dialog);
    Sounds();
    Step(dialog, pad);
    EXPECT_EQ(Answer(dialog), result);
    EXPECT_EQ(Sounds(), Names{sound});
  }
}

TEST_F(DialogTest, AButtonlessDialogClosesOnAnyInputOrOnlyWhenItsOwnerSaysSo) {
  {
    CommonDialog dialog(100, true, "d00080", kDefault, kDefault, true, true);
    Open(dialog);
    Sounds();
    Step(dialog, 0, 0x1);  // one pointer button: stays
    Step(dialog, 0x4);     // a direction: stays
    EXPECT_EQ(dialog.GetState(), CommonDialog::kWaiting);
    Step(dialog, kCancel);
    EXPECT_EQ(Answer(dialog), 2);
    EXPECT_EQ(Sounds(), Names{CommonDialog::kDecideSound});
  }
  {
    CommonDialog dialog(100, true, "d00080", kDefault, kDefault, true, true);
    Open(dialog);
    Step(dialog, 0, 0x3);  // both pointer buttons
    EXPECT_EQ(Answer(dialog), 2);
  }
  {
    CommonDialog dialog(100, false, "d00130", kDefault, kDefault, true, true);
    Open(dialog);
    Step(dialog, kConfirm | kCancel, 0x3);
    for (int frame = 0; frame < 30; ++frame) EXPECT_EQ(Step(dialog), 0);
    Sounds();
    dialog.ForceInput(0);
    EXPECT_EQ(Answer(dialog), 2);
    EXPECT_EQ(Sounds(), Names{CommonDialog::kCancelSound});
  }
  {
    // The owner may also dismiss it before it is even open.
    CommonDialog dialog(100, false, "d00130", kDefault, kDefault, true, true);
    dialog.ForceInput(0);
    EXPECT_EQ(Answer(dialog), 2);
  }
}

TEST_F(DialogTest, InputCountsOnlyWhileOpenAndTheFadeTimesTheAnswer) {
  {
    // The fade groups show the value of the clock before each step, so
    // every value appears one frame late.
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, true);
    EXPECT_EQ(dialog.GetFadeRate(), 0.0f);
    Step(dialog, kConfirm, 0, 0.0f);  // builds the layout
    Step(dialog, kConfirm, 0, 0.1f);  // fading in: ignored
    Step(dialog, kConfirm, 0, 0.1f);
    EXPECT_FLOAT_EQ(dialog.GetFadeRate(), 0.5f);
    EXPECT_FLOAT_EQ(Node("Root")->GetColor().a, 0.5f);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kFadingIn);
    dialog.ForceInput(kConfirm);  // not yet waiting: ignored
    Step(dialog, 0, 0, 0.1f);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kWaiting);
    EXPECT_FLOAT_EQ(Node("Root")->GetColor().a, 1.0f);
    dialog.ForceInput(kCancel);       // answers as the pad would
    Step(dialog, kConfirm, 0, 0.1f);  // closing: ignored
    EXPECT_EQ(dialog.GetState(), CommonDialog::kFadingOut);
    EXPECT_EQ(Step(dialog, kConfirm, 0, 0.1f), 0);
    EXPECT_EQ(Step(dialog, 0, 0, 0.1f), 0);
    EXPECT_FLOAT_EQ(dialog.GetFadeRate(), 0.5f);
    EXPECT_FLOAT_EQ(Node("Root")->GetColor().a, 0.5f);
    EXPECT_EQ(Step(dialog, 0, 0, 0.1f), 0);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kClosed);
    EXPECT_EQ(Step(dialog), 2);
  }
  {
    // Without fading: input from the frame after the build, and the result
    // two frames after the answer.
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, false);
    EXPECT_EQ(Step(dialog, kConfirm), 0);
    EXPECT_EQ(Step(dialog, kConfirm), 0);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kCloseRequested);
    EXPECT_EQ(Step(dialog), 0);
    EXPECT_EQ(Step(dialog), 1);
    EXPECT_EQ(Step(dialog), 1);
  }
}

TEST_F(DialogTest, ADialogWaitsForItsPackageAndLeavesTheResidentOneLoaded) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.Release();
  manager.ResetTextureCache();
  {
    // No package at all: it would never come, so the dialog is dismissed.
    native::testing::LogCapture logged;
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, true);
    EXPECT_EQ(Answer(dialog), 2);
    dialog.Draw();  // nothing attached: nothing to draw
    EXPECT_NE(logged.Text().find("**** error:レイアウトパッケージ \"dialog\" がありません。"),
              std::string::npos);
  }
  const std::string zip = LayoutSample::BuildDialogPackage();
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                            CommonDialog::kPackageName);
  {
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, kDefault, kDefault, true, true);
    // Added but not loaded yet: the dialog waits.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Step(dialog, kConfirm), 0);
    EXPECT_EQ(dialog.GetState(), CommonDialog::kWaitPackage);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(CommonDialog::kPackageName); ++frame)
      manager.UpdateNoInput(0.0f);
    Open(dialog);
    dialog.SetPosition(20.0f, 30.0f);
    EXPECT_FLOAT_EQ(manager.FindPackage("dialog")->GetNodeBase("dialog", "Root")->GetPosition().x,
                    20.0f);
  }
  EXPECT_TRUE(manager.IsPackageReady(CommonDialog::kPackageName));
  EXPECT_EQ(CommonDialog::GetButtonLabelId(1), 103870);
  EXPECT_EQ(CommonDialog::GetButtonLabelId(4), 106516);
  EXPECT_EQ(CommonDialog::GetButtonLabelId(5), -1);
}

}  // namespace
}  // namespace CommonLayout

namespace CommonLayout {
namespace {

// The dialog drawn on a real screen, clicked with the pointer.
class DialogOnScreenTest : public LayoutTest::ScreenTest {
 protected:
  void SetUp() override {
    LayoutTest::ScreenTest::SetUp();
    if (IsSkipped()) return;
    folder_.Write("data/sound/se/system.pkd",
                  SoundTest::BuildPkd({{CommonDialog::kDecideSound, "HQA-decide"},
                                       {CommonDialog::kCancelSound, "HQA-cancel"}}));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildDialogPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CommonDialog::kPackageName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(CommonDialog::kPackageName); ++frame)
      manager.UpdateNoInput(0.0f);
  }
  void ReleaseDeviceObjects() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
  }
  // One frame with the pointer at (x, y) and these pointer buttons newly
  // pressed and released; the dialog's answer.
  int8_t Frame(CommonDialog& dialog, uint32_t pressed = 0, uint32_t released = 0) {
    Input::MouseState mouse{};
    mouse.x = pointerX_;
    mouse.y = pointerY_;
    mouse.triggered = pressed;
    mouse.held = pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    const int8_t answer = dialog.UpdateMain(buttons, mouse, kFrame);
    LayoutTest::ScreenTest::Frame([&] { dialog.Draw(); });
    return answer;
  }
  // Clicks at (x, y) and answers what the dialog answered within a second.
  int8_t Click(CommonDialog& dialog, float x, float y) {
    pointerX_ = x;
    pointerY_ = y;
    Frame(dialog);
    Frame(dialog, 1);
    int8_t answer = Frame(dialog, 0, 1);
    for (int frame = 0; frame < 60 && answer == 0; ++frame) answer = Frame(dialog);
    return answer;
  }

  ScriptTest::DataFolder folder_;
  float pointerX_ = 0.0f;
  float pointerY_ = 0.0f;
};

TEST_F(DialogOnScreenTest, AClickOnTheSecondButtonAnswersItUnlessButtonsAreOff) {
  // The box at (0, 0): "Btn2" covers (362, 295) to (562, 343).
  {
    CommonDialog dialog(100, "Sure?", 1, kConfirm, 2, kCancel, 0.0f, 0.0f, false, false);
    for (int frame = 0; frame < 3; ++frame) Frame(dialog);
    ASSERT_EQ(dialog.GetState(), CommonDialog::kWaiting);
    dialog.SetButtonsEnabled(false);
    EXPECT_EQ(Click(dialog, 400.0f, 320.0f), 0);
    dialog.SetButtonsEnabled(true);
    EXPECT_EQ(Click(dialog, 10.0f, 10.0f), 0);  // beside the buttons
    EXPECT_EQ(Click(dialog, 400.0f, 320.0f), 2);
  }
}

}  // namespace
}  // namespace CommonLayout
