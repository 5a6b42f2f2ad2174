#include "engine/shaders/uniformsetters.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();

// A vertex program in which every name of the table is an active uniform,
// each declared with the type its setter writes.
constexpr char kAllUniforms[] = R"(#version 420
out gl_PerVertex { vec4 gl_Position; };
uniform mat4 uModelViewProj;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uModelInv;
uniform mat4 uModelView;
uniform vec3 uCameraPosition;
struct MaterialParameter {
  vec3 emission; vec4 ambient; vec3 diffuse; vec3 specular; float shininess;
};
uniform MaterialParameter uMaterial;
struct LightParameter { vec4 param_1; mat4 param_2; };
uniform LightParameter uLights[4];
uniform float uEmptyLastLightSlots;
uniform vec2 uUVScale;
uniform vec2 uUVScale2;
uniform vec2 uUVOffset;
uniform vec2 uUVOffset2;
uniform float uPaletteColorNumber;
struct ConcentratedBlur {
  vec2 point; vec2 strength; float start_angle; float blur_angle; float smooth_angle;
};
uniform ConcentratedBlur uConcentratedBlurParameter;
struct GaussianBlur { vec2 point; float radius; float smoothness; float gradient_tangent; };
uniform GaussianBlur uGaussianBlurParameter;
struct Vignetting { vec2 point; float a2; float b2; float ab; float smoothness; vec3 color; };
uniform Vignetting uVignettingParameter;
uniform float uAlphaTestEnable;
uniform vec3 uAlphaTestFunc;
uniform float uAlphaTestRef;
uniform mat4 uColorMatrix;
struct RimLight { vec4 color; float attenuation; float height; float enable; float height_enable; };
uniform RimLight uRimLightParameter;
struct Fog { mat4 param; vec3 middle_color; float middle; float middle_density; };
uniform Fog uFogParameter;
struct Hemisphere { float enable; vec4 skyColor; vec4 groundColor; };
uniform Hemisphere uHemispereLightParameter;
uniform float uUseDiffuseTexture;
uniform float uUseDiffuse0Texture;
uniform float uUseDiffuse1Texture;
uniform float uUseSpecularTexture;
uniform float uUseAmbientTexture;
uniform float uUseEmissiveTexture;
uniform float uUseTransparentTexture;
uniform float uUseNormalTexture;
uniform float uSpecularEnable;
uniform float uViewportFlipVertical;
uniform float uOverglowEnable;
uniform vec4 uSMAARTMetrics;
vec4 M4(mat4 m) { return m[0] + m[1] + m[2] + m[3]; }
vec4 V(vec3 v) { return vec4(v, 0.0); }
vec4 V(vec2 v) { return vec4(v, 0.0, 0.0); }
void main() {
  vec4 a = M4(uModelViewProj) + M4(uViewProj) + M4(uModel) + M4(uView) + M4(uProj) + M4(uModelView);
  a += V(uModelInv[0] + uModelInv[1] + uModelInv[2]) + V(uCameraPosition);
  a += V(uMaterial.emission) + uMaterial.ambient + V(uMaterial.diffuse) + V(uMaterial.specular);
  a.x += uMaterial.shininess;
  for (int i = 0; i < 4; ++i) a += uLights[i].param_1 + M4(uLights[i].param_2);
  a.w += uEmptyLastLightSlots;
  a += V(uUVScale) + V(uUVScale2) + V(uUVOffset) + V(uUVOffset2);
  a.y += uPaletteColorNumber;
  a += V(uConcentratedBlurParameter.point) + V(uConcentratedBlurParameter.strength);
  a.z += uConcentratedBlurParameter.start_angle + uConcentratedBlurParameter.blur_angle +
         uConcentratedBlurParameter.smooth_angle;
  a += V(uGaussianBlurParameter.point);
  a.w += uGaussianBlurParameter.radius + uGaussianBlurParameter.smoothness +
         uGaussianBlurParameter.gradient_tangent;
  a += V(uVignettingParameter.point) + V(uVignettingParameter.color);
  a.x += uVignettingParameter.a2 + uVignettingParameter.b2 + uVignettingParameter.ab +
         uVignettingParameter.smoothness;
  a += V(uAlphaTestFunc) + M4(uColorMatrix);
  a.y += uAlphaTestEnable + uAlphaTestRef;
  a += uRimLightParameter.color;
  a.z += uRimLightParameter.attenuation + uRimLightParameter.height + uRimLightParameter.enable +
         uRimLightParameter.height_enable;
  a += M4(uFogParameter.param) + V(uFogParameter.middle_color);
  a.w += uFogParameter.middle + uFogParameter.middle_density;
  a += uHemispereLightParameter.skyColor + uHemispereLightParameter.groundColor;
  a.x += uHemispereLightParameter.enable;
  a.y += uUseDiffuseTexture + uUseDiffuse0Texture + uUseDiffuse1Texture + uUseSpecularTexture +
         uUseAmbientTexture + uUseEmissiveTexture + uUseTransparentTexture + uUseNormalTexture;
  a.z += uSpecularEnable + uViewportFlipVertical + uOverglowEnable;
  a += uSMAARTMetrics;
  gl_Position = a;
}
)";

// GL's own reading of a uniform: matrices come back column by column (so
// a value at GLSL column c, component r is element c * 4 + r).
std::vector<float> Read(const CgGlProgram& program, const char* name, size_t count) {
  static gl::EntryPoint entry("glGetUniformfv");
  const GLint location = gl::GetUniformLocation(program.GetName(), name);
  EXPECT_GE(location, 0) << name;
  std::vector<float> values(16, -12345.0f);
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLint, GLfloat*)>(entry)) {
    fn(program.GetName(), location, values.data());
  }
  values.resize(count);
  return values;
}

// How GL reads back an engine matrix (rows for row vectors) uploaded
// transposed: element c * 4 + r is the engine's (row r, column c).
std::vector<float> AsRead(const math::Matrix4x4& m) {
  std::vector<float> out(16);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m(r, c);
  }
  return out;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (expected[i] == kMaxFloat) {
      EXPECT_EQ(actual[i], kMaxFloat) << what << " [" << i << "]";
    } else {
      EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i])))
          << what << " [" << i << "]";
    }
  }
}

TEST(UniformSetterTableTest, NamesAreUniqueAndEachHasASetter) {
  const auto table = GetUniformSetterTable();
  ASSERT_EQ(table.size(), 70u);
  for (size_t i = 0; i < table.size(); ++i) {
    ASSERT_NE(table[i].name, nullptr);
    EXPECT_NE(table[i].setter, nullptr) << table[i].name;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(strcasecmp(table[i].name, table[j].name), 0);
  }
  InstallUniformSetters();
  // Looked up without regard to case; the misspelt hemisphere block is the
  // one the shaders declare.
  EXPECT_EQ(FindUniformSetter("UMODELVIEWPROJ"), FindUniformSetter("uModelViewProj"));
  EXPECT_NE(FindUniformSetter("uHemispereLightParameter.enable"), nullptr);
  EXPECT_EQ(FindUniformSetter("uHemisphereLightParameter.enable"), nullptr);
  EXPECT_EQ(FindUniformSetter("uLights[4].param_1"), nullptr);
  SetUniformSetterTable(nullptr, 0);
  SetMaterialSamplerSource(nullptr);
}

class UniformSetterTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    InstallUniformSetters();
    program_ = std::make_unique<CgGlProgram>(renderer_, GL_VERTEX_SHADER, kAllUniforms);
    ASSERT_NE(program_->GetName(), 0u);

    camera_.position = {0.0f, 0.0f, 10.0f};
    renderer_->SetCamera(&camera_);

    // The object: translated (1, 2, 3), scaled (2, 4, 8).
    object_.SetTransform({1.0f, 2.0f, 3.0f}, math::Quaternion::Identity(), {2.0f, 4.0f, 8.0f});
    // Its own material loses against the shared one.
    object_.material.ambient = {9.0f, 9.0f, 9.0f};
    shared_.ambient = {0.1f, 0.2f, 0.3f};
    shared_.alpha = 0.4f;
    shared_.diffuse = {0.5f, 0.6f, 0.7f};
    shared_.specular = {0.8f, 0.9f, 1.0f};
    shared_.emission = {0.11f, 0.12f, 0.13f};
    shared_.shininess = 7.0f;
    shared_.uvScale = {2.0f, 3.0f};
    shared_.uvScale2 = {4.0f, 5.0f};
    shared_.uvOffset = {0.25f, 0.5f};
    shared_.uvOffset2 = {0.75f, 1.0f};
    const std::vector<uint8_t> pixels(16 * 4, 255);
    palette_ = std::make_unique<Texture>(
        renderer_->CreateTexture(kPixelFormatRgba8888, 16, 1, pixels.data(), 64, 0, 0));
    shared_.palette = palette_.get();
    object_.sharedMaterial = &shared_;

    object_.renderState.m_alpha_test_enable = true;
    object_.renderState.m_alpha_test_func = 6;
    object_.renderState.m_alpha_test_ref = 0.3f;
    colorMatrix_ =
        math::Matrix4x4::FromRows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    object_.SetColorMatrix(colorMatrix_);
    RimLightParameter rim;
    rim.enable = true;
    rim.height = 2.5f;
    rim.attenuation = 3.0f;
    rim.color = {1.0f, 0.5f, 0.25f};
    rim.intensity = 0.75f;
    object_.SetRimLightParameter(rim);
    FogParameter fog;
    fog.enable = true;
    fog.mode = 3;
    fog.density = 0.02f;
    fog.start = 10.0f;
    fog.middle = 20.0f;
    fog.end = 30.0f;
    fog.startDensity = 0.1f;
    fog.middleDensity = 0.2f;
    fog.endDensity = 0.3f;
    fog.color = {0.4f, 0.5f, 0.6f};
    fog.middleColor = {0.7f, 0.8f, 0.9f};
    fog.startColor = {0.01f, 0.02f, 0.03f};
    fog.position = {7.0f, 8.0f, 9.0f};
    object_.SetFogParameter(fog);
    HemisphereLightParameter hemisphere;
    hemisphere.enable = true;
    hemisphere.skyColor = {0.1f, 0.2f, 0.3f};
    hemisphere.skyIntensity = 0.5f;
    hemisphere.groundColor = {0.4f, 0.5f, 0.6f};
    hemisphere.groundIntensity = 0.25f;
    object_.SetHemisphereLightParameter(hemisphere);
    object_.SetOverglowParameter(OverglowParameter{true});

    // A spot light at (1, 2, 3) shining down -Z, and a point light turned a
    // quarter round Z (its direction +X becomes +Y).
    spot_.type = Light::kSpot;
    spot_.position = {1.0f, 2.0f, 3.0f};
    spot_.direction = {0.0f, 0.0f, -1.0f};
    spot_.color = {1.0f, 0.5f, 0.25f};
    spot_.intensity = 2.0f;
    spot_.innerConeAngle = 1.0f;
    spot_.outerConeAngle = 2.0f;
    spot_.constantAttenuation = 1.0f;
    spot_.linearAttenuation = 0.5f;
    spot_.quadraticAttenuation = 0.25f;
    spot_.decayStart = 40.0f;
    spot_.useNearAttenuation = true;
    spot_.nearAttenuationStart = 5.0f;
    spot_.nearAttenuationEnd = 6.0f;
    point_.type = Light::kPoint;
    point_.position = {-4.0f, 5.0f, -6.0f};
    point_.orientation = math::Quaternion::FromAngleZ(1.57079633f);
    point_.direction = {1.0f, 0.0f, 0.0f};
    point_.color = {0.5f, 0.5f, 0.5f};
    point_.intensity = 0.5f;
    point_.innerConeAngle = 1.0f;  // ignored: not a spot light
    point_.outerConeAngle = 2.0f;
    point_.useFarAttenuation = true;
    point_.farAttenuationStart = 100.0f;
    point_.farAttenuationEnd = 200.0f;
    renderer_->SetLights({&spot_, &point_});
  }
  void TearDown() override {
    program_.reset();
    palette_.reset();
    SetUniformSetterTable(nullptr, 0);
    SetMaterialSamplerSource(nullptr);
    GlRendererTest::TearDown();
  }

  std::unique_ptr<CgGlProgram> program_;
  Camera camera_;
  RenderObject object_;
  Material shared_;
  std::unique_ptr<Texture> palette_;
  math::Matrix4x4 colorMatrix_;
  Light spot_;
  Light point_;
};

TEST_F(UniformSetterTest, EveryUniformOfTheTableGetsASetter) {
  const auto& uniforms = program_->GetUniforms();
  // uLights[4] is enumerated as eight uniforms, everything else as one.
  EXPECT_EQ(uniforms.size(), 70u);
  for (const auto& u : uniforms) EXPECT_NE(u->setter, nullptr) << u->GetName();
}

TEST_F(UniformSetterTest, SettersFeedTheSceneValues) {
  // Slots 2 and 3 have no light: their param_2 must stay as it was.
  const float marker[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  for (const char* name : {"uLights[2].param_2", "uLights[3].param_2"}) {
    gl::ProgramUniformMatrix4fv(program_->GetName(),
                                gl::GetUniformLocation(program_->GetName(), name), 1, GL_FALSE,
                                marker);
  }
  renderer_->SetSpecularEnabled(false);
  program_->SetUniforms(object_);
  // Every setter used the operation of its uniform's type.
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  const CgGlProgram& p = *program_;

  // Transforms: the world matrix has the scale on its diagonal and the
  // translation in its last row; GL sees it transposed.
  const math::Matrix4x4 world =
      math::Matrix4x4::FromRows({2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1});
  ExpectNear(Read(p, "uModel", 16), AsRead(world), "uModel");
  EXPECT_EQ(Read(p, "uModel", 16)[7], 2.0f);  // GLSL column 1, row 3: translation y
  ASSERT_FALSE(camera_.matricesDirty);
  EXPECT_EQ(camera_.view(3, 2), -10.0f);  // the camera looks down -Z from z = 10
  ExpectNear(Read(p, "uView", 16), AsRead(camera_.view), "uView");
  ExpectNear(Read(p, "uProj", 16), AsRead(camera_.projectionMatrix), "uProj");
  const math::Matrix4x4 viewProj =
      math::Matrix4x4::Multiply(camera_.view, camera_.projectionMatrix);
  ExpectNear(Read(p, "uViewProj", 16), AsRead(viewProj), "uViewProj");
  ExpectNear(Read(p, "uModelViewProj", 16), AsRead(math::Matrix4x4::Multiply(world, viewProj)),
             "uModelViewProj");
  ExpectNear(Read(p, "uModelInv", 9), {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}, "uModelInv");
  // The view has no rotation: world x view's 3x3 is the scale.
  ExpectNear(Read(p, "uModelView", 16),
             {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}, "uModelView");
  ExpectNear(Read(p, "uCameraPosition", 3), {0, 0, 10}, "uCameraPosition");

  // Material (the shared one) and the post-effect fields drawn from it.
  ExpectNear(Read(p, "uMaterial.emission", 3), {0.11f, 0.12f, 0.13f}, "emission");
  ExpectNear(Read(p, "uMaterial.ambient", 4), {0.1f, 0.2f, 0.3f, 0.4f}, "ambient");
  ExpectNear(Read(p, "uMaterial.diffuse", 3), {0.5f, 0.6f, 0.7f}, "diffuse");
  ExpectNear(Read(p, "uMaterial.specular", 3), {0.8f, 0.9f, 1.0f}, "specular");
  ExpectNear(Read(p, "uMaterial.shininess", 1), {7.0f}, "shininess");
  ExpectNear(Read(p, "uUVScale", 2), {2, 3}, "uUVScale");
  ExpectNear(Read(p, "uUVScale2", 2), {4, 5}, "uUVScale2");
  ExpectNear(Read(p, "uUVOffset", 2), {0.25f, 0.5f}, "uUVOffset");
  ExpectNear(Read(p, "uUVOffset2", 2), {0.75f, 1.0f}, "uUVOffset2");
  ExpectNear(Read(p, "uPaletteColorNumber", 1), {16}, "palette");
  ExpectNear(Read(p, "uConcentratedBlurParameter.point", 2), {0.25f, 0.5f}, "cb point");
  ExpectNear(Read(p, "uConcentratedBlurParameter.strength", 2), {0.2f, 0.4f}, "cb strength");
  ExpectNear(Read(p, "uConcentratedBlurParameter.start_angle", 1), {0.5f}, "cb start");
  ExpectNear(Read(p, "uConcentratedBlurParameter.blur_angle", 1), {0.6f}, "cb blur");
  ExpectNear(Read(p, "uConcentratedBlurParameter.smooth_angle", 1), {0.7f}, "cb smooth");
  ExpectNear(Read(p, "uGaussianBlurParameter.point", 2), {0.25f, 0.5f}, "gb point");
  ExpectNear(Read(p, "uGaussianBlurParameter.radius", 1), {0.1f}, "gb radius");
  ExpectNear(Read(p, "uGaussianBlurParameter.smoothness", 1), {0.2f}, "gb smoothness");
  ExpectNear(Read(p, "uGaussianBlurParameter.gradient_tangent", 1), {0.3f}, "gb tangent");
  ExpectNear(Read(p, "uVignettingParameter.point", 2), {0.25f, 0.5f}, "vg point");
  ExpectNear(Read(p, "uVignettingParameter.a2", 1), {4}, "vg a2");
  ExpectNear(Read(p, "uVignettingParameter.b2", 1), {9}, "vg b2");
  ExpectNear(Read(p, "uVignettingParameter.ab", 1), {6}, "vg ab");
  ExpectNear(Read(p, "uVignettingParameter.smoothness", 1), {0.5f}, "vg smoothness");
  ExpectNear(Read(p, "uVignettingParameter.color", 3), {0.1f, 0.2f, 0.3f}, "vg colour");

  // Render state and blocks.
  ExpectNear(Read(p, "uAlphaTestEnable", 1), {1}, "alpha enable");
  ExpectNear(Read(p, "uAlphaTestFunc", 3), {0, 1, 1}, "alpha func 6");
  ExpectNear(Read(p, "uAlphaTestRef", 1), {0.3f}, "alpha ref");
  ExpectNear(Read(p, "uColorMatrix", 16), AsRead(colorMatrix_), "colour matrix");
  ExpectNear(Read(p, "uRimLightParameter.color", 4), {1.0f, 0.5f, 0.25f, 0.75f}, "rim colour");
  ExpectNear(Read(p, "uRimLightParameter.attenuation", 1), {3}, "rim attenuation");
  ExpectNear(Read(p, "uRimLightParameter.height", 1), {2.5f}, "rim height");
  ExpectNear(Read(p, "uRimLightParameter.enable", 1), {1}, "rim enable");
  ExpectNear(Read(p, "uRimLightParameter.height_enable", 1), {0}, "rim height enable");
  // Fog kind 3 is mode 4; without its own position it is measured from the
  // camera.
  ExpectNear(Read(p, "uFogParameter.param", 16),
             {0.4f, 0.5f, 0.6f, 0.02f,  // end colour, density
              10, 30, 0.1f, 0.3f,       // start, end, start and end density
              0.01f, 0.02f, 0.03f, 0,   // start colour, own position
              0, 0, 10, 4},             // position, mode
             "fog param");
  ExpectNear(Read(p, "uFogParameter.middle_color", 3), {0.7f, 0.8f, 0.9f}, "fog middle colour");
  ExpectNear(Read(p, "uFogParameter.middle", 1), {20}, "fog middle");
  ExpectNear(Read(p, "uFogParameter.middle_density", 1), {0.2f}, "fog middle density");
  ExpectNear(Read(p, "uHemispereLightParameter.enable", 1), {1}, "hemisphere enable");
  ExpectNear(Read(p, "uHemispereLightParameter.skyColor", 4), {0.1f, 0.2f, 0.3f, 0.5f}, "sky");
  ExpectNear(Read(p, "uHemispereLightParameter.groundColor", 4), {0.4f, 0.5f, 0.6f, 0.25f},
             "ground");
  ExpectNear(Read(p, "uSpecularEnable", 1), {0}, "specular");
  ExpectNear(Read(p, "uViewportFlipVertical", 1), {0}, "flip");
  ExpectNear(Read(p, "uOverglowEnable", 1), {1}, "overglow");

  // Lights: slot 0 the spot, slot 1 the point light, slots 2 and 3 empty.
  ExpectNear(Read(p, "uEmptyLastLightSlots", 1), {2}, "empty slots after the last light");
  ExpectNear(Read(p, "uLights[0].param_1", 4), {2, 2.0f, 1.0f, 0.5f}, "spot param_1");
  ExpectNear(Read(p, "uLights[0].param_2", 16),
             {1, 2, 3, std::cos(0.5f),      // position, cos(inner / 2)
              0, 0, 1, std::cos(1.0f),      // towards the light, cos(outer / 2)
              1, 0.5f, 0.25f, 40,           // attenuation, decay start
              5, 6, kMaxFloat, kMaxFloat},  // near on, far off
             "spot param_2");
  ExpectNear(Read(p, "uLights[1].param_1", 4), {1, 0.25f, 0.25f, 0.25f}, "point param_1");
  ExpectNear(Read(p, "uLights[1].param_2", 16),
             {-4, 5, -6, 0,     // no cone
              0, -1, 0, 0,      // +X turned to +Y, negated
              1, 0, 0, 40,      // the light's default attenuation
              0, 0, 100, 200},  // near off, far on
             "point param_2");
  for (const char* name : {"uLights[2].param_1", "uLights[3].param_1"}) {
    ExpectNear(Read(p, name, 4), {0, 0, 0, 0}, name);
  }
  for (const char* name : {"uLights[2].param_2", "uLights[3].param_2"}) {
    ExpectNear(Read(p, name, 16), std::vector<float>(16, 7.0f), name);
  }
}

TEST_F(UniformSetterTest, TextureSwitchesFollowTheBindingsAndNormalMapping) {
  auto device = [&] {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    return std::make_unique<Texture>(
        renderer_->CreateTexture(kPixelFormatRgba8888, 1, 1, pixel, 4, 0, 0));
  };
  std::unique_ptr<Texture> diffuse = device(), diffuse1 = device(), ambient = device(),
                           normal = device();
  Texture empty;  // a handle without a device texture
  auto bind = [](Texture* texture, uint8_t usage) {
    TextureSampler s;
    s.texture = texture;
    s.usage = usage;
    return s;
  };
  shared_.samplers = {
      bind(diffuse.get(), kTextureUsageDiffuse), bind(diffuse1.get(), kTextureUsageDiffuse1),
      bind(nullptr, kTextureUsageSpecular),      bind(ambient.get(), kTextureUsageAmbient),
      bind(&empty, kTextureUsageTransparent),    bind(normal.get(), kTextureUsageNormal)};
  const std::map<std::string, float> expected = {
      {"uUseDiffuseTexture", 1},     {"uUseDiffuse0Texture", 1}, {"uUseDiffuse1Texture", 1},
      {"uUseSpecularTexture", 0},    {"uUseAmbientTexture", 1},  {"uUseEmissiveTexture", 0},
      {"uUseTransparentTexture", 0}, {"uUseNormalTexture", 1}};
  program_->SetUniforms(object_);
  for (const auto& [name, value] : expected) {
    ExpectNear(Read(*program_, name.c_str(), 1), {value}, name.c_str());
  }
  // Normal maps count only while normal mapping is on.
  renderer_->SetNormalMappingEnabled(false);
  program_->SetUniforms(object_);
  ExpectNear(Read(*program_, "uUseNormalTexture", 1), {0}, "normal mapping off");
}

TEST_F(UniformSetterTest, EdgeValues) {
  // Fog switched off is mode 0 whatever its kind; with its own position
  // the fog is measured from there.
  FogParameter fog = object_.GetFogParameter();
  fog.enable = false;
  fog.ignoreCamera = true;
  object_.SetFogParameter(fog);
  // A singular world matrix gives an identity inverse.
  object_.SetTransform({0, 0, 0}, math::Quaternion::Identity(), {0.0f, 1.0f, 1.0f});
  // An alpha compare beyond 7 has no terms.
  object_.renderState.m_alpha_test_func = 9;
  object_.sharedMaterial = nullptr;  // the own material again: no palette
  renderer_->SetLights({nullptr, &point_});
  renderer_->SetCamera(nullptr);
  program_->SetUniforms(object_);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<float> param = Read(*program_, "uFogParameter.param", 16);
  ExpectNear({param[8 + 3], param[12], param[13], param[14], param[15]}, {1, 7, 8, 9, 0},
             "fog own position, off");
  ExpectNear(Read(*program_, "uModelInv", 9), {1, 0, 0, 0, 1, 0, 0, 0, 1}, "singular");
  ExpectNear(Read(*program_, "uAlphaTestFunc", 3), {0, 0, 0}, "alpha func 9");
  ExpectNear(Read(*program_, "uPaletteColorNumber", 1), {0}, "no palette");
  ExpectNear(Read(*program_, "uMaterial.ambient", 4), {9, 9, 9, 0}, "own material");
  ExpectNear(Read(*program_, "uLights[0].param_1", 4), {0, 0, 0, 0}, "null light");
  ExpectNear(Read(*program_, "uLights[1].param_1", 4), {1, 0.25f, 0.25f, 0.25f}, "point");
  // Without a camera the camera matrices are the identity.
  ExpectNear(Read(*program_, "uViewProj", 16), AsRead(math::Matrix4x4::Identity()), "no camera");
  // Moving the object marks its world transform dirty; the next draw sees
  // the new place.
  object_.SetPosition({5.0f, 6.0f, 7.0f});
  program_->SetUniforms(object_);
  const std::vector<float> model = Read(*program_, "uModel", 16);
  ExpectNear({model[3], model[7], model[11]}, {5, 6, 7}, "moved");
}

TEST_F(UniformSetterTest, ViewportFlipsWhileAFrameBufferIsTheTarget) {
  FrameBufferDescription description;
  description.width = 4;
  description.height = 4;
  description.colorCount = 1;
  FrameBufferHolder target = renderer_->CreateFrameBuffer(description);
  renderer_->SetRenderTarget(&target, 0);
  renderer_->SetSpecularEnabled(true);
  program_->SetUniforms(object_);
  ExpectNear(Read(*program_, "uViewportFlipVertical", 1), {1}, "off screen");
  ExpectNear(Read(*program_, "uSpecularEnable", 1), {1}, "specular");
  renderer_->SetRenderTarget(nullptr, 0);
  program_->SetUniforms(object_);
  ExpectNear(Read(*program_, "uViewportFlipVertical", 1), {0}, "window");
}

// The SMAA metrics come from the draw manager's screen size.
TEST(UniformSetterScreenTest, SmaaMetricsFromTheScreenSize) {
  native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "uniform setters", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(DrawManager::Initialize(window, {1920.0f, 1080.0f}));
  InstallUniformSetters();
  {
    CgGlProgram program(Renderer::GetInstance(), GL_VERTEX_SHADER, kAllUniforms);
    RenderObject object;
    program.SetUniforms(object);
    ExpectNear(Read(program, "uSMAARTMetrics", 4), {1.0f / 1920.0f, 1.0f / 1080.0f, 1920, 1080},
               "metrics");
  }
  SetUniformSetterTable(nullptr, 0);
  SetMaterialSamplerSource(nullptr);
  DrawManager::Finalize();
  native::NativeWindow::Destroy(window);
}

}  // namespace
}  // namespace dav
