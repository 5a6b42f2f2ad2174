#include "engine/platform/input/inputstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dav {
namespace {

// Frames (1-based) in which a control held from frame 1 reports repeat,
// with delay 18 and interval 4 and one frame per update.
const std::vector<int> kRepeatFrames = {1, 22, 26, 30, 34};

// The same repeat rule drives pads, keys and mouse buttons; each case
// holds one control for 35 frames and lets go in frame 36.
TEST(InputStateRepeat, HeldControlRepeatsAfterDelayThenEveryInterval) {
  PadState pad;
  KeyboardState keys;
  keys.Clear();
  MouseInputState mouse;
  for (int frame = 1; frame <= 36; ++frame) {
    const bool down = frame <= 35;
    pad.BeginFrame(true);
    pad.SetButton(kPadFaceRight, down);
    pad.UpdateRepeat(1.0f, 18.0f, 4.0f);
    keys.BeginFrame(true);
    keys.SetKey(0x39, down);
    keys.UpdateRepeat(1.0f, 18.0f, 4.0f);
    mouse.BeginFrame(false);
    mouse.SetButton(1, down);
    mouse.UpdateRepeat(1.0f, 18.0f, 4.0f);

    const bool repeat = frame <= 35 && std::find(kRepeatFrames.begin(), kRepeatFrames.end(),
                                                 frame) != kRepeatFrames.end();
    SCOPED_TRACE(frame);
    EXPECT_EQ(pad.IsRepeat(kPadFaceRight), repeat);
    EXPECT_EQ(keys.IsRepeat(0x39), repeat);
    EXPECT_EQ(mouse.IsRepeat(1), repeat);
    EXPECT_EQ(pad.IsTriggered(kPadFaceRight), frame == 1);
    EXPECT_EQ(keys.IsTriggered(0x39), frame == 1);
    EXPECT_EQ(mouse.IsTriggered(1), frame == 1);
    EXPECT_EQ(pad.IsReleased(kPadFaceRight), frame == 36);
    EXPECT_EQ(keys.IsReleased(0x39), frame == 36);
    EXPECT_EQ(mouse.IsReleased(1), frame == 36);
    EXPECT_EQ(pad.IsHeld(kPadFaceRight), down);
  }
  // Released: the timer starts again from 0 at the next press.
  EXPECT_EQ(pad.timers[kPadFaceRight], 0.0f);
}

TEST(InputStateRepeat, LongFramesCountTheirFullLength) {
  PadState pad;
  pad.BeginFrame(true);
  pad.SetButton(kPadUp, true);
  pad.UpdateRepeat(21.0f, 18.0f, 4.0f);  // 21 frames: not yet
  EXPECT_TRUE(pad.IsRepeat(kPadUp));     // the press itself
  pad.BeginFrame(false);
  pad.UpdateRepeat(1.0f, 18.0f, 4.0f);  // 22 frames counted
  EXPECT_TRUE(pad.IsRepeat(kPadUp));
  EXPECT_FALSE(pad.IsTriggered(kPadUp));
  EXPECT_EQ(pad.timers[kPadUp], 18.0f);
}

TEST(PadStateTest, MergeAddsSticksAndClamps) {
  struct Case {
    float a, b, sum;
  } cases[] = {
      {0.8f, 0.6f, 1.0f}, {-0.8f, 0.6f, -0.2f}, {-0.7f, -0.9f, -1.0f}, {0.0f, 0.25f, 0.25f}};
  for (const Case& c : cases) {
    PadState x, y;
    x.SetLeftStick(c.a, 0.0f);
    y.SetLeftStick(c.b, 0.0f);
    x.SetRightStick(0.0f, c.a);
    y.SetRightStick(0.0f, c.b);
    x.held = 1u << kPadL1;
    y.triggered = 1u << kPadR1;
    x.Merge(y);
    EXPECT_FLOAT_EQ(x.leftStick[0], c.sum) << c.a << " + " << c.b;
    EXPECT_FLOAT_EQ(x.rightStick[1], c.sum);
    EXPECT_EQ(x.held, 1u << kPadL1);
    EXPECT_EQ(x.triggered, 1u << kPadR1);
  }
}

TEST(PadStateTest, InUseAndStickClampAndStickToDpad) {
  PadState pad;
  EXPECT_FALSE(pad.IsInUse());
  pad.SetLeftStick(-0.5f, 0.0f);
  EXPECT_TRUE(pad.IsInUse());
  pad.SetLeftStick(-3.0f, 2.0f);
  EXPECT_EQ(pad.leftStick[0], -1.0f);
  EXPECT_EQ(pad.leftStick[1], 1.0f);

  struct Case {
    float x, y;
    uint32_t bits;
  } cases[] = {
      {0.31f, 0.0f, 1u << kPadRight},
      {-0.31f, 0.0f, 1u << kPadLeft},
      {0.0f, 0.31f, 1u << kPadDown},
      {0.0f, -0.31f, 1u << kPadUp},
      {0.3f, -0.3f, 0},  // the threshold itself is not past it
      {0.9f, 0.9f, (1u << kPadRight) | (1u << kPadDown)},
  };
  for (const Case& c : cases) {
    PadState p;
    p.held = 1u << kPadStart;  // bits are only added
    p.SetRightStick(c.x, c.y);
    p.RightStickToDpad(0.3f);
    p.LeftStickToDpad(0.3f);  // the left stick is centred
    EXPECT_EQ(p.held, c.bits | (1u << kPadStart)) << c.x << "," << c.y;
  }
}

TEST(PadStateTest, BeginFrameKeepsPreviousValues) {
  PadState pad;
  pad.SetButton(kPadUp, true);
  pad.SetLeftStick(0.5f, -0.5f);
  pad.UpdateRepeat(1.0f, 18.0f, 4.0f);
  pad.BeginFrame(false);
  EXPECT_EQ(pad.previousHeld, 1u << kPadUp);
  EXPECT_EQ(pad.held, 1u << kPadUp);  // kept when not cleared
  EXPECT_EQ(pad.triggered, 0u);
  EXPECT_EQ(pad.previousLeftStick[0], 0.5f);
  EXPECT_EQ(pad.leftStick[0], 0.0f);
  pad.BeginFrame(true);
  EXPECT_EQ(pad.held, 0u);
}

TEST(KeyboardStateTest, CodeZeroAndCodesOutsideTheTableAreIgnored) {
  KeyboardState keys;
  keys.Clear();
  keys.SetKey(0, true);
  keys.SetKey(kKeyCodeCount, true);
  keys.SetKey(-1, true);
  keys.UpdateRepeat(1.0f, 18.0f, 4.0f);
  for (int code = 0; code < kKeyCodeCount; ++code) ASSERT_FALSE(keys.keys[code].held) << code;
  EXPECT_FALSE(keys.IsHeld(0));
  EXPECT_FALSE(keys.IsTriggered(kKeyCodeCount));
  EXPECT_FALSE(keys.IsHeld(100000));
}

TEST(MouseInputStateTest, BeginFrameKeepsHeldAndPositionAndClearsDelta) {
  MouseInputState mouse;
  mouse.SetButton(0, true);
  mouse.SetDelta(3.0f, 4.0f, 1.0f);
  mouse.SetPosition(10.0f, 20.0f, 2.0f);
  mouse.UpdateRepeat(1.0f, 18.0f, 4.0f);
  mouse.BeginFrame(false);
  EXPECT_TRUE(mouse.IsHeld(0));
  EXPECT_EQ(mouse.delta[0], 0.0f);
  EXPECT_EQ(mouse.delta[2], 0.0f);
  float x, y, w;
  mouse.GetPosition(&x, &y, &w);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_EQ(w, 2.0f);
}

}  // namespace
}  // namespace dav
