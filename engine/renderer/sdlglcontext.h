#pragma once
// The engine's OpenGL context on the platform layer's SDL contexts. Each
// context owns the state cache of its GL state and installs it as the
// calling thread's current cache whenever it becomes current there.

#include <memory>

#include "engine/renderer/glcontext.h"
#include "engine/renderer/glstatecache.h"
#include "native/glcontext.h"

namespace native {
class NativeWindow;
}

namespace dav {

class SdlGlContext final : public GlContext {
 public:
  // Creates a context on `window`, sharing objects with `sharePartner` when
  // given, and leaves it current on the calling thread. A failed creation
  // leaves IsCreated() false; such a context does nothing.
  SdlGlContext(native::NativeWindow* window, SdlGlContext* sharePartner);
  // Makes no context current on the calling thread first when this one is
  // current there.
  ~SdlGlContext() override;
  SdlGlContext(const SdlGlContext&) = delete;
  SdlGlContext& operator=(const SdlGlContext&) = delete;

  // Swaps the window's buffers, then sets the swap interval again (1 while
  // vertical sync is wished). Answers whether the interval was accepted.
  bool Present() override;
  bool MakeCurrent(bool current) override;

  bool IsCreated() const { return context_ != nullptr; }
  // Version and profile obtained (all zero when creation failed).
  native::GlContextInfo GetInfo() const;
  GlStateCache& GetStateCache() { return cache_; }

 private:
  bool vsync_ = true;
  std::unique_ptr<native::NativeGlContext> context_;
  GlStateCache cache_;
};

}  // namespace dav
