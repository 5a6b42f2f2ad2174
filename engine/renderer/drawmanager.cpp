#include "engine/renderer/drawmanager.h"

#include <algorithm>

#include "engine/font/fontcache.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/platform/clock.h"
#include "engine/renderer/deferredsetup.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/scene.h"
#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/uniformsetters.h"
#include "native/framelimiter.h"
#include "native/processexit.h"
#include "native/window.h"

namespace dav::DrawManager {
namespace {

struct GraphicsSettings {
  float pixelAspect = 1.0f;
  bool blurFilter = true;
  bool glow = true;
  bool afterimage = true;
  bool concentratedBlur = true;
  bool heatHaze = true;
};

struct State {
  bool initialized = false;
  native::NativeWindow* window = nullptr;
  // The window can be closed before graphics shut down (the pass teardown
  // still runs its idle frames); rendering stops once it is gone.
  uint32_t windowId = 0;
  math::Size2 screenSize;
  math::Size2 windowSize;
  GraphicsSettings settings;
  std::vector<IChildManager*> childManagers;
  bool poolReleaseRequested = false;
  bool fontRebuildRequested = false;
  // When the buffer swap does not wait for vertical sync (a virtual X
  // server), frames are paced to 59.94 Hz here instead.
  native::FrameLimiter limiter{59.94, &GetFrameClock()};
  bool frameOpen = false;
};

State& S() {
  static State state;
  return state;
}

// The renderer while its window is still open.
Renderer* LiveRenderer() {
  State& s = S();
  // A closed window, a window destroyed from outside or a lost display
  // connection: the driver can no longer draw or present, so no frame is
  // opened at all.
  if (!s.initialized) return nullptr;
  SDL_Window* window = SDL_GetWindowFromID(s.windowId);
  if (window == nullptr || native::CheckDisplayFailed(window)) return nullptr;
  return Renderer::GetInstance();
}

}  // namespace

bool Initialize(native::NativeWindow* window, const math::Size2& screenSize) {
  State& s = S();
  if (s.initialized) return true;
  // The named uniform setters and the built-in shader families are known
  // before any program is made.
  InstallUniformSetters();
  InstallBuiltinShaderFactories();
  if (!Renderer::Create(window)) {
    Renderer::Destroy();
    return false;
  }
  FontCache::ReserveRegistry();
  Renderer::GetInstance()->SetMultisampleEnabled(true);
  CreateBuiltinShaders();
  defaultlayers::Create(screenSize);
  s.window = window;
  s.windowId = window && window->GetSdlWindow() ? SDL_GetWindowID(window->GetSdlWindow()) : 0;
  s.screenSize = screenSize;
  // The window's size as it is now, in the units its size messages use:
  // the window reports only later changes of it (SetWindowSize). Known, it
  // lets the compositions see when an image covers the whole window
  // (defaultlayers). The display is not placed here: it stays where it is
  // until the first change.
  s.windowSize = {};
  if (window && window->GetSdlWindow()) {
    int width = 0;
    int height = 0;
    window->GetClientSize(&width, &height);
    if (width > 0 && height > 0)
      s.windowSize = math::Size2{static_cast<float>(width), static_cast<float>(height)};
  }
  s.initialized = true;
  return true;
}

void Finalize() {
  State& s = S();
  if (!s.initialized) return;
  s.childManagers.clear();
  // Default layers: display, screen, null, 2-D, then the 3-D pair.
  defaultlayers::Destroy();
  // Off-screen layers still waiting for deletion; pending requests.
  OffscreenLayer::DeleteAll();
  DeleteBuiltinShaders();
  // Render-core shutdown: every glyph atlas, every scene (queued ones
  // too), every view still alive with its frame buffer, then the device.
  FontCache::ClearRegistry();
  Scene::DeleteAll();
  View::DestroyAll();
  Renderer::Destroy();
  s.window = nullptr;
  s.frameOpen = false;
  s.initialized = false;
}

bool IsInitialized() { return S().initialized; }

void Update(float elapsedSeconds) {
  // What a mode asked to have ready before its first frames draws.
  RunDeferredSetup();
  // Scenes registered or released since the last frame are merged or
  // deleted, then every scene updates.
  Scene::UpdateAll(elapsedSeconds);
  // Copy: a child manager may remove itself while being stepped.
  std::vector<IChildManager*> managers = S().childManagers;
  for (IChildManager* m : managers) m->Update(elapsedSeconds);
}

namespace {

void DrawChildManagers() {
  // Copy: a child manager may remove itself while drawing.
  std::vector<IChildManager*> managers = S().childManagers;
  for (IChildManager* m : managers) m->Draw();
}

// A frame not to be shown: the off-screen layers requested render (with a
// renderer) and what the default layers were given is dropped.
void DropDefaultLayers() {
  if (!S().initialized) return;
  if (Renderer* renderer = LiveRenderer()) {
    OffscreenLayer::DrawQueued(renderer);
  } else {
    OffscreenLayer::DiscardQueue();
  }
  defaultlayers::DiscardFrame();
}

}  // namespace

void Draw() {
  State& s = S();
  DrawChildManagers();
  if (!s.initialized) return;
  Renderer* renderer = LiveRenderer();
  if (!renderer) {
    // Nothing can be shown: this frame's requests and instances are
    // dropped as if drawn.
    OffscreenLayer::DiscardQueue();
    defaultlayers::DiscardFrame();
    return;
  }
  renderer->BeginFrame();
  s.frameOpen = true;
  OffscreenLayer::DrawQueued(renderer);
  defaultlayers::Render3d(renderer);
  defaultlayers::Render2d(renderer);
  defaultlayers::RenderNull(renderer);
  defaultlayers::ComposeScreen(renderer, GetWindowSize());
  defaultlayers::ComposeDisplay(renderer, GetWindowSize());
}

namespace {

// The end of a frame; `show` presents an opened frame and keeps the frame
// pace.
void FinishFrame(bool show) {
  State& s = S();
  const bool releasePools = s.poolReleaseRequested;
  const bool rebuildFonts = s.fontRebuildRequested;
  s.poolReleaseRequested = false;
  s.fontRebuildRequested = false;
  if (!s.initialized) return;
  Renderer* renderer = LiveRenderer();
  const bool opened = s.frameOpen;
  s.frameOpen = false;
  bool paced = false;
  if (show && renderer && opened) {
    renderer->EndFrame();  // presents
    paced = renderer->IsPresentPaced();
  }
  // Deferred deletions: the scenes' rings turn, and on request the block
  // pools give their free blocks back.
  EndFrameRenderCore(releasePools);
  if (releasePools) FontCache::RemoveNonResident();
  if (rebuildFonts) FontCache::RebuildResident();
  // Off-screen layers released two frames ago (under the draw lock).
  OffscreenLayer::EndFrame();
  // A fixed-step run's clock moves only from frame to frame: there is no
  // boundary to wait for.
  if (paced || !show || IsFixedStep()) return;
  s.limiter.Wait();
}

}  // namespace

void EndFrame() { FinishFrame(true); }

void DiscardFrame() {
  DropDefaultLayers();
  FinishFrame(false);
}

void DrawUnseen() {
  DrawChildManagers();
  DropDefaultLayers();
}

void DrawAndEndFrame() {
  Draw();
  EndFrame();
}

void AddChildManager(IChildManager* manager) { S().childManagers.push_back(manager); }

void RemoveChildManager(IChildManager* manager) {
  auto& v = S().childManagers;
  auto it = std::find(v.begin(), v.end(), manager);
  if (it != v.end()) v.erase(it);
}

const std::vector<IChildManager*>& GetChildManagers() { return S().childManagers; }

math::Size2 GetScreenSize() { return S().screenSize; }
void SetWindowSize(const math::Size2& clientSize, int fitMode) {
  State& s = S();
  if (!s.initialized) return;
  defaultlayers::PlaceDisplay(clientSize, s.screenSize, s.settings.pixelAspect, fitMode);
  s.windowSize = clientSize;
}
math::Size2 GetWindowSize() { return S().windowSize; }
float GetPixelAspect() { return S().settings.pixelAspect; }
void SetPixelAspect(float aspect) { S().settings.pixelAspect = aspect; }

bool IsBlurFilterEnabled() { return S().settings.blurFilter; }
void SetBlurFilterEnabled(bool enabled) { S().settings.blurFilter = enabled; }
bool IsGlowEnabled() { return S().settings.glow; }
void SetGlowEnabled(bool enabled) { S().settings.glow = enabled; }
bool IsAfterimageEnabled() { return S().settings.afterimage; }
void SetAfterimageEnabled(bool enabled) { S().settings.afterimage = enabled; }
bool IsConcentratedBlurEnabled() { return S().settings.concentratedBlur; }
void SetConcentratedBlurEnabled(bool enabled) { S().settings.concentratedBlur = enabled; }
bool IsHeatHazeEnabled() { return S().settings.heatHaze; }
void SetHeatHazeEnabled(bool enabled) { S().settings.heatHaze = enabled; }

void SetMultisampleEnabled(bool enabled) {
  if (Renderer* renderer = Renderer::GetInstance()) renderer->SetMultisampleEnabled(enabled);
}

void RequestPoolRelease() { S().poolReleaseRequested = true; }
void RequestFontRebuild() { S().fontRebuildRequested = true; }

}  // namespace dav::DrawManager
