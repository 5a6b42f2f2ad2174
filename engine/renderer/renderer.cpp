#include "engine/renderer/renderer.h"

#include <atomic>
#include <cstring>

#include "engine/renderer/glrenderer.h"

namespace dav {
namespace {
Renderer* g_instance = nullptr;
std::atomic<uint64_t> g_lastSerial{0};
}  // namespace

Renderer::Renderer() : serial_(++g_lastSerial) {}

bool Renderer::Create(native::NativeWindow* window) {
  Destroy();
  // The instance is set before Initialize so that code reached from it can
  // find the device.
  g_instance = new GlRenderer(window);
  return g_instance->Initialize();
}

Renderer* Renderer::GetInstance() { return g_instance; }

Renderer* Renderer::ReplaceInstance(Renderer* renderer) {
  Renderer* previous = g_instance;
  g_instance = renderer;
  return previous;
}

void Renderer::Destroy() {
  Renderer* instance = g_instance;
  g_instance = nullptr;
  delete instance;
}

Renderer::~Renderer() {
  if (g_instance == this) g_instance = nullptr;
}

void* Renderer::CopyMemory(void* destination, const void* source, size_t bytes) {
  if (bytes) std::memcpy(destination, source, bytes);
  return destination;
}

std::unique_ptr<Renderer::ContextLock> Renderer::LockContext() { return nullptr; }

void Renderer::UnlockContext(uint32_t) {}

void Renderer::ResolveRenderTargetInside(FrameBufferHolder* target, const PixelRect& box) {
  if (!box.IsEmpty()) ResolveRenderTarget(target);
}

void Renderer::ClearInside(uint32_t flags, const PixelRect& box) {
  if (!box.IsEmpty()) Clear(flags);
}

void Renderer::RecordViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
}

void Renderer::BeginDrawnBounds(int32_t width, int32_t height) {
  tracking_ = true;
  target_ = PixelRect{0, 0, width, height};
  drawn_ = PixelRect{};
}

bool Renderer::EndDrawnBounds(PixelRect* drawn) {
  const bool known = tracking_;
  tracking_ = false;
  if (drawn) *drawn = known ? drawn_ : target_;
  return known;
}

void Renderer::NoteDrawn(const DrawCall& call) {
  if (!tracking_) return;
  PixelRect r = call.bounded ? PixelRect::Intersect(call.drawn, target_) : target_;
  if (call.scissor) r = PixelRect::Intersect(r, *call.scissor);
  drawn_ = PixelRect::Union(drawn_, r);
}

}  // namespace dav
