#pragma once
// Text entry for screens that let the player type (names): a screen opens
// text-entry mode, starts an entry with an initial text, a maximum length
// and a rectangle in design coordinates, and is told the result through a
// callback. With the platform client in its big-screen mode and the pad
// in use, the client's own keyboard takes the text; otherwise a borderless
// debug-UI text box is drawn at the rectangle, fed by the keyboard and the
// input method.
//
// Both ways are driven by a per-frame hook that the frame loop calls
// after the task tree has been updated (CallFrameHook); a running entry
// installs Update as the hook.
//
//   Ime::Open();
//   Ime::BeginTextInput(u"Name", u"Old", 8, false, 100, 200, 400, 40, done);
//   ... each frame: if (Ime::IsFinished()) Ime::Close();
//
// Keys of the text box: Enter (or the pad's Confirm) accepts, Escape (or
// Cancel) cancels; in a multi-line box Ctrl+Enter starts a new line. The
// key that opened the box is not taken as an answer: the first frame
// ignores them. Main thread only.

#include <cstdint>
#include <functional>

struct TaskUpdateParam;

namespace Ime {

// The completion callback: the entered text (UTF-16, zero-terminated, at
// most the maximum length) and true, or null and false when cancelled.
using Callback = std::function<void(const char16_t* text, bool accepted)>;

enum State : int {
  kIdle = 0,
  kPlatformKeyboard = 1,
  kTextBox = 2,
  kFinished = 3,
};

// Text-entry mode on: holds the debug-UI back end (input method attached,
// game keyboard input off) and resets the entry. Nothing when already on.
void Open();
// Text-entry mode off: resets the entry and lets the back end go. Nothing
// when off.
void Close();
bool IsOpen();

// Starts an entry; description and text are UTF-16 (null: empty). False,
// changing nothing, while an entry runs (states 1 and 2), while text-entry
// mode is off, for a maximum length below 1, or when the platform keyboard
// refuses (then the callback is dropped).
bool BeginTextInput(const char16_t* description, const char16_t* text, int maxLength,
                    bool multiLine, float left, float top, float width, float height,
                    Callback callback);
bool IsFinished();
State GetState();

// The frame hook of a running entry.
void Update(const TaskUpdateParam* param);

// The frame hook: one function called with the frame's update parameter.
using FrameHook = void (*)(const TaskUpdateParam* param);
void SetFrameHook(FrameHook hook);
void ClearFrameHook();
FrameHook GetFrameHook();
// Called by the frame loop every frame; nothing while no hook is set.
void CallFrameHook(const TaskUpdateParam* param);

}  // namespace Ime
