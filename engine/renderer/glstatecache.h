#pragma once
// Cached fixed-function GL state. Each setter compares its arguments with
// the values it last set and makes the GL call only when one of them
// differs, so the renderer can set every state for every object and pay
// only for real changes.
//
// Every GL context of the engine owns one cache, because every context has
// its own GL state. The context layer makes the cache of the context that
// it makes current on a thread that thread's current cache; GL state code
// reaches it through GlStateCache::Current(). A thread with no context of
// ours current gets a pass-through cache that makes every call. A cache is
// used only by the thread on which its context is current, so it needs no
// lock.
//
// Nothing else may change these states behind the cache's back, or the
// cache would skip calls that are needed.

#include <cstdint>

#include "engine/renderer/glfunctions.h"

namespace dav {

// The cached values. The initial values are those of a fresh GL context,
// except the viewport, which starts at 0, 0, 0, 0.
struct GlCachedState {
  static constexpr uint32_t kDrawBuffers = 4;

  GLenum alphaFunc = GL_ALWAYS;
  float alphaRef = 0.0f;
  bool alphaTest = false;
  GLenum frontPolygonMode = GL_FILL;
  GLenum backPolygonMode = GL_FILL;
  GLuint arrayBuffer = 0;
  GLuint elementBuffer = 0;
  struct Blend {
    bool enable = false;
    GLenum equationColor = GL_FUNC_ADD;
    GLenum equationAlpha = GL_FUNC_ADD;
    GLenum srcColor = GL_ONE;
    GLenum dstColor = GL_ZERO;
    GLenum srcAlpha = GL_ONE;
    GLenum dstAlpha = GL_ZERO;
  };
  Blend blend[kDrawBuffers];
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool colorMask[4] = {true, true, true, true};
  GLenum cullFace = GL_BACK;
  bool cullEnable = false;
  GLenum depthFunc = GL_LESS;
  bool depthMask = true;
  bool depthTest = false;
  GLenum frontFace = GL_CCW;
  int32_t stippleFactor = 1;
  uint16_t stipplePattern = 0xFFFF;
  bool lineStipple = false;
  float lineWidth = 1.0f;
  GLenum stencilFunc = GL_ALWAYS;
  int32_t stencilRef = 0;
  uint32_t stencilReadMask = 0xFFFFFFFFu;
  uint32_t stencilWriteMask = 0xFFFFFFFFu;
  GLenum stencilFail = GL_KEEP;
  GLenum stencilDepthFail = GL_KEEP;
  GLenum stencilDepthPass = GL_KEEP;
  bool stencilTest = false;
  int32_t viewport[4] = {0, 0, 0, 0};
  bool scissorTest = false;
  // x, y, width, height; a fresh context's box is the window's size, which
  // the cache does not know: the first SetScissor always makes the call.
  int32_t scissor[4] = {0, 0, -1, -1};
};

class GlStateCache {
 public:
  // A cache in the initial state; a pass-through one never skips a call.
  explicit GlStateCache(bool passThrough = false) : passThrough_(passThrough) {}
  GlStateCache(const GlStateCache&) = delete;
  GlStateCache& operator=(const GlStateCache&) = delete;

  // The calling thread's cache: that of the engine context current on this
  // thread, else this thread's pass-through cache.
  static GlStateCache& Current();
  // Installs `cache` (null: none) as the calling thread's current cache.
  // Called by the context layer whenever it changes the current context.
  static void SetCurrent(GlStateCache* cache);

  bool IsPassThrough() const { return passThrough_; }
  const GlCachedState& GetState() const { return state_; }

  // Cached setters.
  void SetAlphaFunc(GLenum func, float ref);  // glAlphaFunc
  void SetAlphaTestEnable(bool enable);       // GL_ALPHA_TEST
  void SetFrontPolygonMode(GLenum mode);      // glPolygonMode(GL_FRONT)
  void SetBackPolygonMode(GLenum mode);       // glPolygonMode(GL_BACK)
  void BindArrayBuffer(GLuint buffer);        // glBindBuffer(GL_ARRAY_BUFFER)
  void BindElementBuffer(GLuint buffer);      // glBindBuffer(GL_ELEMENT_ARRAY_BUFFER)
  // Per draw buffer, index 0 to 3; a larger index is ignored.
  void SetBlendEnable(uint32_t index, bool enable);  // glEnablei/glDisablei(GL_BLEND)
  void SetBlendEquation(uint32_t index, GLenum color, GLenum alpha);  // glBlendEquationSeparatei
  void SetBlendFunc(uint32_t index, GLenum srcColor, GLenum dstColor, GLenum srcAlpha,
                    GLenum dstAlpha);                                     // glBlendFuncSeparatei
  void SetClearColor(float r, float g, float b, float a);                 // glClearColor
  void SetColorMask(bool r, bool g, bool b, bool a);                      // glColorMask
  void SetCullFace(GLenum mode);                                          // glCullFace
  void SetCullEnable(bool enable);                                        // GL_CULL_FACE
  void SetDepthFunc(GLenum func);                                         // glDepthFunc
  void SetDepthMask(bool enable);                                         // glDepthMask
  void SetDepthTestEnable(bool enable);                                   // GL_DEPTH_TEST
  void SetFrontFace(GLenum winding);                                      // glFrontFace
  void SetLineStipple(int32_t factor, uint16_t pattern);                  // glLineStipple
  void SetLineStippleEnable(bool enable);                                 // GL_LINE_STIPPLE
  void SetLineWidth(float width);                                         // glLineWidth
  void SetStencilFunc(GLenum func, int32_t ref, uint32_t mask);           // glStencilFunc
  void SetStencilWriteMask(uint32_t mask);                                // glStencilMask
  void SetStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass);     // glStencilOp
  void SetStencilTestEnable(bool enable);                                 // GL_STENCIL_TEST
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);  // glViewport
  void SetScissorTestEnable(bool enable);                                 // GL_SCISSOR_TEST
  void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);   // glScissor

  // Deletes a GL buffer, only when a GL context is current on the calling
  // thread (else the name is left alone). A deleted buffer that was bound
  // falls back to 0 in the cache as it does in GL.
  void DeleteBuffer(GLuint buffer);

  // Uncached: glBindTexture on GL_TEXTURE_2D, every time.
  static void BindTexture(GLuint texture);
  // Uncached: the six sampling parameters of the texture bound to
  // GL_TEXTURE_2D, every time.
  static void SetTextureParameters(GLint magFilter, GLint maxLevel, GLint minFilter, GLint wrapR,
                                   GLint wrapS, GLint wrapT);

 private:
  const bool passThrough_;
  GlCachedState state_;
};

}  // namespace dav
