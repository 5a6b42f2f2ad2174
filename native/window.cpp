#include "native/window.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "native/window_internal.h"

#include "native/log.h"
#include "native/processexit.h"

namespace native {

namespace {

constexpr const char* kWindowDataKey = "native.window";

// Windows alive, in creation order (main thread only).
std::vector<NativeWindow*>& LiveWindows() {
  static std::vector<NativeWindow*> windows;
  return windows;
}

// Cursor display counter; the cursor shows while it is 0 or more.
int g_cursorCounter = 0;
// A quit was posted and not yet reported by the pump. Like a thread's
// quit message, several posts before the pump reports one count once.
std::atomic<bool> g_quitPosted{false};

void ApplyCursorCounter() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// Starts SDL video on first use. It then stays up for the life of the
// process: shutting it down would unload the GL driver that window
// creation loads, and starting it again costs a new display connection.
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Closing the last window is a close message like any other; the
  // window procedure decides whether the program quits.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  ApplyCursorCounter();
  return true;
}

// Our two user event types, registered once for the process.
struct UserEvents {
  uint32_t quit = 0;
  uint32_t raise = 0;
};
const UserEvents& GetUserEvents() {
  static const UserEvents events = [] {
    UserEvents e;
    uint32_t base = SDL_RegisterEvents(2);
    if (base != static_cast<uint32_t>(-1)) {
      e.quit = base;
      e.raise = base + 1;
    }
    return e;
  }();
  return events;
}

// Listeners, copied on write so that the pump reads a stable list while
// a listener adds or removes another.
using ListenerList = std::vector<std::pair<int, std::function<void(const SDL_Event&)>>>;
std::mutex g_listenerMutex;
std::shared_ptr<const ListenerList> g_listeners = std::make_shared<ListenerList>();
int g_nextListenerId = 1;

std::shared_ptr<const ListenerList> SnapshotListeners() {
  std::lock_guard<std::mutex> lock(g_listenerMutex);
  return g_listeners;
}

NativeWindow* FromSdl(SDL_Window* window) {
  if (!window) return nullptr;
  return static_cast<NativeWindow*>(SDL_GetWindowData(window, kWindowDataKey));
}

bool IsLive(NativeWindow* window) {
  const auto& live = LiveWindows();
  return std::find(live.begin(), live.end(), window) != live.end();
}

bool IsSysKey(const SDL_KeyboardEvent& key) {
  SDL_Scancode sc = key.keysym.scancode;
  return (key.keysym.mod & KMOD_ALT) != 0 || sc == SDL_SCANCODE_F10 || sc == SDL_SCANCODE_LALT ||
         sc == SDL_SCANCODE_RALT;
}

// Decodes UTF-8 text into UTF-16 code units; malformed bytes become U+FFFD.
std::vector<uint16_t> Utf8ToUtf16Units(const char* text) {
  std::vector<uint16_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t cp = 0xFFFD;
    int extra = 0;
    uint32_t min = 0;
    unsigned char c = *p++;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, extra = 3, min = 0x10000;
    } else {
      out.push_back(0xFFFD);
      continue;
    }
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

// Reports the posted quit once: clears the flag and drops queued quit
// events, leaving every other event queued.
void ConsumeQuit() {
  g_quitPosted = false;
  uint32_t quit = GetUserEvents().quit;
  if (quit != 0 && SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvent(quit);
}

void HandleRaise() {
  if (LiveWindows().empty()) return;
  SDL_Window* window = LiveWindows().front()->GetSdlWindow();
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
  SDL_RaiseWindow(window);
}

}  // namespace

// Turns one SDL event into window messages.
void DispatchEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      NativeWindow* window = FromSdl(SDL_GetWindowFromID(event.window.windowID));
      if (!window) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          window->Deliver(kMsgSize, static_cast<uintptr_t>(std::max(0, event.window.data1)),
                          std::max(0, event.window.data2));
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          window->Deliver(kMsgActivate, 1, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          window->Deliver(kMsgActivate, 0, 0);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          window->Deliver(kMsgClose, 0, 0);
          break;
        default:
          break;
      }
      break;
    }
    case SDL_QUIT: {
      // A termination request from the system closes every window; with no
      // window left to decide, the program quits directly.
      if (LiveWindows().empty()) {
        PostQuitMessage();
        break;
      }
      std::vector<NativeWindow*> windows = LiveWindows();
      for (NativeWindow* window : windows) {
        if (IsLive(window)) window->Deliver(kMsgClose, 0, 0);
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      NativeWindow* window = FromSdl(SDL_GetWindowFromID(event.key.windowID));
      if (!window) return;
      bool down = event.type == SDL_KEYDOWN;
      uint32_t message = IsSysKey(event.key) ? (down ? kMsgSysKeyDown : kMsgSysKeyUp)
                                             : (down ? kMsgKeyDown : kMsgKeyUp);
      window->Deliver(message, static_cast<uintptr_t>(event.key.keysym.scancode),
                      down && event.key.repeat ? 1 : 0);
      break;
    }
    case SDL_TEXTINPUT: {
      NativeWindow* window = FromSdl(SDL_GetWindowFromID(event.text.windowID));
      if (!window) return;
      for (uint16_t unit : Utf8ToUtf16Units(event.text.text)) {
        if (!IsLive(window)) break;
        window->Deliver(kMsgChar, unit, 0);
      }
      break;
    }
    default:
      break;
  }
}

NativeWindow* NativeWindow::Create(int clientWidth, int clientHeight, const char* title,
                                   WindowProcedure procedure, void* param) {
  if (!EnsureVideo()) {
    native::Log("## native::NativeWindow::Create - SDL video: %s\n", SDL_GetError());
    return nullptr;
  }
  GetUserEvents();
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", 0, 0, std::max(1, clientWidth),
                                     std::max(1, clientHeight),
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!sdl) {
    native::Log("## native::NativeWindow::Create - %s\n", SDL_GetError());
    return nullptr;
  }
  auto* window = new NativeWindow();
  window->window_ = sdl;
  window->procedure_ = procedure;
  SDL_SetWindowData(sdl, kWindowDataKey, window);
  LiveWindows().push_back(window);
  // A lost display connection becomes a quit request instead of Xlib's
  // exit() (see processexit.h).
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
    WatchDisplay(info.info.x11.display);
  // A new window comes with text input on, whatever an earlier window left.
  SDL_StartTextInput();
  window->Deliver(kMsgCreate, 0, reinterpret_cast<intptr_t>(param));
  return window;
}

void NativeWindow::Destroy(NativeWindow* window) {
  if (!window) return;
  window->Deliver(kMsgDestroy, 0, 0);
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), window), live.end());
  SDL_SetWindowData(window->window_, kWindowDataKey, nullptr);
  // On a lost connection the server has dropped the window already, and
  // SDL would wait for ever for its unmap notice.
  if (!DisplayLost()) SDL_DestroyWindow(window->window_);
  delete window;
}

void NativeWindow::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (procedure_) procedure_(this, message, wParam, lParam);
}

Rect NativeWindow::GetOuterRect() const {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  return Rect{x - left, y - top, x + w + right, y + h + bottom};
}

void NativeWindow::SetOuterPosition(int x, int y) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(window_, x + left, y + top);
}

void NativeWindow::SetOuterRect(const Rect& rect) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  int w = rect.right - rect.left - left - right;
  int h = rect.bottom - rect.top - top - bottom;
  if (w > 0 && h > 0) SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, rect.left + left, rect.top + top);
}

void NativeWindow::GetClientSize(int* width, int* height) const {
  SDL_GetWindowSize(window_, width, height);
}

void NativeWindow::SetClientSize(int width, int height) {
  if (width < 1 || height < 1) return;
  SDL_SetWindowSize(window_, width, height);
}

void NativeWindow::Show() { SDL_ShowWindow(window_); }

bool NativeWindow::IsVisible() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

void NativeWindow::SetTitle(const char* utf8) { SDL_SetWindowTitle(window_, utf8 ? utf8 : ""); }

const char* NativeWindow::GetTitle() const { return SDL_GetWindowTitle(window_); }

uint32_t NativeWindow::GetStyle() const {
  uint32_t flags = SDL_GetWindowFlags(window_);
  uint32_t style = 0;
  if (!(flags & SDL_WINDOW_BORDERLESS)) style |= kStyleCaption;
  if (sizeFrame_) style |= kStyleSizeFrame;
  if (maximizeBox_) style |= kStyleMaximizeBox;
  return style;
}

void NativeWindow::SetStyle(uint32_t style) {
  maximizeBox_ = (style & kStyleMaximizeBox) != 0;
  sizeFrame_ = (style & kStyleSizeFrame) != 0;
  SDL_SetWindowBordered(window_, (style & kStyleCaption) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(window_, (style & kStyleSizeFrame) ? SDL_TRUE : SDL_FALSE);
}

bool NativeWindow::IsMaximized() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void NativeWindow::Maximize() { SDL_MaximizeWindow(window_); }

void NativeWindow::Restore() { SDL_RestoreWindow(window_); }

void NativeWindow::SetMouseGrab(bool grab) {
  SDL_SetWindowGrab(window_, grab ? SDL_TRUE : SDL_FALSE);
}

bool NativeWindow::GetMouseGrab() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_GRABBED) != 0;
}

void NativeWindow::EnterDesktopFullScreen() {
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

float NativeWindow::EnterExclusiveFullScreen(uint32_t requestWidth, uint32_t requestHeight) {
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) display = 0;
  std::vector<SDL_DisplayMode> modes;
  std::vector<DisplaySize> sizes;
  int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, i, &mode) != 0) break;
    modes.push_back(mode);
    sizes.push_back(
        {static_cast<uint32_t>(std::max(0, mode.w)), static_cast<uint32_t>(std::max(0, mode.h))});
  }
  SDL_DisplayMode desktop{};
  bool haveDesktop = SDL_GetDesktopDisplayMode(display, &desktop) == 0;
  int chosen = ChooseExclusiveDisplayMode(sizes, requestWidth, requestHeight);
  SDL_DisplayMode target{};
  float aspect = 1.0f;
  if (chosen >= 0) {
    target = modes[static_cast<size_t>(chosen)];
    if (haveDesktop) {
      aspect = ExclusivePixelAspect({static_cast<uint32_t>(std::max(0, desktop.w)),
                                     static_cast<uint32_t>(std::max(0, desktop.h))},
                                    sizes[static_cast<size_t>(chosen)]);
    }
  } else if (SDL_GetCurrentDisplayMode(display, &target) != 0) {
    // No mode listed and none readable: cover the display as it is.
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return 1.0f;
  }
  if (SDL_SetWindowDisplayMode(window_, &target) != 0 ||
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
    // The mode change was refused: the window still covers the display,
    // which keeps its mode, so pixels stay square.
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return 1.0f;
  }
  return aspect;
}

void NativeWindow::LeaveFullScreen() { SDL_SetWindowFullscreen(window_, 0); }

int NativeWindow::GetFullScreenKind() const {
  uint32_t flags = SDL_GetWindowFlags(window_);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
  if (flags & SDL_WINDOW_FULLSCREEN) return 2;
  return 0;
}

bool PumpEvents() {
  const UserEvents& user = GetUserEvents();
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (user.quit != 0 && event.type == user.quit) {
        ConsumeQuit();
        return false;
      }
      if (user.raise != 0 && event.type == user.raise) {
        HandleRaise();
        continue;
      }
      std::shared_ptr<const ListenerList> listeners = SnapshotListeners();
      for (const auto& entry : *listeners) entry.second(event);
      DispatchEvent(event);
    }
  }
  // A quit posted during this pump lies behind the end of this polling
  // cycle; one posted while the queue was down never reached it.
  if (g_quitPosted) {
    ConsumeQuit();
    return false;
  }
  return true;
}

void DiscardPostedQuit() { ConsumeQuit(); }

void PostQuitMessage() {
  g_quitPosted = true;
  const UserEvents& user = GetUserEvents();
  if (user.quit == 0 || !SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event event{};
  event.type = user.quit;
  SDL_PushEvent(&event);
}

int AddEventListener(std::function<void(const SDL_Event&)> listener) {
  std::lock_guard<std::mutex> lock(g_listenerMutex);
  auto next = std::make_shared<ListenerList>(*g_listeners);
  int id = g_nextListenerId++;
  next->emplace_back(id, std::move(listener));
  g_listeners = std::move(next);
  return id;
}

void RemoveEventListener(int id) {
  std::lock_guard<std::mutex> lock(g_listenerMutex);
  auto next = std::make_shared<ListenerList>(*g_listeners);
  next->erase(std::remove_if(next->begin(), next->end(),
                             [id](const auto& entry) { return entry.first == id; }),
              next->end());
  g_listeners = std::move(next);
}

bool PostRaiseRequest() {
  const UserEvents& user = GetUserEvents();
  if (user.raise == 0 || !SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_Event event{};
  event.type = user.raise;
  return SDL_PushEvent(&event) == 1;
}

int ShowCursor(bool show) {
  g_cursorCounter += show ? 1 : -1;
  ApplyCursorCounter();
  return g_cursorCounter;
}

NativeCursor* NativeCursor::Create(const uint8_t* rgba, int width, int height, int hotX, int hotY) {
  if (!rgba || width < 1 || height < 1 || hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) {
    return nullptr;
  }
  if (!EnsureVideo()) return nullptr;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  SDL_Cursor* sdl = surface ? SDL_CreateColorCursor(surface, hotX, hotY) : nullptr;
  if (surface) SDL_FreeSurface(surface);
  if (!sdl) {
    return nullptr;
  }
  auto* cursor = new NativeCursor();
  cursor->cursor_ = sdl;
  return cursor;
}

NativeCursor::~NativeCursor() {
  // SDL puts the default cursor back when the current one is freed.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(cursor_);
}

void SetCursor(NativeCursor* cursor) {
  if (cursor && cursor->GetSdlCursor()) SDL_SetCursor(cursor->GetSdlCursor());
}

void SetTextInputEnabled(bool enabled) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (enabled) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

bool IsTextInputEnabled() {
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive() == SDL_TRUE;
}

void SetTextInputArea(int x, int y, int width, int height) {
  SDL_Rect rect{x, y, width, height};
  SDL_SetTextInputRect(&rect);
}

std::string GetClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
  char* text = SDL_GetClipboardText();  // SDL's copy, ours to free
  if (text == nullptr) return {};
  std::string copy(text);
  SDL_free(text);
  return copy;
}

void SetClipboardText(const char* utf8) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(utf8);
}

void ShowErrorMessageBox(const char* caption, const char* text, NativeWindow* owner) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text,
                           owner != nullptr ? owner->GetSdlWindow() : nullptr);
}

void KeepDisplayAwake() {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsScreenSaverEnabled()) SDL_DisableScreenSaver();
}

int ChooseExclusiveDisplayMode(const std::vector<DisplaySize>& modes, uint32_t reqWidth,
                               uint32_t reqHeight) {
  int best = -1;
  uint32_t bestW = 0xFFFFFFFFu, bestH = 0xFFFFFFFFu;
  for (size_t i = 0; i < modes.size(); ++i) {
    const DisplaySize& m = modes[i];
    if (m.width == 0 || m.height == 0 || m.width < reqWidth || m.height < reqHeight) continue;
    if (m.width < bestW || m.height < bestH) {
      best = static_cast<int>(i);
      bestW = m.width;
      bestH = m.height;
    }
  }
  if (best >= 0) return best;
  bestW = 0;
  bestH = 0;
  for (size_t i = 0; i < modes.size(); ++i) {
    const DisplaySize& m = modes[i];
    if (m.width > bestW && m.height > bestH) {
      best = static_cast<int>(i);
      bestW = m.width;
      bestH = m.height;
    }
  }
  return best;
}

float ExclusivePixelAspect(DisplaySize desktop, DisplaySize chosen) {
  if (desktop.width == 0 || desktop.height == 0 || chosen.width == 0 || chosen.height == 0) {
    return 1.0f;
  }
  float desktopAspect = static_cast<float>(desktop.width) / static_cast<float>(desktop.height);
  float chosenAspect = static_cast<float>(chosen.width) / static_cast<float>(chosen.height);
  return desktopAspect / chosenAspect;
}

}  // namespace native
