#include "engine/renderer/glframebuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/glbuffer.h"
#include "engine/renderer/gltexture.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/renderer/vertexlayout.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

GLint AttachmentName(GLuint frameBuffer, GLenum attachment) {
  static gl::EntryPoint entry("glGetNamedFramebufferAttachmentParameteriv");
  GLint value = -1;
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLenum, GLenum, GLint*)>(entry)) {
    fn(frameBuffer, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
  }
  return value;
}

GLboolean IsFramebuffer(GLuint name) {
  static gl::EntryPoint entry("glIsFramebuffer");
  auto fn = gl::Lookup<GLboolean(APIENTRY*)(GLuint)>(entry);
  return fn ? fn(name) : GL_TRUE;
}

const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  gl_Position = aPosition;
  vColor = aColor;
  vTexCoord = aTexCoord;
}
)";

// Colour times texture times tint; the second target gets the colour's
// channels reversed.
const char* const kFragmentSource = R"(#version 450
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uDiffuseTexture;
uniform vec4 uTint;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  vec4 c = vColor * texture(uDiffuseTexture, vTexCoord) * uTint;
  oColor = c;
  oOverglow = c.abgr;
}
)";

// A white 1 x 1 texture and a tint of 1, unless a test sets others.
TexturePtr g_texture;
std::array<float, 4> g_tint = {1, 1, 1, 1};
TextureSampler g_binding;

std::span<const TextureSampler> MaterialBindings(const RenderObject&) {
  g_binding.texture = g_texture.get();
  return {&g_binding, 1};
}
void SetTint(CgParameter& p, const RenderObject&) {
  p.SetFloat4(g_tint[0], g_tint[1], g_tint[2], g_tint[3]);
}
const UniformSetterEntry kUniforms[] = {{"uTint", SetTint}};

struct Vertex {
  float x, y;
  float r, g, b, a;
  float u, v;
};

class GlFrameBufferTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    SetUniformSetterTable(kUniforms, 1);
    SetMaterialSamplerSource(MaterialBindings);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = std::make_shared<Texture>(
        std::make_unique<GlTexture>(renderer_, kPixelFormatRgba8888, 1, 1, white, 4, 0, 2));
    g_texture = white_;
    g_binding = TextureSampler{};
    g_tint = {1, 1, 1, 1};
    vs_ = std::make_unique<CgGlProgram>(renderer_, GL_VERTEX_SHADER, kVertexSource);
    fs_ = std::make_unique<CgGlProgram>(renderer_, GL_FRAGMENT_SHADER, kFragmentSource);
    shader_ = std::make_unique<CgGlShader>(renderer_, vs_.get(), fs_.get());
    ASSERT_FALSE(shader_->IsBroken());
    layout_.AddAttribute(2, kVertexElementFloat, 0);
    layout_.AddAttribute(4, kVertexElementFloat, 3);
    layout_.AddAttribute(2, kVertexElementFloat, 8);
  }
  void TearDown() override {
    shader_.reset();
    fs_.reset();
    vs_.reset();
    g_texture.reset();
    white_.reset();
    SetUniformSetterTable(nullptr, 0);
    SetMaterialSamplerSource(nullptr);
    GlRendererTest::TearDown();
  }

  static FrameBufferDescription Description(float size, uint32_t colors, bool depth,
                                            uint32_t multisample) {
    FrameBufferDescription d;
    d.width = size;
    d.height = size;
    d.colorCount = colors;
    d.colorFormat = kPixelFormatRgba8888;
    d.depth = depth;
    d.multisample = multisample;
    return d;
  }

  // Renders the vertices (drawn through `indices`) into the holder's frame
  // buffer the way a view does, over a transparent black clear.
  void Render(FrameBufferHolder& holder, float size, const std::vector<Vertex>& vertices,
              const std::vector<uint16_t>& indices) {
    GlVertexBuffer vb(renderer_, vertices.data(),
                      static_cast<uint32_t>(vertices.size() * sizeof(Vertex)));
    GlIndexBuffer ib(renderer_, indices.data(), static_cast<uint32_t>(indices.size() * 2));
    renderer_->SetRenderTarget(&holder, 0);
    const float viewport[4] = {0, 0, size, size};
    renderer_->SetViewport(viewport);
    const float clear[4] = {0, 0, 0, 0};
    renderer_->SetClearColor(clear);
    renderer_->Clear(kClearColor | kClearDepth);
    DrawCall call;
    call.primitive = kPrimitiveTriangles;
    call.vertexCount = static_cast<uint32_t>(vertices.size());
    call.indexCount = static_cast<uint32_t>(indices.size());
    call.indexSize = 2;
    call.vertexBuffer = &vb;
    call.indexBuffer = &ib;
    call.layout = &layout_;
    call.shader = shader_.get();
    int dummy = 0;
    call.object = reinterpret_cast<const RenderObject*>(&dummy);
    renderer_->DrawPrimitives(call);
    renderer_->ResolveRenderTarget(&holder);
    renderer_->SetRenderTarget(nullptr, 0);
  }

  std::unique_ptr<CgGlProgram> vs_;
  std::unique_ptr<CgGlProgram> fs_;
  std::unique_ptr<CgGlShader> shader_;
  VertexLayout layout_;
  TexturePtr white_;
};

// The lower-left half of the target, cut by the diagonal.
const std::vector<Vertex> kHalf = {
    {-1, -1, 1, 0.5f, 0, 1, 0, 0},
    {1, -1, 1, 0.5f, 0, 1, 0, 0},
    {-1, 1, 1, 0.5f, 0, 1, 0, 0},
};

struct Coverage {
  int inside = 0, outside = 0, partial = 0, other = 0;
};

// Classifies the pixels of a 32 x 32 RGBA image by the red channel
// (texture rows run bottom to top, like the target's).
Coverage Classify(const uint8_t* pixels, std::array<uint8_t, 4> full) {
  Coverage c;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = pixels + (y * 32 + x) * 4;
      if (x + y < 31 - 1) {
        bool exact = true;
        for (int i = 0; i < 4; ++i) exact &= std::abs(p[i] - full[i]) <= 1;
        exact ? ++c.inside : ++c.other;
      } else if (x + y > 31 + 1) {
        bool zero = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
        zero ? ++c.outside : ++c.other;
      } else if (x + y == 31) {
        // Centres on the edge: about half the samples covered.
        if (p[3] > 0 && p[3] < 255) ++c.partial;
      }
    }
  }
  return c;
}

// A multisampled target renders into its 4-sample buffers and resolves
// every colour attachment into its texture, edges blended.
TEST_F(GlFrameBufferTest, MultisampledSceneResolvesIntoEveryTexture) {
  FrameBufferHolder holder =
      std::make_unique<GlFrameBuffer>(renderer_, Description(32, 2, true, 1));
  auto* fb = static_cast<GlFrameBuffer*>(holder.get());
  Render(holder, 32, kHalf, {0, 1, 2});
  ASSERT_NE(fb->GetMultisampleFrameBufferName(), 0u);

  Coverage color = Classify(fb->GetColorTexture(0)->Get()->GetPixels(), {255, 128, 0, 255});
  Coverage overglow = Classify(fb->GetColorTexture(1)->Get()->GetPixels(), {255, 0, 128, 255});
  for (const Coverage& c : {color, overglow}) {
    EXPECT_EQ(c.inside, 30 * 31 / 2);   // pixels with x + y < 30
    EXPECT_EQ(c.outside, 30 * 31 / 2);  // pixels with x + y > 32
    EXPECT_EQ(c.other, 0);
    EXPECT_EQ(c.partial, 32);  // every pixel on the edge blends
  }
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A clear of a box changes the bound buffers inside it only, and a resolve
// of a box copies that box only; an empty box does nothing, and no clear
// leaves a scissor box for later work.
TEST_F(GlFrameBufferTest, ClearsAndResolvesOfABoxKeepTheRest) {
  FrameBufferHolder holder =
      std::make_unique<GlFrameBuffer>(renderer_, Description(32, 1, true, 1));
  Render(holder, 32, kHalf, {0, 1, 2});  // red where x + y < 31
  const uint8_t* pixels = holder->GetColorTexture(0)->Get()->GetPixels();
  auto at = [&](int x, int y) {
    pixels = holder->GetColorTexture(0)->Get()->GetPixels();
    const uint8_t* p = pixels + (y * 32 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> red{255, 128, 0, 255};
  const std::array<int, 4> black{0, 0, 0, 0};
  ASSERT_EQ(at(2, 2), red);

  renderer_->SetRenderTarget(&holder, 0);
  const float clear[4] = {0, 0, 0, 0};
  renderer_->SetClearColor(clear);
  renderer_->ClearInside(kClearColor | kClearDepth, PixelRect{0, 0, 24, 24});
  EXPECT_EQ(gl::IsEnabled(GL_SCISSOR_TEST), GL_FALSE);
  renderer_->ResolveRenderTargetInside(&holder, PixelRect{0, 0, 8, 8});
  EXPECT_EQ(at(2, 2), black) << "resolved inside the box";
  EXPECT_EQ(at(12, 2), red) << "cleared but outside the resolved box";

  renderer_->SetRenderTarget(&holder, 0);
  renderer_->ClearInside(kClearColor | kClearDepth, PixelRect{4, 4, 4, 30});
  renderer_->ResolveRenderTargetInside(&holder, PixelRect{30, 30, 30, 32});
  renderer_->ResolveRenderTarget(&holder);
  renderer_->SetRenderTarget(nullptr, 0);
  EXPECT_EQ(at(12, 2), black) << "cleared and resolved";
  EXPECT_EQ(at(2, 26), red) << "outside the cleared box";
  EXPECT_EQ(at(20, 8), black) << "cleared inside the box";
  EXPECT_EQ(at(26, 2), red) << "outside the cleared box";
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With multisampling off in the renderer, the same target draws straight
// into its textures: hard edges, nothing to resolve.
TEST_F(GlFrameBufferTest, MultisamplingOffDrawsIntoTheTextures) {
  renderer_->SetMultisampleEnabled(false);
  FrameBufferHolder holder =
      std::make_unique<GlFrameBuffer>(renderer_, Description(32, 1, false, 1));
  Render(holder, 32, kHalf, {0, 1, 2});
  Coverage c = Classify(holder->GetColorTexture(0)->Get()->GetPixels(), {255, 128, 0, 255});
  EXPECT_EQ(c.other, 0);
  EXPECT_EQ(c.partial, 0);
  EXPECT_GT(c.inside, 400);
}

// Full pipeline: vertex attributes, a texture bound by usage with its
// sampling, and a uniform from the table.
TEST_F(GlFrameBufferTest, TexturedQuadThroughThePipeline) {
  // 2 x 2 texels, rows bottom to top.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  g_texture = std::make_shared<Texture>(
      std::make_unique<GlTexture>(renderer_, kPixelFormatRgba8888, 2, 2, texels, 16, 0, 2));
  g_binding.minFilter = 0;  // nearest
  g_binding.magFilter = 0;
  g_tint = {0.5f, 1.0f, 1.0f, 1.0f};
  const std::vector<Vertex> quad = {
      {-1, -1, 1, 1, 1, 1, 0, 0},
      {1, -1, 1, 1, 1, 1, 1, 0},
      {1, 1, 1, 1, 1, 1, 1, 1},
      {-1, 1, 1, 1, 1, 1, 0, 1},
  };
  FrameBufferHolder holder =
      std::make_unique<GlFrameBuffer>(renderer_, Description(8, 1, false, 0));
  Render(holder, 8, quad, {0, 1, 2, 0, 2, 3});
  const uint8_t* p = holder->GetColorTexture(0)->Get()->GetPixels();
  auto at = [&](int x, int y) {
    const uint8_t* q = p + (y * 8 + x) * 4;
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  EXPECT_NEAR(at(1, 1)[0], 128, 1);  // red texel, red halved
  EXPECT_EQ(at(1, 1)[1], 0);
  EXPECT_EQ(at(6, 1), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(at(1, 6), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_NEAR(at(6, 6)[0], 128, 1);
  EXPECT_EQ(at(6, 6)[1], 255);
}

// Binding picks the buffers in use and draws to every colour attachment;
// the multisampled buffers are made by the first bind that uses them.
TEST_F(GlFrameBufferTest, BindSelectsBuffersAndDrawBuffers) {
  GlFrameBuffer fb(renderer_, Description(16, 3, false, 1));
  EXPECT_EQ(fb.GetMultisampleFrameBufferName(), 0u);
  fb.SetUseMultisample(false);
  fb.Bind();
  EXPECT_EQ(fb.GetMultisampleFrameBufferName(), 0u);
  fb.Resolve();  // nothing to resolve from
  fb.SetUseMultisample(true);
  fb.Bind();
  ASSERT_NE(fb.GetMultisampleFrameBufferName(), 0u);
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING),
            static_cast<GLint>(fb.GetMultisampleFrameBufferName()));
  EXPECT_EQ(testing::GetInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(testing::GetInteger(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
  EXPECT_EQ(testing::GetInteger(GL_DRAW_BUFFER2), GL_COLOR_ATTACHMENT2);
  EXPECT_EQ(testing::GetInteger(GL_DRAW_BUFFER3), GL_NONE);
  fb.SetUseMultisample(false);
  fb.Bind();
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING),
            static_cast<GLint>(fb.GetFrameBufferName()));
  fb.Unbind();
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING), 0);

  // Without multisampling asked for there is one frame buffer only.
  GlFrameBuffer single(renderer_, Description(16, 1, false, 0));
  EXPECT_EQ(single.GetMultisampleFrameBufferName(), 0u);
  single.Bind();
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING),
            static_cast<GLint>(single.GetFrameBufferName()));
  single.Unbind();
}

// Colour textures are the description's format and size, with levels
// 0 to 1 and layout 2; depth and stencil share one renderbuffer.
TEST_F(GlFrameBufferTest, AttachmentsFollowTheDescription) {
  FrameBufferDescription d = Description(20, 2, false, 1);
  d.height = 10.9f;  // truncated
  d.colorFormat = kPixelFormatBgra8888;
  d.stencil = true;
  native::testing::LogCapture logged;
  GlFrameBuffer fb(renderer_, d);
  for (bool multisample : {false, true}) {
    fb.SetUseMultisample(multisample);
    fb.Bind();
  }
  fb.Unbind();
  EXPECT_EQ(logged.Text(), "");  // both complete
  EXPECT_FALSE(fb.HasDepth());
  EXPECT_TRUE(fb.HasStencil());
  for (uint32_t i = 0; i < 2; ++i) {
    DeviceTexture* t = fb.GetColorTexture(i)->Get();
    EXPECT_EQ(t->GetFormat(), kPixelFormatBgra8888);
    EXPECT_EQ(t->GetWidth(), 20);
    EXPECT_EQ(t->GetHeight(), 10);
    EXPECT_EQ(t->GetMaxLevel(), 1u);
    EXPECT_EQ(t->GetLayout(), 2u);
    EXPECT_EQ(AttachmentName(fb.GetFrameBufferName(), GL_COLOR_ATTACHMENT0 + i),
              static_cast<GLint>(static_cast<GlTexture*>(t)->GetName()));
  }
  EXPECT_EQ(fb.GetColorTexture(2), nullptr);
  EXPECT_EQ(fb.GetColorTexture(7), nullptr);
  GLint depth = AttachmentName(fb.GetFrameBufferName(), GL_DEPTH_ATTACHMENT);
  EXPECT_GT(depth, 0);
  EXPECT_EQ(AttachmentName(fb.GetFrameBufferName(), GL_STENCIL_ATTACHMENT), depth);
  GLint msDepth = AttachmentName(fb.GetMultisampleFrameBufferName(), GL_DEPTH_ATTACHMENT);
  EXPECT_GT(msDepth, 0);
  EXPECT_NE(msDepth, depth);
  EXPECT_EQ(AttachmentName(fb.GetMultisampleFrameBufferName(), GL_STENCIL_ATTACHMENT), msDepth);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_GT(AttachmentName(fb.GetMultisampleFrameBufferName(), GL_COLOR_ATTACHMENT0 + i), 0);
  }
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING), 0);

  GlFrameBuffer plain(renderer_, Description(8, 1, false, 0));
  EXPECT_EQ(AttachmentName(plain.GetFrameBufferName(), GL_DEPTH_ATTACHMENT), 0);
}

// A format that cannot be rendered to leaves both frame buffers incomplete,
// which is reported when each is first bound; the object is still made.
TEST_F(GlFrameBufferTest, IncompleteFrameBufferIsReported) {
  FrameBufferDescription d = Description(8, 1, false, 1);
  d.colorFormat = kPixelFormatBc4;
  GlFrameBuffer fb(renderer_, d);
  native::testing::LogCapture logged;
  fb.SetUseMultisample(false);
  fb.Bind();
  std::string out = logged.Text();
  EXPECT_NE(out.find("## GlFrameBuffer::GlFrameBuffer - texture frame buffer 8x8 incomplete"),
            std::string::npos)
      << out;
  logged.Clear();
  fb.SetUseMultisample(true);
  fb.Bind();
  out = logged.Text();
  EXPECT_NE(out.find("## GlFrameBuffer::GlFrameBuffer - multisampled frame buffer 8x8 incomplete"),
            std::string::npos)
      << out;
  fb.Unbind();
  EXPECT_NE(fb.GetColorTexture(0), nullptr);
  while (gl::GetError() != GL_NO_ERROR) {
  }
}

// A new target is transparent black in every colour texture, sampled or
// read back, although its storage is made only at first use: whatever the
// GL texture held before (white, given to it here behind the texture's
// back, as a driver may hand out used memory) does not show. It is known
// to be blank until it is bound as render target.
TEST_F(GlFrameBufferTest, NewTargetsStartTransparentBlack) {
  const std::vector<Vertex> whole = {
      {-1, -1, 1, 1, 1, 1, 0, 0},
      {1, -1, 1, 1, 1, 1, 1, 0},
      {1, 1, 1, 1, 1, 1, 1, 1},
      {-1, 1, 1, 1, 1, 1, 0, 1},
  };
  const std::vector<uint8_t> black(32 * 32 * 4, 0);
  const std::vector<uint8_t> white(32 * 32 * 4, 255);
  auto texels = [](const TexturePtr& texture) {
    const uint8_t* p = texture->Get()->GetPixels();
    return std::vector<uint8_t>(p, p + 32 * 32 * 4);
  };
  renderer_->SetMultisampleEnabled(false);
  FrameBufferHolder holder =
      std::make_unique<GlFrameBuffer>(renderer_, Description(32, 2, true, 1));
  const float* blank = holder->GetBlankColor();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ((std::array<float, 4>{blank[0], blank[1], blank[2], blank[3]}),
            (std::array<float, 4>{0, 0, 0, 0}));
  for (uint32_t i = 0; i < 2; ++i) {
    gl::BindTexture(GL_TEXTURE_2D,
                    static_cast<GlTexture*>(holder->GetColorTexture(i)->Get())->GetName());
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
  }
  gl::BindTexture(GL_TEXTURE_2D, 0);

  // Texture 0 sampled over the whole of another target, texture 1 read.
  FrameBufferHolder probe =
      std::make_unique<GlFrameBuffer>(renderer_, Description(32, 1, false, 0));
  g_texture = holder->GetColorTexture(0);
  Render(probe, 32, whole, {0, 1, 2, 0, 2, 3});
  EXPECT_EQ(texels(probe->GetColorTexture(0)), black) << "sampled";
  EXPECT_EQ(texels(holder->GetColorTexture(1)), black) << "read back";

  // Drawn into: the drawing shows, and it is no longer blank.
  g_texture = white_;
  Render(holder, 32, whole, {0, 1, 2, 0, 2, 3});
  EXPECT_EQ(holder->GetBlankColor(), nullptr);
  EXPECT_EQ(texels(holder->GetColorTexture(0)), white);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A taken texture is detached and outlives the frame buffer.
TEST_F(GlFrameBufferTest, TakeColorTextureHandsItOver) {
  auto fb = std::make_unique<GlFrameBuffer>(renderer_, Description(8, 2, false, 1));
  TexturePtr kept = fb->GetColorTexture(1);
  TexturePtr taken = fb->TakeColorTexture(1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken, kept);
  kept.reset();
  EXPECT_EQ(IsFramebuffer(fb->GetFrameBufferName()), GL_TRUE);
  EXPECT_EQ(fb->GetColorTexture(1), nullptr);
  EXPECT_EQ(fb->TakeColorTexture(1), nullptr);
  EXPECT_EQ(AttachmentName(fb->GetFrameBufferName(), GL_COLOR_ATTACHMENT1), 0);
  EXPECT_EQ(testing::GetInteger(GL_FRAMEBUFFER_BINDING),
            static_cast<GLint>(fb->GetFrameBufferName()));

  GLuint other = static_cast<GlTexture*>(fb->GetColorTexture(0)->Get())->GetName();
  GLuint frameBuffer = fb->GetFrameBufferName();
  fb->Resolve();  // one attachment left empty: still no error
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  fb.reset();
  EXPECT_TRUE(taken->Get()->IsValid());
  EXPECT_EQ(gl::IsTexture(other), GL_FALSE);
  EXPECT_EQ(IsFramebuffer(frameBuffer), GL_FALSE);
}

}  // namespace
}  // namespace dav
