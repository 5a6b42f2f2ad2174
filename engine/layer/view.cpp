#include "engine/layer/view.h"

#include <algorithm>
#include <optional>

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
  // A layer's first view replaces none: no search of the list for it.
  if (view == nullptr) return;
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

namespace {

bool IsTransparentBlack(const float* rgba) {
  return rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f;
}

// What a frame buffer's buffers are known to hold outside their boxes
// (DeviceFrameBuffer), read before binding it forgets them.
struct KnownBoxes {
  bool content = false;
  PixelRect contentBox;
  bool depthStencil = false;
  PixelRect depthStencilBox;
  bool multisample = false;
  PixelRect multisampleBox;

  FrameBufferDescription description;

  explicit KnownBoxes(const DeviceFrameBuffer& frameBuffer)
      : description(frameBuffer.GetDescription()) {
    content = frameBuffer.GetContentBox(&contentBox);
    depthStencil = frameBuffer.GetDepthStencilBox(&depthStencilBox);
    multisample = frameBuffer.GetMultisampleBox(&multisampleBox);
  }

  // The box a clear of the buffers drawn into must cover to do what a
  // whole clear does; false when that is not known.
  bool ClearBox(bool multisampled, PixelRect* box) const {
    if (multisampled) {
      *box = multisampleBox;
      return multisample;
    }
    *box = PixelRect::Union(contentBox, depthStencilBox);
    return content && depthStencil;
  }
};

// A boxed clear is worth it only while its box is at most this share of
// the target (its pixels over 1 / kBoxedClearShare of the target's). A
// device clears a whole target far cheaper per pixel than a box of it: a
// boxed clear is drawn as a quad. Under Mesa's software renderer a
// 1764 x 1080 box of a 1920 x 1080 target (colour, depth and stencil)
// took 36 ms, the whole target 12 ms, about a third as much per pixel.
constexpr int64_t kBoxedClearShare = 4;

// Whether clearing `box` costs less than clearing the whole target.
bool BoxClearsCheaper(const PixelRect& box, const FrameBufferDescription& target) {
  const int64_t area = static_cast<int64_t>(box.Width()) * box.Height();
  const auto whole = static_cast<int64_t>(target.width) * static_cast<int64_t>(target.height);
  return area * kBoxedClearShare <= whole;
}

// Clears the bound target as Renderer::Clear(flags) would. A clear of
// every buffer to transparent black (depth 1, stencil 0, which the device
// always clears to) covers only the part that can hold anything else,
// where that part is small enough for a boxed clear to cost less than a
// whole one (outside it the whole clear writes what is already there).
void ClearTarget(Renderer* renderer, uint32_t flags, const float* color, const KnownBoxes* known,
                 bool multisampled) {
  PixelRect box;
  if (known && g_boundContent && (flags & kClearAll) == kClearAll && IsTransparentBlack(color) &&
      known->ClearBox(multisampled, &box) && BoxClearsCheaper(box, known->description)) {
    renderer->ClearInside(flags, box);
  } else {
    renderer->Clear(flags);
  }
}

}  // namespace

void View::Render(Renderer* renderer, int mode) {
  if (!scene || !camera || !renderer) return;
  DeviceFrameBuffer* frameBuffer = GetFrameBuffer();
  // The window is drawn in full every frame: its back buffer holds nothing
  // known after a present.
  if (frameBuffer && g_skipUnchanged && (clearFlags & kClearAll) == kClearAll && !DrawsAnything()) {
    RenderBlank(renderer, mode, *frameBuffer);
    return;
  }
  std::optional<KnownBoxes> known;
  if (frameBuffer) known.emplace(*frameBuffer);
  const bool multisampled = frameBuffer && UsesMultisample(*renderer, *frameBuffer);
  renderer->SetRenderTarget(target_.get(), static_cast<uint32_t>(mode));
  renderer->SetCamera(camera);
  renderer->SetViewport(viewport);
  if (frameBuffer) CatchUpMultisampleClear(renderer, *frameBuffer);
  renderer->SetClearColor(clearColor);
  ClearTarget(renderer, clearFlags, clearColor, known ? &*known : nullptr, multisampled);
  // Cleared whole to transparent black, the frame buffer holds something
  // else only where this render's draws reach.
  const bool bound = frameBuffer && g_boundContent && (clearFlags & kClearColor) != 0 &&
                     IsTransparentBlack(clearColor);
  if (bound) {
    const FrameBufferDescription& d = frameBuffer->GetDescription();
    renderer->BeginDrawnBounds(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height));
  }
  if (renderScene) scene->Render(renderer);
  PixelRect drawn;
  const bool drawnKnown = bound && renderer->EndDrawnBounds(&drawn);
  if (!frameBuffer) {
    renderer->ResolveRenderTarget(target_.get());
    return;
  }
  // The buffers drawn into hold what a clear leaves outside the drawn box
  // when every one of them was cleared; those not drawn into keep their
  // boxes.
  const bool clearedWhole = (clearFlags & kClearAll) == kClearAll;
  if (multisampled) {
    if (drawnKnown && clearedWhole) frameBuffer->SetMultisampleBox(drawn);
    if (known->depthStencil) frameBuffer->SetDepthStencilBox(known->depthStencilBox);
  } else {
    if (drawnKnown && clearedWhole) frameBuffer->SetDepthStencilBox(drawn);
    if (known->multisample) frameBuffer->SetMultisampleBox(known->multisampleBox);
  }
  if (drawnKnown) frameBuffer->SetContentBox(drawn);
  // The multisampled colour is transparent black outside the drawn box,
  // and so are the textures outside their previous content: resolving
  // both boxes makes the textures what a whole resolve makes them.
  if (multisampled && drawnKnown && known->content) {
    renderer->ResolveRenderTargetInside(target_.get(), PixelRect::Union(drawn, known->contentBox));
  } else {
    renderer->ResolveRenderTarget(target_.get());
  }
}

void View::RenderIntoWindow(Renderer* renderer, int mode) {
  std::unique_ptr<FrameBufferHolder> own = std::move(target_);
  Render(renderer, mode);
  target_ = std::move(own);
}

void View::RenderBlank(Renderer* renderer, int mode, DeviceFrameBuffer& frameBuffer) {
  const bool multisample = UsesMultisample(*renderer, frameBuffer);
  if (!frameBuffer.IsBlankIn(clearColor)) {
    const KnownBoxes known(frameBuffer);
    // A clear alone looks the same on the textures as cleared and
    // resolved multisampled buffers: clear the textures only.
    const bool enabled = renderer->IsMultisampleEnabled();
    renderer->SetMultisampleEnabled(false);
    renderer->SetRenderTarget(target_.get(), static_cast<uint32_t>(mode));
    renderer->SetMultisampleEnabled(enabled);
    renderer->SetViewport(viewport);
    renderer->SetClearColor(clearColor);
    ClearTarget(renderer, clearFlags, clearColor, &known, false);
    frameBuffer.MarkBlank(clearColor);
    frameBuffer.SetDepthStencilBox(PixelRect{});
    if (known.multisample) frameBuffer.SetMultisampleBox(known.multisampleBox);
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
