#include "engine/renderer/sdlglcontext.h"

namespace dav {

SdlGlContext::SdlGlContext(native::NativeWindow* window, SdlGlContext* sharePartner) {
  native::NativeGlContext* partner = sharePartner ? sharePartner->context_.get() : nullptr;
  if (sharePartner && !partner) return;  // nothing to share with
  context_.reset(native::NativeGlContext::Create(window, partner));
  // Creation changes the current context (the partner is made current for
  // sharing, then the new context); the thread's records follow.
  if (context_) {
    SetCurrent(this);
    GlStateCache::SetCurrent(&cache_);
  } else if (partner && partner->IsCurrent()) {
    SetCurrent(sharePartner);
    GlStateCache::SetCurrent(&sharePartner->cache_);
  }
}

SdlGlContext::~SdlGlContext() {
  if (GetCurrent() == this) {
    SetCurrent(nullptr);
    GlStateCache::SetCurrent(nullptr);
  }
  context_.reset();
}

bool SdlGlContext::Present() {
  if (!context_) return false;
  context_->SwapBuffers();
  return native::SetGlSwapInterval(vsync_ ? 1 : 0);
}

bool SdlGlContext::MakeCurrent(bool current) {
  if (!current) {
    native::NativeGlContext::ClearCurrent();
    SetCurrent(nullptr);
    GlStateCache::SetCurrent(nullptr);
    return true;
  }
  if (!context_ || !context_->MakeCurrent()) return false;
  SetCurrent(this);
  GlStateCache::SetCurrent(&cache_);
  return true;
}

native::GlContextInfo SdlGlContext::GetInfo() const {
  return context_ ? context_->GetInfo() : native::GlContextInfo{};
}

}  // namespace dav
