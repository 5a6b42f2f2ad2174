#include "engine/renderer/glstatecache.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav::testing {
namespace {

using StateCacheTest = GlRendererTest;

GLboolean IsOn(GLenum cap) { return gl::IsEnabled(cap); }

GLint GetIndexed(GLenum name, GLuint index) {
  GLint value = -1;
  gl::GetIntegeri_v(name, index, &value);
  return value;
}

float GetFloat(GLenum name) { return GetFloats<1>(name)[0]; }

// Every setter of the renderer makes its GL call once for a new value and
// none for a repeated one, and GL ends up in the state asked for. The cases
// run in order on one context, so each starts from the state the previous
// ones left.
TEST_F(StateCacheTest, SettersCallGlOnlyForNewValues) {
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* glCall;  // the one call expected; "" for none
    std::function<void()> check;
  };
  const float viewport[4] = {1.0f, 2.0f, 31.9f, 42.5f};
  const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const float zeroRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  GlRenderer* r = renderer_;
  const std::array<GLint, 4> initialViewport = GetIntegers<4>(GL_VIEWPORT);
  const std::vector<Case> cases = {
      {"viewport equal to the initial cache", [&] { r->SetViewport(zeroRect); }, "",
       // No call, so GL keeps the viewport the context began with.
       [&] { EXPECT_EQ(GetIntegers<4>(GL_VIEWPORT), initialViewport); }},
      {"viewport truncated after subtraction", [&] { r->SetViewport(viewport); }, "glViewport",
       [] {
         EXPECT_EQ(GetIntegers<4>(GL_VIEWPORT), (std::array<GLint, 4>{1, 2, 30, 40}));
       }},
      {"clear colour", [&] { r->SetClearColor(clearColor); }, "glClearColor",
       [] {
         const std::array<GLfloat, 4> c = GetFloats<4>(GL_COLOR_CLEAR_VALUE);
         EXPECT_FLOAT_EQ(c[0], 0.25f);
         EXPECT_FLOAT_EQ(c[2], 0.75f);
       }},
      {"colour mask", [&] { r->SetColorMask(true, false, true, false); }, "glColorMask",
       [] {
         const std::array<GLboolean, 4> m = GetBooleans<4>(GL_COLOR_WRITEMASK);
         EXPECT_EQ(m[0], GL_TRUE);
         EXPECT_EQ(m[1], GL_FALSE);
         EXPECT_EQ(m[3], GL_FALSE);
       }},
      {"alpha test", [&] { r->SetAlphaTestEnable(true); }, "glEnable",
       [] { EXPECT_TRUE(IsOn(GL_ALPHA_TEST)); }},
      {"alpha function 4 is greater", [&] { r->SetAlphaFunc(4, 0.5f); }, "glAlphaFunc",
       [] {
         EXPECT_EQ(GetInteger(GL_ALPHA_TEST_FUNC), GL_GREATER);
         EXPECT_FLOAT_EQ(GetFloat(GL_ALPHA_TEST_REF), 0.5f);
       }},
      {"stencil write mask", [&] { r->SetStencilWriteMask(0x0F); }, "glStencilMask",
       [] { EXPECT_EQ(GetInteger(GL_STENCIL_WRITEMASK), 0x0F); }},
      {"stencil function 5 is equal", [&] { r->SetStencilFunc(5, 3, 0x7F); }, "glStencilFunc",
       [] {
         EXPECT_EQ(GetInteger(GL_STENCIL_FUNC), GL_EQUAL);
         EXPECT_EQ(GetInteger(GL_STENCIL_REF), 3);
         EXPECT_EQ(GetInteger(GL_STENCIL_VALUE_MASK), 0x7F);
       }},
      {"stencil operations", [&] { r->SetStencilOp(1, 2, 0x107); }, "glStencilOp",
       [] {
         EXPECT_EQ(GetInteger(GL_STENCIL_FAIL), GL_ZERO);
         EXPECT_EQ(GetInteger(GL_STENCIL_PASS_DEPTH_FAIL), GL_REPLACE);
         EXPECT_EQ(GetInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);  // low byte 7
       }},
      {"stencil test on the window, which has a stencil buffer",
       [&] { r->SetStencilTestEnable(true); }, "glEnable",
       [] { EXPECT_TRUE(IsOn(GL_STENCIL_TEST)); }},
      {"blend on draw buffer 1", [&] { r->SetBlendEnable(1, true); }, "glEnablei",
       [] {
         EXPECT_TRUE(gl::IsEnabledi(GL_BLEND, 1));
         EXPECT_FALSE(gl::IsEnabledi(GL_BLEND, 0));
       }},
      {"blend equation of draw buffer 3", [&] { r->SetBlendEquation(3, 1, 4); },
       "glBlendEquationSeparatei",
       [] {
         EXPECT_EQ(GetIndexed(GL_BLEND_EQUATION_RGB, 3), GL_FUNC_SUBTRACT);
         EXPECT_EQ(GetIndexed(GL_BLEND_EQUATION_ALPHA, 3), GL_MAX);
         EXPECT_EQ(GetIndexed(GL_BLEND_EQUATION_RGB, 2), GL_FUNC_ADD);
       }},
      {"blend factors of draw buffer 2", [&] { r->SetBlendFunc(2, 6, 7, 1, 10); },
       "glBlendFuncSeparatei",
       [] {
         EXPECT_EQ(GetIndexed(GL_BLEND_SRC_RGB, 2), GL_SRC_ALPHA);
         EXPECT_EQ(GetIndexed(GL_BLEND_DST_RGB, 2), GL_ONE_MINUS_SRC_ALPHA);
         EXPECT_EQ(GetIndexed(GL_BLEND_SRC_ALPHA, 2), GL_ONE);
         EXPECT_EQ(GetIndexed(GL_BLEND_DST_ALPHA, 2), GL_SRC_ALPHA_SATURATE);
       }},
      {"cull enable", [&] { r->SetCullEnable(true); }, "glEnable",
       [] { EXPECT_TRUE(IsOn(GL_CULL_FACE)); }},
      {"cull face 2 is front and back", [&] { r->SetCullFace(2); }, "glCullFace",
       [] { EXPECT_EQ(GetInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK); }},
      {"front face 1 on the window is clockwise", [&] { r->SetFrontFace(1); }, "glFrontFace",
       [] { EXPECT_EQ(GetInteger(GL_FRONT_FACE), GL_CW); }},
      {"front polygon mode 1 is lines", [&] { r->SetFrontPolygonMode(1); }, "glPolygonMode",
       [] {
         const std::array<GLint, 2> modes = GetIntegers<2>(GL_POLYGON_MODE);
         EXPECT_EQ(modes[0], GL_LINE);
         EXPECT_EQ(modes[1], GL_FILL);
       }},
      {"back polygon mode 2 is points", [&] { r->SetBackPolygonMode(2); }, "glPolygonMode",
       [] {
         const std::array<GLint, 2> modes = GetIntegers<2>(GL_POLYGON_MODE);
         EXPECT_EQ(modes[0], GL_LINE);
         EXPECT_EQ(modes[1], GL_POINT);
       }},
      {"line width", [&] { r->SetLineWidth(2.0f); }, "glLineWidth",
       [] { EXPECT_FLOAT_EQ(GetFloat(GL_LINE_WIDTH), 2.0f); }},
      {"line stipple enable", [&] { r->SetLineStippleEnable(true); }, "glEnable",
       [] { EXPECT_TRUE(IsOn(GL_LINE_STIPPLE)); }},
      {"line stipple", [&] { r->SetLineStipple(3, 0xF0F0); }, "glLineStipple",
       [] {
         EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_REPEAT), 3);
         EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_PATTERN), 0xF0F0);
       }},
      {"depth write off on the window", [&] { r->SetDepthWrite(false); }, "glDepthMask",
       [] {
         EXPECT_EQ(GetInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
         EXPECT_FALSE(IsOn(GL_DEPTH_TEST));
       }},
      {"depth test off: always", [&] { r->SetDepthTest(false); }, "glDepthFunc",
       [] { EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_ALWAYS); }},
      {"scissor test", [] { GlStateCache::Current().SetScissorTestEnable(true); }, "glEnable",
       [] { EXPECT_TRUE(IsOn(GL_SCISSOR_TEST)); }},
      {"scissor box", [] { GlStateCache::Current().SetScissor(3, 4, 10, 12); }, "glScissor",
       [] {
         EXPECT_EQ(GetIntegers<4>(GL_SCISSOR_BOX), (std::array<GLint, 4>{3, 4, 10, 12}));
       }},
      {"a clear covers the whole target: scissor test off", [&] { r->Clear(0); }, "glDisable",
       [] { EXPECT_FALSE(IsOn(GL_SCISSOR_TEST)); }},
      {"depth test on the window: less, test still disabled", [&] { r->SetDepthTest(true); },
       "glDepthFunc",
       [] {
         EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LESS);
         EXPECT_FALSE(IsOn(GL_DEPTH_TEST));
       }},
  };

  GlCallRecorder recorder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    std::vector<std::string> expected;
    if (*c.glCall) expected.push_back(c.glCall);
    EXPECT_EQ(recorder.Take(), expected);
    c.check();
    recorder.Take();  // the queries
    c.set();
    EXPECT_TRUE(recorder.Take().empty()) << "repeated value made a GL call";
  }
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A buffer deleted while bound falls back to 0 in the cache, as in GL, so a
// new buffer that GL gives the same name is bound again for real.
TEST_F(StateCacheTest, DeletingABoundBufferForgetsItsBinding) {
  GlStateCache& cache = GlStateCache::Current();
  ASSERT_EQ(&cache, &renderer_->GetMainContext()->GetStateCache());
  GLuint buffer = 0;
  gl::GenBuffers(1, &buffer);
  cache.BindArrayBuffer(buffer);
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
  cache.DeleteBuffer(buffer);
  EXPECT_EQ(cache.GetState().arrayBuffer, 0u);
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  GLuint again = 0;
  gl::GenBuffers(1, &again);
  cache.BindArrayBuffer(again);
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(again));
  cache.DeleteBuffer(again);
}

// Each context keeps its own cache: state set on a worker context (on its
// own thread) neither changes the main context's cache nor makes the main
// thread skip a call that its context still needs.
TEST_F(StateCacheTest, WorkerContextsHaveTheirOwnCaches) {
  GlStateCache* mainCache = &GlStateCache::Current();
  ASSERT_EQ(mainCache, &renderer_->GetMainContext()->GetStateCache());
  GLuint workerBuffer = 0;
  std::thread worker([&] {
    EXPECT_TRUE(GlStateCache::Current().IsPassThrough());
    auto lock = renderer_->LockContext();
    GlStateCache& cache = GlStateCache::Current();
    EXPECT_EQ(&cache, &renderer_->GetWorkerContext(0)->GetStateCache());
    cache.SetViewport(1, 2, 3, 4);
    cache.SetBlendFunc(2, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    gl::GenBuffers(1, &workerBuffer);
    cache.BindArrayBuffer(workerBuffer);
    EXPECT_EQ(GetIntegers<4>(GL_VIEWPORT)[2], 3);
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(workerBuffer));
    lock.reset();
    EXPECT_TRUE(GlStateCache::Current().IsPassThrough());
  });
  worker.join();

  EXPECT_EQ(&GlStateCache::Current(), mainCache);
  EXPECT_EQ(mainCache->GetState().viewport[2], 0);
  EXPECT_EQ(mainCache->GetState().arrayBuffer, 0u);
  EXPECT_EQ(mainCache->GetState().blend[2].srcColor, static_cast<GLenum>(GL_ONE));
  EXPECT_EQ(mainCache->GetState().blend[2].dstColor, static_cast<GLenum>(GL_ZERO));
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);

  GlCallRecorder recorder;
  const float rect[4] = {1, 2, 4, 6};
  renderer_->SetViewport(rect);
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"glViewport"});
  EXPECT_EQ(GetIntegers<4>(GL_VIEWPORT), (std::array<GLint, 4>{1, 2, 3, 4}));
  GlStateCache::Current().DeleteBuffer(workerBuffer);
}

// A scissor box set for one draw never reaches past it: a clear covers the
// whole window, and a new frame starts without the box.
TEST_F(StateCacheTest, ScissorBoxesDoNotOutliveTheirDraw) {
  GlStateCache& cache = GlStateCache::Current();
  cache.SetScissor(0, 0, 4, 4);
  cache.SetScissorTestEnable(true);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  renderer_->SetClearColor(red);
  renderer_->Clear(kClearColor);
  EXPECT_EQ(ReadPixel(kWidth - 1, kHeight - 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  cache.SetScissorTestEnable(true);
  renderer_->BeginFrame();
  EXPECT_FALSE(IsOn(GL_SCISSOR_TEST));
  renderer_->EndFrame();
}

// A thread with no context of ours gets a pass-through cache, which never
// skips a call.
TEST_F(StateCacheTest, ThreadWithoutContextSkipsNothing) {
  std::thread([] {
    GlStateCache& cache = GlStateCache::Current();
    EXPECT_TRUE(cache.IsPassThrough());
    GlCallRecorder recorder;
    cache.SetLineWidth(1.0f);
    cache.SetLineWidth(1.0f);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"glLineWidth", "glLineWidth"}));
  }).join();
}

}  // namespace
}  // namespace dav::testing
