#pragma once
// Pointer button bits of the masks in MouseState (bit n: pointer button n)
// and of the masks a layout button's click callback receives.

#include <cstdint>

namespace Input {

enum PointerButton : uint32_t {
  kFirstPointer = 1u << 0,   // pointer button 0, the primary one
  kSecondPointer = 1u << 1,  // pointer button 1, the secondary one
};

}  // namespace Input
