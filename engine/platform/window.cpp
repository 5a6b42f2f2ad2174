#include "engine/platform/window.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/cursor.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace dav {

class Window::Impl {
 public:
  native::NativeWindow* handle = nullptr;
  // Frame style to apply; in full-screen modes the windowed style saved
  // when windowed mode was left.
  uint32_t style = native::kStyleOverlapped;
  int displayMode = 0;
  bool wasMaximised = false;
  native::Rect savedRect;
  float fullScreenWidth = 0.0f;
  float fullScreenHeight = 0.0f;
  bool clipCursor = false;

  void ApplyClip() {
    if (handle) handle->SetMouseGrab(clipCursor);
  }
};

namespace {

MessageHook g_messageHook = nullptr;

void WindowProcedure(native::NativeWindow* window, uint32_t message, uintptr_t wParam,
                     intptr_t lParam) {
  if (message == native::kMsgCreate) {
    window->SetUserData(reinterpret_cast<void*>(lParam));
    return;
  }
  auto* impl = static_cast<Window::Impl*>(window->GetUserData());
  if (!impl) return;
  if (g_messageHook && g_messageHook(message, wParam, lParam)) return;
  switch (message) {
    case native::kMsgDestroy:
      native::PostQuitMessage();
      break;
    case native::kMsgSize:
      DrawManager::SetWindowSize(
          math::Size2{static_cast<float>(wParam), static_cast<float>(lParam)}, 1);
      break;
    case native::kMsgActivate:
      impl->ApplyClip();
      break;
    case native::kMsgClose:
      native::NativeWindow::Destroy(window);
      if (impl->handle == window) impl->handle = nullptr;
      break;
    default:
      break;
  }
}

// Requested full-screen size as an unsigned pixel count.
uint32_t ToPixels(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

struct Mapping {
  float gx, gy, ox, oy;
};

bool MakeMapping(const math::Size2& client, const math::Size2& design, float aspect, Mapping* m) {
  if (!(design.width > 0.0f) || !(design.height > 0.0f)) return false;
  float scale = std::min(client.height / design.height, client.width / design.width);
  m->gx = scale / std::max(1.0f, aspect);
  m->gy = std::min(1.0f, aspect) * scale;
  if (!(m->gx > 0.0f) || !(m->gy > 0.0f) || !std::isfinite(m->gx) || !std::isfinite(m->gy)) {
    return false;
  }
  m->ox = (client.width - design.width * m->gx) * 0.5f;
  m->oy = (client.height - design.height * m->gy) * 0.5f;
  return true;
}

bool ClientSizeOf(const Window& window, math::Size2* size) {
  native::NativeWindow* handle = window.GetHandle();
  if (!handle) return false;
  int w = 0, h = 0;
  handle->GetClientSize(&w, &h);
  *size = math::Size2{static_cast<float>(w), static_cast<float>(h)};
  return true;
}

}  // namespace

Window::Window(int width, int height, const char* title) : impl_(new Impl()) {
  impl_->handle = native::NativeWindow::Create(width, height, title, &WindowProcedure, impl_);
}

Window::~Window() {
  if (impl_->handle) {
    native::NativeWindow* handle = impl_->handle;
    native::NativeWindow::Destroy(handle);
    impl_->handle = nullptr;
  }
  delete impl_;
}

native::NativeWindow* Window::GetHandle() const { return impl_->handle; }

int Window::GetLeft() const { return impl_->handle ? impl_->handle->GetOuterRect().left : 0; }

int Window::GetTop() const { return impl_->handle ? impl_->handle->GetOuterRect().top : 0; }

bool Window::PumpMessages() { return native::PumpEvents(); }

void Window::SetClientSize(int width, int height) {
  if (impl_->handle) impl_->handle->SetClientSize(width, height);
}

void Window::SetPosition(int x, int y) {
  if (impl_->handle) impl_->handle->SetOuterPosition(x, y);
}

void Window::Show() {
  if (impl_->handle) impl_->handle->Show();
}

void Window::SetTitle(const char* utf8) {
  if (impl_->handle) impl_->handle->SetTitle(utf8);
}

void Window::SetMaximizeBox(bool enabled) {
  if (enabled) {
    impl_->style |= native::kStyleMaximizeBox;
  } else {
    impl_->style &= ~native::kStyleMaximizeBox;
  }
  if (impl_->handle) impl_->handle->SetStyle(impl_->style);
}

void Window::SetSizable(bool enabled) {
  if (enabled) {
    impl_->style |= native::kStyleSizeFrame;
  } else {
    impl_->style &= ~native::kStyleSizeFrame;
  }
  if (impl_->handle) impl_->handle->SetStyle(impl_->style);
}

void Window::SetClipCursor(bool clip) {
  impl_->clipCursor = clip;
  impl_->ApplyClip();
}

bool Window::GetClipCursor() const { return impl_->clipCursor; }

void Window::SetCursor(Cursor& cursor) {
  if (cursor.GetHandle()) native::SetCursor(cursor.GetHandle());
}

int Window::SetCursorVisible(bool visible) {
  int counter = 0;
  do {
    counter = native::ShowCursor(visible);
  } while (visible ? counter < 0 : counter >= 0);
  return counter;
}

void Window::SetFullScreenSize(float width, float height) {
  impl_->fullScreenWidth = width;
  impl_->fullScreenHeight = height;
}

math::Size2 Window::GetFullScreenSize() const {
  return {impl_->fullScreenWidth, impl_->fullScreenHeight};
}

void Window::SetDisplayMode(int mode) {
  Impl& s = *impl_;
  native::NativeWindow* w = s.handle;
  // The windowed state is captured only when windowed mode is left (or
  // re-entered), so a change between the two full-screen modes keeps it.
  if (s.displayMode == 0 && w) {
    s.wasMaximised = w->IsMaximized();
    if (s.wasMaximised) w->Restore();
    s.style = w->GetStyle();
    s.savedRect = w->GetOuterRect();
  }
  s.displayMode = mode;
  DrawManager::SetPixelAspect(1.0f);
  if (!w) return;
  const uint32_t stripped = s.style & ~(native::kStyleCaption | native::kStyleSizeFrame);
  switch (mode) {
    case 1:
      w->SetStyle(stripped);
      w->EnterDesktopFullScreen();
      break;
    case 2: {
      w->SetStyle(stripped);
      float aspect =
          w->EnterExclusiveFullScreen(ToPixels(s.fullScreenWidth), ToPixels(s.fullScreenHeight));
      DrawManager::SetPixelAspect(aspect);
      break;
    }
    default:
      w->LeaveFullScreen();
      w->SetStyle(s.style);
      w->SetOuterRect(s.savedRect);
      if (s.wasMaximised) w->Maximize();
      break;
  }
}

int Window::GetDisplayMode() const { return impl_->displayMode; }

void Window::SetMessageHook(MessageHook hook) { g_messageHook = hook; }

void MapVirtualToClient(float point[2], const math::Size2& clientSize,
                        const math::Size2& designSize, float pixelAspect) {
  Mapping m;
  if (!MakeMapping(clientSize, designSize, pixelAspect, &m)) return;
  point[0] = std::trunc(point[0] * m.gx + m.ox);
  point[1] = std::trunc(point[1] * m.gy + m.oy);
}

void MapClientToVirtual(float point[2], const math::Size2& clientSize,
                        const math::Size2& designSize, float pixelAspect) {
  Mapping m;
  if (!MakeMapping(clientSize, designSize, pixelAspect, &m)) return;
  point[0] = std::trunc((point[0] - m.ox) / m.gx);
  point[1] = std::trunc((point[1] - m.oy) / m.gy);
}

void VirtualToClient(const Window& window, float point[2], const math::Size2& designSize) {
  math::Size2 client;
  if (!ClientSizeOf(window, &client)) return;
  MapVirtualToClient(point, client, designSize, DrawManager::GetPixelAspect());
}

void ClientToVirtual(const Window& window, float point[2], const math::Size2& designSize) {
  math::Size2 client;
  if (!ClientSizeOf(window, &client)) return;
  MapClientToVirtual(point, client, designSize, DrawManager::GetPixelAspect());
}

}  // namespace dav
