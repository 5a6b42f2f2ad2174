#pragma once
// OpenGL contexts on an SDL window (GLX under X11): creation with object
// sharing, make-current, buffer swap, swap interval and entry-point lookup.
//
// Every change of a thread's current context (creation included, which
// makes the new context current) is made under one process-wide mutex, so
// that no two threads switch contexts at the same moment. Which thread may
// use which context is the caller's business; a context may be current on
// one thread at a time.

#include <cstdint>

struct SDL_Window;

namespace native {

class NativeWindow;

// What a context turned out to be.
struct GlContextInfo {
  int major = 0;  // GL version reported by the context (0 when unknown)
  int minor = 0;
  bool compatibilityProfile = false;  // legacy features (alpha test, stipple...) present
  bool versionRequested = false;      // made with an explicit 4.2 compatibility request
};

class NativeGlContext {
 public:
  // Creates a context for `window` (created with SDL_WINDOW_OPENGL), sharing
  // objects with `sharePartner` when given (which must not be current on
  // another thread). An OpenGL 4.2 compatibility-profile context is asked for
  // first; when the driver refuses, its default context is made instead.
  // The pixel format asks for 8-bit red, green and blue, a 24-bit depth and
  // an 8-bit stencil buffer, double buffered. The new context is left
  // current on the calling thread. Null on failure (printed).
  static NativeGlContext* Create(NativeWindow* window, NativeGlContext* sharePartner);
  // Makes no context current on the calling thread first when this one is
  // current there, then deletes the context.
  ~NativeGlContext();
  NativeGlContext(const NativeGlContext&) = delete;
  NativeGlContext& operator=(const NativeGlContext&) = delete;

  // Makes this context current on the calling thread with its window.
  bool MakeCurrent();
  // Makes no context current on the calling thread. True also when none was.
  static bool ClearCurrent();
  // Whether this context is the calling thread's current one.
  bool IsCurrent() const;
  // True when some context is current on the calling thread.
  static bool IsAnyCurrent();

  // Shows the back buffer of the window (on the calling thread's current
  // context, which should be this one).
  void SwapBuffers();
  const GlContextInfo& GetInfo() const { return info_; }
  NativeWindow* GetWindow() const { return window_; }

 private:
  NativeGlContext() = default;
  NativeWindow* window_ = nullptr;
  // The SDL id of the window: the window can be closed (and its object
  // freed) while the context lives on until graphics shut down, so every
  // use looks the window up again and does nothing once it is gone.
  uint32_t windowId_ = 0;
  SDL_Window* LiveSdlWindow() const;
  void* context_ = nullptr;  // SDL_GLContext
  GlContextInfo info_;
};

// Swap interval for the calling thread's current context: 1 waits for the
// vertical blank at each swap, 0 does not. True when the driver accepted it.
bool SetGlSwapInterval(int interval);
// The interval in force for the current context (0 when unknown).
int GetGlSwapInterval();

// Address of a GL or GLX entry point by name; null when the driver does not
// offer it or no GL library is loaded yet.
void* GetGlProcAddress(const char* name);
// True once a first context has been created: the GL library is loaded
// and stays loaded until the process ends, so addresses found stay valid.
bool IsGlLibraryLoaded();

}  // namespace native
