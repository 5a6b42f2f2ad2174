#include "common/source/module/tmap/listcursor.h"

#include <gtest/gtest.h>

namespace TMap {
namespace {

TEST(ListCursorTest, TheCursorWrapsOnlyOnAFreshPressAndAcceleratesOnTheHeldMask) {
  constexpr uint32_t kUp = 0x4;
  constexpr uint32_t kDown = 0x10;
  struct Case {
    const char* what;
    int index, count;
    uint32_t triggered, held, repeat;
    bool fast;
    int step, after;
  };
  const Case cases[] = {
      {"down", 1, 4, 0, 0, kDown, false, 1, 2},
      {"a repeat stops at the end", 3, 4, 0, kDown, kDown, false, 0, 3},
      {"a fresh press wraps", 3, 4, kDown, kDown, kDown, false, 1, 0},
      {"up from the top on a fresh press", 0, 4, kUp, kUp, kUp, false, -1, 3},
      {"a single entry never moves", 0, 1, kDown, kDown, kDown, false, 0, 0},
      {"accelerated: the held mask", 1, 4, 0, kDown | 0x200, 0, true, 1, 2},
      {"not accelerated without fast", 1, 4, 0, kDown | 0x200, 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Input::ButtonState buttons{};
    buttons.triggered = c.triggered;
    buttons.held = c.held;
    buttons.repeat = c.repeat;
    int index = c.index;
    EXPECT_EQ(StepListCursor(&index, c.count, buttons, kUp, kDown, c.fast), c.step);
    EXPECT_EQ(index, c.after);
  }
  int top = 0;
  ScrollToShow(&top, 10, 9);
  EXPECT_EQ(top, 2);
  ScrollToShow(&top, 1, 9);
  EXPECT_EQ(top, 1);
  ScrollToShow(&top, 5, 9);
  EXPECT_EQ(top, 1);
}

}  // namespace
}  // namespace TMap
