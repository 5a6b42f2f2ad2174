#include "native/input.h"

#include <array>
#include <utility>

#include "native/input_internal.h"
#include "native/window.h"

namespace native {

namespace {

// One physical key: its set-1 scan code and the engine key code it gets
// by position when neither the layout, the keypad nor its letter decides.
struct KeyEntry {
  SDL_Scancode scancode;
  uint8_t set1;
  uint8_t code;
};

// Letters keep their set-1 code; the other codes are those of the
// virtual key each position has in the standard layout.
constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x01},
    {SDL_SCANCODE_1, 0x02, 0x02},
    {SDL_SCANCODE_2, 0x03, 0x03},
    {SDL_SCANCODE_3, 0x04, 0x04},
    {SDL_SCANCODE_4, 0x05, 0x05},
    {SDL_SCANCODE_5, 0x06, 0x06},
    {SDL_SCANCODE_6, 0x07, 0x07},
    {SDL_SCANCODE_7, 0x08, 0x08},
    {SDL_SCANCODE_8, 0x09, 0x09},
    {SDL_SCANCODE_9, 0x0A, 0x0A},
    {SDL_SCANCODE_0, 0x0B, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D, 0x27},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F, 0x0F},
    {SDL_SCANCODE_Q, 0x10, 0x10},
    {SDL_SCANCODE_W, 0x11, 0x11},
    {SDL_SCANCODE_E, 0x12, 0x12},
    {SDL_SCANCODE_R, 0x13, 0x13},
    {SDL_SCANCODE_T, 0x14, 0x14},
    {SDL_SCANCODE_Y, 0x15, 0x15},
    {SDL_SCANCODE_U, 0x16, 0x16},
    {SDL_SCANCODE_I, 0x17, 0x17},
    {SDL_SCANCODE_O, 0x18, 0x18},
    {SDL_SCANCODE_P, 0x19, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0x1B},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0x2B},
    {SDL_SCANCODE_RETURN, 0x1C, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D, 0x1D},
    {SDL_SCANCODE_A, 0x1E, 0x1E},
    {SDL_SCANCODE_S, 0x1F, 0x1F},
    {SDL_SCANCODE_D, 0x20, 0x20},
    {SDL_SCANCODE_F, 0x21, 0x21},
    {SDL_SCANCODE_G, 0x22, 0x22},
    {SDL_SCANCODE_H, 0x23, 0x23},
    {SDL_SCANCODE_J, 0x24, 0x24},
    {SDL_SCANCODE_K, 0x25, 0x25},
    {SDL_SCANCODE_L, 0x26, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0x63},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0x00},
    {SDL_SCANCODE_GRAVE, 0x29, 0x1A},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0x5E},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0x5E},
    {SDL_SCANCODE_Z, 0x2C, 0x2C},
    {SDL_SCANCODE_X, 0x2D, 0x2D},
    {SDL_SCANCODE_C, 0x2E, 0x2E},
    {SDL_SCANCODE_V, 0x2F, 0x2F},
    {SDL_SCANCODE_B, 0x30, 0x30},
    {SDL_SCANCODE_N, 0x31, 0x31},
    {SDL_SCANCODE_M, 0x32, 0x32},
    {SDL_SCANCODE_COMMA, 0x33, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34, 0x34},
    {SDL_SCANCODE_SLASH, 0x35, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x37},
    {SDL_SCANCODE_LALT, 0x38, 0x38},
    {SDL_SCANCODE_SPACE, 0x39, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x3A},
    {SDL_SCANCODE_F1, 0x3B, 0x3B},
    {SDL_SCANCODE_F2, 0x3C, 0x3C},
    {SDL_SCANCODE_F3, 0x3D, 0x3D},
    {SDL_SCANCODE_F4, 0x3E, 0x3E},
    {SDL_SCANCODE_F5, 0x3F, 0x3F},
    {SDL_SCANCODE_F6, 0x40, 0x40},
    {SDL_SCANCODE_F7, 0x41, 0x41},
    {SDL_SCANCODE_F8, 0x42, 0x42},
    {SDL_SCANCODE_F9, 0x43, 0x43},
    {SDL_SCANCODE_F10, 0x44, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x46},
    {SDL_SCANCODE_KP_7, 0x47, 0x47},
    {SDL_SCANCODE_KP_8, 0x48, 0x48},
    {SDL_SCANCODE_KP_9, 0x49, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50, 0x50},
    {SDL_SCANCODE_KP_3, 0x51, 0x51},
    {SDL_SCANCODE_KP_0, 0x52, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0x00},
    {SDL_SCANCODE_F11, 0x57, 0x55},
    {SDL_SCANCODE_F12, 0x58, 0x56},
    {SDL_SCANCODE_F13, 0x64, 0x57},
    {SDL_SCANCODE_F14, 0x65, 0x58},
    {SDL_SCANCODE_F15, 0x66, 0x59},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x5A},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0x00},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x5C},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x5D},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0x5E},  // yen
    {SDL_SCANCODE_LANG1, 0x72, 0x5A},           // hangul
    {SDL_SCANCODE_LANG2, 0x71, 0x65},           // hanja
    {SDL_SCANCODE_AUDIOPREV, 0x90, 0x61},
    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x6A},
    {SDL_SCANCODE_RCTRL, 0x9D, 0x6B},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0x70},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, 0x71},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x74},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x75},
    {SDL_SCANCODE_RALT, 0xB8, 0x76},
    {SDL_SCANCODE_PAUSE, 0xC5, 0x77},
    {SDL_SCANCODE_HOME, 0xC7, 0x78},
    {SDL_SCANCODE_UP, 0xC8, 0x79},
    {SDL_SCANCODE_PAGEUP, 0xC9, 0x7A},
    {SDL_SCANCODE_LEFT, 0xCB, 0x7B},
    {SDL_SCANCODE_RIGHT, 0xCD, 0x7C},
    {SDL_SCANCODE_END, 0xCF, 0x7D},
    {SDL_SCANCODE_DOWN, 0xD0, 0x7E},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x7F},
    {SDL_SCANCODE_INSERT, 0xD2, 0x80},
    {SDL_SCANCODE_DELETE, 0xD3, 0x81},
    {SDL_SCANCODE_LGUI, 0xDB, 0x82},
    {SDL_SCANCODE_RGUI, 0xDC, 0x83},
    {SDL_SCANCODE_APPLICATION, 0xDD, 0x84},
    {SDL_SCANCODE_SLEEP, 0xDF, 0x86},
    {SDL_SCANCODE_CLEAR, 0x4C, 0x4C},
};

// Scancode-indexed copy of kKeys.
struct KeyTable {
  std::array<uint8_t, SDL_NUM_SCANCODES> set1{};
  std::array<uint8_t, SDL_NUM_SCANCODES> code{};
};

const KeyTable& Table() {
  static const KeyTable table = [] {
    KeyTable t;
    for (const KeyEntry& e : kKeys) {
      t.set1[e.scancode] = e.set1;
      t.code[e.scancode] = e.code;
    }
    return t;
  }();
  return table;
}

// Layout-specific codes: set-1 scan code to key code.
struct Override {
  uint8_t set1;
  uint8_t code;
};
constexpr Override kJapanese[] = {{0x0C, 0x0C}, {0x1A, 0x1A}, {0x1B, 0x1B}, {0x27, 0x27},
                                  {0x2B, 0x2B}, {0x33, 0x33}, {0x34, 0x34}, {0x35, 0x35},
                                  {0x7D, 0x5E}, {0x90, 0x61}, {0x91, 0x62}, {0x92, 0x63}};
constexpr Override kUnitedStates[] = {{0x0C, 0x0C}, {0x0D, 0x0D}, {0x1A, 0x1A}, {0x1B, 0x1B},
                                      {0x27, 0x27}, {0x28, 0x28}, {0x29, 0x29}, {0x2B, 0x2B},
                                      {0x33, 0x33}, {0x34, 0x34}, {0x35, 0x35}};
constexpr Override kGerman[] = {{0x0C, 0x91}, {0x0D, 0x92}, {0x1A, 0x93}, {0x1B, 0x4E},
                                {0x27, 0x94}, {0x28, 0x95}, {0x29, 0x61}, {0x2B, 0x96},
                                {0x33, 0x33}, {0x34, 0x34}, {0x35, 0x0C}, {0x56, 0x97}};
constexpr Override kFrench[] = {{0x0C, 0x1B}, {0x0D, 0x0D}, {0x1A, 0x61}, {0x1B, 0x98},
                                {0x28, 0x99}, {0x29, 0x9A}, {0x2B, 0x9B}, {0x32, 0x33},
                                {0x33, 0x27}, {0x34, 0x63}, {0x35, 0x9C}, {0x56, 0x97}};

template <size_t N>
bool FindOverride(const Override (&list)[N], uint8_t set1, uint8_t* code) {
  for (const Override& o : list) {
    if (o.set1 == set1) {
      *code = o.code;
      return true;
    }
  }
  return false;
}

bool LayoutOverride(KeyboardLayout layout, uint8_t set1, uint8_t* code) {
  switch (layout) {
    case KeyboardLayout::kJapanese:
      return FindOverride(kJapanese, set1, code);
    case KeyboardLayout::kUnitedStates:
      return FindOverride(kUnitedStates, set1, code);
    case KeyboardLayout::kGerman:
      return FindOverride(kGerman, set1, code);
    case KeyboardLayout::kFrench:
      return FindOverride(kFrench, set1, code);
    case KeyboardLayout::kOther:
      break;
  }
  return false;
}

// Keypad keys that keep their set-1 code whatever the layout.
bool IsKeypadKeepingCode(uint8_t set1) {
  switch (set1) {
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4F:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
      return true;
    default:
      return false;
  }
}

}  // namespace

KeyboardLayout ClassifyKeyboardLayout(const std::function<SDL_Keycode(SDL_Scancode)>& keyOf) {
  if (keyOf(SDL_SCANCODE_Q) == SDLK_a) return KeyboardLayout::kFrench;
  if (keyOf(SDL_SCANCODE_Y) == SDLK_z) return KeyboardLayout::kGerman;
  SDL_Keycode bracket = keyOf(SDL_SCANCODE_LEFTBRACKET);
  if (bracket == SDLK_AT) return KeyboardLayout::kJapanese;
  if (bracket == SDLK_LEFTBRACKET && keyOf(SDL_SCANCODE_APOSTROPHE) == SDLK_QUOTE) {
    return KeyboardLayout::kUnitedStates;
  }
  return KeyboardLayout::kOther;
}

KeyboardLayout GetKeyboardLayout() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return KeyboardLayout::kOther;
  return ClassifyKeyboardLayout([](SDL_Scancode sc) { return SDL_GetKeyFromScancode(sc); });
}

uint8_t Set1ScanCode(SDL_Scancode scancode) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
  return Table().set1[scancode];
}

uint8_t KeyCodeFromScancode(SDL_Scancode scancode, SDL_Keycode keycode, KeyboardLayout layout) {
  const uint8_t set1 = Set1ScanCode(scancode);
  if (set1 == 0) return 0;
  uint8_t code = 0;
  if (LayoutOverride(layout, set1, &code)) return code;
  if (IsKeypadKeepingCode(set1)) return set1;
  if (set1 == 0x9C) return 0x6A;
  if (set1 == 0xB5) return 0x74;
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    // A letter takes the code of that letter's key, wherever the layout
    // puts it.
    SDL_Scancode letter = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (keycode - SDLK_a));
    return Table().set1[letter];
  }
  return Table().code[scancode];
}

int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      if (sdlButton >= SDL_BUTTON_X1 && sdlButton <= 8) return sdlButton - 1;
      return -1;
  }
}

InputEventQueue::InputEventQueue() : layout_(GetKeyboardLayout()) {
  listenerId_ = AddEventListener([this](const SDL_Event& event) { OnEvent(event); });
}

InputEventQueue::~InputEventQueue() { RemoveEventListener(listenerId_); }

std::vector<InputEvent> InputEventQueue::Take() {
  std::vector<InputEvent> out;
  out.swap(events_);
  return out;
}

void InputEventQueue::OnEvent(const SDL_Event& event) {
  InputEvent e;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) return;
      e.kind = event.type == SDL_KEYDOWN ? InputEvent::kKeyDown : InputEvent::kKeyUp;
      e.code = KeyCodeFromScancode(event.key.keysym.scancode, event.key.keysym.sym, layout_);
      if (e.code == 0) return;
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      e.kind = InputEvent::kMouseMove;
      e.x = static_cast<float>(event.motion.x);
      e.y = static_cast<float>(event.motion.y);
      e.dx = static_cast<float>(event.motion.xrel);
      e.dy = static_cast<float>(event.motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return;
      int index = MouseButtonIndex(event.button.button);
      if (index < 0) return;
      e.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::kMouseDown : InputEvent::kMouseUp;
      e.code = static_cast<uint8_t>(index);
      e.x = static_cast<float>(event.button.x);
      e.y = static_cast<float>(event.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      e.kind = InputEvent::kMouseWheel;
      float steps = static_cast<float>(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      e.wheel = steps;
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        e.kind = InputEvent::kFocusGained;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        e.kind = InputEvent::kFocusLost;
      } else {
        return;
      }
      break;
    case SDL_KEYMAPCHANGED:
      layout_ = GetKeyboardLayout();
      return;
    default:
      return;
  }
  events_.push_back(e);
}

bool HasKeyboardFocus() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr; }

bool GetPointerPosition(float* x, float* y) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GetMouseFocus()) return false;
  int ix = 0, iy = 0;
  SDL_GetMouseState(&ix, &iy);
  *x = static_cast<float>(ix);
  *y = static_cast<float>(iy);
  return true;
}

}  // namespace native
