#include "common/source/system/input/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/platform/platform_window.h"
#include "engine/platform/window.h"
#include "native/client/clientinput.h"
#include "native/client/platformclient.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace Input {
namespace {

namespace ts = native::testsupport;

uint32_t Word(const std::vector<uint8_t>& data, size_t index) {
  const uint8_t* p = data.data() + index * 4;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutWord(std::vector<uint8_t>& data, size_t index, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[index * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Restores the default key configuration after a test that changed it.
class KeyConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int bit = 0; bit < kButtonBindingCount; ++bit) {
      SetKeyBinding(1u << bit, GetDefaultKeyBinding(1u << bit));
    }
    for (int i = 0; i < kStickBindingCount; ++i) SetStickBinding(i, GetDefaultStickBinding(i));
    for (int n = 1; n <= kShortcutCount; ++n) SetShortcutKey(n, 0);
  }
};

TEST_F(KeyConfigTest, DefaultsMatchTheButtonTable) {
  struct Case {
    uint32_t mask;
    KeyPair keys;
  } cases[] = {
      {kCallFunction, {0x13, 0}}, {kStart, {0x36, 0}},      {kUp, {0, 0x79}},
      {kRight, {0, 0x7C}},        {kDown, {0, 0x7E}},       {kLeft, {0, 0x7B}},
      {kShowDetail, {0x2D, 0}},   {kConfirm, {0x39, 0x1C}}, {kCancel, {0x0E, 0x01}},
      {kAccelerate, {0x2E, 0}},   {kLeft1, {0x02, 0}},      {kRight1, {0x04, 0}},
      {kLeft2, {0x10, 0}},        {kRight2, {0x12, 0}},     {kSwitch, {0x03, 0}},
      {kReset, {0x05, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDefaultKeyBinding(c.mask), c.keys) << c.mask;
    EXPECT_EQ(GetKeyBinding(c.mask), c.keys) << c.mask;
  }
  const KeyPair sticks[] = {{0x11, 0},    {0x1F, 0},    {0x1E, 0},    {0x20, 0},
                            {0x17, 0x48}, {0x25, 0x50}, {0x24, 0x4B}, {0x26, 0x4D}};
  for (int i = 0; i < kStickBindingCount; ++i) EXPECT_EQ(GetDefaultStickBinding(i), sticks[i]) << i;
}

TEST_F(KeyConfigTest, SettersRefuseWhatIsNotBindable) {
  struct Case {
    const char* what;
    bool (*set)();
    bool accepted;
  } cases[] = {
      {"two bits",
       [] {
         return SetKeyBinding(0x0003, {0x39, 0});
       },
       false},
      {"no bit",
       [] {
         return SetKeyBinding(0, {0x39, 0});
       },
       false},
      {"bit 16",
       [] {
         return SetKeyBinding(0x10000, {0x39, 0});
       },
       false},
      {"code 0 is bindable",
       [] {
         return SetKeyBinding(0x0080, {0x39, 0});
       },
       true},
      {"grave is not bindable",
       [] {
         return SetKeyBinding(0x0080, {0x29, 0});
       },
       false},
      {"secondary checked too",
       [] {
         return SetKeyBinding(0x0100, {0x0E, 0x9B});
       },
       false},
      {"negative code",
       [] {
         return SetKeyBinding(0x0100, {-1, 0});
       },
       false},
      {"right control",
       [] {
         return SetKeyBinding(0x0200, {0x6B, 0x61});
       },
       true},
      {"stick 8",
       [] {
         return SetStickBinding(8, {0x11, 0});
       },
       false},
      {"stick -1",
       [] {
         return SetStickBinding(-1, {0x11, 0});
       },
       false},
      {"stick key checked",
       [] {
         return SetStickBinding(0, {0x11, 0x57});
       },
       false},
      {"stick",
       [] {
         return SetStickBinding(7, {0x26, 0x7F});
       },
       true},
      {"shortcut 0", [] { return SetShortcutKey(0, 0x10); }, false},
      {"shortcut 15", [] { return SetShortcutKey(15, 0x10); }, false},
      {"shortcut key checked", [] { return SetShortcutKey(1, 0x45); }, false},
      {"shortcut", [] { return SetShortcutKey(14, 0x2A); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set(), c.accepted) << c.what;
  // What was refused changed nothing.
  EXPECT_EQ(GetKeyBinding(0x0100), (KeyPair{0x0E, 0x01}));
  EXPECT_EQ(GetStickBinding(0), (KeyPair{0x11, 0}));
  EXPECT_EQ(GetShortcutKey(1), 0);
  EXPECT_EQ(GetKeyBinding(0x0080), (KeyPair{0x39, 0}));
  EXPECT_EQ(GetKeyBinding(0x0200), (KeyPair{0x6B, 0x61}));
  EXPECT_EQ(GetStickBinding(7), (KeyPair{0x26, 0x7F}));
  EXPECT_EQ(GetShortcutKey(14), 0x2A);
  EXPECT_EQ(GetShortcutKey(15), 0);
  EXPECT_EQ(GetKeyBinding(0x0003), KeyPair{});
  EXPECT_EQ(GetDefaultKeyBinding(0x0080), (KeyPair{0x39, 0x1C}));
}

TEST_F(KeyConfigTest, BindableListBoundaries) {
  int count = 0;
  for (int code = -1; code <= 0x100; ++code) count += IsBindableKey(code) ? 1 : 0;
  EXPECT_EQ(count, 102);  // 103 entries, one of them twice
  for (int code : {0x00, 0x28, 0x2A, 0x44, 0x47, 0x56, 0x5E, 0x61, 0x62, 0x63, 0x6A, 0x6B,
                   0x74, 0x76, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81}) {
    EXPECT_TRUE(IsBindableKey(code)) << code;
  }
  for (int code : {0x29, 0x45, 0x46, 0x57, 0x5F, 0x60, 0x82, 0x9C, 0x100}) {
    EXPECT_FALSE(IsBindableKey(code)) << code;
  }
}

TEST_F(KeyConfigTest, WritesSixtyTwoWordsAndReadsThemBack) {
  ASSERT_TRUE(SetKeyBinding(kConfirm, {0x1E, 0x39}));
  ASSERT_TRUE(SetStickBinding(5, {0x50, 0x25}));
  ASSERT_TRUE(SetShortcutKey(1, 0x3B));
  ASSERT_TRUE(SetShortcutKey(14, 0x44));

  std::vector<uint8_t> data(300, 0xEE);
  KeyConfigStream out(data.data(), data.size(), 1300);
  ASSERT_TRUE(SerializeKeyConfig(out));
  EXPECT_EQ(out.GetCursor(), 248u);
  EXPECT_EQ(data[248], 0xEE);        // nothing past the 62 words
  EXPECT_EQ(Word(data, 0), 0x13u);   // CallFunction primary
  EXPECT_EQ(Word(data, 14), 0x1Eu);  // Confirm primary
  EXPECT_EQ(Word(data, 15), 0x39u);  // Confirm secondary
  EXPECT_EQ(Word(data, 32), 0x11u);  // left stick up
  EXPECT_EQ(Word(data, 42), 0x50u);  // right stick down
  EXPECT_EQ(Word(data, 48), 0x3Bu);  // shortcut 1
  EXPECT_EQ(Word(data, 61), 0x44u);  // shortcut 14

  TearDown();  // back to the defaults
  ASSERT_EQ(GetKeyBinding(kConfirm), (KeyPair{0x39, 0x1C}));
  const std::vector<uint8_t> saved = data;
  KeyConfigStream in(saved.data(), saved.size(), 1300);
  ASSERT_TRUE(SerializeKeyConfig(in));  // a reading stream reads
  EXPECT_EQ(in.GetCursor(), 248u);
  EXPECT_EQ(GetKeyBinding(kConfirm), (KeyPair{0x1E, 0x39}));
  EXPECT_EQ(GetStickBinding(5), (KeyPair{0x50, 0x25}));
  EXPECT_EQ(GetShortcutKey(1), 0x3B);
  EXPECT_EQ(GetShortcutKey(14), 0x44);
}

TEST_F(KeyConfigTest, OldVersionsReadNineShortcuts) {
  std::vector<uint8_t> data(62 * 4, 0);
  for (int i = 0; i < 16; ++i) {
    PutWord(data, 2 * i, static_cast<uint32_t>(GetDefaultKeyBinding(1u << i).primary));
    PutWord(data, 2 * i + 1, static_cast<uint32_t>(GetDefaultKeyBinding(1u << i).secondary));
  }
  for (int n = 1; n <= 14; ++n) PutWord(data, 47 + n, 0x10 + n);  // shortcut n = 0x10 + n
  struct Case {
    uint32_t version;
    size_t cursorWords;
    int shortcut10;
  } cases[] = {{1200, 57, 0x4D}, {1000, 57, 0x4D}, {1201, 62, 0x1A}};
  for (const Case& c : cases) {
    for (int n = 1; n <= 14; ++n) ASSERT_TRUE(SetShortcutKey(n, 0x4D));
    KeyConfigStream in(static_cast<const uint8_t*>(data.data()), data.size(), c.version);
    ASSERT_TRUE(LoadKeyConfig(in)) << c.version;
    EXPECT_EQ(in.GetCursor(), c.cursorWords * 4) << c.version;
    EXPECT_EQ(GetShortcutKey(9), 0x19) << c.version;
    EXPECT_EQ(GetShortcutKey(10), c.shortcut10) << c.version;
    EXPECT_EQ(GetShortcutKey(14), c.version > 1200 ? 0x1E : 0x4D) << c.version;
  }
}

TEST_F(KeyConfigTest, StoredCodesOutsideTheBindableListFallBackToTheDefault) {
  std::vector<uint8_t> data(62 * 4, 0);
  for (int i = 0; i < 16; ++i) PutWord(data, 2 * i, 0x02);
  PutWord(data, 14, 0x9B);         // Confirm primary: a real key, not bindable
  PutWord(data, 17, 0xFFFFFFFFu);  // Cancel secondary
  PutWord(data, 32, 0x100);        // left stick up
  PutWord(data, 50, 0x7FFFFFFF);   // shortcut 3
  PutWord(data, 51, 0x10);         // shortcut 4
  ASSERT_TRUE(SetShortcutKey(3, 0x20));
  native::testing::LogCapture logged;
  KeyConfigStream in(static_cast<const uint8_t*>(data.data()), data.size(), 1300);
  ASSERT_TRUE(LoadKeyConfig(in));
  const std::string out = logged.Text();
  EXPECT_EQ(GetKeyBinding(kConfirm), (KeyPair{0x39, 0}));
  EXPECT_EQ(GetKeyBinding(kCancel), (KeyPair{0x02, 0x01}));
  EXPECT_EQ(GetStickBinding(0), (KeyPair{0x11, 0}));
  EXPECT_EQ(GetShortcutKey(3), 0);
  EXPECT_EQ(GetShortcutKey(4), 0x10);
  EXPECT_EQ(in.GetCursor(), 248u);
  size_t lines = 0;
  for (size_t pos = 0; (pos = out.find("## Input::LoadKeyConfig - ", pos)) != std::string::npos;
       ++pos) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u) << out;
  EXPECT_NE(out.find("0x9B"), std::string::npos) << out;
}

TEST_F(KeyConfigTest, ShortStreamsChangeNothing) {
  ASSERT_TRUE(SetShortcutKey(2, 0x20));
  std::vector<uint8_t> data(247, 0);
  native::testing::LogCapture logged;
  KeyConfigStream in(static_cast<const uint8_t*>(data.data()), data.size(), 1300);
  EXPECT_FALSE(LoadKeyConfig(in));
  KeyConfigStream out(data.data(), data.size(), 1300);
  EXPECT_FALSE(SerializeKeyConfig(out));
  const std::string printed = logged.Text();
  EXPECT_EQ(in.GetCursor(), 0u);
  EXPECT_EQ(out.GetCursor(), 0u);
  EXPECT_EQ(GetShortcutKey(2), 0x20);
  EXPECT_EQ(GetKeyBinding(kConfirm), (KeyPair{0x39, 0x1C}));
  EXPECT_EQ(data, std::vector<uint8_t>(247, 0));
  EXPECT_NE(printed.find("## Input::LoadKeyConfig - "), std::string::npos);
  EXPECT_NE(printed.find("## Input::SerializeKeyConfig - "), std::string::npos);
  // Version 1200 needs only 57 words.
  std::vector<uint8_t> old(57 * 4, 0);
  KeyConfigStream oldIn(static_cast<const uint8_t*>(old.data()), old.size(), 1200);
  EXPECT_TRUE(LoadKeyConfig(oldIn));
}

TEST(InputWithoutDevices, RecordsStayIdleAndTheSourceOverridesPolling) {
  ButtonState buttons;
  MouseState mouse;
  std::memset(&buttons, 0xFF, sizeof(buttons));
  std::memset(&mouse, 0xFF, sizeof(mouse));
  Update(&buttons, &mouse, 1.0f);
  EXPECT_EQ(buttons.held, 0u);
  EXPECT_EQ(buttons.leftX, 0.0f);
  EXPECT_EQ(mouse.held, 0u);
  EXPECT_EQ(mouse.x, kNoPointer);
  EXPECT_EQ(mouse.wheelPosition, kNoPointer);
  EXPECT_FALSE(GetActivePadType().valid);
  EXPECT_TRUE(UsesXboxLayout());
  EXPECT_EQ(FindPressedKey(), 0);
  EXPECT_FALSE(GetEventSourceFlag());

  float seen = 0.0f;
  SetDeviceSource([&](ButtonState& b, MouseState&, float frames) {
    seen = frames;
    b.held = kConfirm;
  });
  Update(&buttons, &mouse, 2.5f);
  SetDeviceSource(nullptr);
  EXPECT_EQ(seen, 2.5f);
  EXPECT_EQ(buttons.held, kConfirm);
}

// The game window with the platform client's controllers, as at start-up.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::SetWindowSettingsPath(testing::TempDir() + "input_test_config.ini");
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(native::client::Input()->Init());
    ASSERT_TRUE(Platform::CreateMainWindow());
    ts::HideWindow(Sdl());
    ts::AllowBackgroundPads(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    padsAvailable_ = SDL_NumJoysticks() == 0;
    native::PumpEvents();
    Initialize(Platform::GetWindow(), dav::math::Size2{1920.0f, 1080.0f});
    ASSERT_TRUE(ts::PushFocus(Sdl(), true));
    native::PumpEvents();
  }
  void TearDown() override {
    pads_.clear();
    Finalize();
    native::client::CloseControllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ts::AllowBackgroundPads(false);
    native::client::Shutdown();
    Platform::DestroyMainWindow();
    while (!native::PumpEvents()) {
    }
    for (int bit = 0; bit < kButtonBindingCount; ++bit) {
      SetKeyBinding(1u << bit, GetDefaultKeyBinding(1u << bit));
    }
  }
  SDL_Window* Sdl() const { return Platform::GetWindowHandle()->GetSdlWindow(); }
  void Frame() {
    native::PumpEvents();
    Update(&buttons_, &mouse_, 1.0f);
  }
  void Key(SDL_Scancode key, bool down) { ASSERT_TRUE(ts::PushKey(Sdl(), key, down)); }
  void Move(int x, int y) { ASSERT_TRUE(ts::PushMouseMove(Sdl(), x, y, 1, 1)); }
  ts::VirtualPad* AddPad(uint16_t vendor, uint16_t product) {
    pads_.push_back(std::make_unique<ts::VirtualPad>(true, vendor, product));
    return pads_.back()->ok() ? pads_.back().get() : nullptr;
  }
  static bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

  bool padsAvailable_ = false;
  ButtonState buttons_{};
  MouseState mouse_{};
  std::vector<std::unique_ptr<ts::VirtualPad>> pads_;
};

TEST_F(InputTest, KeyboardBindingsFillTheButtonRecord) {
  struct Case {
    const char* what;
    std::vector<SDL_Scancode> keys;
    bool leftStickDpad;
    uint32_t held;
    float leftX, leftY, rightX, rightY;
  } cases[] = {
      {"space confirms", {SDL_SCANCODE_SPACE}, false, kConfirm, 0, 0, 0, 0},
      {"enter confirms", {SDL_SCANCODE_RETURN}, false, kConfirm, 0, 0, 0, 0},
      {"escape cancels", {SDL_SCANCODE_ESCAPE}, false, kCancel, 0, 0, 0, 0},
      {"arrows", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, false, kUp | kLeft, 0, 0, 0, 0},
      {"R and right shift",
       {SDL_SCANCODE_R, SDL_SCANCODE_RSHIFT},
       false,
       kCallFunction | kStart,
       0,
       0,
       0,
       0},
      {"digits", {SDL_SCANCODE_1, SDL_SCANCODE_4}, false, kLeft1 | kReset, 0, 0, 0, 0},
      {"W pushes the left stick up", {SDL_SCANCODE_W}, false, 0, 0, -1, 0, 0},
      {"W and S: the later binding wins", {SDL_SCANCODE_W, SDL_SCANCODE_S}, false, 0, 0, 1, 0, 0},
      {"A and D", {SDL_SCANCODE_A, SDL_SCANCODE_D}, false, 0, 1, 0, 0, 0},
      {"keypad 4 and I", {SDL_SCANCODE_KP_4, SDL_SCANCODE_I}, false, 0, 0, 0, -1, -1},
      {"left stick keys as d-pad",
       {SDL_SCANCODE_W, SDL_SCANCODE_D},
       true,
       kUp | kRight,
       1,
       -1,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLeftStickDpad(c.leftStickDpad);
    for (SDL_Scancode k : c.keys) Key(k, true);
    Frame();
    EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
    EXPECT_EQ(buttons_.held, c.held);
    EXPECT_EQ(buttons_.triggered, c.held);
    EXPECT_EQ(buttons_.repeat, c.held);
    EXPECT_EQ(buttons_.leftX, c.leftX);
    EXPECT_EQ(buttons_.leftY, c.leftY);
    EXPECT_EQ(buttons_.rightX, c.rightX);
    EXPECT_EQ(buttons_.rightY, c.rightY);
    EXPECT_EQ(mouse_.x, kNoPointer);
    for (SDL_Scancode k : c.keys) Key(k, false);
    Frame();
    EXPECT_EQ(buttons_.released, c.held);
    EXPECT_EQ(buttons_.held, 0u);
  }
  SetLeftStickDpad(false);
}

TEST_F(InputTest, HeldKeyRepeatsInFramesOneTwentyTwoAndEveryFourAfter) {
  Key(SDL_SCANCODE_SPACE, true);
  std::vector<int> repeats;
  for (int frame = 1; frame <= 30; ++frame) {
    Frame();
    ASSERT_TRUE(buttons_.IsHeld(kConfirm));
    if (buttons_.repeat & kConfirm) repeats.push_back(frame);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 22, 26, 30}));
}

TEST_F(InputTest, GroupChangesOnlyWhenTheCurrentOneIsIdle) {
  EXPECT_EQ(GetCurrentGroup(), kGroupPad);
  EXPECT_FALSE(CursorShown());

  // Space held while the mouse moves: the keyboard keeps the group.
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_TRUE(IsPointerGroupActive());
  EXPECT_TRUE(CursorShown());
  for (int i = 0; i < 3; ++i) {
    Move(100 + i, 100);
    Frame();
    EXPECT_TRUE(IsMouseActive());
    EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
    EXPECT_TRUE(buttons_.IsHeld(kConfirm));
    EXPECT_EQ(mouse_.x, kNoPointer);
  }
  // The release frame still counts as keyboard activity.
  Key(SDL_SCANCODE_SPACE, false);
  Move(110, 100);
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_TRUE(buttons_.IsReleased(kConfirm));
  Move(120, 130);
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupMouse);
  EXPECT_EQ(mouse_.x, 120.0f);  // the window is the design size
  EXPECT_EQ(mouse_.y, 130.0f);
  EXPECT_EQ(mouse_.deltaX, 1.0f);
  EXPECT_TRUE(CursorShown());

  // In the mouse group keys leave the button record empty.
  Key(SDL_SCANCODE_ESCAPE, true);
  Move(121, 130);
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, 121, 130));
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupMouse);
  EXPECT_TRUE(IsKeyboardActive());
  const ButtonState idle{};
  EXPECT_EQ(std::memcmp(&buttons_, &idle, sizeof(buttons_)), 0);
  EXPECT_EQ(mouse_.triggered, 1u);
  // The position alone does not keep the mouse active: the held button
  // does, then the group goes to the keyboard whose key is still held.
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, false, 121, 130));
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupMouse);
  Frame();
  EXPECT_FALSE(IsMouseActive());
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_TRUE(buttons_.IsHeld(kCancel));
  EXPECT_EQ(mouse_.x, kNoPointer);
  Key(SDL_SCANCODE_ESCAPE, false);
  Frame();
  Frame();
  // Nothing active: the group stays.
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_FALSE(IsKeyboardActive());
}

TEST_F(InputTest, DisabledKeyboardStillTakesTheGroupButFillsNothing) {
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  ASSERT_TRUE(buttons_.IsHeld(kConfirm));
  SetKeyboardEnabled(false);
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_TRUE(IsKeyboardActive());
  EXPECT_EQ(buttons_.held, 0u);
  SetKeyboardEnabled(true);
  Frame();
  EXPECT_TRUE(buttons_.IsHeld(kConfirm));
}

TEST_F(InputTest, KeySearchAndShortcuts) {
  ASSERT_TRUE(SetShortcutKey(3, 0x10));  // Q
  ASSERT_TRUE(SetShortcutKey(5, 0x10));  // Q again: the lower number wins
  Key(SDL_SCANCODE_Q, true);
  Key(SDL_SCANCODE_GRAVE, true);  // no bindable code
  Frame();
  EXPECT_EQ(FindPressedKey(), 0x10);
  EXPECT_EQ(FindPressedShortcut(), 3);
  Frame();  // held, not newly pressed
  EXPECT_EQ(FindPressedKey(), 0);
  EXPECT_EQ(FindPressedShortcut(), 0);
  for (int n = 1; n <= kShortcutCount; ++n) SetShortcutKey(n, 0);
}

// A synchronous wait runs idle frames inside a frame: what they read is
// the next frame's, so no press made during a wait is lost and none is
// seen twice.
TEST_F(InputTest, IdleFramesHandWhatTheyReadToTheNextFrame) {
  const auto idleFrame = [] {
    native::PumpEvents();
    UpdateIdle(1.0f);
  };
  // Enter pressed and let go, Space pressed and held, all while waiting.
  Key(SDL_SCANCODE_RETURN, true);
  idleFrame();
  Key(SDL_SCANCODE_RETURN, false);
  Key(SDL_SCANCODE_SPACE, true);
  idleFrame();
  idleFrame();
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupKeyboard);
  EXPECT_TRUE(buttons_.IsTriggered(kConfirm));
  EXPECT_TRUE(buttons_.IsHeld(kConfirm));
  EXPECT_EQ(FindPressedKey(), 0x1C) << "Enter, first in the key list";
  Frame();
  EXPECT_FALSE(buttons_.IsTriggered(kConfirm)) << "seen once";
  EXPECT_TRUE(buttons_.IsHeld(kConfirm));
  EXPECT_EQ(FindPressedKey(), 0);
  Key(SDL_SCANCODE_SPACE, false);
  Frame();
  Frame();

  // A click and a wheel step while waiting.
  Move(200, 300);
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, 200, 300));
  idleFrame();
  ASSERT_TRUE(ts::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, false, 200, 300));
  ASSERT_TRUE(ts::PushWheel(Sdl(), -1));
  idleFrame();
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupMouse);
  EXPECT_EQ(mouse_.triggered, 1u);
  EXPECT_EQ(mouse_.released, 1u);
  EXPECT_EQ(mouse_.wheelDelta, -1.0f);
  EXPECT_EQ(mouse_.x, 200.0f);
  Frame();
  EXPECT_EQ(mouse_.triggered, 0u);
  EXPECT_EQ(mouse_.wheelDelta, 0.0f);
}

TEST_F(InputTest, PadsMergeAndTheRankedPadIsRemembered) {
  if (!padsAvailable_) GTEST_SKIP() << "a real controller is connected";
  Frame();
  EXPECT_FALSE(GetActivePadType().valid);
  EXPECT_TRUE(UsesXboxLayout());

  ts::VirtualPad* xbox = AddPad(0x045E, 0x028E);  // Xbox 360: type 2
  ts::VirtualPad* ps4 = AddPad(0x054C, 0x05C4);   // PS4: type 5
  ASSERT_TRUE(xbox && ps4) << SDL_GetError();
  Frame();
  // Pads connected, none used: pad 0 is remembered.
  EXPECT_TRUE(GetActivePadType().valid);
  EXPECT_EQ(GetActivePadType().type, 2);

  // "Confirm" on the first pad: game bit 0x0080.
  xbox->Button(SDL_CONTROLLER_BUTTON_A, true);
  Key(SDL_SCANCODE_SPACE, true);  // the pad holds the group
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupPad);
  EXPECT_EQ(buttons_.held, kConfirm);
  EXPECT_EQ(buttons_.triggered, kConfirm);
  Key(SDL_SCANCODE_SPACE, false);

  // Both used in one frame: the PS4 pad outranks the Xbox pad.
  ps4->Button(SDL_CONTROLLER_BUTTON_B, true);
  xbox->Axis(SDL_CONTROLLER_AXIS_LEFTX, 26214);  // 0.8
  ps4->Axis(SDL_CONTROLLER_AXIS_LEFTX, 19661);   // 0.6
  Frame();
  EXPECT_EQ(GetActivePadType().type, 5);
  EXPECT_FALSE(UsesXboxLayout());
  EXPECT_EQ(buttons_.held, kConfirm | kCancel);
  EXPECT_EQ(buttons_.leftX, 1.0f);
  ps4->Axis(SDL_CONTROLLER_AXIS_LEFTX, -26214);  // -0.8 + 0.8
  xbox->Axis(SDL_CONTROLLER_AXIS_LEFTX, 19661);  // 0.6
  Frame();
  EXPECT_NEAR(buttons_.leftX, -0.2f, 1e-4f);

  // Only the Xbox pad in use: it becomes the remembered one.
  ps4->Button(SDL_CONTROLLER_BUTTON_B, false);
  ps4->Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Frame();
  Frame();
  EXPECT_EQ(GetActivePadType().type, 2);
  xbox->Button(SDL_CONTROLLER_BUTTON_A, false);
  xbox->Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Frame();
  Frame();
  EXPECT_FALSE(IsPadActive());

  // A stick pushed up alone counts as use; the platform's up is the
  // engine's -1.
  ps4->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
  Frame();
  EXPECT_TRUE(IsPadActive());
  EXPECT_EQ(buttons_.leftY, -1.0f);
  EXPECT_EQ(buttons_.held, 0u);
  EXPECT_EQ(GetActivePadType().type, 5);

  // Every pad gone: nothing remembered.
  pads_.clear();
  Frame();
  EXPECT_FALSE(GetActivePadType().valid);
  EXPECT_FALSE(IsPadActive());
}

TEST_F(InputTest, PadsOfOneRankKeepTheLowerIndexAndUnlistedKindsReadZero) {
  if (!padsAvailable_) GTEST_SKIP() << "a real controller is connected";
  ts::VirtualPad* one = AddPad(0x045E, 0x02EA);  // Xbox One: type 3
  ts::VirtualPad* two = AddPad(0x045E, 0x028E);  // Xbox 360: type 2
  ts::VirtualPad* ps5 = AddPad(0x054C, 0x0CE6);  // kind 13: read as 0
  ASSERT_TRUE(one && two && ps5);
  two->Button(SDL_CONTROLLER_BUTTON_START, true);
  one->Button(SDL_CONTROLLER_BUTTON_BACK, true);
  ps5->Button(SDL_CONTROLLER_BUTTON_X, true);
  Frame();
  EXPECT_EQ(buttons_.held, kStart | kCallFunction | kAccelerate);
  EXPECT_EQ(GetActivePadType().type, 3);
  one->Button(SDL_CONTROLLER_BUTTON_BACK, false);
  two->Button(SDL_CONTROLLER_BUTTON_START, false);
  Frame();  // released: still in use this frame
  Frame();
  EXPECT_EQ(GetActivePadType().type, 0);  // only the PS5 pad in use
  EXPECT_TRUE(UsesXboxLayout());
}

TEST_F(InputTest, CursorHidesWhenThePadTakesOver) {
  if (!padsAvailable_) GTEST_SKIP() << "a real controller is connected";
  ts::VirtualPad* pad = AddPad(0, 0);
  ASSERT_TRUE(pad);
  Move(10, 10);
  Frame();
  ASSERT_EQ(GetCurrentGroup(), kGroupMouse);
  EXPECT_TRUE(CursorShown());
  pad->Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  Frame();
  EXPECT_EQ(GetCurrentGroup(), kGroupPad);
  EXPECT_FALSE(IsPointerGroupActive());
  EXPECT_FALSE(CursorShown());
  EXPECT_EQ(buttons_.held, kDown);
  EXPECT_EQ(mouse_.x, kNoPointer);
}

}  // namespace
}  // namespace Input
