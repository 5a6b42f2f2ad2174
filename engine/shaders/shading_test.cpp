// Pixel tests of the built-in families: a quad drawn over a small frame
// buffer with two colour targets through the real device, read back and
// compared with the documented shading.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/testsupport/quaddraw.h"
#include "engine/shaders/uniformsetters.h"

namespace dav {
namespace {

using Rgba = std::array<float, 4>;

constexpr float kTolerance = 3.0f / 255.0f;
constexpr int kSize = 8;

struct Vertex {
  float position[3];
  float normal[3];
  float color[4];
  float uv[2];
  float uv1[2];
  uint32_t packedColor;
  float tangent[3];
  float binormal[3];
};

// What varies per vertex of the test quad.
struct QuadInputs {
  Rgba color{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
  float rate = 0.0f;  // second coordinate set x (sprite-animation mixing rate)
  uint32_t packedColor = 0xFFFFFFFFu;
};

Rgba Premultiplied(float r, float g, float b, float a) { return {r * a, g * a, b * a, a}; }

std::vector<uint8_t> Bytes(const Rgba& c) {
  std::vector<uint8_t> out;
  for (float v : c) out.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
  return out;
}

class ShadingTest : public testing::GlRendererTest {
 public:
  static std::unique_ptr<RenderObject> NewObject() {
    auto object = std::make_unique<RenderObject>();
    object->material.ambient = {1.0f, 1.0f, 1.0f};
    object->material.alpha = 1.0f;
    return object;
  }
  // The case tables' setups call these.
  Texture* BindColor(uint8_t usage, const Rgba& color) {
    return BindPixels(usage, Bytes(color), 1);
  }
  Texture* BindPixels(uint8_t usage, const std::vector<uint8_t>& pixels, uint32_t width,
                      uint32_t format = kPixelFormatRgba8888);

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
  }
  void TearDown() override {
    renderer_->SetRenderTarget(nullptr, 0);
    renderer_->SetCamera(nullptr);
    renderer_->SetLights({});
    object_->material.samplers.clear();
    textures_.clear();
    geometry_.reset();
    target_.reset();
    SetUniformSetterTable(nullptr, 0);
    SetMaterialSamplerSource(nullptr);
    GlRendererTest::TearDown();
  }

  // Draws the quad (-1..1 in x and y at z 0) with the program and returns
  // the average of the four centre pixels of target `index`.
  void Draw(Shader* shader, const QuadInputs& in = {}) {
    ASSERT_NE(shader, nullptr);
    ASSERT_FALSE(shader->Get()->IsBroken());
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Vertex vertices[6];
    for (int i = 0; i < 6; ++i) {
      Vertex& v = vertices[i];
      std::memset(&v, 0, sizeof(v));
      v.position[0] = corners[i][0];
      v.position[1] = corners[i][1];
      std::memcpy(v.normal, in.normal.data(), sizeof(v.normal));
      std::memcpy(v.color, in.color.data(), sizeof(v.color));
      v.uv[0] = (corners[i][0] + 1.0f) / 2.0f;
      v.uv[1] = (corners[i][1] + 1.0f) / 2.0f;
      v.uv1[0] = in.rate;
      v.packedColor = in.packedColor;
      v.tangent[0] = 1.0f;
      v.binormal[1] = 1.0f;
    }
    VertexLayout layout;
    layout.AddAttribute(3, kVertexElementFloat, 0);
    layout.AddAttribute(3, kVertexElementFloat, 2);
    layout.AddAttribute(4, kVertexElementFloat, 3);
    layout.AddAttribute(2, kVertexElementFloat, 8);
    layout.AddAttribute(2, kVertexElementFloat, 9);
    layout.AddAttribute(1, kVertexElementFloat, 6);
    layout.AddAttribute(3, kVertexElementFloat, kVertexSemanticTangent);
    layout.AddAttribute(3, kVertexElementFloat, kVertexSemanticBinormal);
    ASSERT_EQ(layout.stride, sizeof(Vertex));
    geometry_ = std::make_unique<Geometry>();
    geometry_->Build(kPrimitiveTriangles, layout, vertices, 6, nullptr, 0, 0, renderer_);

    testing::ClearAndDrawQuad(renderer_, &target_, kSize, kSize, *geometry_, shader->Get(),
                              object_.get());
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  Rgba Centre(uint32_t index) {
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0 + index);
    Rgba sum{};
    for (int y : {kSize / 2 - 1, kSize / 2}) {
      for (int x : {kSize / 2 - 1, kSize / 2}) {
        const auto p = testing::ReadPixel(x, y);
        for (int c = 0; c < 4; ++c) sum[c] += p[c] / 255.0f / 4.0f;
      }
    }
    return sum;
  }
  Rgba Pixel(uint32_t index, int x, int y) {
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0 + index);
    const auto p = testing::ReadPixel(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }

  static void ExpectColor(const Rgba& actual, const Rgba& expected, const std::string& what,
                          float tolerance = kTolerance) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual[c], expected[c], tolerance)
          << what << " channel "
          << "rgba"[c] << "\n  actual (" << actual[0] << ", " << actual[1] << ", " << actual[2]
          << ", " << actual[3] << ")";
    }
  }

  FrameBufferHolder target_;
  // Replaced by a fresh object per case: assignment keeps some blocks.
  std::unique_ptr<RenderObject> object_ = NewObject();
  std::vector<std::unique_ptr<Texture>> textures_;
  std::unique_ptr<Geometry> geometry_;
};

// A texture of one row of pixels bound to the object's material with
// `usage`.
Texture* ShadingTest::BindPixels(uint8_t usage, const std::vector<uint8_t>& pixels, uint32_t width,
                                 uint32_t format) {
  textures_.push_back(std::make_unique<Texture>(renderer_->CreateTexture(
      format, width, 1, pixels.data(), static_cast<uint32_t>(pixels.size()), 0, 0)));
  TextureSampler sampler;
  sampler.texture = textures_.back().get();
  sampler.usage = usage;
  object_->material.samplers.push_back(sampler);
  return textures_.back().get();
}

// Channels rotated: (r, g, b, a) x M = (g, b, r, a). Not symmetric, so an
// upload in the wrong orientation shows.
math::Matrix4x4 RotateChannels() {
  return math::Matrix4x4::FromRows({0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1});
}

TEST_F(ShadingTest, VertexColourModesTintAndColourMatrix) {
  // Texture c and vertex colour vc, both premultiplied.
  const Rgba c{0.4f, 0.2f, 0.6f, 0.8f};
  const Rgba vc{0.2f, 0.4f, 0.1f, 0.5f};
  struct Case {
    const char* name;
    uint8_t colourMode;
    bool tint;
    bool colourMatrix;
    Rgba expected;
  };
  const Case cases[] = {
      {"mode 0: vertex colour over", 0, false, false, {0.36f, 0.42f, 0.38f, 0.8f}},
      {"mode 1: multiply", 1, false, false, {0.08f, 0.08f, 0.06f, 0.8f}},
      {"mode 2: add", 2, false, false, {0.56f, 0.52f, 0.68f, 0.8f}},
      {"mode 3: subtract", 3, false, false, {0.24f, 0.0f, 0.52f, 0.8f}},
      {"mode 4: multiply all four", 4, false, false, {0.08f, 0.08f, 0.06f, 0.4f}},
      {"mode 5: vertex colour ignored", 5, false, false, {0.4f, 0.2f, 0.6f, 0.8f}},
      {"material tint", 5, true, false, {0.2f, 0.2f, 0.15f, 0.4f}},
      {"colour matrix", 5, false, true, {0.2f, 0.6f, 0.4f, 0.8f}},
  };
  BindColor(kTextureUsageDiffuse, c);
  TextureShader family;
  for (const Case& k : cases) {
    // The untinted variants must ignore this material colour.
    object_->material.ambient = {0.5f, 1.0f, 0.25f};
    object_->material.alpha = 0.5f;
    object_->SetColorMatrix(k.colourMatrix ? RotateChannels() : math::Matrix4x4::Identity());
    Draw(family.GetShader(
             TextureShader::GetVertexIndex(false, 0),
             TextureShader::GetFragmentIndex(k.tint, false, k.colourMode, k.colourMatrix, false)),
         {vc});
    ExpectColor(Centre(0), k.expected, k.name);
  }
}

TEST_F(ShadingTest, FogKinds) {
  // The quad's corners are all sqrt(102) from the fog's own position, so
  // the per-vertex fog is the same over the whole quad.
  const float d = std::sqrt(102.0f);
  const Rgba c{0.2f, 0.4f, 0.6f, 1.0f};
  struct Case {
    const char* name;
    bool enable;
    uint8_t kind;
    std::function<void(FogParameter&)> setup;
    Rgba expected;
  };
  const Case cases[] = {
      {"off", false, 0, [](FogParameter&) {}, c},
      {"linear, halfway",
       true,
       0,
       [&](FogParameter& f) {
         f.start = 0.0f;
         f.end = 2.0f * d;
         f.startDensity = 0.0f;
         f.endDensity = 1.0f;
       },
       // factor 0.5 towards mix(red, blue, 0.5)
       {0.35f, 0.2f, 0.55f, 1.0f}},
      {"exponential, own position inverts",
       true,
       1,
       [&](FogParameter& f) { f.density = std::log(4.0f) / d; },
       // r = 0.75, factor = r + (1 - 2r) = 0.25, colour mix(red, blue, 0.75)
       {0.2125f, 0.3f, 0.6375f, 1.0f}},
      {"exponential squared",
       true,
       2,
       [&](FogParameter& f) { f.density = std::sqrt(std::log(4.0f)) / d; },
       {0.2125f, 0.3f, 0.6375f, 1.0f}},
      {"linear with middle, before the middle",
       true,
       3,
       [&](FogParameter& f) {
         f.start = 0.0f;
         f.middle = 2.0f * d;
         f.end = 4.0f * d;
         f.startDensity = 0.0f;
         f.middleDensity = 0.8f;
       },
       // factor 0.4 towards mix(red, green, 0.5)
       {0.32f, 0.44f, 0.36f, 1.0f}},
      {"linear with middle, after the middle",
       true,
       3,
       [&](FogParameter& f) {
         f.start = 0.0f;
         f.middle = 0.5f * d;
         f.end = 1.5f * d;
         f.middleDensity = 0.8f;
         f.endDensity = 1.0f;
       },
       // factor 0.9 towards mix(green, blue, 0.5)
       {0.02f, 0.49f, 0.51f, 1.0f}},
      {"unknown kind: no fog row", true, 7, [](FogParameter& f) { f.endDensity = 1.0f; }, c},
  };
  BindColor(kTextureUsageDiffuse, c);
  TextureShader family;
  for (const Case& k : cases) {
    FogParameter fog;
    fog.enable = k.enable;
    fog.mode = k.kind;
    fog.ignoreCamera = true;
    fog.position = {0.0f, 0.0f, -10.0f};
    fog.startColor = {1.0f, 0.0f, 0.0f};
    fog.middleColor = {0.0f, 1.0f, 0.0f};
    fog.color = {0.0f, 0.0f, 1.0f};
    k.setup(fog);
    object_->SetFogParameter(fog);
    const FogParameter& f = object_->GetFogParameter();
    Draw(family.GetShader(TextureShader::GetVertexIndex(f.enable, f.mode),
                          TextureShader::GetFragmentIndex(false, f.enable, 5, false, false)));
    ExpectColor(Centre(0), k.expected, k.name);
  }
}

TEST_F(ShadingTest, OverglowMask) {
  struct Case {
    const char* name;
    float alpha;
    bool overglow;
    Rgba mask;
  };
  const Case cases[] = {
      {"opaque, overglow off", 1.0f, false, {0, 0, 0, 1}},
      {"translucent, overglow off", 0.8f, false, {0, 0, 0, 0}},
      {"overglow on: the colour", 0.8f, true, {0.32f, 0.16f, 0.48f, 0.8f}},
  };
  TextureShader family;
  for (const Case& k : cases) {
    object_->material.samplers.clear();
    BindColor(kTextureUsageDiffuse, Premultiplied(0.4f, 0.2f, 0.6f, k.alpha));
    object_->SetOverglowParameter(OverglowParameter{k.overglow});
    Draw(family.GetShader(0, TextureShader::GetFragmentIndex(false, false, 5, false, false)));
    ExpectColor(Centre(0), Premultiplied(0.4f, 0.2f, 0.6f, k.alpha), k.name);
    ExpectColor(Centre(1), k.mask, k.name);
  }
  // Families without the mask write zero there, overglow or not.
  FullScreenQuadShader quad;
  Draw(quad.GetShader(0, FullScreenQuadShader::GetFragmentIndex(0, 5, false, false)));
  ExpectColor(Centre(1), {0, 0, 0, 0}, "full-screen quad");
}

// Lighting cases, each drawn with per-vertex and per-pixel lighting. The
// camera looks straight at the quad (orthographic, from z = 100, far
// enough for the direction to the eye to be nearly the same at every
// vertex, so both families agree); the
// material is ambient 0.2, diffuse (0.5, 0.25, 0.75), specular 0.2 with
// shininess 16.
TEST_F(ShadingTest, LightingFamilies) {
  Camera camera;
  camera.projection = Camera::kOrthographic;
  camera.position = {0.0f, 0.0f, 100.0f};
  renderer_->SetCamera(&camera);
  const float cos60 = 0.5f;
  const float sin60 = std::sqrt(3.0f) / 2.0f;

  struct Scene {
    std::vector<std::unique_ptr<Light>> lights;
    QuadInputs quad;
    bool specular = false;
    bool emptyFirstSlot = false;  // the lights start in the second slot
  };
  auto light = [](Scene& s, int32_t type, math::Vector3 direction, math::Vector3 position = {}) {
    auto l = std::make_unique<Light>();
    l->type = type;
    l->direction = direction;
    l->position = position;
    s.lights.push_back(std::move(l));
    return s.lights.back().get();
  };
  struct Case {
    const char* name;
    std::function<void(Scene&, RenderObject&, ShadingTest&)> setup;
    Rgba expected;
  };
  const math::Vector3 down{0.0f, 0.0f, -1.0f};  // towards the quad
  const Case cases[] = {
      {"no light", [](Scene&, RenderObject&, ShadingTest&) {}, {0, 0, 0, 1}},
      {"ambient light",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         light(s, Light::kAmbient, down)->color = {0.5f, 0.5f, 0.5f};
       },
       {0.1f, 0.1f, 0.1f, 1}},
      {"directional, head on",
       [&](Scene& s, RenderObject&, ShadingTest&) { light(s, Light::kDirectional, down); },
       {0.5f, 0.25f, 0.75f, 1}},
      {"directional after an empty slot",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         s.emptyFirstSlot = true;
         light(s, Light::kDirectional, down);
       },
       {0.5f, 0.25f, 0.75f, 1}},
      {"directional at 60 degrees",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         light(s, Light::kDirectional, {0.0f, -sin60, -cos60});
       },
       {0.25f, 0.125f, 0.375f, 1}},
      {"directional from behind",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         light(s, Light::kDirectional, {0.0f, 0.0f, 1.0f});
       },
       {0, 0, 0, 1}},
      {"point light, linear decay past the decay start",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         // distance 100, decay start 40: k = 1.5, attenuation 1 / 2.5
         light(s, Light::kPoint, down, {0.0f, 0.0f, 100.0f})->linearAttenuation = 1.0f;
       },
       {0.2f, 0.1f, 0.3f, 1}},
      {"point light, halfway through the far attenuation",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         Light* l = light(s, Light::kPoint, down, {0.0f, 0.0f, 100.0f});
         l->useFarAttenuation = true;
         l->farAttenuationStart = 50.0f;
         l->farAttenuationEnd = 150.0f;
       },
       {0.25f, 0.125f, 0.375f, 1}},
      {"spot light inside its cone",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         Light* l = light(s, Light::kSpot, down, {0.0f, 0.0f, 100.0f});
         l->innerConeAngle = 0.5f;
         l->outerConeAngle = 1.0f;
       },
       {0.5f, 0.25f, 0.75f, 1}},
      {"spot light turned away",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         Light* l = light(s, Light::kSpot, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 100.0f});
         l->innerConeAngle = 0.5f;
         l->outerConeAngle = 1.0f;
       },
       {0, 0, 0, 1}},
      {"specular highlight",
       [&](Scene& s, RenderObject&, ShadingTest&) {
         light(s, Light::kDirectional, down);
         s.specular = true;
       },
       {0.7f, 0.45f, 0.95f, 1}},
      {"specular by the Cook-Torrance term (shininess 0.5)",
       [&](Scene& s, RenderObject& o, ShadingTest&) {
         light(s, Light::kDirectional, down);
         s.specular = true;
         // Everything aligned: F = 0.5, D = 8 / (2 pi), G = 1, term =
         // F D G / pi = 0.2026, times the specular colour 0.2.
         o.material.shininess = 0.5f;
       },
       {0.5405f, 0.2905f, 0.7905f, 1}},
      {"rim light",
       [&](Scene& s, RenderObject& o, ShadingTest&) {
         s.quad.normal = {0.0f, sin60, cos60};  // N.V = 0.5
         RimLightParameter rim;
         rim.enable = true;
         rim.attenuation = 2.0f;
         rim.color = {1.0f, 0.5f, 0.0f};
         rim.intensity = 1.0f;
         o.SetRimLightParameter(rim);
       },
       {0.25f, 0.125f, 0.0f, 1}},
      {"hemisphere light",
       [&](Scene&, RenderObject& o, ShadingTest&) {
         HemisphereLightParameter h;
         h.enable = true;
         h.skyColor = {1.0f, 0.0f, 0.0f};
         h.skyIntensity = 1.0f;
         h.groundColor = {0.0f, 0.0f, 1.0f};
         h.groundIntensity = 0.5f;
         o.SetHemisphereLightParameter(h);
       },
       {0.5f, 0.0f, 0.25f, 1}},
      {"diffuse texture",
       [&](Scene& s, RenderObject&, ShadingTest& t) {
         light(s, Light::kDirectional, down);
         t.BindColor(kTextureUsageDiffuse, {0.4f, 0.8f, 0.2f, 1.0f});
       },
       {0.4f, 0.8f, 0.2f, 1}},
      {"transparency texture",
       [&](Scene& s, RenderObject&, ShadingTest& t) {
         light(s, Light::kDirectional, down);
         t.BindColor(kTextureUsageTransparent, {0.5f, 0.0f, 0.0f, 1.0f});
       },
       {0.25f, 0.125f, 0.375f, 0.5f}},
      {"emissive texture",
       [&](Scene&, RenderObject&, ShadingTest& t) {
         t.BindColor(kTextureUsageEmissive, {0.1f, 0.2f, 0.3f, 1.0f});
       },
       {0.1f, 0.2f, 0.3f, 1}},
      {"linear fog",
       [&](Scene&, RenderObject& o, ShadingTest&) {
         FogParameter fog;
         fog.enable = true;
         fog.mode = 0;
         fog.ignoreCamera = true;
         fog.position = {0.0f, 0.0f, -10.0f};
         fog.start = 0.0f;
         fog.end = 20.0f;
         fog.startDensity = 0.0f;
         fog.endDensity = 1.0f;
         o.SetFogParameter(fog);
       },
       {0.5f, 0.5f, 0.5f, 1}},
      {"colour matrix",
       [&](Scene& s, RenderObject& o, ShadingTest&) {
         light(s, Light::kDirectional, down);
         o.SetColorMatrix(RotateChannels());
       },
       {0.25f, 0.75f, 0.5f, 1}},
  };

  VertexLightingShader vertexLit;
  FragmentLightingShader pixelLit;
  for (const Case& k : cases) {
    for (bool perPixel : {false, true}) {
      const std::string name = std::string(k.name) + (perPixel ? " (per pixel)" : " (per vertex)");
      object_ = NewObject();
      object_->material.ambient = {0.2f, 0.2f, 0.2f};
      object_->material.diffuse = {0.5f, 0.25f, 0.75f};
      object_->material.specular = {0.2f, 0.2f, 0.2f};
      object_->material.emission = {0.0f, 0.0f, 0.0f};
      object_->material.shininess = 16.0f;
      textures_.clear();
      Scene scene;
      k.setup(scene, *object_, *this);
      std::vector<Light*> lights;
      if (scene.emptyFirstSlot) lights.push_back(nullptr);
      for (auto& l : scene.lights) lights.push_back(l.get());
      renderer_->SetLights(lights);
      renderer_->SetSpecularEnabled(scene.specular);
      Shader* shader = nullptr;
      if (perPixel) {
        shader = pixelLit.GetShader(FragmentLightingShader::GetVertexIndex(false),
                                    FragmentLightingShader::GetFragmentIndex(false));
      } else {
        const FogParameter& fog = object_->GetFogParameter();
        auto has = [&](uint8_t usage) {
          return RenderObject::FindTextureBinding(object_->material, usage) != nullptr;
        };
        shader = vertexLit.GetShader(
            VertexLightingShader::GetVertexIndex(object_->GetHemisphereLightParameter().enable,
                                                 object_->GetRimLightParameter().enable,
                                                 scene.specular, false, fog.enable, fog.mode),
            VertexLightingShader::GetFragmentIndex(
                fog.enable,
                !math::Matrix4x4::Equals(object_->GetColorMatrix(), math::Matrix4x4::Identity()),
                false, has(kTextureUsageTransparent), has(kTextureUsageEmissive),
                has(kTextureUsageAmbient), has(kTextureUsageSpecular), has(kTextureUsageDiffuse1),
                has(kTextureUsageDiffuse)));
      }
      Draw(shader, scene.quad);
      ExpectColor(Centre(0), k.expected, name);
    }
  }
}

TEST_F(ShadingTest, NormalMapTiltsThePerPixelNormal) {
  Camera camera;
  camera.projection = Camera::kOrthographic;
  camera.position = {0.0f, 0.0f, 10.0f};
  renderer_->SetCamera(&camera);
  Light light;
  light.type = Light::kDirectional;
  renderer_->SetLights({&light});
  renderer_->SetSpecularEnabled(false);
  object_->material.ambient = {0.0f, 0.0f, 0.0f};
  object_->material.diffuse = {1.0f, 1.0f, 1.0f};
  // Tangent-space normal (0, 0.6, 0.8): N.L drops to 0.8.
  BindPixels(kTextureUsageNormal, {128, 204, 230, 255}, 1);
  FragmentLightingShader family;
  Shader* shader = family.GetShader(0, 0);
  Draw(shader);
  ExpectColor(Centre(0), {0.8f, 0.8f, 0.8f, 1}, "normal mapped");
  renderer_->SetNormalMappingEnabled(false);
  Draw(shader);
  ExpectColor(Centre(0), {1, 1, 1, 1}, "normal mapping off");
}

// The per-pixel family draws each combination of its switches with a
// program of its own: a switch turned on after a draw without it, and off
// again, shows on the same entry whichever way round the draws come.
TEST_F(ShadingTest, PerPixelLightingFollowsEachSwitchBothWays) {
  Camera camera;
  camera.projection = Camera::kOrthographic;
  camera.position = {0.0f, 0.0f, 100.0f};
  renderer_->SetCamera(&camera);
  const math::Vector3 down{0.0f, 0.0f, -1.0f};
  Light directional;
  directional.type = Light::kDirectional;
  directional.direction = down;
  Light point;
  point.type = Light::kPoint;
  point.direction = down;
  point.position = {0.0f, 0.0f, 100.0f};
  point.linearAttenuation = 1.0f;
  Light ambient;
  ambient.type = Light::kAmbient;
  ambient.color = {0.5f, 0.5f, 0.5f};
  auto fog = [](bool enable, uint8_t mode) {
    FogParameter f;
    f.enable = enable;
    f.mode = mode;
    f.ignoreCamera = true;
    f.position = {0.0f, 0.0f, -10.0f};
    f.end = 20.0f;
    f.density = 0.05f;
    return f;
  };
  struct Case {
    const char* name;
    std::function<void(bool on)> apply;
  };
  const Case cases[] = {
      {"specular", [&](bool on) { renderer_->SetSpecularEnabled(on); }},
      {"Cook-Torrance specular (shininess below 1)",
       [&](bool on) {
         renderer_->SetSpecularEnabled(true);
         object_->material.shininess = on ? 0.5f : 16.0f;
       }},
      {"a point light instead of a directional one",
       [&](bool on) { renderer_->SetLights({on ? &point : &directional}); }},
      {"a second light",
       [&](bool on) {
         std::vector<Light*> lights{&directional};
         if (on) lights.push_back(&ambient);
         renderer_->SetLights(lights);
       }},
      {"linear fog", [&](bool on) { object_->SetFogParameter(fog(on, 0)); }},
      {"exponential instead of linear fog",
       [&](bool on) { object_->SetFogParameter(fog(true, on ? 1 : 0)); }},
      {"rim light",
       [&](bool on) {
         RimLightParameter rim;
         rim.enable = on;
         rim.attenuation = 0.0f;  // the same at every angle
         rim.color = {1.0f, 0.5f, 0.0f};
         rim.intensity = 1.0f;
         object_->SetRimLightParameter(rim);
       }},
      {"hemisphere light",
       [&](bool on) {
         HemisphereLightParameter h;
         h.enable = on;
         h.skyColor = {1.0f, 0.0f, 0.0f};
         h.skyIntensity = 1.0f;
         object_->SetHemisphereLightParameter(h);
       }},
      {"emissive texture",
       [&](bool on) {
         if (on) BindColor(kTextureUsageEmissive, {0.1f, 0.2f, 0.3f, 1.0f});
       }},
      {"normal map",
       [&](bool on) {
         BindPixels(kTextureUsageNormal, {128, 204, 230, 255}, 1);
         renderer_->SetNormalMappingEnabled(on);
       }},
      {"overglow", [&](bool on) { object_->SetOverglowParameter(OverglowParameter{on}); }},
  };
  constexpr float kSame = 0.5f / 255.0f;
  using Targets = std::array<Rgba, 2>;
  for (const Case& k : cases) {
    // [on] = both targets' centres, from a family whose first draw has the
    // switch on (onFirst) or off; the third draw repeats the first.
    auto run = [&](bool onFirst) {
      FragmentLightingShader family;
      Shader* shader = family.GetShader(0, 0);
      std::array<Targets, 2> seen{};
      for (int step = 0; step < 3; ++step) {
        const bool on = (step % 2 == 0) == onFirst;
        object_ = NewObject();
        object_->material.ambient = {0.2f, 0.2f, 0.2f};
        object_->material.diffuse = {0.5f, 0.25f, 0.75f};
        object_->material.specular = {0.2f, 0.2f, 0.2f};
        object_->material.shininess = 16.0f;
        textures_.clear();
        renderer_->SetLights({&directional});
        renderer_->SetSpecularEnabled(false);
        renderer_->SetNormalMappingEnabled(true);
        k.apply(on);
        Draw(shader);
        const Targets drawn{Centre(0), Centre(1)};
        const std::string what =
            std::string(k.name) + (on ? " on" : " off") + (onFirst ? ", on first" : ", off first");
        if (step < 2) {
          seen[on] = drawn;
        } else {
          for (int t = 0; t < 2; ++t)
            ExpectColor(drawn[t], seen[on][t], what + ", drawn again, target " + std::to_string(t),
                        kSame);
        }
      }
      return seen;
    };
    const std::array<Targets, 2> offFirst = run(false);
    const std::array<Targets, 2> onFirst = run(true);
    float shown = 0.0f;
    for (int on = 0; on < 2; ++on) {
      for (int t = 0; t < 2; ++t) {
        ExpectColor(offFirst[on][t], onFirst[on][t],
                    std::string(k.name) + (on ? " on" : " off") + ", both orders, target " +
                        std::to_string(t),
                    kSame);
        for (int c = 0; c < 4; ++c)
          shown = std::max(shown, std::abs(offFirst[1][t][c] - offFirst[0][t][c]));
      }
    }
    EXPECT_GT(shown, 2.0f / 255.0f) << k.name << " changes nothing";
  }
  renderer_->SetNormalMappingEnabled(true);
}

// One draw per family through its documented shading.
TEST_F(ShadingTest, EachFamilyDrawsItsColour) {
  const Rgba texel{0.4f, 0.2f, 0.6f, 0.8f};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<BuiltinShader>()> make;
    uint32_t vertex;
    uint32_t fragment;
    std::function<void(ShadingTest&, RenderObject&, QuadInputs&)> setup;
    Rgba expected;
  };
  const Case cases[] = {
      {"ClearShader",
       [] { return std::make_unique<ClearShader>(); },
       0,
       0,
       [](ShadingTest&, RenderObject& o, QuadInputs&) {
         o.material.ambient = {0.1f, 0.2f, 0.3f};
         o.material.alpha = 0.4f;
       },
       {0.1f, 0.2f, 0.3f, 0.4f}},
      {"SimpleShader with colour matrix",
       [] { return std::make_unique<SimpleShader>(); },
       0,
       SimpleShader::GetFragmentIndex(true, false),
       [](ShadingTest&, RenderObject& o, QuadInputs&) {
         o.material.ambient = {0.1f, 0.2f, 0.3f};
         o.SetColorMatrix(RotateChannels());
       },
       {0.2f, 0.3f, 0.1f, 1.0f}},
      {"VertexColorShader",
       [] { return std::make_unique<VertexColorShader>(); },
       0,
       0,
       [](ShadingTest&, RenderObject& o, QuadInputs& q) {
         o.material.ambient = {0.5f, 0.5f, 0.5f};
         q.color = {0.2f, 0.4f, 0.6f, 0.8f};
       },
       {0.1f, 0.2f, 0.3f, 0.8f}},
      {"FullScreenRectShader",
       [] { return std::make_unique<FullScreenRectShader>(); },
       0,
       0,
       [](ShadingTest&, RenderObject& o, QuadInputs& q) {
         o.material.alpha = 0.5f;
         q.color = {0.2f, 0.4f, 0.6f, 0.8f};
       },
       {0.2f, 0.4f, 0.6f, 0.4f}},
      {"FullScreenQuadShader, times transparency alpha",
       [] { return std::make_unique<FullScreenQuadShader>(); },
       0,
       FullScreenQuadShader::GetFragmentIndex(1, 5, false, false),
       [&](ShadingTest& t, RenderObject&, QuadInputs&) {
         t.BindColor(kTextureUsageDiffuse, texel);
         t.BindColor(kTextureUsageTransparent, {0, 0, 0, 0.25f});
       },
       {0.1f, 0.05f, 0.15f, 0.2f}},
      {"FullScreenQuadShader, times one minus transparency alpha",
       [] { return std::make_unique<FullScreenQuadShader>(); },
       0,
       FullScreenQuadShader::GetFragmentIndex(2, 5, false, false),
       [&](ShadingTest& t, RenderObject&, QuadInputs&) {
         t.BindColor(kTextureUsageDiffuse, texel);
         t.BindColor(kTextureUsageTransparent, {0, 0, 0, 0.25f});
       },
       {0.3f, 0.15f, 0.45f, 0.6f}},
      {"AlphaTextureShader",
       [] { return std::make_unique<AlphaTextureShader>(); },
       0,
       AlphaTextureShader::GetFragmentIndex(5, false, false),
       [&](ShadingTest& t, RenderObject&, QuadInputs&) {
         t.BindColor(kTextureUsageDiffuse, texel);
         t.BindColor(kTextureUsageTransparent, {0.5f, 0, 0, 1});
       },
       {0.2f, 0.1f, 0.3f, 0.4f}},
      {"IndexedTextureShader",
       [] { return std::make_unique<IndexedTextureShader>(); },
       0,
       IndexedTextureShader::GetFragmentIndex(5, false, false),
       [&](ShadingTest& t, RenderObject& o, QuadInputs&) {
         t.BindPixels(kTextureUsageDiffuse, {2, 0, 0, 255}, 1);  // index 2
         const std::vector<uint8_t> palette = {255, 0,   0,   255, 0, 255, 0,   255,
                                               51,  102, 153, 204, 0, 0,   255, 255};
         o.material.palette = t.BindPixels(kTextureUsagePalette, palette, 4);
       },
       {0.2f, 0.4f, 0.6f, 0.8f}},
      {"Y_UV420P2Shader",
       [] { return std::make_unique<Y_UV420P2Shader>(); },
       0,
       Y_UV420P2Shader::GetFragmentIndex(false, 5, false, false),
       [](ShadingTest& t, RenderObject&, QuadInputs&) {
         // Studio-range red.
         t.BindPixels(kTextureUsageYuvY, {81, 0, 0, 255}, 1);
         t.BindPixels(kTextureUsageYuvUV, {90, 240, 0, 255}, 1);
       },
       {1.0f, 0.0f, 0.0f, 1.0f}},
      {"Y_U_V420P3Shader with transparency",
       [] { return std::make_unique<Y_U_V420P3Shader>(); },
       0,
       Y_U_V420P3Shader::GetFragmentIndex(true, 5, false, false),
       [](ShadingTest& t, RenderObject&, QuadInputs&) {
         // Mid grey: luma 16 + 110 of 219.
         t.BindPixels(kTextureUsageYuvY, {126, 0, 0, 255}, 1);
         t.BindPixels(kTextureUsageYuvU, {128}, 1, kPixelFormatLuminance8);
         t.BindPixels(kTextureUsageYuvV, {128}, 1, kPixelFormatLuminance8);
         t.BindPixels(kTextureUsageTransparent, {128, 0, 0, 255}, 1);
       },
       // Premultiplied by the plane's alpha, as the 2-D blend expects.
       {0.2521f, 0.2521f, 0.2521f, 0.502f}},
      {"SsaShader, mode 0 at rate 0.5",
       [] { return std::make_unique<SsaShader>(); },
       0,
       SsaShader::GetFragmentIndex(0, false, false, false),
       [&](ShadingTest& t, RenderObject&, QuadInputs& q) {
         t.BindColor(kTextureUsageDiffuse, texel);
         q.color = {0.2f, 0.4f, 0.1f, 0.5f};
         q.rate = 0.5f;
       },
       {0.18f, 0.21f, 0.19f, 0.4f}},
      {"SsaShader, mode 2 at rate 0.5",
       [] { return std::make_unique<SsaShader>(); },
       0,
       SsaShader::GetFragmentIndex(2, false, false, false),
       [&](ShadingTest& t, RenderObject&, QuadInputs& q) {
         t.BindColor(kTextureUsageDiffuse, texel);
         q.color = {0.2f, 0.4f, 0.1f, 0.5f};
         q.rate = 0.5f;
       },
       {0.28f, 0.26f, 0.34f, 0.4f}},
      {"ImguiShader, colour texture",
       [] { return std::make_unique<ImguiShader>(); },
       0,
       ImguiShader::GetFragmentIndex(false),
       [&](ShadingTest& t, RenderObject&, QuadInputs& q) {
         t.BindColor(kTextureUsageDiffuse, texel);
         q.packedColor = 0x80FF8040u;  // r 0x40, g 0x80, b 0xFF, a 0x80
       },
       {0.4f * 64 / 255, 0.2f * 128 / 255, 0.6f, 0.8f * 128 / 255}},
      {"ImguiShader, alpha texture",
       [] { return std::make_unique<ImguiShader>(); },
       0,
       ImguiShader::GetFragmentIndex(true),
       [](ShadingTest& t, RenderObject&, QuadInputs& q) {
         t.BindPixels(kTextureUsageDiffuse, {128}, 1, kPixelFormatLuminance8);
         q.packedColor = 0x80FF8040u;
       },
       {0.502f * 64 / 255 * 0.502f, 0.502f * 128 / 255 * 0.502f, 0.502f * 0.502f, 0.502f * 0.502f}},
  };
  for (const Case& k : cases) {
    object_ = NewObject();
    textures_.clear();
    QuadInputs quad;
    k.setup(*this, *object_, quad);
    std::unique_ptr<BuiltinShader> family = k.make();
    Draw(family->GetShader(k.vertex, k.fragment), quad);
    ExpectColor(Centre(0), k.expected, k.name);
  }
}

TEST_F(ShadingTest, LineShaderMovesByHalfAUnit) {
  // Identity camera: world units are clip units, so the quad moves right
  // and down by a quarter of the target.
  object_->material.ambient = {0.1f, 0.2f, 0.3f};
  LineShader lines;
  Draw(lines.GetShader(0, 0));
  ExpectColor(Centre(0), {0.1f, 0.2f, 0.3f, 1}, "covered");
  ExpectColor(Pixel(0, 0, kSize / 2), {0, 0, 0, 0}, "left edge uncovered");
  SimpleShader simple;
  Draw(simple.GetShader(0, 0));
  ExpectColor(Pixel(0, 0, kSize / 2), {0.1f, 0.2f, 0.3f, 1}, "simple covers the left edge");
}

}  // namespace
}  // namespace dav
