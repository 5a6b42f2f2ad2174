#pragma once
// Per-frame states of the input devices: a pad, a keyboard and a mouse,
// each with held, newly pressed (triggered), released and auto-repeat
// flags. Times are counted in frames of 1/59.94 s.

#include <cstdint>

namespace dav {

// Engine pad buttons (bit numbers in the pad masks).
enum PadButton : int {
  kPadLeft = 0,
  kPadRight = 1,
  kPadDown = 2,
  kPadUp = 3,
  kPadStart = 4,
  kPadSelect = 5,
  kPadL1 = 6,
  kPadR1 = 7,
  kPadL2 = 8,
  kPadR2 = 9,
  kPadL3 = 10,
  kPadR3 = 11,
  kPadFaceLeft = 12,
  kPadFaceBottom = 13,
  kPadFaceRight = 14,
  kPadFaceTop = 15,
};

// The repeat rule shared by every state: triggered = held and not
// previously held, released = the reverse, repeat starts as triggered;
// a held button's timer grows by `frames` and, once timer - delay reaches
// `interval`, goes back to `delay` and sets the repeat flag; a button not
// held has its timer at 0.
class PadState {
 public:
  // Held to previous held, sticks to previous sticks; clears held when
  // asked, the edge masks and the sticks.
  void BeginFrame(bool clearHeld);
  void SetButton(int bit, bool down);
  // Each component clamped to [-1, 1]; x grows to the right, y downward.
  void SetLeftStick(float x, float y);
  void SetRightStick(float x, float y);
  // Adds d-pad bits for a stick pushed past the threshold.
  void LeftStickToDpad(float threshold);
  void RightStickToDpad(float threshold);
  void UpdateRepeat(float frames, float delay, float interval);
  bool IsHeld(int bit) const { return Test(held, bit); }
  bool IsTriggered(int bit) const { return Test(triggered, bit); }
  bool IsReleased(int bit) const { return Test(released, bit); }
  bool IsRepeat(int bit) const { return Test(repeat, bit); }
  // ORs the other state's masks into this one and adds its sticks,
  // clamping each component.
  void Merge(const PadState& other);
  // Any mask or stick component non-zero.
  bool IsInUse() const;

  uint32_t held = 0, previousHeld = 0, triggered = 0, released = 0, repeat = 0;
  float leftStick[2] = {0.0f, 0.0f};
  float previousLeftStick[2] = {0.0f, 0.0f};
  float rightStick[2] = {0.0f, 0.0f};
  float previousRightStick[2] = {0.0f, 0.0f};
  float timers[32] = {};

 private:
  static bool Test(uint32_t mask, int bit) { return bit >= 0 && bit < 32 && (mask >> bit) & 1u; }
};

// Number of engine key codes (0 to 156); code 0 means no key.
inline constexpr int kKeyCodeCount = 157;

class KeyboardState {
 public:
  struct Key {
    uint8_t held = 0, previousHeld = 0, triggered = 0, released = 0, repeat = 0;
    float timer = 0.0f;
  };

  void Clear();
  void BeginFrame(bool clearHeld);
  // Code 0 and codes outside the table are ignored.
  void SetKey(int code, bool down);
  void UpdateRepeat(float frames, float delay, float interval);
  // False for codes outside the table.
  bool IsHeld(int code) const { return Valid(code) && keys[code].held; }
  bool IsTriggered(int code) const { return Valid(code) && keys[code].triggered; }
  bool IsReleased(int code) const { return Valid(code) && keys[code].released; }
  bool IsRepeat(int code) const { return Valid(code) && keys[code].repeat; }

  Key keys[kKeyCodeCount];

 private:
  static bool Valid(int code) { return code > 0 && code < kKeyCodeCount; }
};

// Mouse buttons 0 (left), 1 (right), 2 (middle) and 3 to 7.
class MouseInputState {
 public:
  // Held to previous held, optional clear, masks cleared, delta 0.
  void BeginFrame(bool clearHeld);
  void SetButton(int button, bool down);
  // (x, y) in design coordinates and the wheel position.
  void SetPosition(float x, float y, float wheel);
  void GetPosition(float* x, float* y, float* wheel) const;
  void SetDelta(float x, float y, float wheel);
  void UpdateRepeat(float frames, float delay, float interval);
  bool IsHeld(int button) const { return Test(held, button); }
  bool IsTriggered(int button) const { return Test(triggered, button); }
  bool IsReleased(int button) const { return Test(released, button); }
  bool IsRepeat(int button) const { return Test(repeat, button); }

  float delta[3] = {0.0f, 0.0f, 0.0f};     // x, y, wheel of the frame
  float position[3] = {0.0f, 0.0f, 0.0f};  // x, y, wheel position
  uint32_t held = 0, previousHeld = 0, triggered = 0, released = 0, repeat = 0;
  float timers[32] = {};

 private:
  static bool Test(uint32_t mask, int bit) { return bit >= 0 && bit < 32 && (mask >> bit) & 1u; }
};

}  // namespace dav
