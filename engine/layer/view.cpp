#include "engine/layer/view.h"

#include <algorithm>

#include "engine/renderer/renderer.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

std::vector<View*>& Views() {
  static std::vector<View*> views;
  return views;
}

bool g_skipUnchanged = true;
bool g_boundContent = true;

constexpr uint32_t kClearAll = kClearColor | kClearDepth | kClearStencil;

// Whether binding the frame buffer now would select its multisampled
// buffers.
bool UsesMultisample(const Renderer& renderer, const DeviceFrameBuffer& frameBuffer) {
  return renderer.IsMultisampleEnabled() && frameBuffer.GetDescription().multisample != 0;
}

}  // namespace

void View::SetSkipUnchanged(bool skip) { g_skipUnchanged = skip; }
bool View::IsSkipUnchanged() { return g_skipUnchanged; }
void View::SetBoundContent(bool bound) { g_boundContent = bound; }
bool View::IsBoundContent() { return g_boundContent; }

View* View::Create(const char* /*name*/) {
  View* view = new View;
  Views().push_back(view);
  return view;
}

void View::Destroy(View* view) {
  std::vector<View*>& views = Views();
  auto it = std::find(views.begin(), views.end(), view);
  // Only a listed view is freed: one already swept at shutdown is gone.
  if (it == views.end()) return;
  views.erase(it);
  delete view;
}

void View::DestroyAll() {
  std::vector<View*> doomed;
  doomed.swap(Views());
  for (View* view : doomed) delete view;
}

const std::vector<View*>& View::GetViews() { return Views(); }

FrameBufferHolder* View::Setup(const FrameBufferDescription& description) {
  Renderer* renderer = Renderer::GetInstance();
  if (!renderer) return nullptr;
  auto holder = std::make_unique<FrameBufferHolder>(renderer->CreateFrameBuffer(description));
  target_ = std::move(holder);
  return target_.get();
}

bool View::DrawsAnything() const {
  const bool drawingSort =
      scene->sortMode == Scene::kSortByPriority || scene->sortMode == Scene::kSortByDepth;
  return renderScene && drawingSort && !scene->renderList.empty();
}

void View::Render(Renderer* renderer, int mode) {
  if (!scene || !camera || !renderer) return;
  DeviceFrameBuffer* frameBuffer = GetFrameBuffer();
  // The window is drawn in full every frame: its back buffer holds nothing
  // known after a present.
  if (frameBuffer && g_skipUnchanged && (clearFlags & kClearAll) == kClearAll && !DrawsAnything()) {
    RenderBlank(renderer, mode, *frameBuffer);
    return;
  }
  renderer->SetRenderTarget(target_.get(), static_cast<uint32_t>(mode));
  renderer->SetCamera(camera);
  renderer->SetViewport(viewport);
  if (frameBuffer) CatchUpMultisampleClear(renderer, *frameBuffer);
  renderer->SetClearColor(clearColor);
  renderer->Clear(clearFlags);
  // Cleared whole to transparent black, the frame buffer holds something
  // else only where this render's draws reach.
  const bool bound = frameBuffer && g_boundContent && (clearFlags & kClearColor) != 0 &&
                     clearColor[0] == 0.0f && clearColor[1] == 0.0f && clearColor[2] == 0.0f &&
                     clearColor[3] == 0.0f;
  if (bound) {
    const FrameBufferDescription& d = frameBuffer->GetDescription();
    renderer->BeginDrawnBounds(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height));
  }
  if (renderScene) scene->Render(renderer);
  PixelRect drawn;
  if (bound && renderer->EndDrawnBounds(&drawn)) frameBuffer->SetContentBox(drawn);
  renderer->ResolveRenderTarget(target_.get());
}

void View::RenderBlank(Renderer* renderer, int mode, DeviceFrameBuffer& frameBuffer) {
  const bool multisample = UsesMultisample(*renderer, frameBuffer);
  if (!frameBuffer.IsBlankIn(clearColor)) {
    // A clear alone looks the same on the textures as cleared and
    // resolved multisampled buffers: clear the textures only.
    const bool enabled = renderer->IsMultisampleEnabled();
    renderer->SetMultisampleEnabled(false);
    renderer->SetRenderTarget(target_.get(), static_cast<uint32_t>(mode));
    renderer->SetMultisampleEnabled(enabled);
    renderer->SetViewport(viewport);
    renderer->SetClearColor(clearColor);
    renderer->Clear(clearFlags);
    frameBuffer.MarkBlank(clearColor);
  }
  if (multisample) frameBuffer.SetMultisampleClearPending(clearColor);
  renderer->SetCamera(camera);
  scene->Render(renderer);
}

void View::CatchUpMultisampleClear(Renderer* renderer, DeviceFrameBuffer& frameBuffer) const {
  const float* pending = frameBuffer.GetMultisampleClearPending();
  if (!pending || !UsesMultisample(*renderer, frameBuffer)) return;
  if ((clearFlags & kClearAll) != kClearAll) {
    renderer->SetClearColor(pending);
    renderer->Clear(kClearAll);
  }
  frameBuffer.DropMultisampleClearPending();
}

}  // namespace dav
