#pragma once
// The per-frame input records every task receives through TaskUpdateParam.

#include <cstdint>
#include <cstring>

namespace Input {

// Game button bits of the masks in ButtonState.
enum Button : uint32_t {
  kCallFunction = 1u << 0,
  kStart = 1u << 1,
  kUp = 1u << 2,
  kRight = 1u << 3,
  kDown = 1u << 4,
  kLeft = 1u << 5,
  kShowDetail = 1u << 6,
  kConfirm = 1u << 7,
  kCancel = 1u << 8,
  kAccelerate = 1u << 9,
  kLeft1 = 1u << 10,
  kRight1 = 1u << 11,
  kLeft2 = 1u << 12,
  kRight2 = 1u << 13,
  kSwitch = 1u << 14,
  kReset = 1u << 15,
};

// The 32-byte button record of the active pad or keyboard.
struct ButtonState {
  uint32_t triggered;                  // newly pressed this frame
  uint32_t released;                   // released this frame
  uint32_t held;                       // down
  uint32_t repeat;                     // newly pressed or auto-repeating this frame
  float leftX, leftY, rightX, rightY;  // sticks in [-1, 1]; y grows downward

  bool IsTriggered(uint32_t mask) const { return (triggered & mask) == mask; }
  bool IsReleased(uint32_t mask) const { return (released & mask) == mask; }
  bool IsHeld(uint32_t mask) const { return (held & mask) == mask; }
};
static_assert(sizeof(ButtonState) == 32, "button record is 32 bytes");

// The 40-byte pointer record. While the mouse is not the active device
// group, x, y and wheelPosition hold kNoPointer and all else is 0.
struct MouseState {
  uint32_t triggered, released, held, repeat;  // bit n: mouse button n
  float deltaX, deltaY;                        // raw movement of the frame
  float wheelDelta;                            // wheel steps of the frame
  float x, y;                                  // pointer in design coordinates
  float wheelPosition;                         // accumulated wheel detents
};
static_assert(sizeof(MouseState) == 40, "pointer record is 40 bytes");

// -2147483648.0f: no pointer position.
inline constexpr float kNoPointer = -2147483648.0f;

inline void ClearButtonState(ButtonState& state) { std::memset(&state, 0, sizeof(state)); }

// Clears a pointer record to the "no pointer" state.
inline void ClearMouseState(MouseState& state) {
  std::memset(&state, 0, sizeof(state));
  state.x = kNoPointer;
  state.y = kNoPointer;
  state.wheelPosition = kNoPointer;
}

// +1 when the mask has a positive bit and no negative bit, -1 for the
// reverse, 0 when it has both or neither.
inline int GetButtonAxis(uint32_t mask, uint32_t negativeBits, uint32_t positiveBits) {
  bool neg = (mask & negativeBits) != 0;
  bool pos = (mask & positiveBits) != 0;
  if (pos && !neg) return 1;
  if (neg && !pos) return -1;
  return 0;
}

}  // namespace Input
