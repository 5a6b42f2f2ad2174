#include "engine/renderer/renderer.h"

#include <cstring>

#include "engine/renderer/glrenderer.h"

namespace dav {
namespace {
Renderer* g_instance = nullptr;
}  // namespace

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

}  // namespace dav
