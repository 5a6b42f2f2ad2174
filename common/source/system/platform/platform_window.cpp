#include "common/source/system/platform/platform_window.h"

#include <cstdio>

#include "common/source/system/core/appflags.h"
#include "engine/platform/cursor.h"
#include "engine/platform/window.h"
#include "native/inifile.h"
#include "native/process.h"
#include "native/processexit.h"
#include "native/window.h"

namespace Platform {

namespace {

constexpr const char* kSettingsSection = "Window";

// Process-wide screen size (client size, design resolution).
int g_screenWidth = 1920;
int g_screenHeight = 1080;

dav::Window* g_window = nullptr;
// Text input was on when it was last turned off.
bool g_imeParked = false;
float g_appliedWidth = -1.0f;
float g_appliedHeight = -1.0f;
DebugUiMessageHandler g_debugUiHandler = nullptr;

std::string& SettingsPathOverride() {
  static std::string path;
  return path;
}

}  // namespace

int GetScreenWidth() { return g_screenWidth; }
int GetScreenHeight() { return g_screenHeight; }

std::string GetWindowSettingsPath() {
  if (!SettingsPathOverride().empty()) return SettingsPathOverride();
  return native::ExecutableDirectory() + "config.ini";
}

void SetWindowSettingsPath(const std::string& path) { SettingsPathOverride() = path; }

bool CreateMainWindow() {
  if (g_window) return g_window->GetHandle() != nullptr;
  g_window = new dav::Window(g_screenWidth, g_screenHeight, "");
  g_window->SetMaximizeBox(false);
  g_window->SetSizable(false);
  dav::Window::SetMessageHook(&WindowMessageHook);

  native::IniFile settings(GetWindowSettingsPath());
  int x = settings.GetInt(kSettingsSection, "x", 0);
  int y = settings.GetInt(kSettingsSection, "y", 0);
  g_window->SetPosition(x, y);
  g_window->Show();

  g_window->SetCursorVisible(false);
  EnableIme(false);
  // No window icon is set: the program carries no icon resource here.
  return g_window->GetHandle() != nullptr;
}

void DestroyMainWindow() {
  dav::Window* window = g_window;
  if (!window) return;
  // The destroy message saves the position through the hook while the
  // window object is still reachable.
  delete window;
  g_window = nullptr;
  g_imeParked = false;
  // The destroy posted the quit that ends a frame loop when the window
  // goes while the game runs. Destroyed by the program, after its loop,
  // that quit has no reader: it would end the first pump of a start-up
  // that follows in this process.
  native::DiscardPostedQuit();
}

dav::Window* GetWindow() { return g_window; }

native::NativeWindow* GetWindowHandle() { return g_window ? g_window->GetHandle() : nullptr; }

void KeepAwake() {
  if (g_window && !g_window->PumpMessages()) Game::SetQuitFlag();
  // A quit signal, a lost display or exit() on another thread.
  if (native::QuitRequested()) Game::SetQuitFlag();
  native::KeepDisplayAwake();
}

int SetCursorVisible(bool visible) { return g_window ? g_window->SetCursorVisible(visible) : 0; }

void SetCursor(dav::Cursor* cursor) {
  if (g_window && cursor) g_window->SetCursor(*cursor);
}

void EnableIme(bool enabled) {
  if (!g_window || !g_window->GetHandle()) return;
  if (!enabled) {
    // A second "off" keeps what the first one parked.
    if (native::IsTextInputEnabled()) {
      native::SetTextInputEnabled(false);
      g_imeParked = true;
    }
  } else if (g_imeParked) {
    native::SetTextInputEnabled(true);
    g_imeParked = false;
  }
}

void SetClientSize(float width, float height) {
  if (g_window) g_window->SetClientSize(static_cast<int>(width), static_cast<int>(height));
}

void SetFullScreenSize(float width, float height) {
  if (g_window) g_window->SetFullScreenSize(width, height);
}

void SetDisplayMode(int mode) {
  if (g_window) g_window->SetDisplayMode(mode);
}

int GetDisplayMode() { return g_window ? g_window->GetDisplayMode() : 0; }

void SetClipCursor(bool clip) {
  if (g_window) g_window->SetClipCursor(clip);
}

bool GetClipCursor() { return g_window ? g_window->GetClipCursor() : false; }

void GetAppliedScreenSize(float* width, float* height) {
  if (width) *width = g_appliedWidth;
  if (height) *height = g_appliedHeight;
}

void SetAppliedScreenSize(float width, float height) {
  g_appliedWidth = width;
  g_appliedHeight = height;
}

void SetDebugUiMessageHandler(DebugUiMessageHandler handler) { g_debugUiHandler = handler; }

bool WindowMessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == native::kMsgDestroy) {
    if (g_window) {
      native::IniFile settings(GetWindowSettingsPath());
      char text[16];
      std::snprintf(text, sizeof(text), "%d", g_window->GetLeft());
      settings.SetString(kSettingsSection, "x", text);
      std::snprintf(text, sizeof(text), "%d", g_window->GetTop());
      settings.SetString(kSettingsSection, "y", text);  // a failed write is ignored
    }
    return false;
  }
  if (g_debugUiHandler) return g_debugUiHandler(message, wParam, lParam);
  return false;
}

}  // namespace Platform
