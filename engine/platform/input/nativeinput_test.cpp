#include "engine/platform/input/nativeinput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/platform/window.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

namespace dav {
namespace {

namespace ts = native::testsupport;

// A 960 x 540 window over the 1920 x 1080 design: design = client x 2.
class NativeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<Window>(960, 540, "input");
    ASSERT_NE(window_->GetHandle(), nullptr);
    ts::AllowBackgroundPads(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    CreateInputDeviceManager(window_.get(), math::Size2{1920.0f, 1080.0f});
    native::PumpEvents();
  }
  void TearDown() override {
    pads_.clear();
    DestroyInputDevices();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ts::AllowBackgroundPads(false);
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  SDL_Window* Sdl() const { return window_->GetHandle()->GetSdlWindow(); }
  // One frame: the window pump, then every device.
  void Frame() {
    native::PumpEvents();
    UpdateInputDevices(1.0f);
  }
  ts::VirtualPad* AddPad(bool gameController) {
    pads_.push_back(std::make_unique<ts::VirtualPad>(gameController));
    return pads_.back()->ok() ? pads_.back().get() : nullptr;
  }

  std::unique_ptr<Window> window_;
  std::vector<std::unique_ptr<ts::VirtualPad>> pads_;
};

TEST_F(NativeInputTest, KeyboardFollowsKeyEventsWhileTheWindowHasFocus) {
  SetKeyboardRepeatDelay(18.0f);
  SetKeyboardRepeatInterval(4.0f);
  ASSERT_EQ(GetKeyboardDevice()->GetCount(), 1);
  const KeyboardState& keys = GetKeyboardState(0);
  ASSERT_TRUE(ts::PushFocus(Sdl(), true));
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_SPACE, true));
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_UP, true));
  Frame();
  EXPECT_TRUE(keys.IsTriggered(0x39));
  EXPECT_TRUE(keys.IsHeld(0x79));  // Up arrow
  for (int frame = 2; frame <= 22; ++frame) {
    Frame();
    EXPECT_EQ(keys.IsRepeat(0x39), frame == 22) << frame;
    EXPECT_TRUE(keys.IsHeld(0x39));
  }
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_SPACE, false));
  Frame();
  EXPECT_TRUE(keys.IsReleased(0x39));
  EXPECT_FALSE(keys.IsHeld(0x39));
  EXPECT_TRUE(keys.IsHeld(0x79));

  // A tap inside one frame still shows as one frame of holding.
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_W, true));
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_W, false));
  Frame();
  EXPECT_TRUE(keys.IsTriggered(0x11));
  Frame();
  EXPECT_TRUE(keys.IsReleased(0x11));

  // In the background the keyboard reports no keys, and presses there
  // are not taken.
  ASSERT_TRUE(ts::PushFocus(Sdl(), false));
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_A, true));
  Frame();
  EXPECT_TRUE(keys.IsReleased(0x79));
  EXPECT_FALSE(keys.IsHeld(0x1E));
  ASSERT_TRUE(ts::PushFocus(Sdl(), true));
  Frame();
  EXPECT_FALSE(keys.IsHeld(0x1E));
  EXPECT_FALSE(keys.IsHeld(0x79));

  // A press taken while the window had the focus is not lost when the
  // focus goes within the same frame: it shows for that frame, and the
  // key is let go with the focus.
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_E, true));
  ASSERT_TRUE(ts::PushFocus(Sdl(), false));
  Frame();
  EXPECT_TRUE(keys.IsTriggered(0x12));
  Frame();
  EXPECT_TRUE(keys.IsReleased(0x12));
  EXPECT_FALSE(keys.IsHeld(0x12));
}

TEST_F(NativeInputTest, StateOutsideTheDeviceCountIsASharedEmptyState) {
  // Devices are made on first use and see only the events after that.
  ASSERT_EQ(GetKeyboardDevice()->GetCount(), 1);
  ASSERT_EQ(GetMouseDevice()->GetCount(), 1);
  ASSERT_TRUE(ts::PushFocus(Sdl(), true));
  ASSERT_TRUE(ts::PushKey(Sdl(), SDL_SCANCODE_SPACE, true));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, 10, 10));
  Frame();
  ASSERT_TRUE(GetKeyboardState(0).IsHeld(0x39));
  ASSERT_TRUE(GetMouseState(0).IsHeld(0));
  for (int index : {-1, 1, 5}) {
    const KeyboardState& keys = GetKeyboardState(index);
    EXPECT_NE(&keys, &GetKeyboardState(0));
    EXPECT_FALSE(keys.IsHeld(0x39));
    EXPECT_EQ(GetMouseState(index).held, 0u);
  }
  EXPECT_EQ(&GetKeyboardState(5), &GetKeyboardState(1));
}

TEST_F(NativeInputTest, MouseMapsToDesignCoordinatesAndCountsOnlyWhatTheRulesAllow) {
  const MouseInputState& mouse = GetMouseState(0);
  ASSERT_EQ(GetMouseDevice()->GetCount(), 1);
  ASSERT_TRUE(ts::PushFocus(Sdl(), true));
  ASSERT_TRUE(ts::PushMouseMove(Sdl(), 100, 50, 5, -3));
  ASSERT_TRUE(ts::PushMouseMove(Sdl(), 110, 60, 10, 10));
  Frame();
  EXPECT_EQ(mouse.position[0], 220.0f);
  EXPECT_EQ(mouse.position[1], 120.0f);
  EXPECT_EQ(mouse.delta[0], 15.0f);
  EXPECT_EQ(mouse.delta[1], 7.0f);

  ASSERT_TRUE(ts::PushWheel(Sdl(), 2));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_RIGHT, true, 110, 60));
  Frame();
  EXPECT_EQ(mouse.delta[2], 2.0f);
  EXPECT_EQ(mouse.position[2], 2.0f);
  EXPECT_TRUE(mouse.IsTriggered(1));
  EXPECT_EQ(mouse.delta[0], 0.0f);  // no movement this frame

  // Held into the next frame; a middle click inside one frame is seen.
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_MIDDLE, true, 110, 60));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_MIDDLE, false, 110, 60));
  Frame();
  EXPECT_TRUE(mouse.IsHeld(1));
  EXPECT_TRUE(mouse.IsTriggered(2));
  Frame();
  EXPECT_TRUE(mouse.IsReleased(2));

  // Outside the design area (the window is the design area here, so put
  // the pointer beyond it): the wheel and presses are not counted, the
  // release of a held button is.
  ASSERT_TRUE(ts::PushMouseMove(Sdl(), 2000, 60, 1890, 0));
  Frame();
  EXPECT_GT(mouse.position[0], 1920.0f);
  ASSERT_TRUE(ts::PushWheel(Sdl(), 1));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, 2000, 60));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_RIGHT, false, 2000, 60));
  Frame();
  EXPECT_EQ(mouse.delta[2], 0.0f);
  EXPECT_EQ(mouse.position[2], 2.0f);
  EXPECT_FALSE(mouse.IsHeld(0));
  EXPECT_TRUE(mouse.IsReleased(1));

  // In the background movement is not counted and the position stays.
  ASSERT_TRUE(ts::PushMouseMove(Sdl(), 10, 10, -1990, -50));
  Frame();
  ASSERT_TRUE(ts::PushFocus(Sdl(), false));
  ASSERT_TRUE(ts::PushMouseMove(Sdl(), 30, 30, 20, 20));
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, 30, 30));
  Frame();
  EXPECT_EQ(mouse.delta[0], 0.0f);
  EXPECT_EQ(mouse.position[0], 20.0f);
  EXPECT_FALSE(mouse.IsHeld(0));
}

TEST_F(NativeInputTest, GameControllerButtonsAndSticksBecomeEnginePadButtons) {
  PadDevice* device = GetPadDevice();
  SetPadRepeatDelay(18.0f);
  SetPadRepeatInterval(4.0f);
  ts::VirtualPad* pad = AddPad(true);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  if (SDL_NumJoysticks() != 1) GTEST_SKIP() << "a real controller is connected";
  EXPECT_EQ(GetPadCount(), 1);
  EXPECT_EQ(GetPadType(0), 0);

  struct Case {
    int button;
    int bit;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, kPadFaceBottom},    {SDL_CONTROLLER_BUTTON_B, kPadFaceRight},
      {SDL_CONTROLLER_BUTTON_X, kPadFaceLeft},      {SDL_CONTROLLER_BUTTON_Y, kPadFaceTop},
      {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},     {SDL_CONTROLLER_BUTTON_START, kPadStart},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR1},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadL3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadR3},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
  };
  for (const Case& c : cases) {
    pad->Button(c.button, true);
    Frame();
    EXPECT_EQ(GetPadState(0).held, 1u << c.bit) << c.button;
    EXPECT_TRUE(GetPadState(0).IsTriggered(c.bit));
    pad->Button(c.button, false);
    Frame();
    EXPECT_TRUE(GetPadState(0).IsReleased(c.bit)) << c.button;
  }
  pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
  pad->Axis(SDL_CONTROLLER_AXIS_RIGHTY, 2000);  // inside the dead zone
  Frame();
  EXPECT_EQ(GetPadState(0).held, 1u << kPadR2);
  EXPECT_EQ(GetPadState(0).leftStick[0], -1.0f);
  EXPECT_EQ(GetPadState(0).rightStick[1], 0.0f);
  EXPECT_TRUE(GetPadState(0).IsInUse());

  device->leftStickDpad = true;
  Frame();
  EXPECT_TRUE(GetPadState(0).IsHeld(kPadLeft));
  device->leftStickDpad = false;

  // Unplugged: the state clears.
  pads_.clear();
  Frame();
  EXPECT_FALSE(GetPadState(0).IsInUse());
  EXPECT_EQ(GetPadCount(), 1);
}

TEST_F(NativeInputTest, PlainJoystickUsesRawButtonsAndTheHat) {
  GetPadDevice();
  ts::VirtualPad* pad = AddPad(false);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  if (SDL_NumJoysticks() != 1) GTEST_SKIP() << "a real controller is connected";
  struct Case {
    uint8_t hat;
    int button;
    uint32_t bits;
  } cases[] = {
      {SDL_HAT_RIGHTUP, -1, (1u << kPadUp) | (1u << kPadRight)},
      {SDL_HAT_UP, -1, 1u << kPadUp},
      {SDL_HAT_CENTERED, -1, 0},
      {SDL_HAT_LEFTDOWN, -1, (1u << kPadLeft) | (1u << kPadDown)},
      {SDL_HAT_CENTERED, 0, 1u << kPadFaceLeft},
      {SDL_HAT_CENTERED, 1, 1u << kPadFaceBottom},
      {SDL_HAT_CENTERED, 9, 1u << kPadStart},
      {SDL_HAT_CENTERED, 13, 1u << kPadSelect},
      {SDL_HAT_CENTERED, 8, 0},   // not mapped
      {SDL_HAT_CENTERED, 12, 0},  // not mapped
  };
  for (const Case& c : cases) {
    pad->Hat(c.hat);
    if (c.button >= 0) pad->Button(c.button, true);
    Frame();
    EXPECT_EQ(GetPadState(0).held, c.bits) << int(c.hat) << " " << c.button;
    if (c.button >= 0) pad->Button(c.button, false);
  }
  pad->Axis(2, 32767);  // right stick x
  pad->Axis(1, -16384);
  Frame();
  EXPECT_EQ(GetPadState(0).rightStick[0], 1.0f);
  EXPECT_NEAR(GetPadState(0).leftStick[1], -(0.5f - 0.1f) / 0.9f, 1e-4f);
}

// A pad device supplied by a factory, counting its updates.
struct CountingPad : PadDevice {
  int updates = 0;
  PadState state;
  void Update(float) override { ++updates; }
  int GetCount() override { return 2; }
  int GetType(int index) override { return index == 1 ? 5 : 0; }
  const PadState& GetState(int) override { return state; }
};

TEST_F(NativeInputTest, PadFactoryMakesTheSingletonOnceAndItIsUpdatedInOrder) {
  int made = 0;
  CountingPad* pad = nullptr;
  SetPadDeviceFactory([&] {
    ++made;
    pad = new CountingPad();
    return pad;
  });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(GetPadCount(), 2);
  EXPECT_EQ(GetPadType(1), 5);
  EXPECT_EQ(GetPadDevice(), pad);
  EXPECT_EQ(made, 1);
  // Defaults of every pad device.
  EXPECT_FALSE(IsPadLeftStickDpad());
  EXPECT_FALSE(IsPadRightStickDpad());
  EXPECT_EQ(pad->stickThreshold, 0.5f);
  EXPECT_EQ(pad->repeatDelay, 20.0f);
  Frame();
  Frame();
  EXPECT_EQ(pad->updates, 2);
}

TEST(InputDeviceList, NothingIsRegisteredBeforeTheManagerExists) {
  struct Probe : InputDevice {
    int updates = 0;
    void Update(float) override { ++updates; }
  } probe;
  ASSERT_EQ(GetInputDeviceManager(), nullptr);
  RegisterInputDevice(&probe);
  UpdateInputDevices(1.0f);
  EXPECT_EQ(probe.updates, 0);
  InputDeviceManager* manager = CreateInputDeviceManager(nullptr, math::Size2{1920.0f, 1080.0f});
  EXPECT_EQ(CreateInputDeviceManager(nullptr, math::Size2{}), manager);
  RegisterInputDevice(&probe);
  UpdateInputDevices(1.0f);
  EXPECT_EQ(probe.updates, 1);
  DestroyInputDevices();
  UpdateInputDevices(1.0f);
  EXPECT_EQ(probe.updates, 1);
  EXPECT_EQ(GetInputDeviceManager(), nullptr);
}

}  // namespace
}  // namespace dav
