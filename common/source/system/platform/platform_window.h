#pragma once
// The application's game window: created at start-up at the position kept
// in "config.ini" beside the program, pumped once per frame, and reached
// by the rest of the program only through these wrappers. All of them run
// on the main thread; without the window they do nothing and return 0,
// false or null.

#include <cstdint>
#include <string>

namespace dav {
class Cursor;
class Window;
}  // namespace dav
namespace native {
class NativeWindow;
}  // namespace native

namespace Platform {

// The screen size: the window's client size at creation, the design
// resolution of the renderer and the layouts (1920 x 1080).
int GetScreenWidth();
int GetScreenHeight();

// Creates the window (screen size, empty title, no maximise box, fixed
// size), installs WindowMessageHook, moves it to the saved position, shows
// it, hides the cursor and turns text input off. True when the native
// window exists.
bool CreateMainWindow();
// Destroys the window (which saves its position) and forgets it.
void DestroyMainWindow();
dav::Window* GetWindow();
native::NativeWindow* GetWindowHandle();

// Per frame: pumps the window messages and sets the quit flag once the
// window has been closed or the process was asked to quit (a signal, a
// lost display; native/processexit.h); keeps the display and screen saver
// awake.
void KeepAwake();

int SetCursorVisible(bool visible);
void SetCursor(dav::Cursor* cursor);
// Text input (input method) on or off. Turning it off remembers that it
// was on; turning it on restores it only then.
void EnableIme(bool enabled);
void SetClientSize(float width, float height);
void SetFullScreenSize(float width, float height);
// 0 windowed, 1 full-screen window, 2 exclusive full screen.
void SetDisplayMode(int mode);
int GetDisplayMode();
void SetClipCursor(bool clip);
bool GetClipCursor();
// The display size last applied by the options screen; (-1, -1) at start.
void GetAppliedScreenSize(float* width, float* height);
void SetAppliedScreenSize(float width, float height);

// The window message hook: saves the window position to the settings file
// when the window is destroyed, and passes input messages to the debug UI
// while it has a handler installed. True when the message was handled.
bool WindowMessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Debug-UI hook point: the debug-UI back end installs its handler while
// its context exists; the window hook offers it every message except the
// destroy message, and a true result marks the message handled.
using DebugUiMessageHandler = bool (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);
void SetDebugUiMessageHandler(DebugUiMessageHandler handler);

// The window settings file, "config.ini" in the program's folder; tests
// point it elsewhere.
std::string GetWindowSettingsPath();
void SetWindowSettingsPath(const std::string& path);

}  // namespace Platform
