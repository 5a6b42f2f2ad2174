#include "common/source/system/input/input.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/source/system/input/clientpaddevice.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/input/inputdevice.h"
#include "native/log.h"

namespace Input {

namespace {

// Engine pad button that drives each game bit.
constexpr int kPadButtonOfBit[kButtonBindingCount] = {
    dav::kPadSelect,     dav::kPadStart,    dav::kPadUp,      dav::kPadRight,
    dav::kPadDown,       dav::kPadLeft,     dav::kPadFaceTop, dav::kPadFaceRight,
    dav::kPadFaceBottom, dav::kPadFaceLeft, dav::kPadL1,      dav::kPadR1,
    dav::kPadL2,         dav::kPadR2,       dav::kPadL3,      dav::kPadR3,
};

constexpr KeyPair kDefaultButtons[kButtonBindingCount] = {
    {0x13, 0x00},  // CallFunction: R
    {0x36, 0x00},  // Start: right Shift
    {0x00, 0x79},  // Up: Up arrow
    {0x00, 0x7C},  // Right: Right arrow
    {0x00, 0x7E},  // Down: Down arrow
    {0x00, 0x7B},  // Left: Left arrow
    {0x2D, 0x00},  // ShowDetail: X
    {0x39, 0x1C},  // Confirm: Space, Enter
    {0x0E, 0x01},  // Cancel: Backspace, Escape
    {0x2E, 0x00},  // Accelerate: C
    {0x02, 0x00},  // Left1: 1
    {0x04, 0x00},  // Right1: 3
    {0x10, 0x00},  // Left2: Q
    {0x12, 0x00},  // Right2: E
    {0x03, 0x00},  // Switch: 2
    {0x05, 0x00},  // Reset: 4
};

constexpr KeyPair kDefaultSticks[kStickBindingCount] = {
    {0x11, 0x00},  // left stick up: W
    {0x1F, 0x00},  // left stick down: S
    {0x1E, 0x00},  // left stick left: A
    {0x20, 0x00},  // left stick right: D
    {0x17, 0x48},  // right stick up: I, keypad 8
    {0x25, 0x50},  // right stick down: K, keypad 2
    {0x24, 0x4B},  // right stick left: J, keypad 4
    {0x26, 0x4D},  // right stick right: L, keypad 6
};

// The keys a binding may use, in the order the key search walks them.
const std::vector<int>& BindableKeys() {
  static const std::vector<int> keys = [] {
    std::vector<int> k;
    for (int c = 0x00; c <= 0x28; ++c) k.push_back(c);
    for (int c = 0x2A; c <= 0x44; ++c) k.push_back(c);
    for (int c = 0x47; c <= 0x56; ++c) k.push_back(c);
    for (int c : {0x5E, 0x62, 0x63, 0x6B, 0x79, 0x7B, 0x7C, 0x7E, 0x6A, 0x6B, 0x74, 0x76, 0x78,
                  0x7A, 0x7D, 0x7F, 0x80, 0x81, 0x61}) {
      k.push_back(c);
    }
    return k;
  }();
  return keys;
}

struct KeyConfig {
  KeyPair buttons[kButtonBindingCount];
  KeyPair sticks[kStickBindingCount];
  int shortcuts[kShortcutCount];
};

KeyConfig DefaultKeyConfig() {
  KeyConfig c{};
  std::copy(std::begin(kDefaultButtons), std::end(kDefaultButtons), c.buttons);
  std::copy(std::begin(kDefaultSticks), std::end(kDefaultSticks), c.sticks);
  return c;
}

// What idle frames read, kept for the next frame: the bits that are
// events of one frame (presses, releases, repeats), the pointer's movement
// and the keys pressed.
struct Carried {
  ButtonState pad{};
  ButtonState keyboard{};
  MouseState mouse{};
  bool padActive = false, mouseActive = false, keyboardActive = false;
  std::array<bool, dav::kKeyCodeCount> keys{};
};

struct Module {
  DeviceSource source;
  bool initialized = false;
  ButtonState padRecord{};
  ButtonState keyboardRecord{};
  MouseState mouseRecord{};
  bool padActive = false, mouseActive = false, keyboardActive = false;
  // Filled by idle frames, taken by the next full update.
  Carried idle;
  // The keys idle frames saw pressed before this frame began.
  std::array<bool, dav::kKeyCodeCount> carriedKeys{};
  DeviceGroup group = kGroupPad;
  bool pointerShown = false;  // the last answer to "is the group other than the pad"
  bool padRemembered = false;
  int rememberedPad = 0;
  KeyConfig config = DefaultKeyConfig();
  bool keyboardEnabled = true;
};

Module& M() {
  static Module module;
  return module;
}

void ResetFrameState(Module& m) {
  ClearButtonState(m.padRecord);
  ClearButtonState(m.keyboardRecord);
  ClearMouseState(m.mouseRecord);
  m.padActive = m.mouseActive = m.keyboardActive = false;
  m.idle = Carried{};
  m.carriedKeys = {};
  m.group = kGroupPad;
  m.pointerShown = false;
  m.padRemembered = false;
  m.rememberedPad = 0;
  m.keyboardEnabled = true;
}

bool AnyActivity(const ButtonState& b) {
  return b.triggered || b.released || b.held || b.repeat || b.leftX != 0.0f || b.leftY != 0.0f ||
         b.rightX != 0.0f || b.rightY != 0.0f;
}

// Pads of the kinds most worth showing glyphs for rank first.
int PadRank(int type) {
  if (type == 5) return 2;
  if (type == 2 || type == 3) return 1;
  return 0;
}

void PollPads(Module& m) {
  dav::PadState merged;
  merged.BeginFrame(true);
  const int count = dav::GetPadCount();
  if (count <= 0) {
    m.padRemembered = false;
  } else {
    // A remembered pad beyond the pads now connected is replaced too.
    if (!m.padRemembered || m.rememberedPad >= count) {
      m.padRemembered = true;
      m.rememberedPad = 0;
    }
    std::vector<int> inUse;
    for (int i = 0; i < count; ++i) {
      const dav::PadState& pad = dav::GetPadState(i);
      if (pad.IsInUse()) inUse.push_back(i);
      merged.Merge(pad);
    }
    if (!inUse.empty()) {
      std::vector<std::pair<int, int>> ranked;  // rank, index
      for (int i : inUse) ranked.emplace_back(PadRank(dav::GetPadType(i)), i);
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      m.rememberedPad = ranked.front().second;
    }
  }
  ButtonState& r = m.padRecord;
  ClearButtonState(r);
  for (int bit = 0; bit < kButtonBindingCount; ++bit) {
    const int b = kPadButtonOfBit[bit];
    const uint32_t mask = 1u << bit;
    if (merged.IsTriggered(b)) r.triggered |= mask;
    if (merged.IsReleased(b)) r.released |= mask;
    if (merged.IsHeld(b)) r.held |= mask;
    if (merged.IsRepeat(b)) r.repeat |= mask;
  }
  r.leftX = merged.leftStick[0];
  r.leftY = merged.leftStick[1];
  r.rightX = merged.rightStick[0];
  r.rightY = merged.rightStick[1];
  m.padActive = AnyActivity(r);
}

void PollKeyboard(Module& m) {
  const dav::KeyboardState& keys = dav::GetKeyboardState(0);
  ButtonState r{};
  auto apply = [&](const KeyPair& pair, uint32_t mask) {
    for (int key : {pair.primary, pair.secondary}) {
      if (keys.IsHeld(key)) r.held |= mask;
      if (keys.IsTriggered(key)) r.triggered |= mask;
      if (keys.IsReleased(key)) r.released |= mask;
      if (keys.IsRepeat(key)) r.repeat |= mask;
    }
  };
  auto held = [&](const KeyPair& pair) {
    return keys.IsHeld(pair.primary) || keys.IsHeld(pair.secondary);
  };
  const KeyConfig& c = m.config;
  for (int bit = 0; bit < kButtonBindingCount; ++bit) apply(c.buttons[bit], 1u << bit);

  // The later binding of a pair of directions wins when both are held.
  if (held(c.sticks[0])) r.leftY = -1.0f;
  if (held(c.sticks[1])) r.leftY = 1.0f;
  if (held(c.sticks[2])) r.leftX = -1.0f;
  if (held(c.sticks[3])) r.leftX = 1.0f;
  if (held(c.sticks[4])) r.rightY = -1.0f;
  if (held(c.sticks[5])) r.rightY = 1.0f;
  if (held(c.sticks[6])) r.rightX = -1.0f;
  if (held(c.sticks[7])) r.rightX = 1.0f;

  const uint32_t directions[4] = {kUp, kDown, kLeft, kRight};
  if (dav::IsPadLeftStickDpad()) {
    for (int i = 0; i < 4; ++i) apply(c.sticks[i], directions[i]);
  }
  if (dav::IsPadRightStickDpad()) {
    for (int i = 0; i < 4; ++i) apply(c.sticks[4 + i], directions[i]);
  }
  m.keyboardActive = AnyActivity(r);
  if (m.keyboardEnabled) m.keyboardRecord = r;
}

void PollMouse(Module& m) {
  const dav::MouseInputState& mouse = dav::GetMouseState(0);
  MouseState& r = m.mouseRecord;
  r.triggered = mouse.triggered & 0xFFu;
  r.released = mouse.released & 0xFFu;
  r.held = mouse.held & 0xFFu;
  r.repeat = mouse.repeat & 0xFFu;
  r.deltaX = mouse.delta[0];
  r.deltaY = mouse.delta[1];
  r.wheelDelta = mouse.delta[2];
  r.x = mouse.position[0];
  r.y = mouse.position[1];
  r.wheelPosition = mouse.position[2];
  m.mouseActive = r.triggered || r.released || r.held || r.repeat || r.deltaX != 0.0f ||
                  r.deltaY != 0.0f || r.wheelDelta != 0.0f;
}

void SwitchGroup(Module& m) {
  const bool active[3] = {m.padActive, m.mouseActive, m.keyboardActive};
  if (active[m.group]) return;
  static constexpr DeviceGroup kNext[3][2] = {
      {kGroupMouse, kGroupKeyboard},  // from the pad
      {kGroupPad, kGroupKeyboard},    // from the mouse
      {kGroupPad, kGroupMouse},       // from the keyboard
  };
  for (DeviceGroup next : kNext[m.group]) {
    if (active[next]) {
      m.group = next;
      return;
    }
  }
}

// The one-frame events of `from` join `into`; a press counts as held in
// the frame that shows it, as the devices count a press let go within
// their frame.
void Carry(ButtonState& into, const ButtonState& from) {
  into.triggered |= from.triggered;
  into.released |= from.released;
  into.repeat |= from.repeat;
  into.held |= from.triggered;
}

void Carry(MouseState& into, const MouseState& from) {
  into.triggered |= from.triggered;
  into.released |= from.released;
  into.repeat |= from.repeat;
  into.held |= from.triggered;
  into.deltaX += from.deltaX;
  into.deltaY += from.deltaY;
  into.wheelDelta += from.wheelDelta;
}

void PollDevices(Module& m, float frames) {
  dav::UpdateInputDevices(frames);
  PollPads(m);
  PollMouse(m);
  PollKeyboard(m);
}

void ShowPointerForGroup(Module& m) {
  const bool pointer = m.group != kGroupPad;
  if (pointer != m.pointerShown) {
    m.pointerShown = pointer;
    Platform::SetCursorVisible(pointer);
  }
}

bool IsButtonMask(uint32_t mask, int* bit) {
  if (mask == 0 || (mask & (mask - 1)) != 0 || mask > 0x8000u) return false;
  int b = 0;
  while (!((mask >> b) & 1u)) ++b;
  *bit = b;
  return true;
}

}  // namespace

// ---- Start-up and the frame ------------------------------------------------

void Initialize(dav::Window* window, const dav::math::Size2& designSize) {
  Module& m = M();
  dav::CreateInputDeviceManager(window, designSize);
  dav::SetPadDeviceFactory([] { return new Pad::ClientPadDevice(); });
  dav::SetPadLeftStickDpad(false);
  dav::SetPadRightStickDpad(false);
  dav::SetPadStickThreshold(0.3f);
  dav::SetPadRepeatDelay(18.0f);
  dav::SetPadRepeatInterval(4.0f);
  dav::SetMouseRepeatDelay(18.0f);
  dav::SetMouseRepeatInterval(4.0f);
  dav::SetKeyboardRepeatDelay(18.0f);
  dav::SetKeyboardRepeatInterval(4.0f);
  m.config = DefaultKeyConfig();
  ResetFrameState(m);
  m.initialized = true;
}

void Finalize() {
  Module& m = M();
  dav::DestroyInputDevices();
  ResetFrameState(m);
  m.initialized = false;
}

void SetDeviceSource(DeviceSource source) { M().source = std::move(source); }

void Update(ButtonState* buttons, MouseState* mouse, float frames) {
  Module& m = M();
  ClearButtonState(*buttons);
  ClearMouseState(*mouse);
  if (m.source) {
    m.source(*buttons, *mouse, frames);
    return;
  }
  if (!m.initialized) return;

  PollDevices(m, frames);
  // What idle frames saw since the last update belongs to this frame.
  Carried& idle = m.idle;
  Carry(m.padRecord, idle.pad);
  Carry(m.mouseRecord, idle.mouse);
  if (m.keyboardEnabled) Carry(m.keyboardRecord, idle.keyboard);
  m.padActive = m.padActive || idle.padActive;
  m.mouseActive = m.mouseActive || idle.mouseActive;
  m.keyboardActive = m.keyboardActive || idle.keyboardActive;
  m.carriedKeys = idle.keys;
  idle = Carried{};
  SwitchGroup(m);

  switch (m.group) {
    case kGroupPad:
      *buttons = m.padRecord;
      break;
    case kGroupKeyboard:
      *buttons = m.keyboardRecord;
      break;
    case kGroupMouse:
      *mouse = m.mouseRecord;
      break;
  }
  ShowPointerForGroup(m);
}

void UpdateIdle(float frames) {
  Module& m = M();
  if (m.source || !m.initialized) return;
  PollDevices(m, frames);
  Carried& idle = m.idle;
  Carry(idle.pad, m.padRecord);
  Carry(idle.mouse, m.mouseRecord);
  Carry(idle.keyboard, m.keyboardRecord);
  idle.padActive = idle.padActive || m.padActive;
  idle.mouseActive = idle.mouseActive || m.mouseActive;
  idle.keyboardActive = idle.keyboardActive || m.keyboardActive;
  const dav::KeyboardState& keys = dav::GetKeyboardState(0);
  for (int code = 1; code < dav::kKeyCodeCount; ++code)
    if (keys.IsTriggered(code)) idle.keys[static_cast<size_t>(code)] = true;
  SwitchGroup(m);
  ShowPointerForGroup(m);
}

// ---- Device groups ---------------------------------------------------------

DeviceGroup GetCurrentGroup() { return M().group; }
bool IsPointerGroupActive() { return M().group != kGroupPad; }
bool IsPadActive() { return M().padActive; }
bool IsMouseActive() { return M().mouseActive; }
bool IsKeyboardActive() { return M().keyboardActive; }

PadType GetActivePadType() {
  Module& m = M();
  if (!m.padRemembered || !m.initialized) return PadType{0, 0};
  return PadType{1, dav::GetPadType(m.rememberedPad)};
}

bool UsesXboxLayout() {
  PadType pad = GetActivePadType();
  return !pad.valid || (pad.type != 5 && pad.type != 12);
}

void SetKeyboardEnabled(bool enabled) {
  Module& m = M();
  if (m.keyboardEnabled == enabled) return;
  ClearButtonState(m.keyboardRecord);
  m.keyboardEnabled = enabled;
}

void SetLeftStickDpad(bool enabled) { dav::SetPadLeftStickDpad(enabled); }
void SetRightStickDpad(bool enabled) { dav::SetPadRightStickDpad(enabled); }

// ---- Key configuration -----------------------------------------------------

bool IsBindableKey(int code) {
  const std::vector<int>& keys = BindableKeys();
  return std::find(keys.begin(), keys.end(), code) != keys.end();
}

KeyPair GetKeyBinding(uint32_t mask) {
  int bit = 0;
  return IsButtonMask(mask, &bit) ? M().config.buttons[bit] : KeyPair{};
}

KeyPair GetDefaultKeyBinding(uint32_t mask) {
  int bit = 0;
  return IsButtonMask(mask, &bit) ? kDefaultButtons[bit] : KeyPair{};
}

bool SetKeyBinding(uint32_t mask, KeyPair keys) {
  int bit = 0;
  if (!IsButtonMask(mask, &bit) || !IsBindableKey(keys.primary) || !IsBindableKey(keys.secondary)) {
    return false;
  }
  M().config.buttons[bit] = keys;
  return true;
}

KeyPair GetStickBinding(int index) {
  return index >= 0 && index < kStickBindingCount ? M().config.sticks[index] : KeyPair{};
}

KeyPair GetDefaultStickBinding(int index) {
  return index >= 0 && index < kStickBindingCount ? kDefaultSticks[index] : KeyPair{};
}

bool SetStickBinding(int index, KeyPair keys) {
  if (index < 0 || index >= kStickBindingCount || !IsBindableKey(keys.primary) ||
      !IsBindableKey(keys.secondary)) {
    return false;
  }
  M().config.sticks[index] = keys;
  return true;
}

int GetShortcutKey(int number) {
  return number >= 1 && number <= kShortcutCount ? M().config.shortcuts[number - 1] : 0;
}

bool SetShortcutKey(int number, int key) {
  if (number < 1 || number > kShortcutCount || !IsBindableKey(key)) return false;
  M().config.shortcuts[number - 1] = key;
  return true;
}

namespace {

// Pressed in this frame, or in an idle frame since the last one.
bool WasPressed(const dav::KeyboardState& keys, int code) {
  const std::array<bool, dav::kKeyCodeCount>& carried = M().carriedKeys;
  return keys.IsTriggered(code) ||
         (code > 0 && code < dav::kKeyCodeCount && carried[static_cast<size_t>(code)]);
}

}  // namespace

int FindPressedKey() {
  if (!M().initialized) return 0;
  const dav::KeyboardState& keys = dav::GetKeyboardState(0);
  for (int code : BindableKeys()) {
    if (WasPressed(keys, code)) return code;
  }
  return 0;
}

int FindPressedShortcut() {
  Module& m = M();
  if (!m.initialized) return 0;
  const dav::KeyboardState& keys = dav::GetKeyboardState(0);
  for (int i = 0; i < kShortcutCount; ++i) {
    int code = m.config.shortcuts[i];
    if (code != 0 && WasPressed(keys, code)) return i + 1;
  }
  return 0;
}

bool LoadKeyConfig(KeyConfigStream& stream) {
  const int shortcutWords = stream.GetVersion() <= 1200 ? 9 : kShortcutCount;
  const int words = 2 * kButtonBindingCount + 2 * kStickBindingCount + shortcutWords;
  if (stream.GetRemaining() < static_cast<size_t>(words) * 4) {
    native::Log("## Input::LoadKeyConfig - %zu bytes left, %d needed\n", stream.GetRemaining(),
                words * 4);
    return false;
  }
  int word = 0;
  // A stored code outside the bindable list would index past the
  // keyboard state: the default takes its place.
  auto next = [&](int fallback) {
    uint32_t value = 0;
    stream.ReadWord(&value);
    const int index = word++;
    if (value <= 0xFFu && IsBindableKey(static_cast<int>(value))) return static_cast<int>(value);
    native::Log(
        "## Input::LoadKeyConfig - key code 0x%X in word %d is not bindable; default 0x%X used\n",
        value, index, static_cast<unsigned>(fallback));
    return fallback;
  };
  KeyConfig& c = M().config;
  for (int i = 0; i < kButtonBindingCount; ++i) {
    c.buttons[i].primary = next(kDefaultButtons[i].primary);
    c.buttons[i].secondary = next(kDefaultButtons[i].secondary);
  }
  for (int i = 0; i < kStickBindingCount; ++i) {
    c.sticks[i].primary = next(kDefaultSticks[i].primary);
    c.sticks[i].secondary = next(kDefaultSticks[i].secondary);
  }
  for (int i = 0; i < shortcutWords; ++i) c.shortcuts[i] = next(0);
  return true;
}

bool SerializeKeyConfig(KeyConfigStream& stream) {
  if (stream.IsReading()) return LoadKeyConfig(stream);
  if (stream.GetRemaining() < static_cast<size_t>(kKeyConfigWords) * 4) {
    native::Log("## Input::SerializeKeyConfig - %zu bytes left, %d needed\n", stream.GetRemaining(),
                kKeyConfigWords * 4);
    return false;
  }
  const KeyConfig& c = M().config;
  for (const KeyPair& p : c.buttons) {
    stream.WriteWord(static_cast<uint32_t>(p.primary));
    stream.WriteWord(static_cast<uint32_t>(p.secondary));
  }
  for (const KeyPair& p : c.sticks) {
    stream.WriteWord(static_cast<uint32_t>(p.primary));
    stream.WriteWord(static_cast<uint32_t>(p.secondary));
  }
  for (int key : c.shortcuts) stream.WriteWord(static_cast<uint32_t>(key));
  return true;
}

bool GetEventSourceFlag() { return false; }

}  // namespace Input
