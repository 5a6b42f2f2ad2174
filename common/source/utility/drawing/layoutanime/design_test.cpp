#include "common/source/utility/drawing/layoutanime/design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Design {
namespace {

using TaskTest::kFrame;

// ---- Fader -------------------------------------------------------------------------

TEST(FaderTest, FadesInAndOutOverTheirDurationsAndReportsEachEndOnce) {
  Fader fader;
  int inDone = 0, outDone = 0;
  fader.GetFadeInDoneEvent().Add(System::CreateLambdaHandler([&](void*, auto) { ++inDone; }));
  fader.GetFadeOutDoneEvent().Add(System::CreateLambdaHandler([&](void*, auto) { ++outDone; }));
  fader.SetFadeInDuration(0.4f);
  fader.StartFadeIn();
  fader.Update(0.1f);
  EXPECT_FLOAT_EQ(fader.GetValue(), 0.25f);
  EXPECT_TRUE(fader.IsFadingIn());
  // Closing in the middle of the fade-in starts the time over: the value
  // jumps to 1 - ratio before it falls.
  fader.StartFadeOut();
  fader.Update(0.01f);
  EXPECT_FLOAT_EQ(fader.GetValue(), 0.9f);
  fader.Update(0.2f);
  EXPECT_FLOAT_EQ(fader.GetValue(), 0.0f);
  EXPECT_TRUE(fader.IsIdle());
  EXPECT_EQ(outDone, 1);
  fader.Update(1.0f);
  EXPECT_EQ(outDone, 1) << "an idle fader does nothing";
  fader.StartFadeIn();
  for (int i = 0; i < 4; ++i) fader.Update(0.1f);
  EXPECT_EQ(inDone, 1);
  EXPECT_TRUE(fader.IsFadeInDone());
}

TEST(FaderTest, AZeroDurationEndsAtTheNextUpdateAndAFullValueIsNotDoneWhileFading) {
  Fader fader;
  fader.SetDurations(-1.0f);
  fader.StartFadeIn();
  fader.Update(0.0f);
  EXPECT_TRUE(fader.IsFadeInDone());

  fader.SetDurations(1.0f);
  fader.StartFadeIn();
  fader.SetValue(3.0f);
  EXPECT_FLOAT_EQ(fader.GetValue(), 1.0f);
  EXPECT_FALSE(fader.IsFadeInDone()) << "value 1, but the fade is still marked running";
  fader.Reset();
  EXPECT_FLOAT_EQ(fader.GetValue(), 0.0f);
  EXPECT_TRUE(fader.IsIdle());
}

// ---- Forms and dialogs on a real package ---------------------------------------

// A form or dialog on the studio logo package that counts its notices.
template <typename Base>
class Counting : public Base {
 public:
  explicit Counting(const char* path = LayoutSample::kStudioLogoPackagePath)
      : Base(path, LayoutSample::kStudioLogoLayoutName) {}
  void OnReady(LayoutAnime::LayAniObject* layout) override {
    ++readyCalls;
    Base::OnReady(layout);
  }
  void OnOpened() override {
    ++openedCalls;
    Base::OnOpened();
  }
  int readyCalls = 0;
  int openedCalls = 0;
};
using TestForm = Counting<Form>;

class TestDialog : public Counting<Dialog> {
 public:
  using Counting<Dialog>::Counting;
  void OnDialogTypeChanged() override { ++typeChanges; }
  int typeChanges = 0;
};

class DesignTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    LayoutTest::PackageTest::SetUp();
    WriteFile("data/sound/se/system.pkd",
              SoundTest::BuildPkd({{kDecideSound, "HQA-decide"}, {kCancelSound, "HQA-cancel"}}));
    Sound::LoadSystemBank();
  }
  void TearDown() override {
    Sound::Finalize();
    LayoutTest::PackageTest::TearDown();
  }

  // One frame with these newly-pressed buttons.
  static bool Step(LayoutBase& component, uint32_t pressed = 0, float dt = kFrame) {
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    Input::MouseState mouse{};
    return component.Update(TaskUpdateParam{&buttons, &mouse, dt});
  }
  static bool Load(LayoutBase& component) {
    for (int frame = 0; frame < 3000 && !component.IsReady(); ++frame) {
      Step(component);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return component.IsReady();
  }
  // The effects played since the last call.
  static std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (int i = 0; i < Sound::kChannelCount; ++i) {
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe &&
          !Sound::Channels()[i].IsStopping()) {
        names.emplace_back(Sound::Owners()[i].name);
      }
    }
    Sound::Specific::GetSe().StopAll();
    Sound::Update(10.0f);
    return names;
  }
  template <typename Component>
  static void OpenFully(Component& dialog) {
    ASSERT_TRUE(dialog.Open());
    for (int i = 0; i < 10 && !dialog.IsOpened(); ++i) Step(dialog);
    Step(dialog);
    ASSERT_TRUE(dialog.IsOpened());
  }
  template <typename Component>
  static void CloseFully(Component& dialog) {
    for (int i = 0; i < 10 && dialog.IsShown(); ++i) Step(dialog);
    ASSERT_FALSE(dialog.IsShown());
  }
};

TEST_F(DesignTest, AFormOpensWithItsInputOffFadesInClosesWithCancelAndCanOpenAgain) {
  TestForm form;
  int opened = 0, closing = 0, closed = 0;
  form.GetOpenedEvent().Add(System::CreateLambdaHandler([&](void* s, auto) {
    EXPECT_EQ(s, &form);
    ++opened;
  }));
  form.GetClosingEvent().Add(System::CreateLambdaHandler([&](void*, auto) { ++closing; }));
  form.GetClosedEvent().Add(System::CreateLambdaHandler([&](void*, auto) { ++closed; }));
  EXPECT_STREQ(form.GetPackageName(), "studiologo");
  EXPECT_EQ(form.GetLayout(), nullptr) << "not loaded yet";
  ASSERT_TRUE(Load(form));
  EXPECT_EQ(form.readyCalls, 1);
  LayoutAnime::LayAniObject* layout = form.GetLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(layout->IsInputEnabled()) << "a form's layout starts without pointer input";

  form.SetPriority(40);
  form.SetPosition({12.0f, 34.0f});
  form.SetAlphaScale(0.5f);
  ASSERT_TRUE(form.Open());
  EXPECT_TRUE(form.IsOpening());
  EXPECT_FALSE(form.Open()) << "already shown";
  Step(form);
  EXPECT_FALSE(form.IsOpened());
  EXPECT_FALSE(Step(form, kCancelButton)) << "no input while fading in";
  EXPECT_EQ(form.GetResult(), kResultNone);
  for (int i = 0; i < 6; ++i) Step(form);
  EXPECT_TRUE(form.IsOpened());
  EXPECT_EQ(form.openedCalls, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(layout->IsInputEnabled());

  // The root node carries the component's values of this frame.
  form.Draw();
  LayoutAnime::LayoutNodeRoot* root = layout->GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetPriority(), 40);
  EXPECT_FLOAT_EQ(root->GetPosition().x, 12.0f);
  EXPECT_FLOAT_EQ(root->GetPosition().y, 34.0f);
  EXPECT_FLOAT_EQ(root->GetColor().a, 0.5f);

  Played();
  EXPECT_TRUE(Step(form, kCancelButton));
  EXPECT_EQ(form.GetResult(), kResultCancel);
  EXPECT_TRUE(form.IsClosing());
  EXPECT_EQ(closing, 1);
  EXPECT_FALSE(layout->IsInputEnabled());
  EXPECT_EQ(Played(), std::vector<std::string>{kCancelSound});
  CloseFully(form);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(layout->IsVisible());
  EXPECT_EQ(form.GetResult(), kResultCancel) << "the result stays after closing";

  OpenFully(form);
  EXPECT_EQ(form.GetResult(), kResultNone);
  EXPECT_EQ(form.openedCalls, 2);
  EXPECT_TRUE(layout->IsVisible());
}

TEST_F(DesignTest, DialogTypesMapDecideAndCancelToTheirResultsAndSounds) {
  struct Case {
    int32_t type;
    uint32_t pressed;
    int32_t result;  // 0: ignored, the dialog stays open
    const char* sound;
  };
  const Case cases[] = {
      {0, kDecideButton, 1, kDecideSound},
      {0, kCancelButton, 0, nullptr},
      {1, kDecideButton, 1, kDecideSound},
      {1, kCancelButton, 2, kCancelSound},
      {2, kDecideButton, 3, kDecideSound},
      {2, kCancelButton, 0, nullptr},
      {3, kDecideButton, 5, kDecideSound},
      {3, kCancelButton, 6, kCancelSound},
      {4, kDecideButton, 4, kDecideSound},
      {4, kCancelButton, 2, kCancelSound},
      {1, kDecideButton | kCancelButton, 1, kDecideSound},
      {5, kDecideButton | kCancelButton, 0, nullptr},
  };
  TestDialog dialog;
  ASSERT_TRUE(Load(dialog));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " buttons " << c.pressed);
    dialog.SetDialogType(c.type);
    OpenFully(dialog);
    Played();
    EXPECT_EQ(Step(dialog, c.pressed), c.result != 0);
    EXPECT_EQ(dialog.GetResult(), c.result);
    EXPECT_EQ(dialog.IsClosing(), c.result != 0);
    EXPECT_EQ(Played(), c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
    if (c.result == 0) dialog.Hide();
    CloseFully(dialog);
  }
  EXPECT_EQ(dialog.typeChanges, 6) << "setting the type it has changes nothing";
}

TEST_F(DesignTest, SelectResultClosesWithTheSoundOfTheChoiceAndIgnoresOtherValues) {
  TestDialog dialog;
  ASSERT_TRUE(Load(dialog));
  OpenFully(dialog);
  Played();
  dialog.SelectResult(7);
  dialog.SelectResult(0);
  EXPECT_FALSE(dialog.IsClosing());
  EXPECT_TRUE(Played().empty());
  dialog.SelectResult(6);
  EXPECT_EQ(dialog.GetResult(), 6);
  EXPECT_TRUE(dialog.IsClosing());
  EXPECT_EQ(Played(), std::vector<std::string>{kCancelSound});
  CloseFully(dialog);
  OpenFully(dialog);
  dialog.SelectResult(3);
  EXPECT_EQ(Played(), std::vector<std::string>{kDecideSound});
  CloseFully(dialog);
  OpenFully(dialog);
  dialog.Close();
  EXPECT_EQ(dialog.GetResult(), kResultNone);
  EXPECT_EQ(Played(), std::vector<std::string>{kCancelSound});
}

TEST_F(DesignTest, AComponentHiddenWhileClosingGetsItsPointerInputBackWhenOpenedAgain) {
  TestDialog dialog;
  ASSERT_TRUE(Load(dialog));
  OpenFully(dialog);
  dialog.Close();
  Step(dialog);
  dialog.Hide();
  EXPECT_FALSE(dialog.IsShown());
  ASSERT_TRUE(dialog.Open());
  for (int i = 0; i < 10; ++i) Step(dialog);
  EXPECT_TRUE(dialog.IsOpened());
  EXPECT_EQ(dialog.openedCalls, 2);
  EXPECT_TRUE(dialog.GetLayout()->IsInputEnabled());
  EXPECT_TRUE(Step(dialog, kDecideButton)) << "the reopened dialog takes input again";
}

// The pointer record is the frame's, shared by every layout manager: a
// component loading, or updated without a pointer behind another screen
// (the management menu's group forms under a production screen), leaves
// the frame's click for the screens drawn over it.
TEST_F(DesignTest, AComponentLoadingOrUpdatedWithoutAPointerLeavesTheFramesPointerRecord) {
  TestDialog dialog;
  Input::MouseState click{};
  click.x = 640.0f;
  click.y = 360.0f;
  click.triggered = Input::kFirstPointer;
  click.held = Input::kFirstPointer;
  const auto expectClick = [](const char* when) {
    const Input::MouseState& record = LayoutAnime::GetPointerInputState().current;
    EXPECT_EQ(record.triggered, static_cast<uint32_t>(Input::kFirstPointer)) << when;
    EXPECT_FLOAT_EQ(record.x, 640.0f) << when;
  };
  const Input::ButtonState buttons{};
  for (int frame = 0; frame < 3000 && !dialog.IsReady(); ++frame) {
    LayoutAnime::GetGlobalManager().Update(kFrame, click);
    dialog.Update(TaskUpdateParam{&buttons, nullptr, kFrame});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(dialog.IsReady());
  expectClick("after loading");
  LayoutAnime::GetGlobalManager().Update(kFrame, click);
  dialog.Update(TaskUpdateParam{&buttons, nullptr, kFrame});
  expectClick("after a quiet update");
  // Given the frame's pointer, it keeps it too.
  dialog.Update(TaskUpdateParam{&buttons, &click, kFrame});
  expectClick("after an update with the pointer");
  LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
}

TEST_F(DesignTest, AMissingPackageMakesAReadyComponentWithoutLayoutThatDrawsNothing) {
  TestDialog dialog("data/layout/none/missing.zip");
  ASSERT_TRUE(Load(dialog));
  EXPECT_EQ(dialog.readyCalls, 0);
  EXPECT_EQ(dialog.GetLayout(), nullptr);
  EXPECT_EQ(dialog.GetReadyPackage(), nullptr);
  EXPECT_TRUE(dialog.Open());
  dialog.Draw();
  dialog.SetInputEnable(true);
  for (int i = 0; i < 10; ++i) Step(dialog);
  EXPECT_TRUE(dialog.IsOpened());
}

}  // namespace
}  // namespace Design
