#include "native/glcontext.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "native/log.h"
#include "native/processexit.h"
#include "native/window.h"

namespace native {
namespace {

// Serialises every change of a thread's current context. Never destroyed,
// so it outlives every context, however late one is deleted at exit.
std::mutex& ContextMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::atomic<bool> g_libraryLoaded{false};
// The GL library's own lookup, for the time when SDL has let its GL library
// go (no GL window left) while the process keeps it loaded.
using GlxGetProcAddressFn = void* (*)(const unsigned char*);
std::atomic<GlxGetProcAddressFn> g_glxGetProcAddress{nullptr};

// GL query values (from the GL 3.2 headers).
constexpr unsigned kGlMajorVersion = 0x821B;
constexpr unsigned kGlMinorVersion = 0x821C;
constexpr unsigned kGlContextProfileMask = 0x9126;
constexpr int kGlContextCompatibilityProfileBit = 0x2;
constexpr int kGlContextCoreProfileBit = 0x1;

using GetIntegerFn = void (*)(unsigned, int*);

// Keeps the library that holds the GL entry points loaded for the rest of
// the run: SDL unloads its GL library when the last GL window goes, and
// addresses handed out before must not dangle.
void PinGlLibrary() {
  // The handle is kept: the library stays loaded in any case.
  if (void* handle = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
    g_glxGetProcAddress.store(
        reinterpret_cast<GlxGetProcAddressFn>(dlsym(handle, "glXGetProcAddressARB")));
  }
  void* probe = SDL_GL_GetProcAddress("glGetString");
  Dl_info info{};
  if (probe && dladdr(probe, &info) && info.dli_fname) {
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
      dlclose(handle);
    }
  }
}

// Version and profile of the context current on the calling thread.
void QueryInfo(GlContextInfo* info) {
  auto getInteger = reinterpret_cast<GetIntegerFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  if (!getInteger) return;
  int major = 0;
  int minor = 0;
  getInteger(kGlMajorVersion, &major);
  getInteger(kGlMinorVersion, &minor);
  info->major = major;
  info->minor = minor;
  if (major > 3 || (major == 3 && minor >= 2)) {
    int mask = 0;
    getInteger(kGlContextProfileMask, &mask);
    // A context that names neither profile is a legacy one, which keeps
    // the old features.
    info->compatibilityProfile =
        (mask & kGlContextCompatibilityProfileBit) != 0 || (mask & kGlContextCoreProfileBit) == 0;
  } else {
    info->compatibilityProfile = major > 0;
  }
}

void SetPixelFormatAttributes() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

NativeGlContext* NativeGlContext::Create(NativeWindow* window, NativeGlContext* sharePartner) {
  if (!window || !window->GetSdlWindow()) return nullptr;
  SDL_Window* sdlWindow = window->GetSdlWindow();
  std::lock_guard<std::mutex> lock(ContextMutex());

  // Sharing is made with the context current at creation.
  if (sharePartner) {
    if (SDL_GL_MakeCurrent(sharePartner->LiveSdlWindow(),
                           static_cast<SDL_GLContext>(sharePartner->context_)) != 0) {
      native::Log("## native::NativeGlContext::Create - share partner: %s\n", SDL_GetError());
      return nullptr;
    }
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, sharePartner ? 1 : 0);
  SetPixelFormatAttributes();

  // OpenGL 4.2 with the compatibility profile: the renderer uses alpha
  // test, line stipple, luminance formats and per-face polygon modes.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  bool requested = true;
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  if (!context) {
    // The driver's default context instead; the renderer then checks what
    // version it got.
    native::Log("## native::NativeGlContext::Create - no OpenGL 4.2 compatibility context (%s)\n",
                SDL_GetError());
    requested = false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    context = SDL_GL_CreateContext(sdlWindow);
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!context) {
    native::Log("## native::NativeGlContext::Create - %s\n", SDL_GetError());
    return nullptr;
  }
  if (!g_libraryLoaded.load(std::memory_order_acquire)) {
    PinGlLibrary();
    g_libraryLoaded.store(true, std::memory_order_release);
  }

  auto* result = new NativeGlContext();
  result->window_ = window;
  result->windowId_ = SDL_GetWindowID(sdlWindow);
  result->context_ = context;
  result->info_.versionRequested = requested;
  QueryInfo(&result->info_);
  return result;
}

NativeGlContext::~NativeGlContext() {
  std::lock_guard<std::mutex> lock(ContextMutex());
  // On a lost display connection the server has dropped the context's
  // drawable already, and the software driver's teardown over the dead
  // connection gives the window's shared image back while its rasterizer
  // threads still write into it: the process is quitting, so the context
  // is left to the process's end, as the window is.
  if (DisplayLost()) return;
  if (SDL_GL_GetCurrentContext() == static_cast<SDL_GLContext>(context_)) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
  }
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

SDL_Window* NativeGlContext::LiveSdlWindow() const {
  return windowId_ ? SDL_GetWindowFromID(windowId_) : nullptr;
}

bool NativeGlContext::MakeCurrent() {
  std::lock_guard<std::mutex> lock(ContextMutex());
  SDL_Window* window = LiveSdlWindow();
  if (!window) return false;
  return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) == 0;
}

bool NativeGlContext::ClearCurrent() {
  std::lock_guard<std::mutex> lock(ContextMutex());
  if (SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(nullptr, nullptr);
  return true;
}

bool NativeGlContext::IsCurrent() const {
  return context_ && SDL_GL_GetCurrentContext() == static_cast<SDL_GLContext>(context_);
}

bool NativeGlContext::IsAnyCurrent() { return SDL_GL_GetCurrentContext() != nullptr; }

void NativeGlContext::SwapBuffers() {
  if (SDL_Window* window = LiveSdlWindow()) SDL_GL_SwapWindow(window);
}

bool SetGlSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int GetGlSwapInterval() { return SDL_GL_GetSwapInterval(); }

void* GetGlProcAddress(const char* name) {
  if (!name || !g_libraryLoaded.load(std::memory_order_acquire)) return nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentWindow()) return SDL_GL_GetProcAddress(name);
  if (GlxGetProcAddressFn lookup = g_glxGetProcAddress.load()) {
    return lookup(reinterpret_cast<const unsigned char*>(name));
  }
  return SDL_GL_GetProcAddress(name);
}

bool IsGlLibraryLoaded() { return g_libraryLoaded.load(std::memory_order_acquire); }

}  // namespace native
