#pragma once
// Physical keys, numbered as the USB HID keyboard page numbers them (the
// numbering SDL's scancodes use). The window's key messages carry these
// numbers (kMsgKeyDown, kMsgKeyUp). Only the keys that code above native/
// names are listed; add more as they are needed.

#include <cstdint>

namespace native {

enum Scancode : uint32_t {
  kScancodeA = 4,
  kScancodeC = 6,
  kScancodeV = 25,
  kScancodeX = 27,
  kScancodeY = 28,
  kScancodeZ = 29,
  kScancodeReturn = 40,
  kScancodeEscape = 41,
  kScancodeBackspace = 42,
  kScancodeTab = 43,
  kScancodeSpace = 44,
  kScancodeInsert = 73,
  kScancodeHome = 74,
  kScancodePageUp = 75,
  kScancodeDelete = 76,
  kScancodeEnd = 77,
  kScancodePageDown = 78,
  kScancodeRight = 79,
  kScancodeLeft = 80,
  kScancodeDown = 81,
  kScancodeUp = 82,
  kScancodeLeftCtrl = 224,
  kScancodeLeftShift = 225,
  kScancodeLeftAlt = 226,
  kScancodeRightCtrl = 228,
  kScancodeRightShift = 229,
  kScancodeRightAlt = 230,
};

}  // namespace native
