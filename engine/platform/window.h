#pragma once
// The engine's one game window: creation, the per-frame message pump,
// position and size, the switch between windowed, full-screen-window and
// exclusive full-screen display, cursor clipping and visibility, and the
// mapping of points between the client area and the design resolution.
// Everything runs on the thread that created the window.

#include <cstdint>

#include "engine/math/size2.h"

namespace native {
class NativeWindow;
}

namespace dav {

class Cursor;

// Process-wide window message hook: message number (native::kMsg*),
// wParam, lParam; true when it handled the message, which then gets no
// further processing.
using MessageHook = bool (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

class Window {
 public:
  // Creates the native window, hidden, with the given client size and a
  // UTF-8 title. A failed creation leaves GetHandle() null.
  Window(int width, int height, const char* title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Null before creation succeeded and after the window was closed.
  native::NativeWindow* GetHandle() const;
  // Outer top-left corner in screen coordinates; 0 without a window.
  int GetLeft() const;
  int GetTop() const;
  // Drains pending window messages; false once the quit message (posted
  // when the window is destroyed) is met.
  bool PumpMessages();
  void SetClientSize(int width, int height);
  // Moves the outer top-left corner.
  void SetPosition(int x, int y);
  void Show();
  void SetTitle(const char* utf8);
  void SetMaximizeBox(bool enabled);
  void SetSizable(bool enabled);
  // Confines the pointer to the window (re-applied on every activation).
  void SetClipCursor(bool clip);
  bool GetClipCursor() const;
  // Shows the cursor over the window; a cursor whose file failed to load
  // changes nothing.
  void SetCursor(Cursor& cursor);
  // Moves the cursor display counter until the cursor is shown (counter
  // 0 or more) or hidden (below 0), at least one step; returns the counter.
  int SetCursorVisible(bool visible);
  // Resolution asked for by the next switch to exclusive full screen
  // (0 x 0 until set).
  void SetFullScreenSize(float width, float height);
  math::Size2 GetFullScreenSize() const;
  // 0 windowed, 1 full-screen window, 2 exclusive full screen.
  void SetDisplayMode(int mode);
  int GetDisplayMode() const;

  // One hook for all windows; null removes it.
  static void SetMessageHook(MessageHook hook);

  class Impl;

 private:
  Impl* impl_;
};

// Maps a point between design coordinates (the fixed layout resolution
// `designSize`) and client pixels of the window, letterboxed and corrected
// by the render core's pixel aspect. Results are truncated toward zero.
// Without a window or with an empty client area the point is unchanged.
void VirtualToClient(const Window& window, float point[2], const math::Size2& designSize);
void ClientToVirtual(const Window& window, float point[2], const math::Size2& designSize);

// The same mappings for a given client size and pixel aspect.
void MapVirtualToClient(float point[2], const math::Size2& clientSize,
                        const math::Size2& designSize, float pixelAspect);
void MapClientToVirtual(float point[2], const math::Size2& clientSize,
                        const math::Size2& designSize, float pixelAspect);

}  // namespace dav
