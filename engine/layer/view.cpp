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

}  // namespace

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

void View::Render(Renderer* renderer, int mode) {
  if (!scene || !camera || !renderer) return;
  renderer->SetRenderTarget(target_.get(), static_cast<uint32_t>(mode));
  renderer->SetCamera(camera);
  renderer->SetViewport(viewport);
  renderer->SetClearColor(clearColor);
  renderer->Clear(clearFlags);
  if (renderScene) scene->Render(renderer);
  renderer->ResolveRenderTarget(target_.get());
}

}  // namespace dav
