#pragma once
// The game's input: once per frame the engine's pads, mouse and keyboard
// become the frame's button record and pointer record. One device group
// (pad, mouse or keyboard) feeds them at a time; the group changes when
// the current one is idle and another is used. Also the keyboard key
// configuration: the keys bound to each game button and stick direction,
// fourteen shortcut keys, their defaults, setters and save form.
// Main thread only.

#include <cstdint>
#include <functional>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/keyconfigstream.h"
#include "engine/math/size2.h"

namespace dav {
class Window;
}

namespace Input {

// ---- Start-up and the frame ------------------------------------------------

// Creates the engine's input devices for the window, with the
// platform-client pad as the pad device; pad stick-as-d-pad off, stick
// threshold 0.3; repeat delay 18 and interval 4 frames for pads, mouse
// and keyboard; the default key configuration.
void Initialize(dav::Window* window, const dav::math::Size2& designSize);
// Destroys the engine's input devices and forgets the module state (the
// key configuration is kept).
void Finalize();

// A device source fills the frame records in place of the devices (frame
// loop tests); frames is the frame time in units of 1/59.94 s.
using DeviceSource = std::function<void(ButtonState&, MouseState&, float frames)>;
// Installs the device source (an empty function removes it).
void SetDeviceSource(DeviceSource source);

// Per-frame merge: clears both records; then either lets the device
// source fill them, or updates the devices, switches the group and copies
// the current group's record. Before Initialize the records stay clear.
void Update(ButtonState* buttons, MouseState* mouse, float frames);
// The input update of an idle frame (a synchronous wait inside a frame):
// the devices are read and switched as by Update, so their events are
// taken and their repeat timers run, but the frame records, which the
// waiting frame's tasks still read, are left alone. The presses,
// releases, repeats and pointer movement it reads go to the next Update's
// records, and the keys pressed to that frame's FindPressedKey and
// FindPressedShortcut: a press made while the game waits is not lost.
// Nothing with a device source installed.
void UpdateIdle(float frames);

// ---- Device groups ---------------------------------------------------------

enum DeviceGroup : int { kGroupPad = 0, kGroupMouse = 1, kGroupKeyboard = 2 };
DeviceGroup GetCurrentGroup();
// The current group is the mouse or the keyboard.
bool IsPointerGroupActive();
// Activity of each group in the last update.
bool IsPadActive();
bool IsMouseActive();
bool IsKeyboardActive();

struct PadType {
  uint8_t valid;  // 0: no pad remembered
  int type;       // the pad device's kind of the remembered pad
};
PadType GetActivePadType();
// No pad remembered, or a remembered pad that is not a PlayStation pad
// (kinds 5 and 12): screens show the Xbox button glyphs.
bool UsesXboxLayout();

// Off: the keyboard record stays clear (the keyboard can still become the
// current group). Changing the value clears the record.
void SetKeyboardEnabled(bool enabled);
void SetLeftStickDpad(bool enabled);
void SetRightStickDpad(bool enabled);

// ---- Key configuration -----------------------------------------------------

// Two engine key codes (0: no key).
struct KeyPair {
  int primary = 0;
  int secondary = 0;
  bool operator==(const KeyPair&) const = default;
};

inline constexpr int kButtonBindingCount = 16;
// Left stick up, down, left, right, then the right stick likewise.
inline constexpr int kStickBindingCount = 8;
inline constexpr int kShortcutCount = 14;
// Words of the saved form: 32 button, 16 stick and 14 shortcut words.
inline constexpr int kKeyConfigWords = 62;

// True for the 103 codes a key may be bound to (0, no key, included).
bool IsBindableKey(int code);

// The binding of the button whose single-bit mask is given (bits 0 to
// 15); {0, 0} for any other mask.
KeyPair GetKeyBinding(uint32_t mask);
KeyPair GetDefaultKeyBinding(uint32_t mask);
// False, changing nothing, for a key that is not bindable or a mask that
// is not one of the sixteen bits.
bool SetKeyBinding(uint32_t mask, KeyPair keys);

KeyPair GetStickBinding(int index);
KeyPair GetDefaultStickBinding(int index);
bool SetStickBinding(int index, KeyPair keys);

// Shortcut keys 1 to 14 (0: none); 0 for another number.
int GetShortcutKey(int number);
bool SetShortcutKey(int number, int key);

// The first bindable key, in list order, newly pressed this frame (or in
// an idle frame before it); 0 when none.
int FindPressedKey();
// The number of the first shortcut key newly pressed this frame; 0 when
// none (a shortcut without a key never matches).
int FindPressedShortcut();

// Reads the saved form at the stream's cursor: 32 button words, 16 stick
// words and 14 shortcut words, only 9 of them for version 1200 or lower
// (the later shortcuts then keep their values). A code that is not
// bindable is replaced by its default and reported. With too few bytes
// left nothing is read or changed. True when read.
bool LoadKeyConfig(KeyConfigStream& stream);
// Writes all 62 words on a writing stream, reads on a reading one. True
// when done; with too little room nothing is written.
bool SerializeKeyConfig(KeyConfigStream& stream);

// Always false; event senders copy it into their event arguments.
bool GetEventSourceFlag();

}  // namespace Input
