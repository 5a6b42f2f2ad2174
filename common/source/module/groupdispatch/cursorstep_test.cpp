#include "common/source/module/groupdispatch/cursorstep.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/source/system/input/inputstate.h"

namespace GroupDispatch {
namespace {

constexpr uint32_t kUp = Input::kUp;
constexpr uint32_t kDown = Input::kDown;
constexpr uint32_t kFast = Input::kAccelerate;

Input::ButtonState Buttons(uint32_t triggered, uint32_t held, uint32_t repeat) {
  Input::ButtonState buttons{};
  buttons.triggered = triggered;
  buttons.held = held;
  buttons.repeat = repeat;
  return buttons;
}

TEST(GroupDispatchCursorStep, StepsClampAtTheEndsAndWrapOnlyWhereAllowed) {
  struct Case {
    const char* name;
    int value, max, direction, amount;
    bool wrapLow, wrapHigh;
    int expected;
    bool changed;
  };
  const Case cases[] = {
      {"down at 0 without wrap", 0, 4, -1, 1, false, false, 0, false},
      {"down at 0 wraps to max", 0, 4, -1, 1, true, false, 4, true},
      {"up at max without wrap", 4, 4, 1, 1, true, false, 4, false},
      {"up at max wraps to 0", 4, 4, 1, 1, false, true, 0, true},
      {"a long step stops at max", 3, 4, 1, 5, false, false, 4, true},
      {"a long step stops at 0", 2, 4, -1, 5, true, true, 0, true},
      {"no direction", 2, 4, 0, 1, true, true, 2, false},
      {"no range", 0, -1, 1, 1, true, true, 0, false},
      {"a one-entry range wraps onto itself", 0, 0, 1, 1, true, true, 0, false},
      {"a huge step does not overflow", INT_MAX - 1, INT_MAX, 1, INT_MAX, false, false, INT_MAX,
       true},
  };
  for (const Case& c : cases) {
    int value = c.value;
    EXPECT_EQ(StepCursor(&value, c.max, c.direction, c.amount, c.wrapLow, c.wrapHigh), c.changed)
        << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
  }
  int value = 0;
  EXPECT_FALSE(StepCursorClamped(&value, 4, -1, 1));
  value = 4;
  EXPECT_FALSE(StepCursorClamped(&value, 4, 1, 1));
  EXPECT_EQ(value, 4);
}

TEST(GroupDispatchCursorStep, AHeldButtonStepsOnEveryRepeatButWrapsOnlyOnItsNewPress) {
  int value = 1;
  EXPECT_TRUE(StepCursorUpDown(Buttons(kUp, kUp, kUp), &value, 5));
  EXPECT_EQ(value, 0);
  // Still held: the repeat pulse reaches the end and stops there.
  EXPECT_FALSE(StepCursorUpDown(Buttons(0, kUp, kUp), &value, 5));
  EXPECT_EQ(value, 0);
  // Between pulses nothing moves; with the fast button the held mask steps.
  EXPECT_FALSE(StepCursorUpDown(Buttons(0, kDown, 0), &value, 5));
  EXPECT_TRUE(StepCursorUpDown(Buttons(0, kDown | kFast, 0), &value, 5));
  EXPECT_EQ(value, 1);
  value = 0;
  EXPECT_TRUE(StepCursorUpDown(Buttons(kUp, kUp, kUp), &value, 5));
  EXPECT_EQ(value, 5) << "a new press wraps";
  // Both directions at once cancel out.
  EXPECT_FALSE(StepCursorUpDown(Buttons(kUp | kDown, kUp | kDown, kUp | kDown), &value, 5));
}

TEST(GroupDispatchCursorStep, MaskStepsUseTheirOwnMasksAmountsAndWrapping) {
  constexpr uint32_t kPlus = Input::kRight;
  constexpr uint32_t kMinus = Input::kLeft;
  int value = 1;
  EXPECT_TRUE(StepCursorByMasks(Buttons(kPlus, kPlus, kPlus), &value, 1, kPlus, kMinus, 0x200));
  EXPECT_EQ(value, 0) << "a new press at the end wraps";
  // The fast mask must be held whole.
  EXPECT_FALSE(StepCursorByMasks(Buttons(0, kPlus | kFast, 0), &value, 1, kPlus, kMinus,
                                 kFast | Input::kLeft1));
  // The wrap at 0 is refused, the one at the top allowed.
  value = 0;
  EXPECT_FALSE(StepCursorByMasksEx(Buttons(kMinus, kMinus, kMinus), &value, 9, kPlus, kMinus, 0, 3,
                                   false, true));
  value = 9;
  EXPECT_TRUE(StepCursorByMasksEx(Buttons(kPlus, kPlus, kPlus), &value, 9, kPlus, kMinus, 0, 3,
                                  false, true));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(StepCursorByMasksEx(Buttons(kPlus, kPlus, kPlus), &value, 9, kPlus, kMinus, 0, 3,
                                  false, true));
  EXPECT_EQ(value, 3);
  // The clamped form steps by its amount and never wraps.
  constexpr uint32_t kJump = Input::kRight1;
  value = 3;
  EXPECT_TRUE(StepCursorClampedByMasks(Buttons(kJump, kJump, kJump), &value, 20, kJump,
                                       Input::kLeft1, 0, 999));
  EXPECT_EQ(value, 20);
  EXPECT_FALSE(StepCursorClampedByMasks(Buttons(kJump, kJump, kJump), &value, 20, kJump,
                                        Input::kLeft1, 0, 999));
}

TEST(GroupDispatchScrollValue, HeldButtonsAndTheAxisScrollByTenOrThirtyWithinTheRange) {
  constexpr uint32_t kPlus = Input::kDown;
  constexpr uint32_t kMinus = Input::kUp;
  struct Case {
    const char* name;
    uint32_t held;
    float start;
    float expected;
    bool changed;
  };
  const Case cases[] = {
      {"plus", kPlus, 50.0f, 60.0f, true},
      {"plus fast", kPlus | kFast, 50.0f, 80.0f, true},
      {"minus stops at the minimum", kMinus, 5.0f, 0.0f, true},
      {"at the maximum", kPlus, 100.0f, 100.0f, false},
      {"both", kPlus | kMinus, 50.0f, 50.0f, false},
      {"only the fast button", kFast, 50.0f, 50.0f, false},
  };
  for (const Case& c : cases) {
    float value = c.start;
    EXPECT_EQ(
        ScrollValueByButtons(Buttons(0, c.held, 0), &value, 0.0f, 100.0f, kPlus, kMinus, kFast),
        c.changed)
        << c.name;
    EXPECT_FLOAT_EQ(value, c.expected) << c.name;
  }
  float value = 50.0f;
  EXPECT_FALSE(ScrollValueByAxis(Buttons(0, 0, 0), &value, 0.0f, 100.0f, 0.05f, kFast));
  EXPECT_TRUE(ScrollValueByAxis(Buttons(0, 0, 0), &value, 0.0f, 100.0f, -0.5f, kFast));
  EXPECT_FLOAT_EQ(value, 40.0f);
  EXPECT_TRUE(ScrollValueByAxis(Buttons(0, kFast, 0), &value, 0.0f, 100.0f, 1.0f, kFast));
  EXPECT_FLOAT_EQ(value, 70.0f);
}

}  // namespace
}  // namespace GroupDispatch
