#include "common/source/utility/drawing/layoutanime/buttonnodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeToggleButton;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::SetVec2;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kLeft = 1;
constexpr uint32_t kRight = 2;

// A button of `type` at `x`, `y` in its parent, hit rectangle 100 x 50 from
// its origin, with one state child per state.
Pb::BaseItem* AddButton(Pb::BaseItem* parent, Pb::ItemType type, const char* name, float x, float y,
                        int states) {
  Pb::BaseItem* button = Add(parent, type, name);
  SetVec2(Base(button)->mutable_position(), x, y);
  Pb::ButtonParameter* hit = button->mutable_folder_item()
                                 ->mutable_button_base_item()
                                 ->mutable_button_parameter()
                                 ->add_parameters();
  hit->mutable_hit_size()->set_width(100.0f);
  hit->mutable_hit_size()->set_height(50.0f);
  for (int i = 0; i < states; ++i) {
    Add(button, Pb::ButtonState, ("state" + std::to_string(i)).c_str());
  }
  return button;
}

// The events of a button's callbacks, as "<button> <event> <argument>".
class Recorder {
 public:
  template <typename Button>
  void Attach(Button* button) {
    const std::string name = button->GetName();
    auto log = [this, name](const char* event, const std::string& argument) {
      events_.push_back(name + " " + event + (argument.empty() ? "" : " " + argument));
    };
    button->SetCursorEnterCallback([log](Button*) { log("enter", ""); });
    button->SetPressCallback([log](Button*, unsigned m) { log("press", std::to_string(m)); });
    button->SetHoldCallback([log](Button*, unsigned m) { log("hold", std::to_string(m)); });
    button->SetClickCallback([log](Button* b, unsigned m) {
      std::string on;
      if constexpr (std::is_same_v<Button, LayoutNodeToggleButton>) on = b->IsOn() ? " on" : " off";
      log("click", std::to_string(m) + on);
    });
    button->SetReleaseCallback([log](Button*, unsigned m) { log("release", std::to_string(m)); });
    button->SetWheelCallback([log](Button*, float d) { log("wheel", std::to_string(int(d))); });
    button->SetCursorLeaveCallback([log](Button*) { log("leave", ""); });
  }
  // The events since the last call.
  std::vector<std::string> Take() { return std::exchange(events_, {}); }

 private:
  std::vector<std::string> events_;
};

// A panel at (100, 50) holding the push buttons "ok" at (0, 50) and "other"
// at (150, 50) and the toggle "sound" at (0, 120), so that on screen "ok"
// covers (100, 100) to (200, 150), "other" (250, 100) to (350, 150) and
// "sound" (100, 170) to (200, 220). Frames run the game's way: the input
// update (the pointer comes from a device source), the layout manager's
// update with the frame's pointer record, the layout's update, its draw.
class ButtonNodesTest : public LayoutTest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped()) return;
    Pb::BaseItem* root = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root");
    panel_ = Add(root, Pb::Folder, "panel");
    SetVec2(Base(panel_)->mutable_position(), 100.0f, 50.0f);
    AddButton(panel_, Pb::Button, "ok", 0.0f, 50.0f, 5);
    AddButton(panel_, Pb::Button, "other", 150.0f, 50.0f, 5);
    AddButton(panel_, Pb::ToggleButton, "sound", 0.0f, 120.0f, 9);
    Input::SetDeviceSource(
        [this](Input::ButtonState&, Input::MouseState& mouse, float) { mouse = pointer_; });
    Move(0, 0);
  }
  void ReleaseDeviceObjects() override {
    Input::SetDeviceSource(nullptr);
    layout_.reset();
  }

  void Build() {
    layout_ = LayoutTest::Parse(message_);
    ASSERT_NE(layout_, nullptr);
    ok_ = LayoutAnime::AsNodeOfClass<LayoutNodeButton>(layout_->FindNode("ok"));
    other_ = LayoutAnime::AsNodeOfClass<LayoutNodeButton>(layout_->FindNode("other"));
    sound_ = LayoutAnime::AsNodeOfClass<LayoutNodeToggleButton>(layout_->FindNode("sound"));
    ASSERT_TRUE(ok_ && other_ && sound_);
    recorder_.Attach(ok_);
    recorder_.Attach(other_);
    recorder_.Attach(sound_);
  }

  void Step() {
    Input::ButtonState buttons;
    Input::MouseState mouse;
    Input::Update(&buttons, &mouse, 1.0f);
    manager_.Update(kFrameTime, mouse);
    layout_->Update(kFrameTime);
    Frame([this] { layout_->Draw(manager_.GetTextures(), nullptr); });
    pointer_.triggered = pointer_.released = 0;
    pointer_.wheelDelta = 0.0f;
  }
  void Move(float x, float y) {
    pointer_.x = x;
    pointer_.y = y;
  }
  void Press(uint32_t mask) {
    pointer_.triggered |= mask;
    pointer_.held |= mask;
  }
  void Release(uint32_t mask) {
    pointer_.released |= mask;
    pointer_.held &= ~mask;
  }

  Pb::LayoutManager message_;
  Pb::BaseItem* panel_ = nullptr;
  std::unique_ptr<LayAniObject> layout_;
  LayoutAnime::LayAniManager manager_;
  Input::MouseState pointer_{};
  Recorder recorder_;
  LayoutNodeButton* ok_ = nullptr;
  LayoutNodeButton* other_ = nullptr;
  LayoutNodeToggleButton* sound_ = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(ButtonNodesTest, AClickEntersPressesHoldsClicksReleasesAndLeavesWithItsStates) {
  Build();
  ok_->SetAutoState(true);
  struct StepCase {
    const char* what;
    float x, y;
    uint32_t press, release;
    int state;
    Events events;
  };
  const StepCase steps[] = {
      {"outside", 10, 10, 0, 0, 0, {}},
      {"enter", 150, 120, 0, 0, 2, {"ok enter"}},
      {"still over it", 150, 120, 0, 0, 2, {}},
      {"press: no second enter", 150, 120, kLeft, 0, 4, {"ok press 1", "ok hold 1"}},
      {"hold", 160, 125, 0, 0, 4, {"ok hold 1"}},
      {"release over it", 160, 125, 0, kLeft, 2, {"ok click 1", "ok release 1"}},
      {"leave", 10, 10, 0, 0, 0, {"ok leave"}},
      {"a pointer button not accepted", 150, 120, kRight, kRight, 2, {"ok enter"}},
  };
  for (const StepCase& s : steps) {
    SCOPED_TRACE(s.what);
    Move(s.x, s.y);
    Press(s.press);
    Release(s.release);
    Step();
    EXPECT_EQ(recorder_.Take(), s.events);
    EXPECT_EQ(ok_->GetStateIndex(), s.state);
    EXPECT_EQ(ok_->GetDrawnChild(), s.state);
  }
  const LayoutAnime::Rect screen = ok_->GetScreenRect();
  EXPECT_EQ(screen.left, 100.0f);
  EXPECT_EQ(screen.top, 100.0f);
  EXPECT_EQ(screen.right, 200.0f);
  EXPECT_EQ(screen.bottom, 150.0f);
}

TEST_F(ButtonNodesTest, APressThatEndsOnAnotherButtonReleasesThereWithoutAClick) {
  Build();
  Move(150, 120);
  Press(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter", "ok enter", "ok press 1", "ok hold 1"}));
  Move(300, 120);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok leave", "other enter"}));
  EXPECT_FALSE(ok_->IsPressedOn());
  Release(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"other release 1"}));
  EXPECT_EQ(ok_->GetStateIndex(), 0) << "without automatic states nothing moves";
}

TEST_F(ButtonNodesTest, ADisabledButtonStillReportsItsPointerEvents) {
  Build();
  ok_->SetAutoState(true);
  ok_->SetButtonEnabled(false);
  EXPECT_EQ(ok_->GetStateIndex(), 1);
  Move(150, 120);
  Step();
  EXPECT_EQ(ok_->GetStateIndex(), 3);
  Press(kLeft);
  Step();
  EXPECT_EQ(ok_->GetStateIndex(), 4);
  Release(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(),
            (Events{"ok enter", "ok press 1", "ok hold 1", "ok click 1", "ok release 1"}));
  EXPECT_EQ(ok_->GetStateIndex(), 3);
  Move(10, 10);
  Step();
  EXPECT_EQ(ok_->GetStateIndex(), 1);
  EXPECT_FALSE(ok_->IsButtonEnabled());
}

TEST_F(ButtonNodesTest, TheExcludedPartOfAButtonCountsAsOutside) {
  Build();
  ok_->SetExcludedRect(10, 10, 30, 30);  // (110, 110) to (130, 130) on screen
  Move(170, 140);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter"}));
  Move(115, 115);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok leave"}));
  Press(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), Events{}) << "a press in the excluded part is not the button's";
  Move(135, 115);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter"})) << "held, but not pressed here: no hold";
}

TEST_F(ButtonNodesTest, TheParentsTranslationAndScalePlaceTheRectangleButNotTheButtonsOwn) {
  SetVec2(Base(panel_)->mutable_scale(), 2.0f, 2.0f);
  Pb::BaseItem* ok = panel_->mutable_children(0);
  SetVec2(Base(ok)->mutable_scale(), 3.0f, 3.0f);
  Base(ok)->mutable_rotation()->set_constant(45.0f);
  Build();
  Step();
  const LayoutAnime::Rect screen = ok_->GetScreenRect();
  EXPECT_FLOAT_EQ(screen.left, 100.0f);
  EXPECT_FLOAT_EQ(screen.top, 100.0f);
  EXPECT_FLOAT_EQ(screen.right, 300.0f);
  EXPECT_FLOAT_EQ(screen.bottom, 200.0f);
  Move(240, 160);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter"}));
}

// The observer hears of each drawn button with its layout, its rectangle
// on the screen, its opacity with its containers' and whether its state
// shows a look and whether a click on it reaches anyone; hidden buttons
// are not drawn, and without an observer nothing is called.
TEST_F(ButtonNodesTest, TheDrawObserverHearsOfEachDrawnButtonAndItsLook) {
  SetVec2(Base(panel_)->mutable_scale(), 2.0f, 2.0f);
  LayoutTest::SetSingleColor(Base(panel_), 1.0f, 1.0f, 1.0f, 0.5f);
  Add(panel_->mutable_children(0)->mutable_children(0), Pb::FillRect, "ok_plate");
  Base(panel_->mutable_children(1))->mutable_visible()->set_constant(false);
  Build();
  sound_->SetHitTestEnabled(false);
  std::vector<LayoutAnime::DrawnButton> drawn;
  LayoutAnime::SetButtonDrawObserver(
      [&drawn](const LayoutAnime::DrawnButton& button) { drawn.push_back(button); });
  Step();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  Step();
  ASSERT_EQ(drawn.size(), 2u) << "\"other\" is hidden; the second frame has no observer";
  EXPECT_EQ(drawn[0].layout, layout_->GetName());
  EXPECT_EQ(drawn[0].node, "ok");
  EXPECT_FLOAT_EQ(drawn[0].left, 100.0f);
  EXPECT_FLOAT_EQ(drawn[0].top, 100.0f);
  EXPECT_FLOAT_EQ(drawn[0].right, 300.0f);
  EXPECT_FLOAT_EQ(drawn[0].bottom, 200.0f);
  EXPECT_FLOAT_EQ(drawn[0].alpha, 0.5f);
  EXPECT_TRUE(drawn[0].look) << "its normal state holds a plate";
  EXPECT_TRUE(drawn[0].acts) << "its callbacks are set and it takes the pointer";
  EXPECT_EQ(drawn[1].node, "sound");
  EXPECT_FALSE(drawn[1].look) << "its states are empty folders";
  EXPECT_FALSE(drawn[1].acts) << "its hit test is off";

  // With its callbacks gone a button takes the pointer for no one.
  ok_->SetPressCallback(nullptr);
  ok_->SetHoldCallback(nullptr);
  ok_->SetClickCallback(nullptr);
  ok_->SetReleaseCallback(nullptr);
  LayoutAnime::SetButtonDrawObserver(
      [&drawn](const LayoutAnime::DrawnButton& button) { drawn.push_back(button); });
  drawn.clear();
  Step();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].node, "ok");
  EXPECT_FALSE(drawn[0].acts) << "no callback is set";
}

TEST_F(ButtonNodesTest, AButtonThatIsNotDrawnWithInputNeitherReactsNorKeepsFocus) {
  Build();
  ok_->SetAutoState(true);
  Move(150, 120);
  Step();
  EXPECT_EQ(ok_->GetStateIndex(), 2);
  recorder_.Take();

  // Fully transparent: no reaction, and focus goes at the next update.
  ok_->SetAlpha(0.0f, false);
  Press(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), Events{});
  EXPECT_EQ(ok_->GetStateIndex(), 2);
  Step();
  EXPECT_EQ(ok_->GetStateIndex(), 0);
  EXPECT_FALSE(ok_->IsHovered());

  // Visible again, with the layout's input off: the same.
  ok_->SetAlpha(1.0f, false);
  layout_->SetInputEnable(false, false);
  Step();
  Step();
  EXPECT_EQ(recorder_.Take(), Events{});
  // Input back on: the change counts as a fresh entry.
  layout_->SetInputEnable(true, false);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter"}));

  // Hiding the layout drops focus at once, without a leave.
  EXPECT_EQ(ok_->GetStateIndex(), 2);
  layout_->SetVisible(false);
  EXPECT_EQ(ok_->GetStateIndex(), 0);
  EXPECT_EQ(recorder_.Take(), Events{});
}

TEST_F(ButtonNodesTest, APointerThatLeftWhileTheButtonWasNotDrawnLeavesAtItsNextDraw) {
  Build();
  ok_->SetAutoState(true);
  Move(150, 120);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter"}));
  // A frame in which the screen does not draw the layout: the pointer's
  // previous place is outside by the time the button is drawn again.
  Move(400, 300);
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::Update(&buttons, &mouse, 1.0f);
  manager_.Update(kFrameTime, mouse);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok leave"}));
  EXPECT_EQ(ok_->GetStateIndex(), 0);
  EXPECT_FALSE(ok_->IsHovered());
}

TEST_F(ButtonNodesTest, TheWheelReachesAButtonThatAcceptsNoPointerButton) {
  Build();
  ok_->SetAcceptMask(0);
  Move(150, 120);
  Press(kLeft);
  pointer_.wheelDelta = -2.0f;
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"ok enter", "ok enter", "ok wheel -2"}));
  Release(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), Events{});
}

TEST_F(ButtonNodesTest, AToggleClickSeesTheOldValueAndThenFlips) {
  Build();
  sound_->SetAutoState(true);
  sound_->SetToggleState(LayoutNodeToggleButton::kOn);
  ASSERT_TRUE(sound_->IsOn());
  Move(150, 190);
  Step();
  EXPECT_EQ(sound_->GetStateIndex(), 4);
  Press(kLeft);
  Step();
  EXPECT_EQ(sound_->GetStateIndex(), 8);
  Release(kLeft);
  Step();
  EXPECT_EQ(recorder_.Take(), (Events{"sound enter", "sound press 1", "sound hold 1",
                                      "sound click 1 on", "sound release 1"}));
  EXPECT_FALSE(sound_->IsOn());
  EXPECT_EQ(sound_->GetStateIndex(), 5);
  Move(10, 10);
  Step();
  EXPECT_EQ(sound_->GetStateIndex(), 1);
  EXPECT_EQ(recorder_.Take(), (Events{"sound leave"}));
}

// ---- States set by screens (no drawing) ------------------------------------------

class ButtonStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pb::BaseItem* root = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root");
    AddButton(root, Pb::Button, "push", 0, 0, 5);
    AddButton(root, Pb::ToggleButton, "toggle", 0, 0, 9);
    layout_ = LayoutTest::Parse(message_);
    push_ = LayoutAnime::AsNodeOfClass<LayoutNodeButton>(layout_->FindNode("push"));
    toggle_ = LayoutAnime::AsNodeOfClass<LayoutNodeToggleButton>(layout_->FindNode("toggle"));
    ASSERT_TRUE(push_ && toggle_);
  }
  Pb::LayoutManager message_;
  std::unique_ptr<LayAniObject> layout_;
  LayoutNodeButton* push_ = nullptr;
  LayoutNodeToggleButton* toggle_ = nullptr;
};

TEST_F(ButtonStateTest, PushStatesSetTheEnabledFlagUnlessPressedOrUnchanged) {
  struct Case {
    int16_t from;
    bool enabledBefore;
    int16_t to;
    bool enabledAfter;
  };
  const Case cases[] = {
      {0, true, 1, false},
      {0, true, 3, false},
      {1, false, 0, true},
      {3, false, 2, true},
      // The pressed state and the same state again leave the flag.
      {1, false, 4, false},
      {0, true, 4, true},
      {2, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    push_->SetButtonState(c.from);
    push_->SetButtonEnabled(c.enabledBefore);
    ASSERT_EQ(push_->GetStateIndex(), c.from);
    EXPECT_EQ(push_->SetButtonState(c.to), c.to);
    EXPECT_EQ(push_->GetStateIndex(), c.to);
    EXPECT_EQ(push_->IsButtonEnabled(), c.enabledAfter);
  }
  EXPECT_EQ(push_->SetButtonState(7), 2) << "no such state: unchanged";
  EXPECT_EQ(push_->GetStateIndex(), 2);

  // Enabling and disabling move between the plain and the focused forms.
  push_->SetButtonState(LayoutNodeButton::kFocused);
  push_->SetButtonEnabled(false);
  EXPECT_EQ(push_->GetStateIndex(), 3);
  push_->SetButtonEnabled(true);
  EXPECT_EQ(push_->GetStateIndex(), 2);
  push_->SetButtonState(LayoutNodeButton::kPressed);
  push_->SetButtonEnabled(false);
  EXPECT_EQ(push_->GetStateIndex(), 4);
  push_->ResetFocus();
  EXPECT_EQ(push_->GetStateIndex(), 1);
}

TEST_F(ButtonStateTest, TogglesKeepOnAndOffThroughEnablingFocusAndPushStates) {
  struct Case {
    const char* what;
    int16_t start;
    std::function<void(LayoutNodeToggleButton*)> change;
    int16_t state;
    bool on;
    bool enabled;
  };
  using T = LayoutNodeToggleButton;
  const Case cases[] = {
      {"disable on", T::kOn, [](T* t) { t->SetButtonEnabled(false); }, T::kOnDisabled, true, false},
      {"disable off", T::kOff, [](T* t) { t->SetButtonEnabled(false); }, T::kOffDisabled, false,
       false},
      {"enable off", T::kOffDisabled, [](T* t) { t->SetButtonEnabled(true); }, T::kOff, false,
       true},
      {"disable focused off", T::kOffFocused, [](T* t) { t->SetButtonEnabled(false); },
       T::kOffFocusedDisabled, false, false},
      {"enable focused on", T::kOnFocusedDisabled, [](T* t) { t->SetButtonEnabled(true); },
       T::kOnFocused, true, true},
      {"enabling an enabled one", T::kOff, [](T* t) { t->SetButtonEnabled(true); }, T::kOff, false,
       true},
      {"pressed keeps its look", T::kPressed, [](T* t) { t->SetButtonEnabled(false); }, T::kPressed,
       true, false},
      {"switch off", T::kOnFocused, [](T* t) { t->SetOn(false); }, T::kOffFocused, false, true},
      {"switch off while disabled", T::kOnDisabled, [](T* t) { t->SetOn(false); }, T::kOffDisabled,
       false, false},
      {"switch on while pressed", T::kPressed, [](T* t) { t->SetOn(true); }, T::kPressed, true,
       true},
      {"push normal", T::kOffFocused, [](T* t) { t->SetButtonState(0); }, T::kOff, false, true},
      {"push disabled", T::kOff, [](T* t) { t->SetButtonState(1); }, T::kOffDisabled, false, false},
      {"push focused", T::kOn, [](T* t) { t->SetButtonState(2); }, T::kOnFocused, true, true},
      {"push focused disabled", T::kOff, [](T* t) { t->SetButtonState(3); }, T::kOffFocusedDisabled,
       false, false},
      {"push pressed", T::kOff, [](T* t) { t->SetButtonState(4); }, T::kPressed, false, true},
      {"focus reset", T::kOffFocusedDisabled, [](T* t) { t->ResetFocus(); }, T::kOffDisabled, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toggle_->SetToggleState(T::kOn);  // on and enabled
    toggle_->SetToggleState(c.start);
    c.change(toggle_);
    EXPECT_EQ(toggle_->GetStateIndex(), c.state);
    EXPECT_EQ(toggle_->IsOn(), c.on);
    EXPECT_EQ(toggle_->IsButtonEnabled(), c.enabled);
  }
}

TEST(ButtonNodes, DataLessButtonsHaveNoRectangleAndIgnoreStates) {
  LayoutNodeButton push(nullptr, nullptr);
  LayoutNodeToggleButton toggle(nullptr, nullptr);
  push.SetHitRect(0, 0, 10, 10);
  EXPECT_EQ(push.GetHitRect().right, 0.0f);
  EXPECT_EQ(push.SetButtonState(2), 0);
  EXPECT_EQ(push.GetStateIndex(), 0);
  toggle.SetToggleState(LayoutNodeToggleButton::kOff);
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_EQ(toggle.GetButtonNumber(), 0);
}

}  // namespace
