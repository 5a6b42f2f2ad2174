// The nine effect shader families on a real OpenGL context: every
// variant builds, the batch's program follows its textures and the second
// layer's combine mode, and each family computes its colour, fog and
// overglow mask.

#include "engine/effect/effectshaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/texturesetting.h"
#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/shaders/testsupport/quaddraw.h"
#include "engine/shaders/uniformsetters.h"

namespace dav::effect {
namespace {

using Rgba = std::array<float, 4>;
constexpr float kTolerance = 3.0f / 255.0f;
constexpr int kSize = 8;

// The effect vertex: position, colour and six coordinate pairs (76 bytes).
struct Vertex {
  float position[3];
  float color[4];
  float pairs[6][2];
};
static_assert(sizeof(Vertex) == 76);

// Texel centres of the two-texel test textures.
constexpr float kFirstTexel = 0.25f;
constexpr float kSecondTexel = 0.75f;

struct QuadInputs {
  Rgba color{1.0f, 0.5f, 1.0f, 1.0f};
  // The six pairs, equal on every vertex.
  float pairs[6][2] = {{kFirstTexel, 0.5f}, {kSecondTexel, 0.5f}, {1.0f, 0.0f},
                       {kFirstTexel, 0.5f}, {kSecondTexel, 0.5f}, {1.0f, 0.0f}};
};

std::vector<uint8_t> Bytes(const std::vector<Rgba>& texels) {
  std::vector<uint8_t> out;
  for (const Rgba& c : texels)
    for (float v : c) out.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
  return out;
}

class EffectShaderTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    InstallUniformSetters();
    FrameBufferDescription description;
    description.width = kSize;
    description.height = kSize;
    description.colorCount = 2;
    description.colorFormat = kPixelFormatRgba8888;
    target_ = renderer_->CreateFrameBuffer(description);
    ASSERT_NE(target_, nullptr);
    CreateEffectShaders();
  }
  void TearDown() override {
    DestroyEffectShaders();
    renderer_->SetRenderTarget(nullptr, 0);
    object_.reset();
    textures_.clear();
    geometry_.reset();
    target_.reset();
    SetUniformSetterTable(nullptr, 0);
    GlRendererTest::TearDown();
  }

  // A two-texel texture bound with `usage`: the layer's current frame is
  // the first texel, its next frame the second.
  void Bind(uint8_t usage, const Rgba& first, const Rgba& second) {
    const std::vector<uint8_t> pixels = Bytes({first, second});
    textures_.push_back(std::make_unique<Texture>(renderer_->CreateTexture(
        kPixelFormatRgba8888, 2, 1, pixels.data(), static_cast<uint32_t>(pixels.size()), 0, 0)));
    TextureSampler sampler;
    sampler.texture = textures_.back().get();
    sampler.usage = usage;
    object_->material.samplers.push_back(sampler);
  }

  void Draw(Shader* shader, const QuadInputs& in) {
    ASSERT_NE(shader, nullptr);
    ASSERT_FALSE(shader->Get()->IsBroken());
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Vertex vertices[6];
    for (int i = 0; i < 6; ++i) {
      Vertex& v = vertices[i];
      std::memset(&v, 0, sizeof v);
      v.position[0] = corners[i][0];
      v.position[1] = corners[i][1];
      std::memcpy(v.color, in.color.data(), sizeof v.color);
      std::memcpy(v.pairs, in.pairs, sizeof v.pairs);
    }
    VertexLayout layout;
    layout.AddAttribute(3, kVertexElementFloat, 0);
    layout.AddAttribute(4, kVertexElementFloat, 3);
    for (uint32_t k = 0; k < 6; ++k) layout.AddAttribute(2, kVertexElementFloat, 8 + k);
    ASSERT_EQ(layout.stride, sizeof(Vertex));
    geometry_ = std::make_unique<Geometry>();
    geometry_->Build(kPrimitiveTriangles, layout, vertices, 6, nullptr, 0, 0, renderer_);
    testing::ClearAndDrawQuad(renderer_, &target_, kSize, kSize, *geometry_, shader->Get(),
                              object_.get());
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  Rgba Centre(uint32_t index) {
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0 + index);
    const auto p = testing::ReadPixel(kSize / 2, kSize / 2);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }

  static void ExpectColor(const Rgba& actual, const Rgba& expected, const std::string& what) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual[c], expected[c], kTolerance)
          << what << " channel "
          << "rgba"[c] << " (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
          << actual[3] << ")";
  }

  FrameBufferHolder target_;
  std::unique_ptr<RenderObject> object_ = std::make_unique<RenderObject>();
  std::vector<std::unique_ptr<Texture>> textures_;
  std::unique_ptr<Geometry> geometry_;
};

TEST_F(EffectShaderTest, EveryVariantOfTheNineFamiliesBuilds) {
  const char* const names[] = {"EffectNoTextureShader",   "EffectDefaultShader",
                               "EffectAlphaShader",       "EffectAddShader",
                               "EffectSubShader",         "EffectInvertShader",
                               "EffectCrossFadeShader",   "EffectAlphaCompositeShader",
                               "EffectAlphaStencilShader"};
  for (int slot = 0; slot < static_cast<int>(EffectShaderSlot::kCount); ++slot) {
    BuiltinShader* family = GetEffectShader(static_cast<EffectShaderSlot>(slot));
    ASSERT_NE(family, nullptr);
    EXPECT_STREQ(family->GetName(), names[slot]);
    ASSERT_EQ(family->GetVertexCount(), 5u);
    ASSERT_EQ(family->GetFragmentCount(), 2u);
    for (uint32_t v = 0; v < 5; ++v)
      for (uint32_t f = 0; f < 2; ++f) {
        Shader* shader = family->GetShader(v, f);
        ASSERT_NE(shader, nullptr);
        EXPECT_FALSE(shader->Get()->IsBroken()) << names[slot] << " " << v << "/" << f;
      }
  }
}

TEST_F(EffectShaderTest, BatchProgramFollowsTexturesCombineModeAndFog) {
  using S = EffectShaderSlot;
  struct Case {
    int layers;
    int32_t combineMode;
    S slot;
  };
  const Case cases[] = {
      {0, 1, S::kNoTexture},    {1, 1, S::kDefault}, {2, 1, S::kAlpha},
      {2, 2, S::kAdd},          {2, 3, S::kSub},     {2, 4, S::kInvert},
      {2, 5, S::kAdd},          {2, 0, S::kAdd},     {2, 7, S::kAlphaComposite},
      {2, 8, S::kAlphaStencil}, {2, 9, S::kAdd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layers) + " layers, mode " + std::to_string(c.combineMode));
    TextureSetting setting;
    setting.m_combine_mode = c.combineMode;
    setting.m_layers.resize(static_cast<std::size_t>(c.layers));
    EXPECT_EQ(SlotForTextures(setting), c.slot);
    // The program is the family's entry for the fog variant pair.
    Shader* program = GetBatchProgram(setting, 1, 2);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, GetEffectShader(c.slot)->FindShader(3, 1));
  }
  // Fog off: variant (0, 0) whatever the mode; modes 0..3 rows 1..4; any
  // other mode row 0 with the fogging fragment.
  struct Fog {
    uint8_t enable, mode;
    uint32_t vertex, fragment;
  };
  const Fog fogs[] = {{0, 2, 0, 0}, {0, 9, 0, 0}, {1, 0, 1, 1}, {1, 1, 2, 1},
                      {1, 2, 3, 1}, {1, 3, 4, 1}, {1, 4, 0, 1}, {2, 0, 1, 1}};
  for (const Fog& f : fogs) {
    EXPECT_EQ(FogVertexVariant(f.enable, f.mode), f.vertex);
    EXPECT_EQ(FogFragmentVariant(f.enable), f.fragment);
  }
  using Getter = Shader* (*)(uint8_t, uint8_t);
  const std::pair<Getter, S> getters[] = {{GetNoTextureProgram, S::kNoTexture},
                                          {GetDefaultProgram, S::kDefault},
                                          {GetAlphaProgram, S::kAlpha},
                                          {GetAddProgram, S::kAdd},
                                          {GetSubProgram, S::kSub},
                                          {GetInvertProgram, S::kInvert},
                                          {GetAlphaCompositeProgram, S::kAlphaComposite},
                                          {GetAlphaStencilProgram, S::kAlphaStencil}};
  for (const auto& [getter, slot] : getters) {
    Shader* shader = getter(1, 0);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader, GetEffectShader(slot)->FindShader(1, 1));
    Shader* plain = getter(0, 3);
    EXPECT_EQ(plain, GetEffectShader(slot)->FindShader(0, 0));
  }
  DestroyEffectShaders();
  EXPECT_EQ(GetAddProgram(0, 0), nullptr) << "no program once the families are gone";
}

// Layer 1 (uAmbientTexture) = (0.6, 0.2, 0.4, 0.8), layer 2
// (uDiffuseTexture) = (0.2, 0.4, 0.1, 0.5), each as its current frame, and
// a vertex colour (1, 0.5, 1, 1). Results clamp to 0..1 in the target.
TEST_F(EffectShaderTest, EachFamilyCombinesItsLayers) {
  const Rgba t1{0.6f, 0.2f, 0.4f, 0.8f};
  const Rgba t2{0.2f, 0.4f, 0.1f, 0.5f};
  const Rgba other{0.0f, 1.0f, 1.0f, 1.0f};
  using S = EffectShaderSlot;
  struct Case {
    const char* name;
    S slot;
    int layers;
    Rgba expected;
  };
  const Case cases[] = {
      {"alpha", S::kAlpha, 2, {0.46f, 0.21f, 0.28f, 0.4f}},
      {"add", S::kAdd, 2, {0.5f, 0.25f, 0.3f, 0.5f}},
      {"sub", S::kSub, 2, {0.14f, 0.0f, 0.12f, 0.4f}},
      {"invert", S::kInvert, 2, {0.0f, 0.11f, 0.0f, 0.4f}},
      {"alpha composite", S::kAlphaComposite, 2, {0.64f, 0.14f, 0.42f, 1.0f}},
      {"alpha stencil", S::kAlphaStencil, 2, {0.3f, 0.05f, 0.2f, 0.4f}},
      {"default", S::kDefault, 1, {0.6f, 0.1f, 0.4f, 0.8f}},
  };
  for (const Case& c : cases) {
    object_ = std::make_unique<RenderObject>();
    Bind(kTextureUsageAmbient, t1, other);
    if (c.layers == 2) Bind(kTextureUsageDiffuse, t2, other);
    Draw(GetEffectShader(c.slot)->GetShader(0, 0), QuadInputs{});
    ExpectColor(Centre(0), c.expected, c.name);
  }
}

// The frames of a layer blend by the layer's weights; the cross-fade
// family blends two coordinates of one texture; without textures the
// colour is the vertex colour, premultiplied.
TEST_F(EffectShaderTest, FrameWeightsCrossFadeAndPremultipliedColour) {
  const Rgba a{0.8f, 0.4f, 0.0f, 1.0f};
  const Rgba b{0.0f, 0.4f, 0.8f, 0.6f};
  QuadInputs weighted;
  weighted.pairs[2][0] = 0.25f;
  weighted.pairs[2][1] = 0.75f;
  Bind(kTextureUsageAmbient, a, b);
  Draw(GetEffectShader(EffectShaderSlot::kDefault)->GetShader(0, 0), weighted);
  ExpectColor(Centre(0), {0.2f, 0.2f, 0.6f, 0.7f}, "default, frames 1:3");
  Draw(GetEffectShader(EffectShaderSlot::kCrossFade)->GetShader(0, 0), weighted);
  ExpectColor(Centre(0), {0.2f, 0.2f, 0.6f, 0.7f}, "cross-fade 1:3");

  // The add family's second layer blends its frames as well.
  object_ = std::make_unique<RenderObject>();
  Bind(kTextureUsageAmbient, {0, 0, 0, 1}, {0, 0, 0, 1});
  Bind(kTextureUsageDiffuse, a, b);
  QuadInputs second;
  second.pairs[5][0] = 0.5f;
  second.pairs[5][1] = 0.5f;
  second.color = {1, 1, 1, 1};
  Draw(GetEffectShader(EffectShaderSlot::kAdd)->GetShader(0, 0), second);
  ExpectColor(Centre(0), {0.4f, 0.4f, 0.4f, 0.8f}, "add, second layer 1:1");

  QuadInputs plain;
  plain.color = {1.0f, 0.5f, 0.5f, 0.5f};
  Draw(GetEffectShader(EffectShaderSlot::kNoTexture)->GetShader(0, 0), plain);
  ExpectColor(Centre(0), {0.5f, 0.25f, 0.25f, 0.5f}, "no texture");
}

// The quad's corners are sqrt(102) from the fog's own position.
TEST_F(EffectShaderTest, FogAndOverglow) {
  struct Case {
    const char* name;
    uint8_t mode;
    float start, end, density;
    Rgba expected;
  };
  const float d = std::sqrt(102.0f);
  const Case cases[] = {
      {"linear halfway", 0, 0.0f, 2.0f * d, 0.0f, {0.25f, 0.125f, 0.5f, 0.5f}},
      // An empty range is a step at its start, never a division by zero.
      {"linear, equal start and end before the vertex", 0, 5.0f, 5.0f, 0.0f, {0, 0, 0.5f, 0.5f}},
      {"linear, equal start and end beyond the vertex",
       0,
       20.0f,
       20.0f,
       0.0f,
       {0.5f, 0.25f, 0.5f, 0.5f}},
      // r = 0.75; the fog's own position inverts the amount: 0.25.
      {"exponential", 1, 0, 0, std::log(4.0f) / d, {0.375f, 0.1875f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    object_ = std::make_unique<RenderObject>();
    FogParameter fog;
    fog.enable = true;
    fog.mode = c.mode;
    fog.ignoreCamera = true;  // measured from its own position
    fog.position = {0.0f, 0.0f, -10.0f};
    fog.start = c.start;
    fog.end = c.end;
    fog.startDensity = 0.0f;
    fog.endDensity = 1.0f;
    fog.density = c.density;
    fog.startColor = {0.0f, 0.0f, 1.0f};
    fog.color = {0.0f, 0.0f, 1.0f};
    object_->SetFogParameter(fog);
    QuadInputs in;
    in.color = {1.0f, 0.5f, 1.0f, 0.5f};
    Draw(GetNoTextureProgram(1, c.mode), in);
    ExpectColor(Centre(0), c.expected, c.name);
    ExpectColor(Centre(1), {0, 0, 0, 0}, std::string(c.name) + ", translucent mask");
  }
  // Overglow off: an opaque fragment marks the mask; on: the colour.
  object_ = std::make_unique<RenderObject>();
  QuadInputs opaque;
  opaque.color = {0.4f, 0.2f, 0.6f, 1.0f};
  Draw(GetNoTextureProgram(0, 0), opaque);
  ExpectColor(Centre(1), {0, 0, 0, 1}, "opaque, overglow off");
  object_->SetOverglowParameter(OverglowParameter{true});
  Draw(GetNoTextureProgram(0, 0), opaque);
  ExpectColor(Centre(1), {0.4f, 0.2f, 0.6f, 1.0f}, "overglow on");
}

}  // namespace
}  // namespace dav::effect
