#include "common/source/module/briefing/briefingtask/briefingcursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"

namespace BriefingTask {
namespace {

constexpr uint32_t kUp = Input::kUp;
constexpr uint32_t kDown = Input::kDown;
constexpr const char* kCursorSound = "sa00140.hqa";

Input::ButtonState Press(uint32_t triggered, uint32_t repeat, uint32_t held = 0) {
  Input::ButtonState b{};
  b.triggered = triggered;
  b.repeat = repeat;
  b.held = held;
  return b;
}

// The cursor sound is a real effect of the resident bank; the tests count
// the channels it took.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{kCursorSound, "HQA-cursor"}}));
    Sound::LoadSystemBank();
  }
  void TearDown() override { Sound::Finalize(); }
  // The cursor sounds played since the last call (their channels are
  // freed again).
  int Sounds() {
    int n = 0;
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe &&
          !Sound::Channels()[i].IsStopping() &&
          std::string(Sound::Owners()[i].name) == kCursorSound)
        ++n;
    Sound::Specific::GetSe().StopAll();
    Sound::Update(1.0f);
    return n;
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(CursorTest, ListCursorsClampWrapOrWrapOnAFreshPress) {
  const Input::ButtonState fresh = Press(kDown, kDown), repeating = Press(0, kDown);
  const Input::ButtonState heldOnly = Press(0, 0, kDown), both = Press(0, kUp | kDown);
  const struct {
    const char* name;
    Input::ButtonState buttons;
    int index, count;
    bool wrap, wrapOnNewPress, useHeld;
    int after, step;
  } cases[] = {
      {"inside", repeating, 2, 5, false, false, false, 3, 1},
      {"stops at the end", fresh, 4, 5, false, false, false, 4, 0},
      {"wraps", repeating, 4, 5, true, false, false, 0, 1},
      {"wraps on a fresh press", fresh, 4, 5, true, true, false, 0, 1},
      {"stays while repeating", repeating, 4, 5, true, true, false, 4, 0},
      {"held mask only with useHeld", heldOnly, 1, 5, false, false, false, 1, 0},
      {"held mask", heldOnly, 1, 5, false, false, true, 2, 1},
      {"both directions", both, 1, 5, true, false, false, 1, 0},
      {"empty list", fresh, 0, 0, true, false, false, 0, 0},
      {"up wraps to the end", Press(kUp, kUp), 0, 5, true, true, false, 4, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int index = c.index;
    EXPECT_EQ(MoveCursorIndex(c.buttons, kUp, kDown, &index, c.count, c.wrap, c.wrapOnNewPress,
                              c.useHeld, kCursorSound),
              c.step);
    EXPECT_EQ(index, c.after);
    EXPECT_EQ(Sounds(), c.step != 0 ? 1 : 0) << "the sound plays only when the cursor moved";
  }

  // By a mask (every bit in the repeat mask) and by a value.
  int index = 4;
  EXPECT_FALSE(
      MoveCursorIndexByMask(Press(0, kDown), kDown | kUp, 1, &index, 5, true, false, kCursorSound));
  EXPECT_FALSE(
      MoveCursorIndexByMask(Press(0, kDown), kDown, 1, &index, 5, true, true, kCursorSound));
  EXPECT_TRUE(
      MoveCursorIndexByMask(Press(kDown, kDown), kDown, 1, &index, 5, true, true, kCursorSound));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Sounds(), 1);
  EXPECT_TRUE(StepIndexValue(-2, &index, 5, true, kCursorSound));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(StepIndexValue(2, &index, 5, false, kCursorSound));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(StepIndexValue(1, &index, 5, false, nullptr));
  EXPECT_EQ(Sounds(), 1);
}

TEST_F(CursorTest, ScrolledCursorsMoveInTheWindowScrollItAndWrapToTheOtherEnd) {
  const struct {
    const char* name;
    Input::ButtonState buttons;
    int cursor, top, count, visible;
    bool wrap, wrapOnNewPress;
    int cursorAfter, topAfter, step;
  } cases[] = {
      {"inside the window", Press(0, kDown), 1, 3, 10, 4, false, false, 2, 3, 1},
      {"scrolls down", Press(0, kDown), 3, 2, 10, 4, false, false, 3, 3, 1},
      {"scrolls up", Press(0, kUp), 0, 2, 10, 4, false, false, 0, 1, -1},
      {"last item wraps to the first", Press(0, kDown), 3, 6, 10, 4, true, false, 0, 0, 1},
      {"last item without wrap", Press(0, kDown), 3, 6, 10, 4, false, false, 3, 6, 0},
      {"first item wraps to the last page", Press(0, kUp), 0, 0, 10, 4, true, false, 3, 6, -1},
      {"short list wraps to its last row", Press(kUp, kUp), 0, 0, 3, 4, true, true, 2, 0, -1},
      {"repeat stops at the end", Press(0, kDown), 3, 6, 10, 4, true, true, 3, 6, 0},
      {"fresh press wraps", Press(kDown, kDown), 3, 6, 10, 4, true, true, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int cursor = c.cursor, top = c.top;
    EXPECT_EQ(MoveCursorIndexScroll(c.buttons, kUp, kDown, &cursor, &top, c.count, c.visible,
                                    c.wrap, c.wrapOnNewPress, false, kCursorSound),
              c.step);
    EXPECT_EQ(cursor, c.cursorAfter);
    EXPECT_EQ(top, c.topAfter);
    EXPECT_EQ(Sounds(), c.step != 0 ? 1 : 0);
  }
  int cursor = 0, top = 0;
  EXPECT_TRUE(StepIndexValueScroll(-1, &cursor, &top, 10, 4, true, kCursorSound));
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(top, 6);
  EXPECT_FALSE(StepIndexValueScroll(1, &cursor, &top, 10, 4, false, kCursorSound));
  cursor = top = 0;
  EXPECT_FALSE(StepIndexValueScroll(1, &cursor, &top, 0, 4, true, kCursorSound));
  EXPECT_EQ(Sounds(), 1);
}

TEST_F(CursorTest, MusicCallsUseTheirFadeOnceAndKeepThePlayersParameters) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.GetParams().fadeTime = 0.25f;
  PlayBgm(51, -1.0f, 1);
  EXPECT_EQ(GetPlayingBgmNo(), 51);
  EXPECT_FLOAT_EQ(bgm.GetParams().fadeTime, 0.25f);
  EXPECT_EQ(bgm.GetParams().option, 0);
  int channel = -1;
  for (int i = 0; i < Sound::kChannelCount; ++i)
    if (Sound::Owners()[i].kind == Sound::ChannelKind::kBgm) channel = i;
  ASSERT_GE(channel, 0);
  StopBgm(3.0f);
  EXPECT_EQ(GetPlayingBgmNo(), -1);
  EXPECT_TRUE(Sound::Channels()[channel].IsStopping());
  EXPECT_FLOAT_EQ(Sound::Channels()[channel].fadeOutTime, 3.0f);
  EXPECT_FLOAT_EQ(bgm.GetParams().fadeTime, 0.25f);
  bgm.GetParams().fadeTime = -1.0f;
}

}  // namespace
}  // namespace BriefingTask
