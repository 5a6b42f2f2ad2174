#include "common/source/module/tmap/timingmanager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/source/module/tmap/listcursor.h"

namespace TMap {
namespace {

// Records every call with the timing's key, value and finished flag.
class Recorder : public TimingManager::Listener {
 public:
  struct Call {
    int32_t key;
    float value;
    bool finished;
  };
  void OnTiming(TimingParameter* timing) override {
    calls.push_back({timing->key, static_cast<TimingParameterFloat*>(timing)->GetValue(),
                     timing->IsFinished()});
  }
  std::vector<Call> calls;
};

TEST(TimingManagerTest, ATimingRunsAfterItsDelayAlongItsCurveAndIsDroppedTheFrameAfterItEnds) {
  Recorder recorder;
  TimingManager manager(&recorder);
  manager.StartTiming(3, 0.1f, 0.2f, 0.0f, 10.0f, nullptr, false);
  EXPECT_TRUE(manager.IsActive(3));
  for (int frame = 0; frame < 3; ++frame) manager.Update(0.1f);
  ASSERT_EQ(recorder.calls.size(), 3u);
  EXPECT_FLOAT_EQ(recorder.calls[0].value, 0.0f);  // still in its delay
  EXPECT_FLOAT_EQ(recorder.calls[1].value, 5.0f);
  EXPECT_FLOAT_EQ(recorder.calls[2].value, 10.0f);
  EXPECT_TRUE(recorder.calls[2].finished);
  // Found until the next update, but no longer active; then dropped
  // without another call.
  EXPECT_NE(manager.Find(3), nullptr);
  EXPECT_FALSE(manager.IsActive(3));
  manager.Update(0.1f);
  EXPECT_EQ(recorder.calls.size(), 3u);
  EXPECT_EQ(manager.Find(3), nullptr);

  EXPECT_FLOAT_EQ(Reduce2Curve(0.5f), 0.75f);
}

TEST(TimingManagerTest, KeysAreUniqueUnlessReplacedAndARemovedTimingIsNotCalledAgain) {
  Recorder recorder;
  TimingManager manager(&recorder);
  auto timing = [](int32_t key, float to) {
    auto t = std::make_unique<TimingParameterFloat>(key, 0.0f, to);
    t->duration = 1.0f;
    return t;
  };
  EXPECT_TRUE(manager.Add(timing(1, 1.0f), false));
  EXPECT_FALSE(manager.Add(timing(1, 2.0f), false));
  EXPECT_TRUE(manager.Add(timing(1, 4.0f), true));
  manager.Update(0.5f);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_FLOAT_EQ(recorder.calls[0].value, 2.0f);
  manager.Remove(1);
  EXPECT_EQ(manager.Find(1), nullptr);
  manager.Update(0.1f);
  EXPECT_EQ(recorder.calls.size(), 1u);
}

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
