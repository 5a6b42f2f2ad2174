#include "engine/renderer/shaderset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {
namespace {

using Slot = BuiltinShaderSlot;

CornerColors Corners(int32_t mode, float r, float g, float b, float a) {
  CornerColors c;
  c.mode = mode;
  for (auto& color : c.colors) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
  }
  return c;
}

TEST(ShaderSetTest, ColorModeTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    CornerColors corners;
    int32_t expected;
  };
  CornerColors oneHalfRed = Corners(1, 1, 1, 1, 1);
  oneHalfRed.colors[2][0] = 0.5f;
  CornerColors oneNan = Corners(1, 1, 1, 1, 1);
  oneNan.colors[3][1] = nan;
  CornerColors fourAlpha = Corners(4, 1, 1, 1, 1);
  fourAlpha.colors[0][3] = 0.5f;
  const Case cases[] = {
      {"mode 0, all alpha 0", Corners(0, 0.3f, 0.6f, 0.9f, 0.0f), 5},
      {"mode 0, some alpha", Corners(0, 0, 0, 0, 0.01f), 0},
      {"mode 1, opaque white", Corners(1, 1, 1, 1, 1), 5},
      {"mode 1, white of any alpha", Corners(1, 1, 1, 1, 0), 5},
      {"mode 1, one red 0.5", oneHalfRed, 1},
      {"mode 1, a NaN", oneNan, 1},
      {"mode 2, black", Corners(2, 0, 0, 0, 1), 5},
      {"mode 2, tinted", Corners(2, 0, 0.1f, 0, 0), 2},
      {"mode 3, black", Corners(3, 0, 0, 0, 0.5f), 5},
      {"mode 3, tinted", Corners(3, 1, 0, 0, 0), 3},
      {"mode 4, all ones", Corners(4, 1, 1, 1, 1), 5},
      {"mode 4, one alpha", fourAlpha, 4},
      {"mode 7 as it is", Corners(7, 1, 1, 1, 1), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(GetColorMode(c.corners), c.expected) << c.what;
  CornerColors reset;
  reset.Reset(1);
  EXPECT_EQ(GetColorMode(reset), 5);
  reset.Reset(0);
  EXPECT_EQ(GetColorMode(reset), 5);
}

// Each case changes a default render object and names the variant the
// family is asked for.
TEST(ShaderSetTest, SelectionTable) {
  const CornerColors neutral = Corners(1, 1, 1, 1, 1);    // colour mode 5
  const CornerColors tinted = Corners(2, 0.5f, 0, 0, 1);  // colour mode 2
  math::Matrix4x4 almostIdentity;
  almostIdentity.m[5] = std::nextafter(1.0f, 2.0f);

  using Setup = void (*)(RenderObject&);
  struct Case {
    const char* what;
    Setup setup;
    ShaderVariant (*select)(const RenderObject&);
    ShaderVariant expected;
  };
  static CornerColors s_neutral, s_tinted;
  static math::Matrix4x4 s_almostIdentity;
  s_neutral = neutral;
  s_tinted = tinted;
  s_almostIdentity = almostIdentity;
  auto white = [](RenderObject& o) {
    o.material.ambient = {1, 1, 1};
    o.material.alpha = 1;
  };
  static void (*s_white)(RenderObject&) = white;
  const Case cases[] = {
      {"texture: plain white",
       [](RenderObject& o) { s_white(o); },
       [](const RenderObject& o) { return SelectTextureShader(o, s_neutral); },
       {Slot::kTexture, 0, 4 * 5}},
      {"texture: default material is tinted",
       [](RenderObject&) {},
       [](const RenderObject& o) { return SelectTextureShader(o, s_neutral); },
       {Slot::kTexture, 0, 1 + 4 * 5}},
      {"texture: fog kind 3 uses row 4",
       [](RenderObject& o) {
         s_white(o);
         FogParameter fog;
         fog.enable = true;
         fog.mode = 3;
         o.SetFogParameter(fog);
       },
       [](const RenderObject& o) { return SelectTextureShader(o, s_neutral); },
       {Slot::kTexture, 4, 2 + 4 * 5}},
      {"texture: fog kind 7 uses row 0 and keeps the fog term",
       [](RenderObject& o) {
         s_white(o);
         FogParameter fog;
         fog.enable = true;
         fog.mode = 7;
         o.SetFogParameter(fog);
       },
       [](const RenderObject& o) { return SelectTextureShader(o, s_neutral); },
       {Slot::kTexture, 0, 2 + 4 * 5}},
      {"texture: disabled fog counts nothing",
       [](RenderObject& o) {
         s_white(o);
         FogParameter fog;
         fog.mode = 1;
         o.SetFogParameter(fog);
       },
       [](const RenderObject& o) { return SelectTextureShader(o, s_neutral); },
       {Slot::kTexture, 0, 4 * 5}},
      {"texture: everything",
       [](RenderObject& o) {
         o.renderState.m_alpha_test_enable = true;
         o.SetColorMatrix(s_almostIdentity);
       },
       [](const RenderObject& o) { return SelectTextureShader(o, s_tinted); },
       {Slot::kTexture, 0, 1 + 4 * 2 + 24 + 48}},
      {"simple: last-bit colour matrix",
       [](RenderObject& o) { o.SetColorMatrix(s_almostIdentity); },
       [](const RenderObject& o) { return SelectSimpleShader(o); },
       {Slot::kSimple, 0, 1}},
      {"simple: identity matrix block",
       [](RenderObject& o) { o.m_color_matrix = std::make_shared<math::Matrix4x4>(); },
       [](const RenderObject& o) { return SelectSimpleShader(o); },
       {Slot::kSimple, 0, 0}},
      {"vertex colour: alpha test",
       [](RenderObject& o) { o.renderState.m_alpha_test_enable = true; },
       [](const RenderObject& o) { return SelectVertexColorShader(o); },
       {Slot::kVertexColor, 0, 2}},
      {"line",
       [](RenderObject& o) { o.renderState.m_alpha_test_enable = true; },
       [](const RenderObject& o) { return SelectLineShader(o); },
       {Slot::kLine, 0, 2}},
      {"alpha texture",
       [](RenderObject& o) { o.renderState.m_alpha_test_enable = true; },
       [](const RenderObject& o) { return SelectAlphaTextureShader(o, s_tinted); },
       {Slot::kAlphaTexture, 0, 2 + 12}},
      {"indexed texture",
       [](RenderObject& o) { o.SetColorMatrix(s_almostIdentity); },
       [](const RenderObject& o) { return SelectIndexedTextureShader(o, s_neutral); },
       {Slot::kIndexedTexture, 0, 5 + 6}},
      {"two-plane YUV with transparency",
       [](RenderObject& o) {
         o.material.samplers.push_back({});
         o.material.samplers.back().usage = kTextureUsageTransparent;
       },
       [](const RenderObject& o) { return SelectY_UV420P2Shader(o, s_neutral); },
       {Slot::kY_UV420P2, 0, 1 + 2 * 5}},
      {"three-plane YUV",
       [](RenderObject& o) { o.renderState.m_alpha_test_enable = true; },
       [](const RenderObject& o) { return SelectY_U_V420P3Shader(o, s_tinted); },
       {Slot::kY_U_V420P3, 0, 2 * 2 + 24}},
      {"full-screen quad: alpha 0.999 is tinted",
       [](RenderObject& o) {
         s_white(o);
         o.material.alpha = 0.999f;
       },
       [](const RenderObject& o) { return SelectFullScreenQuadShader(o, s_neutral, 2); },
       {Slot::kFullScreenQuad, 0, 2 + 3 * 5 + 36}},
      {"full-screen quad: shared white material untinted",
       [](RenderObject& o) {
         static Material shared;
         shared.ambient = {1, 1, 1};
         shared.alpha = 1;
         o.sharedMaterial = &shared;
       },
       [](const RenderObject& o) { return SelectFullScreenQuadShader(o, s_tinted, 0); },
       {Slot::kFullScreenQuad, 0, 3 * 2}},
      {"sprite animation: the block's own mode",
       [](RenderObject& o) {
         FogParameter fog;
         fog.enable = true;
         fog.mode = 0;
         o.SetFogParameter(fog);
       },
       [](const RenderObject& o) { return SelectSsaShader(o, Corners(3, 1, 1, 1, 1)); },
       {Slot::kSsa, 1, 3 + 4}},
      {"fragment lighting: second coordinate set",
       [](RenderObject& o) {
         o.ownedGeometry.reset(new Geometry);
         o.geometry = o.ownedGeometry.get();
         o.geometry->layout.AddAttribute(3, kVertexElementFloat, 0);
         o.geometry->layout.AddAttribute(2, kVertexElementFloat, 9);
       },
       [](const RenderObject& o) { return SelectFragmentLightingShader(o); },
       {Slot::kFragmentLighting, 1, 0}},
      {"fragment lighting: no geometry",
       [](RenderObject& o) { o.renderState.m_alpha_test_enable = true; },
       [](const RenderObject& o) { return SelectFragmentLightingShader(o); },
       {Slot::kFragmentLighting, 0, 1}},
  };
  for (const Case& c : cases) {
    RenderObject object;
    c.setup(object);
    EXPECT_EQ(c.select(object), c.expected) << c.what;
  }
}

// The lighting family packs thirteen terms; each one moves its own digit.
TEST(ShaderSetTest, VertexLightingTerms) {
  RenderObject plain;
  EXPECT_EQ(SelectVertexLightingShader(plain, false), (ShaderVariant{Slot::kVertexLighting, 0, 0}));
  EXPECT_EQ(SelectVertexLightingShader(plain, true), (ShaderVariant{Slot::kVertexLighting, 20, 0}));

  struct Usage {
    uint8_t usage;
    uint32_t fragment;
  } const usages[] = {{kTextureUsageTransparent, 8}, {kTextureUsageEmissive, 16},
                      {kTextureUsageAmbient, 32},    {kTextureUsageSpecular, 64},
                      {kTextureUsageDiffuse1, 128},  {kTextureUsageDiffuse, 256},
                      {kTextureUsageNormal, 0},      {kTextureUsagePalette, 0}};
  for (const Usage& u : usages) {
    RenderObject object;
    object.material.samplers.resize(1);
    object.material.samplers[0].usage = u.usage;
    EXPECT_EQ(SelectVertexLightingShader(object, false).fragment, u.fragment) << int{u.usage};
  }

  RenderObject full;
  full.SetHemisphereLightParameter({true});
  RimLightParameter rim;
  rim.enable = true;
  full.SetRimLightParameter(rim);
  FogParameter fog;
  fog.enable = true;
  fog.mode = 3;
  full.SetFogParameter(fog);
  full.renderState.m_alpha_test_enable = true;
  math::Matrix4x4 m;
  m.m[15] = 2.0f;
  full.SetColorMatrix(m);
  full.ownedGeometry.reset(new Geometry);
  full.geometry = full.ownedGeometry.get();
  full.geometry->layout.AddAttribute(2, kVertexElementFloat, 9);
  for (uint8_t usage : {0, 1, 2, 3, 5, 12}) {
    full.material.samplers.push_back({});
    full.material.samplers.back().usage = usage;
  }
  EXPECT_EQ(SelectVertexLightingShader(full, true),
            (ShaderVariant{Slot::kVertexLighting, 79, 511}));
}

// A family that logs its life and the variants it is asked for.
std::vector<std::string> g_log;
class LoggingFamily final : public ShaderFamily {
 public:
  explicit LoggingFamily(Slot slot) : slot_(slot) {
    g_log.push_back(std::string("make ") + GetBuiltinShaderInfo(slot).name);
  }
  ~LoggingFamily() override {
    g_log.push_back(std::string("delete ") + GetBuiltinShaderInfo(slot_).name);
  }
  Shader* GetShader(uint32_t v, uint32_t f) override {
    requests.emplace_back(v, f);
    return &shader_;
  }
  Texture* GetTexture(uint32_t index) override {
    return index == 0 ? reinterpret_cast<Texture*>(&shader_) : nullptr;
  }
  std::vector<std::pair<uint32_t, uint32_t>> requests;

 private:
  Slot slot_;
  Shader shader_;
};

template <Slot S>
std::unique_ptr<ShaderFamily> MakeLogging() {
  return std::make_unique<LoggingFamily>(S);
}

template <uint32_t... I>
void InstallAll(std::integer_sequence<uint32_t, I...>) {
  (SetShaderFamilyFactory(static_cast<Slot>(I), MakeLogging<static_cast<Slot>(I)>), ...);
}

// The slots fill and empty in table order; programs come from the
// family of the slot, with the variant pair selected; a pair outside the
// family's table, or an empty slot, gives no program.
TEST(ShaderSetTest, SlotsLiveBetweenCreateAndDelete) {
  DeleteBuiltinShaders();
  InstallAll(std::make_integer_sequence<uint32_t, kBuiltinShaderCount>());
  g_log.clear();
  CreateBuiltinShaders();
  ASSERT_EQ(g_log.size(), kBuiltinShaderCount);
  EXPECT_EQ(g_log.front(), "make ClearShader");
  EXPECT_EQ(g_log[10], "make VertexLightingShader");
  EXPECT_EQ(g_log.back(), "make SmaaShader");
  CreateBuiltinShaders();  // filled slots stay as they are
  EXPECT_EQ(g_log.size(), kBuiltinShaderCount);

  auto* texture = static_cast<LoggingFamily*>(GetBuiltinShader(Slot::kTexture));
  RenderObject object;
  object.renderState.m_alpha_test_enable = true;
  EXPECT_NE(GetTextureShaderProgram(object, Corners(4, 1, 1, 1, 1)), nullptr);
  ASSERT_EQ(texture->requests.size(), 1u);
  EXPECT_EQ(texture->requests[0], (std::pair<uint32_t, uint32_t>{0, 1 + 4 * 5 + 48}));
  // Colour mode 7 has no column of its own: no program, rather than the
  // variant its index would land on.
  EXPECT_EQ(SelectTextureShader(object, Corners(7, 0, 0, 0, 0)).fragment, kNoVariant);
  EXPECT_EQ(GetTextureShaderProgram(object, Corners(7, 0, 0, 0, 0)), nullptr);
  EXPECT_EQ(GetSsaShaderProgram(object, Corners(4, 0, 0, 0, 0)), nullptr);
  EXPECT_EQ(GetFullScreenQuadShaderProgram(object, Corners(1, 1, 1, 1, 1), 3), nullptr);
  EXPECT_EQ(texture->requests.size(), 1u);

  auto* smaa = static_cast<LoggingFamily*>(GetSmaaShader());
  EXPECT_NE(GetSmaaShaderProgram(2), nullptr);
  EXPECT_EQ(GetSmaaShaderProgram(3), nullptr);
  EXPECT_EQ(smaa->requests, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}}));
  auto* vignetting = static_cast<LoggingFamily*>(GetBuiltinShader(Slot::kVignetting));
  EXPECT_NE(GetVignettingShaderProgram(5), nullptr);
  EXPECT_EQ(GetVignettingShaderProgram(6), nullptr);
  EXPECT_EQ(vignetting->requests.size(), 1u);
  EXPECT_NE(GetHeatHazeNoiseTexture(), nullptr);
  EXPECT_NE(GetFxaaShaderProgram(), nullptr);

  g_log.clear();
  DeleteBuiltinShaders();
  ASSERT_EQ(g_log.size(), kBuiltinShaderCount);
  EXPECT_EQ(g_log.front(), "delete ClearShader");
  EXPECT_EQ(g_log.back(), "delete SmaaShader");
  EXPECT_EQ(GetBuiltinShader(Slot::kTexture), nullptr);
  EXPECT_EQ(GetTextureShaderProgram(object, Corners(4, 1, 1, 1, 1)), nullptr);
  EXPECT_EQ(GetHeatHazeNoiseTexture(), nullptr);
  for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
    SetShaderFamilyFactory(static_cast<Slot>(i), nullptr);
  }
}

}  // namespace
}  // namespace dav
