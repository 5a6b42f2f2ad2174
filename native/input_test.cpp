#include "native/input.h"

#include <gtest/gtest.h>

#include <map>

#include "native/input_internal.h"
#include "native/inputpad_internal.h"

namespace native {
namespace {

TEST(KeyCodeTest, FollowsLayoutThenKeypadThenLetterThenPosition) {
  using L = KeyboardLayout;
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    L layout;
    uint8_t code;
  } cases[] = {
      {"letter", SDL_SCANCODE_A, SDLK_a, L::kUnitedStates, 0x1E},
      {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, L::kOther, 0x39},
      {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, L::kOther, 0x1C},
      {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, L::kJapanese, 0x01},
      {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, L::kOther, 0x36},
      {"up", SDL_SCANCODE_UP, SDLK_UP, L::kOther, 0x79},
      {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, L::kGerman, 0x7B},
      {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, L::kFrench, 0x7C},
      {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, L::kUnitedStates, 0x7E},
      {"keypad 8 keeps its code", SDL_SCANCODE_KP_8, SDLK_KP_8, L::kOther, 0x48},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, L::kOther, 0x6A},
      {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, L::kGerman, 0x74},
      {"yen with a Japanese layout", SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, L::kJapanese, 0x5E},
      {"yen elsewhere by its position", SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, L::kUnitedStates,
       0x5E},
      {"US equals keeps its code", SDL_SCANCODE_EQUALS, SDLK_EQUALS, L::kUnitedStates, 0x0D},
      {"equals by position elsewhere", SDL_SCANCODE_EQUALS, SDLK_EQUALS, L::kOther, 0x27},
      {"US apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, L::kUnitedStates, 0x28},
      {"apostrophe has no code elsewhere", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, L::kOther, 0x00},
      {"German sharp s", SDL_SCANCODE_MINUS, SDLK_UNKNOWN, L::kGerman, 0x91},
      {"German key left of Shift", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, L::kGerman, 0x97},
      {"German Y position gives Z", SDL_SCANCODE_Y, SDLK_z, L::kGerman, 0x2C},
      {"French Q position gives A", SDL_SCANCODE_Q, SDLK_a, L::kFrench, 0x1E},
      {"French semicolon position gives M", SDL_SCANCODE_SEMICOLON, SDLK_m, L::kFrench, 0x32},
      {"French M position gives comma", SDL_SCANCODE_M, SDLK_COMMA, L::kFrench, 0x33},
      {"digits by position", SDL_SCANCODE_1, SDLK_AMPERSAND, L::kFrench, 0x02},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, L::kOther, 0x55},
      {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, L::kOther, 0x6B},
      {"unknown key", SDL_SCANCODE_F24, SDLK_F24, L::kOther, 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromScancode(c.scancode, c.keycode, c.layout), c.code) << c.what;
  }
}

TEST(KeyCodeTest, EveryCodeFitsTheKeyboardState) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    for (KeyboardLayout layout :
         {KeyboardLayout::kOther, KeyboardLayout::kUnitedStates, KeyboardLayout::kJapanese,
          KeyboardLayout::kGerman, KeyboardLayout::kFrench}) {
      ASSERT_LT(KeyCodeFromScancode(static_cast<SDL_Scancode>(sc), SDLK_UNKNOWN, layout),
                kKeyCodeCount)
          << sc;
    }
  }
  EXPECT_EQ(Set1ScanCode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(Set1ScanCode(SDL_NUM_SCANCODES), 0);
  // Past the last code but inside the type's range.
  EXPECT_EQ(Set1ScanCode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 1)), 0);
}

TEST(KeyboardLayoutTest, RecognisedFromTheCharactersOfAFewKeys) {
  struct Case {
    const char* what;
    std::map<SDL_Scancode, SDL_Keycode> keys;
    KeyboardLayout layout;
  } cases[] = {
      {"US",
       {{SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET}, {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE}},
       KeyboardLayout::kUnitedStates},
      {"Japanese", {{SDL_SCANCODE_LEFTBRACKET, SDLK_AT}}, KeyboardLayout::kJapanese},
      {"German", {{SDL_SCANCODE_Y, SDLK_z}}, KeyboardLayout::kGerman},
      {"French", {{SDL_SCANCODE_Q, SDLK_a}, {SDL_SCANCODE_Y, SDLK_y}}, KeyboardLayout::kFrench},
      {"other", {{SDL_SCANCODE_LEFTBRACKET, 0x00E5}}, KeyboardLayout::kOther},
  };
  for (const Case& c : cases) {
    auto keyOf = [&](SDL_Scancode sc) {
      auto it = c.keys.find(sc);
      return it == c.keys.end() ? SDL_Keycode{SDLK_UNKNOWN} : it->second;
    };
    EXPECT_EQ(ClassifyKeyboardLayout(keyOf), c.layout) << c.what;
  }
}

TEST(MouseButtonTest, LeftRightMiddleThenFurtherButtons) {
  EXPECT_EQ(MouseButtonIndex(SDL_BUTTON_LEFT), 0);
  EXPECT_EQ(MouseButtonIndex(SDL_BUTTON_RIGHT), 1);
  EXPECT_EQ(MouseButtonIndex(SDL_BUTTON_MIDDLE), 2);
  EXPECT_EQ(MouseButtonIndex(SDL_BUTTON_X1), 3);
  EXPECT_EQ(MouseButtonIndex(SDL_BUTTON_X2), 4);
  EXPECT_EQ(MouseButtonIndex(8), 7);
  EXPECT_EQ(MouseButtonIndex(9), -1);
  EXPECT_EQ(MouseButtonIndex(0), -1);
}

TEST(JoystickAxisTest, DeadZoneThenFullTravel) {
  EXPECT_EQ(AxisWithDeadZone(0), 0.0f);
  EXPECT_EQ(AxisWithDeadZone(3000), 0.0f);  // under 10 %
  EXPECT_EQ(AxisWithDeadZone(-3276), 0.0f);
  EXPECT_EQ(AxisWithDeadZone(32767), 1.0f);
  EXPECT_EQ(AxisWithDeadZone(-32768), -1.0f);
  EXPECT_NEAR(AxisWithDeadZone(16384), (16384.0f / 32767.0f - 0.1f) / 0.9f, 1e-6f);
}

}  // namespace
}  // namespace native
