#include "engine/layer/offscreenlayer.h"

#include <atomic>
#include <vector>

#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/criticalsection.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

std::atomic<size_t> g_liveCount{0};

// Main thread only.
std::vector<OffscreenLayer*>& DrawQueue() {
  static std::vector<OffscreenLayer*> queue;
  return queue;
}

// The draw lock and the deletion ring it guards. Immortal: a layer may be
// released during static destruction.
struct DeletionRing {
  CriticalSection lock;
  std::vector<OffscreenLayer*> slots[3];
};

DeletionRing& Ring() {
  static DeletionRing* ring = new DeletionRing;
  return *ring;
}

}  // namespace

OffscreenLayer::OffscreenLayer(float width, float height, bool depth, bool stencil) {
  ++g_liveCount;
  const math::Size2 size{width, height};
  const FrameBufferDescription description = LayerFrameBuffer(size, 1, depth, stencil, 0);
  layer_ = BuildLayer("OffscreenLayerScene", Scene::kSortByPriority, "OffscreenLayerCamera",
                      "OffscreenView", size, &description);
  chain_.Setup(layer_, size);
  outputLayer_ = nullptr;
}

OffscreenLayer::~OffscreenLayer() {
  // The shared texture needs nothing here: its owners keep it after the
  // frame buffer drops its reference.
  chain_.Release();
  Layer::Destroy(layer_);
  layer_ = nullptr;
  outputLayer_ = nullptr;
  sharedTexture_.reset();
  --g_liveCount;
}

OffscreenLayer* OffscreenLayer::Create(float x0, float y0, float x1, float y1, bool depth,
                                       bool stencil) {
  const float width = x1 - x0;
  const float height = y1 - y0;
  auto* offscreen = new OffscreenLayer(width, height, depth, stencil);
  Camera* camera = offscreen->layer_->view->camera;
  camera->projection = Camera::kOrthographic;
  camera->farPlane = 10000.0f;
  camera->nearPlane = -10000.0f;
  camera->rect = math::Rect{x0, y0, x1, y1};
  camera->aspect = width / height;
  camera->matricesDirty = true;
  return offscreen;
}

OffscreenLayer* OffscreenLayer::Create3d(float width, float height, bool depth, bool stencil) {
  auto* offscreen = new OffscreenLayer(width, height, depth, stencil);
  Camera* camera = offscreen->layer_->view->camera;
  camera->SetPosition({0.0f, 50.0f, 200.0f});
  camera->LookAt({0.0f, 50.0f, 0.0f});
  camera->rect = math::Rect{-width / 2, -height / 2, width / 2, height / 2};
  camera->aspect = width / height;
  camera->matricesDirty = true;
  return offscreen;
}

void OffscreenLayer::Release(OffscreenLayer* layer) {
  if (!layer) return;
  DeletionRing& ring = Ring();
  ScopedCriticalSection lock(ring.lock);
  ring.slots[0].push_back(layer);
}

void OffscreenLayer::RequestDraw() {
  outputLayer_ = chain_.PrepareTarget();
  DrawQueue().push_back(this);
}

Texture* OffscreenLayer::GetTexture() const {
  if (!outputLayer_ || !outputLayer_->view) return nullptr;
  DeviceFrameBuffer* frameBuffer = outputLayer_->view->GetFrameBuffer();
  if (!frameBuffer) return nullptr;
  return frameBuffer->GetColorTexture(0).get();
}

TexturePtr OffscreenLayer::GetSharedTexture() {
  // Every caller gets an owner of the same texture: the frame buffer's
  // own reference-counted handle, kept here too so that the texture leaves
  // the frame buffer at the next draw. Once it has left, the kept handle
  // still answers.
  if (outputLayer_ && outputLayer_->view) {
    if (DeviceFrameBuffer* frameBuffer = outputLayer_->view->GetFrameBuffer()) {
      TexturePtr current = frameBuffer->GetColorTexture(0);
      if (current) sharedTexture_ = std::move(current);
    }
  }
  return sharedTexture_;
}

void OffscreenLayer::Draw(Renderer* renderer) {
  layer_->Render(renderer);
  chain_.Draw(renderer);
  Layer* output = chain_.GetOutputLayer();
  // Settings changed after the request (heat-haze drawers queued later)
  // can move the result to the other full-size layer.
  if (output) outputLayer_ = output;
  if (!sharedTexture_) return;
  if (output && output->view) {
    if (DeviceFrameBuffer* frameBuffer = output->view->GetFrameBuffer()) {
      TexturePtr taken = frameBuffer->TakeColorTexture(0);
      (void)taken;  // the shared owners keep it
    }
  }
}

size_t OffscreenLayer::GetLiveCount() { return g_liveCount.load(); }

size_t OffscreenLayer::GetQueuedCount() { return DrawQueue().size(); }

void OffscreenLayer::DrawQueued(Renderer* renderer) {
  std::vector<OffscreenLayer*>& queue = DrawQueue();
  // A layer drawn here may queue others; they wait for the next frame.
  std::vector<OffscreenLayer*> drawing;
  drawing.swap(queue);
  for (OffscreenLayer* layer : drawing) layer->Draw(renderer);
}

void OffscreenLayer::DiscardQueue() {
  for (OffscreenLayer* layer : DrawQueue()) {
    if (layer->layer_->scene) layer->layer_->scene->Render(nullptr);
  }
  DrawQueue().clear();
}

void OffscreenLayer::EndFrame() {
  DeletionRing& ring = Ring();
  ScopedCriticalSection lock(ring.lock);
  std::vector<OffscreenLayer*> oldest = std::move(ring.slots[2]);
  ring.slots[2] = std::move(ring.slots[1]);
  ring.slots[1] = std::move(ring.slots[0]);
  ring.slots[0] = std::move(oldest);
  std::vector<OffscreenLayer*>& queue = DrawQueue();
  for (OffscreenLayer* layer : ring.slots[0]) {
    // A request that no draw served must not outlive the layer.
    std::erase(queue, layer);
    delete layer;
  }
  ring.slots[0].clear();
}

void OffscreenLayer::DeleteAll() {
  DeletionRing& ring = Ring();
  for (std::vector<OffscreenLayer*>& slot : ring.slots) {
    std::vector<OffscreenLayer*> doomed;
    doomed.swap(slot);
    for (OffscreenLayer* layer : doomed) delete layer;
  }
  DrawQueue().clear();
}

}  // namespace dav
