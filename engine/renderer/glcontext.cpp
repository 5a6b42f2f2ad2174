#include "engine/renderer/glcontext.h"

namespace dav {
namespace {
thread_local GlContext* t_current = nullptr;
}  // namespace

GlContext::~GlContext() {
  if (t_current == this) t_current = nullptr;
}

GlContext* GlContext::GetCurrent() { return t_current; }

void GlContext::SetCurrent(GlContext* context) { t_current = context; }

}  // namespace dav
