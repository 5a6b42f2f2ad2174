#include "engine/platform/input/inputstate.h"

#include <algorithm>

namespace dav {

namespace {

float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// The repeat rule over 32 mask bits.
void RepeatMasks(uint32_t held, uint32_t previousHeld, uint32_t* triggered, uint32_t* released,
                 uint32_t* repeat, float* timers, float frames, float delay, float interval) {
  *triggered = held & ~previousHeld;
  *released = previousHeld & ~held;
  *repeat = *triggered;
  for (int bit = 0; bit < 32; ++bit) {
    if ((held >> bit) & 1u) {
      timers[bit] += frames;
      if (timers[bit] - delay >= interval) {
        timers[bit] = delay;
        *repeat |= 1u << bit;
      }
    } else {
      timers[bit] = 0.0f;
    }
  }
}

}  // namespace

void PadState::BeginFrame(bool clearHeld) {
  previousHeld = held;
  previousLeftStick[0] = leftStick[0];
  previousLeftStick[1] = leftStick[1];
  previousRightStick[0] = rightStick[0];
  previousRightStick[1] = rightStick[1];
  if (clearHeld) held = 0;
  triggered = released = repeat = 0;
  leftStick[0] = leftStick[1] = rightStick[0] = rightStick[1] = 0.0f;
}

void PadState::SetButton(int bit, bool down) {
  if (bit < 0 || bit >= 32) return;
  if (down) {
    held |= 1u << bit;
  } else {
    held &= ~(1u << bit);
  }
}

void PadState::SetLeftStick(float x, float y) {
  leftStick[0] = Clamp1(x);
  leftStick[1] = Clamp1(y);
}

void PadState::SetRightStick(float x, float y) {
  rightStick[0] = Clamp1(x);
  rightStick[1] = Clamp1(y);
}

namespace {
void StickToDpad(uint32_t* held, const float stick[2], float threshold) {
  if (stick[0] > threshold) *held |= 1u << kPadRight;
  if (stick[0] < -threshold) *held |= 1u << kPadLeft;
  if (stick[1] > threshold) *held |= 1u << kPadDown;
  if (stick[1] < -threshold) *held |= 1u << kPadUp;
}
}  // namespace

void PadState::LeftStickToDpad(float threshold) { StickToDpad(&held, leftStick, threshold); }

void PadState::RightStickToDpad(float threshold) { StickToDpad(&held, rightStick, threshold); }

void PadState::UpdateRepeat(float frames, float delay, float interval) {
  RepeatMasks(held, previousHeld, &triggered, &released, &repeat, timers, frames, delay, interval);
}

void PadState::Merge(const PadState& other) {
  held |= other.held;
  triggered |= other.triggered;
  released |= other.released;
  repeat |= other.repeat;
  for (int i = 0; i < 2; ++i) {
    leftStick[i] = Clamp1(leftStick[i] + other.leftStick[i]);
    rightStick[i] = Clamp1(rightStick[i] + other.rightStick[i]);
  }
}

bool PadState::IsInUse() const {
  return held != 0 || triggered != 0 || released != 0 || repeat != 0 || leftStick[0] != 0.0f ||
         leftStick[1] != 0.0f || rightStick[0] != 0.0f || rightStick[1] != 0.0f;
}

void KeyboardState::Clear() {
  for (Key& k : keys) k = Key{};
}

void KeyboardState::BeginFrame(bool clearHeld) {
  for (Key& k : keys) {
    k.previousHeld = k.held;
    if (clearHeld) k.held = 0;
    k.triggered = k.released = k.repeat = 0;
  }
}

void KeyboardState::SetKey(int code, bool down) {
  if (!Valid(code)) return;
  keys[code].held = down ? 1 : 0;
}

void KeyboardState::UpdateRepeat(float frames, float delay, float interval) {
  for (Key& k : keys) {
    k.triggered = k.held && !k.previousHeld;
    k.released = !k.held && k.previousHeld;
    k.repeat = k.triggered;
    if (k.held) {
      k.timer += frames;
      if (k.timer - delay >= interval) {
        k.timer = delay;
        k.repeat = 1;
      }
    } else {
      k.timer = 0.0f;
    }
  }
}

void MouseInputState::BeginFrame(bool clearHeld) {
  previousHeld = held;
  if (clearHeld) held = 0;
  triggered = released = repeat = 0;
  delta[0] = delta[1] = delta[2] = 0.0f;
}

void MouseInputState::SetButton(int button, bool down) {
  if (button < 0 || button >= 32) return;
  if (down) {
    held |= 1u << button;
  } else {
    held &= ~(1u << button);
  }
}

void MouseInputState::SetPosition(float x, float y, float wheel) {
  position[0] = x;
  position[1] = y;
  position[2] = wheel;
}

void MouseInputState::GetPosition(float* x, float* y, float* wheel) const {
  if (x) *x = position[0];
  if (y) *y = position[1];
  if (wheel) *wheel = position[2];
}

void MouseInputState::SetDelta(float x, float y, float wheel) {
  delta[0] = x;
  delta[1] = y;
  delta[2] = wheel;
}

void MouseInputState::UpdateRepeat(float frames, float delay, float interval) {
  RepeatMasks(held, previousHeld, &triggered, &released, &repeat, timers, frames, delay, interval);
}

}  // namespace dav
