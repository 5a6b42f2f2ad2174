#pragma once
// The program's back end for the debug-UI library (Dear ImGui): the
// library context exists only while somebody holds the back end (text
// entry does, see ime.h). While it lives, each frame feeds the library the
// frame time, the design-size display, the pointer, pad navigation and the
// keyboard, and renders the library's draw lists as engine drawers in the
// 2-D layer. The library's one font is built on demand from the engine's
// glyph cache of the 22-pixel language font.
//
// Frame loop calls, once per frame, on the main thread:
//   NewFrame(param)   in the update, before the task tree (opens a frame);
//   (tasks and the text-input hook issue library calls)
//   Render()          in the draw, after the task tree has drawn.
// A frame left open is rendered by the next NewFrame.
//
// Key presses and typed characters arrive through the game window's
// message hook: Acquire installs HandleWindowMessage as the window's
// debug-UI message handler and Release removes it. Key indices in the
// library's key table are SDL scancodes.
//
// Dear ImGui 1.86 (Debian's libimgui-dev) is used through its legacy input
// API: io.KeyMap / io.KeysDown for keys, io.NavInputs for the pad,
// io.ImeSetInputScreenPosFn for the input-method position.

#include <cstdint>

struct TaskUpdateParam;

namespace ImguiBackend {

// Design size the library lays out in.
inline constexpr float kDisplayWidth = 1920.0f;
inline constexpr float kDisplayHeight = 1080.0f;

// With holders already present only counts one more. Otherwise creates
// the context (the font built, a library frame opened), turns text input
// (the input method) on, turns game keyboard input off and installs the
// window message handler.
void Acquire();
// Counts one holder less; the last one destroys the context, resets the
// draw priority to 0, turns text input off, game keyboard input on and
// removes the window message handler. Nothing without holders.
void Release();
int GetReferenceCount();
// Program shutdown: lets every holder go at once (as the last Release).
void Shutdown();
// Whether the context exists.
bool IsAlive();
// Whether a library frame is open (NewFrame ran, Render not yet).
bool IsFrameOpen();

// Priority of the drawers the next Render submits.
void SetDrawPriority(int priority);
int GetDrawPriority();

// Per-frame input and a new library frame; without a context only the
// frame time is kept (it seeds the next context's first frame).
void NewFrame(const TaskUpdateParam* param);
// Ends the open library frame and draws its lists into the 2-D layer.
void Render();

// The window message handler: key downs and ups (wParam = scancode),
// typed UTF-16 units, a resize (the input-method window is placed again)
// and focus loss (every key let go). True when the message was consumed.
bool HandleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Asks for the glyphs of a UTF-8 text: characters the library font lacks
// are added from the glyph cache at the next font update (the next
// NewFrame). The library does not report the characters it could not
// draw, so the font starts with printable ASCII, and typed characters and
// the text of the active text field are asked for automatically; any
// other text drawn through the library is passed here first.
void RequestCharacters(const char* utf8);

// Id of the glyph cache the font was last built from; -1 before the first
// build or without a context.
int64_t GetFontCacheId();

}  // namespace ImguiBackend
