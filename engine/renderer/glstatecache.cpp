#include "engine/renderer/glstatecache.h"

#include "native/glcontext.h"

namespace dav {
namespace {

thread_local GlStateCache* t_current = nullptr;

// Stores `value` into `cached` and answers true when the GL call is needed.
template <typename T>
bool Change(bool passThrough, T& cached, const T& value) {
  if (!passThrough && cached == value) return false;
  cached = value;
  return true;
}

void Toggle(GLenum cap, bool enable) {
  if (enable) {
    gl::Enable(cap);
  } else {
    gl::Disable(cap);
  }
}

}  // namespace

GlStateCache& GlStateCache::Current() {
  if (t_current) return *t_current;
  thread_local GlStateCache passThrough(true);
  return passThrough;
}

void GlStateCache::SetCurrent(GlStateCache* cache) { t_current = cache; }

void GlStateCache::SetAlphaFunc(GLenum func, float ref) {
  bool same = state_.alphaFunc == func && state_.alphaRef == ref;
  if (same && !passThrough_) return;
  state_.alphaFunc = func;
  state_.alphaRef = ref;
  gl::AlphaFunc(func, ref);
}

void GlStateCache::SetAlphaTestEnable(bool enable) {
  if (Change(passThrough_, state_.alphaTest, enable)) Toggle(GL_ALPHA_TEST, enable);
}

void GlStateCache::SetFrontPolygonMode(GLenum mode) {
  if (Change(passThrough_, state_.frontPolygonMode, mode)) gl::PolygonMode(GL_FRONT, mode);
}

void GlStateCache::SetBackPolygonMode(GLenum mode) {
  if (Change(passThrough_, state_.backPolygonMode, mode)) gl::PolygonMode(GL_BACK, mode);
}

void GlStateCache::BindArrayBuffer(GLuint buffer) {
  if (Change(passThrough_, state_.arrayBuffer, buffer)) gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlStateCache::BindElementBuffer(GLuint buffer) {
  if (Change(passThrough_, state_.elementBuffer, buffer)) {
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  }
}

void GlStateCache::SetBlendEnable(uint32_t index, bool enable) {
  if (index >= GlCachedState::kDrawBuffers) return;
  if (!Change(passThrough_, state_.blend[index].enable, enable)) return;
  if (enable) {
    gl::Enablei(GL_BLEND, index);
  } else {
    gl::Disablei(GL_BLEND, index);
  }
}

void GlStateCache::SetBlendEquation(uint32_t index, GLenum color, GLenum alpha) {
  if (index >= GlCachedState::kDrawBuffers) return;
  GlCachedState::Blend& b = state_.blend[index];
  if (!passThrough_ && b.equationColor == color && b.equationAlpha == alpha) return;
  b.equationColor = color;
  b.equationAlpha = alpha;
  gl::BlendEquationSeparatei(index, color, alpha);
}

void GlStateCache::SetBlendFunc(uint32_t index, GLenum srcColor, GLenum dstColor, GLenum srcAlpha,
                                GLenum dstAlpha) {
  if (index >= GlCachedState::kDrawBuffers) return;
  GlCachedState::Blend& b = state_.blend[index];
  if (!passThrough_ && b.srcColor == srcColor && b.dstColor == dstColor && b.srcAlpha == srcAlpha &&
      b.dstAlpha == dstAlpha) {
    return;
  }
  b.srcColor = srcColor;
  b.dstColor = dstColor;
  b.srcAlpha = srcAlpha;
  b.dstAlpha = dstAlpha;
  gl::BlendFuncSeparatei(index, srcColor, dstColor, srcAlpha, dstAlpha);
}

void GlStateCache::SetClearColor(float r, float g, float b, float a) {
  float* c = state_.clearColor;
  if (!passThrough_ && c[0] == r && c[1] == g && c[2] == b && c[3] == a) return;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
  gl::ClearColor(r, g, b, a);
}

void GlStateCache::SetColorMask(bool r, bool g, bool b, bool a) {
  bool* m = state_.colorMask;
  if (!passThrough_ && m[0] == r && m[1] == g && m[2] == b && m[3] == a) return;
  m[0] = r;
  m[1] = g;
  m[2] = b;
  m[3] = a;
  gl::ColorMask(r ? GL_TRUE : GL_FALSE, g ? GL_TRUE : GL_FALSE, b ? GL_TRUE : GL_FALSE,
                a ? GL_TRUE : GL_FALSE);
}

void GlStateCache::SetCullFace(GLenum mode) {
  if (Change(passThrough_, state_.cullFace, mode)) gl::CullFace(mode);
}

void GlStateCache::SetCullEnable(bool enable) {
  if (Change(passThrough_, state_.cullEnable, enable)) Toggle(GL_CULL_FACE, enable);
}

void GlStateCache::SetDepthFunc(GLenum func) {
  if (Change(passThrough_, state_.depthFunc, func)) gl::DepthFunc(func);
}

void GlStateCache::SetDepthMask(bool enable) {
  if (Change(passThrough_, state_.depthMask, enable)) gl::DepthMask(enable ? GL_TRUE : GL_FALSE);
}

void GlStateCache::SetDepthTestEnable(bool enable) {
  if (Change(passThrough_, state_.depthTest, enable)) Toggle(GL_DEPTH_TEST, enable);
}

void GlStateCache::SetFrontFace(GLenum winding) {
  if (Change(passThrough_, state_.frontFace, winding)) gl::FrontFace(winding);
}

void GlStateCache::SetLineStipple(int32_t factor, uint16_t pattern) {
  if (!passThrough_ && state_.stippleFactor == factor && state_.stipplePattern == pattern) return;
  state_.stippleFactor = factor;
  state_.stipplePattern = pattern;
  gl::LineStipple(factor, pattern);
}

void GlStateCache::SetLineStippleEnable(bool enable) {
  if (Change(passThrough_, state_.lineStipple, enable)) Toggle(GL_LINE_STIPPLE, enable);
}

void GlStateCache::SetLineWidth(float width) {
  if (Change(passThrough_, state_.lineWidth, width)) gl::LineWidth(width);
}

void GlStateCache::SetStencilFunc(GLenum func, int32_t ref, uint32_t mask) {
  if (!passThrough_ && state_.stencilFunc == func && state_.stencilRef == ref &&
      state_.stencilReadMask == mask) {
    return;
  }
  state_.stencilFunc = func;
  state_.stencilRef = ref;
  state_.stencilReadMask = mask;
  gl::StencilFunc(func, ref, mask);
}

void GlStateCache::SetStencilWriteMask(uint32_t mask) {
  if (Change(passThrough_, state_.stencilWriteMask, mask)) gl::StencilMask(mask);
}

void GlStateCache::SetStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass) {
  if (!passThrough_ && state_.stencilFail == fail && state_.stencilDepthFail == depthFail &&
      state_.stencilDepthPass == depthPass) {
    return;
  }
  state_.stencilFail = fail;
  state_.stencilDepthFail = depthFail;
  state_.stencilDepthPass = depthPass;
  gl::StencilOp(fail, depthFail, depthPass);
}

void GlStateCache::SetStencilTestEnable(bool enable) {
  if (Change(passThrough_, state_.stencilTest, enable)) Toggle(GL_STENCIL_TEST, enable);
}

void GlStateCache::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t* v = state_.viewport;
  if (!passThrough_ && v[0] == x && v[1] == y && v[2] == width && v[3] == height) return;
  v[0] = x;
  v[1] = y;
  v[2] = width;
  v[3] = height;
  gl::Viewport(x, y, width, height);
}

void GlStateCache::SetScissorTestEnable(bool enable) {
  if (Change(passThrough_, state_.scissorTest, enable)) Toggle(GL_SCISSOR_TEST, enable);
}

void GlStateCache::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t* s = state_.scissor;
  if (!passThrough_ && s[0] == x && s[1] == y && s[2] == width && s[3] == height) return;
  s[0] = x;
  s[1] = y;
  s[2] = width;
  s[3] = height;
  gl::Scissor(x, y, width, height);
}

void GlStateCache::DeleteBuffer(GLuint buffer) {
  if (!native::NativeGlContext::IsAnyCurrent()) return;
  gl::DeleteBuffers(1, &buffer);
  if (buffer == 0) return;
  if (state_.arrayBuffer == buffer) state_.arrayBuffer = 0;
  if (state_.elementBuffer == buffer) state_.elementBuffer = 0;
}

void GlStateCache::BindTexture(GLuint texture) { gl::BindTexture(GL_TEXTURE_2D, texture); }

void GlStateCache::SetTextureParameters(GLint magFilter, GLint maxLevel, GLint minFilter,
                                        GLint wrapR, GLint wrapS, GLint wrapT) {
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, wrapR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
}

}  // namespace dav
