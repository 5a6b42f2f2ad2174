#include "engine/shaders/builtinshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/shaders/builtinshaders.h"

namespace dav {
namespace {

using Factory = std::function<std::unique_ptr<BuiltinShader>()>;

struct FamilyCase {
  const char* name;
  uint32_t vertexCount;
  uint32_t fragmentCount;
  BuiltinShaderSlot slot;
  Factory make;
};

template <typename T>
Factory Make() {
  return [] { return std::make_unique<T>(); };
}

const std::vector<FamilyCase>& Families() {
  using S = BuiltinShaderSlot;
  static const std::vector<FamilyCase> families = {
      {"ClearShader", 1, 1, S::kClear, Make<ClearShader>()},
      {"FragmentLightingShader", 2, 2, S::kFragmentLighting, Make<FragmentLightingShader>()},
      {"FullScreenQuadShader", 1, 72, S::kFullScreenQuad, Make<FullScreenQuadShader>()},
      {"FullScreenRectShader", 1, 4, S::kFullScreenRect, Make<FullScreenRectShader>()},
      {"AlphaTextureShader", 5, 24, S::kAlphaTexture, Make<AlphaTextureShader>()},
      {"IndexedTextureShader", 5, 24, S::kIndexedTexture, Make<IndexedTextureShader>()},
      {"SimpleShader", 1, 4, S::kSimple, Make<SimpleShader>()},
      {"TextureShader", 5, 96, S::kTexture, Make<TextureShader>()},
      {"VertexColorShader", 1, 4, S::kVertexColor, Make<VertexColorShader>()},
      {"VertexLightingShader", 80, 512, S::kVertexLighting, Make<VertexLightingShader>()},
      {"LineShader", 1, 4, S::kLine, Make<LineShader>()},
      {"Y_UV420P2Shader", 5, 48, S::kY_UV420P2, Make<Y_UV420P2Shader>()},
      {"Y_U_V420P3Shader", 5, 48, S::kY_U_V420P3, Make<Y_U_V420P3Shader>()},
      {"SsaShader", 5, 32, S::kSsa, Make<SsaShader>()},
      {"ImguiShader", 1, 2, S::kImgui, Make<ImguiShader>()},
  };
  return families;
}

// The "#define NAME value" lines at the head of a variant's source.
std::map<std::string, int> Defines(const std::string& source) {
  std::map<std::string, int> defines;
  std::istringstream in(source);
  std::string line;
  std::getline(in, line);  // #version
  while (std::getline(in, line) && line.rfind("#define ", 0) == 0) {
    char name[64] = {};
    int value = 0;
    if (std::sscanf(line.c_str(), "#define %63s %d", name, &value) == 2) defines[name] = value;
  }
  return defines;
}

// Calls fn with every combination of values below the given counts.
void ForEachCombination(const std::vector<int>& counts,
                        const std::function<void(const std::vector<int>&)>& fn) {
  std::vector<int> values(counts.size(), 0);
  while (true) {
    fn(values);
    size_t i = 0;
    while (i < counts.size() && ++values[i] == counts[i]) values[i++] = 0;
    if (i == counts.size()) return;
  }
}

class BuiltinShaderTest : public testing::GlRendererTest {};

TEST_F(BuiltinShaderTest, FamiliesHaveTheirNamesAndVariantCounts) {
  for (const FamilyCase& c : Families()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BuiltinShader> family = c.make();
    EXPECT_STREQ(family->GetName(), c.name);
    EXPECT_EQ(family->GetVertexCount(), c.vertexCount);
    EXPECT_EQ(family->GetFragmentCount(), c.fragmentCount);
    // The shader set's table agrees.
    const BuiltinShaderInfo& info = GetBuiltinShaderInfo(c.slot);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.vertexCount, c.vertexCount);
    EXPECT_EQ(info.fragmentCount, c.fragmentCount);
    // Construction compiles nothing.
    EXPECT_EQ(family->GetVertexProgram(0), nullptr);
    EXPECT_EQ(family->FindShader(0, 0), nullptr);
  }
}

// Every vertex and every fragment variant of every family compiles and
// links, and a pipeline of each with a partner of the other stage is
// complete (not broken). This is where a GLSL typo in any switch
// combination shows up.
//
// Each variant is compiled once, into a program of its own, so the cost is
// one compile per variant (about a thousand); the families are sliced into
// cases of about a hundred compiles (of the larger lighting variants about
// seventy), which run as processes of their own and stay clear of the time
// limit on a loaded machine. Pair i of a family
// joins vertex variant i x V / P with fragment variant i x F / P (V and F
// the counts, P the larger of them): every variant of both stages takes
// part, and a slice of the pairs compiles only its own variants.
struct VariantSlice {
  const char* name;
  std::vector<const char*> families;
  int part;  // of `parts` equal runs of each family's pairs
  int parts;
};

const std::vector<VariantSlice>& VariantSlices() {
  static const std::vector<VariantSlice> slices = {
      {"ClearLightingScreenAndPlainFamilies",
       {"ClearShader", "FragmentLightingShader", "FullScreenQuadShader", "FullScreenRectShader",
        "SimpleShader", "VertexColorShader", "LineShader", "ImguiShader"},
       0,
       1},
      {"AlphaIndexedTextureAndSsaFamilies",
       {"AlphaTextureShader", "IndexedTextureShader", "SsaShader"},
       0,
       1},
      {"TextureFamily", {"TextureShader"}, 0, 1},
      {"VideoFamilies", {"Y_UV420P2Shader", "Y_U_V420P3Shader"}, 0, 1},
      {"VertexLightingPart1", {"VertexLightingShader"}, 0, 8},
      {"VertexLightingPart2", {"VertexLightingShader"}, 1, 8},
      {"VertexLightingPart3", {"VertexLightingShader"}, 2, 8},
      {"VertexLightingPart4", {"VertexLightingShader"}, 3, 8},
      {"VertexLightingPart5", {"VertexLightingShader"}, 4, 8},
      {"VertexLightingPart6", {"VertexLightingShader"}, 5, 8},
      {"VertexLightingPart7", {"VertexLightingShader"}, 6, 8},
      {"VertexLightingPart8", {"VertexLightingShader"}, 7, 8},
  };
  return slices;
}

// A slice shows as its name in failure messages.
void PrintTo(const VariantSlice& slice, std::ostream* out) { *out << slice.name; }

// The slices name every family once and only families that exist.
TEST(BuiltinShaderSliceTest, TheSlicesCoverEveryFamilyOnce) {
  std::map<std::string, int> parts;
  for (const VariantSlice& slice : VariantSlices()) {
    for (const char* family : slice.families) parts[family] += 1;
  }
  std::map<std::string, int> expected;
  for (const FamilyCase& c : Families()) {
    int count = 0;
    for (const VariantSlice& slice : VariantSlices()) {
      for (const char* family : slice.families) {
        if (c.name == std::string(family)) count = slice.parts;
      }
    }
    expected[c.name] = count;
  }
  EXPECT_EQ(parts, expected);
  for (const auto& [name, count] : expected) EXPECT_GT(count, 0) << name;
}

class BuiltinShaderVariantTest : public testing::GlRendererTest,
                                 public ::testing::WithParamInterface<VariantSlice> {};

TEST_P(BuiltinShaderVariantTest, EveryVariantOfEveryFamilyCompilesAndLinks) {
  const VariantSlice& slice = GetParam();
  for (const FamilyCase& c : Families()) {
    if (std::none_of(slice.families.begin(), slice.families.end(),
                     [&c](const char* name) { return c.name == std::string(name); }))
      continue;
    SCOPED_TRACE(c.name);
    std::unique_ptr<BuiltinShader> family = c.make();
    const uint32_t vertexCount = family->GetVertexCount();
    const uint32_t fragmentCount = family->GetFragmentCount();
    const uint32_t pairs = std::max(vertexCount, fragmentCount);
    const uint32_t begin = pairs * static_cast<uint32_t>(slice.part) / slice.parts;
    const uint32_t end = pairs * static_cast<uint32_t>(slice.part + 1) / slice.parts;
    std::set<uint32_t> vertices, fragments;
    for (uint32_t i = begin; i < end; ++i) {
      const uint32_t v = i * vertexCount / pairs;
      const uint32_t f = i * fragmentCount / pairs;
      vertices.insert(v);
      fragments.insert(f);
      Shader* shader = family->GetShader(v, f);
      ASSERT_NE(shader, nullptr);
      ASSERT_NE(shader->Get(), nullptr);
      EXPECT_FALSE(shader->Get()->IsBroken()) << "vertex " << v << " fragment " << f << "\n"
                                              << family->GetVertexSource(v) << "\n"
                                              << family->GetFragmentSource(f);
      if (shader->Get()->IsBroken()) return;  // one family's log is enough
      EXPECT_STREQ(shader->vertexSource, family->GetVertexSource(v).c_str());
      EXPECT_STREQ(shader->fragmentSource, family->GetFragmentSource(f).c_str());
    }
    // The slice's own variants of each stage are there.
    for (uint32_t v : vertices) EXPECT_NE(family->GetVertexProgram(v), nullptr) << v;
    for (uint32_t f : fragments) EXPECT_NE(family->GetFragmentProgram(f), nullptr) << f;
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, BuiltinShaderVariantTest, ::testing::ValuesIn(VariantSlices()),
                         [](const ::testing::TestParamInfo<VariantSlice>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(BuiltinShaderTest, SourcesStartWithTheVersionAndTheVariantSwitches) {
  TextureShader family;
  const std::string& source = family.GetFragmentSource(1 + 2 * 1 + 4 * 3 + 24 * 0 + 48 * 1);
  EXPECT_EQ(source.rfind("#version 420\n", 0), 0u);
  const std::map<std::string, int> expected = {
      {"MATERIAL_TINT", 1}, {"FOG", 1}, {"COLOR_MODE", 3}, {"COLOR_MATRIX", 0}, {"ALPHA_TEST", 1}};
  EXPECT_EQ(Defines(source), expected);
  EXPECT_EQ(family.GetFragmentSource(96), "");
}

// The index operations agree with the switches the variant's source is
// built with, over the whole term space of each family.
TEST(BuiltinShaderIndexTest, IndexOperationsSelectTheVariantWithThoseTerms) {
  struct Case {
    const char* family;
    std::unique_ptr<BuiltinShader> shader;
    bool vertexStage;
    std::vector<const char*> macros;  // one per term, in the operation's order
    std::vector<int> counts;
    std::function<uint32_t(const std::vector<int>&)> index;
  };
  auto b = [](int v) { return v != 0; };
  auto u8 = [](int v) { return static_cast<uint8_t>(v); };
  std::vector<Case> cases;
  cases.push_back({"TextureShader",
                   std::make_unique<TextureShader>(),
                   false,
                   {"MATERIAL_TINT", "FOG", "COLOR_MODE", "COLOR_MATRIX", "ALPHA_TEST"},
                   {2, 2, 6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return TextureShader::GetFragmentIndex(b(t[0]), b(t[1]), u8(t[2]), b(t[3]),
                                                            b(t[4]));
                   }});
  cases.push_back({"FullScreenQuadShader",
                   std::make_unique<FullScreenQuadShader>(),
                   false,
                   {"TRANSPARENCY", "COLOR_MODE", "COLOR_MATRIX", "MATERIAL_TINT"},
                   {3, 6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return FullScreenQuadShader::GetFragmentIndex(u8(t[0]), u8(t[1]), b(t[2]),
                                                                   b(t[3]));
                   }});
  cases.push_back({"AlphaTextureShader",
                   std::make_unique<AlphaTextureShader>(),
                   false,
                   {"COLOR_MODE", "COLOR_MATRIX", "ALPHA_TEST"},
                   {6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return AlphaTextureShader::GetFragmentIndex(u8(t[0]), b(t[1]), b(t[2]));
                   }});
  cases.push_back({"IndexedTextureShader",
                   std::make_unique<IndexedTextureShader>(),
                   false,
                   {"COLOR_MODE", "COLOR_MATRIX", "ALPHA_TEST"},
                   {6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return IndexedTextureShader::GetFragmentIndex(u8(t[0]), b(t[1]), b(t[2]));
                   }});
  cases.push_back({"Y_UV420P2Shader",
                   std::make_unique<Y_UV420P2Shader>(),
                   false,
                   {"TRANSPARENT", "COLOR_MODE", "COLOR_MATRIX", "ALPHA_TEST"},
                   {2, 6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return Y_UV420P2Shader::GetFragmentIndex(b(t[0]), u8(t[1]), b(t[2]), b(t[3]));
                   }});
  cases.push_back({"Y_U_V420P3Shader",
                   std::make_unique<Y_U_V420P3Shader>(),
                   false,
                   {"TRANSPARENT", "COLOR_MODE", "COLOR_MATRIX", "ALPHA_TEST"},
                   {2, 6, 2, 2},
                   [&](const std::vector<int>& t) {
                     return Y_U_V420P3Shader::GetFragmentIndex(b(t[0]), u8(t[1]), b(t[2]), b(t[3]));
                   }});
  cases.push_back({"SsaShader",
                   std::make_unique<SsaShader>(),
                   false,
                   {"SSA_MODE", "FOG", "COLOR_MATRIX", "ALPHA_TEST"},
                   {4, 2, 2, 2},
                   [&](const std::vector<int>& t) {
                     return SsaShader::GetFragmentIndex(u8(t[0]), b(t[1]), b(t[2]), b(t[3]));
                   }});
  for (auto* simple : {"SimpleShader", "VertexColorShader", "LineShader", "FullScreenRectShader"}) {
    std::unique_ptr<BuiltinShader> shader;
    if (std::string(simple) == "SimpleShader") shader = std::make_unique<SimpleShader>();
    if (std::string(simple) == "VertexColorShader") shader = std::make_unique<VertexColorShader>();
    if (std::string(simple) == "LineShader") shader = std::make_unique<LineShader>();
    if (std::string(simple) == "FullScreenRectShader") {
      shader = std::make_unique<FullScreenRectShader>();
    }
    cases.push_back({simple,
                     std::move(shader),
                     false,
                     {"COLOR_MATRIX", "ALPHA_TEST"},
                     {2, 2},
                     [&](const std::vector<int>& t) {
                       return SimpleShader::GetFragmentIndex(b(t[0]), b(t[1]));
                     }});
  }
  cases.push_back({"VertexLightingShader",
                   std::make_unique<VertexLightingShader>(),
                   false,
                   {"FOG", "COLOR_MATRIX", "ALPHA_TEST", "TRANSPARENT_TEXTURE", "EMISSIVE_TEXTURE",
                    "AMBIENT_TEXTURE", "SPECULAR_TEXTURE", "DIFFUSE1_TEXTURE", "DIFFUSE0_TEXTURE"},
                   {2, 2, 2, 2, 2, 2, 2, 2, 2},
                   [&](const std::vector<int>& t) {
                     return VertexLightingShader::GetFragmentIndex(b(t[0]), b(t[1]), b(t[2]),
                                                                   b(t[3]), b(t[4]), b(t[5]),
                                                                   b(t[6]), b(t[7]), b(t[8]));
                   }});
  // Vertex rows: fog kinds 0 to 3 map to FOG_ROW 1 to 4 (checked below).
  cases.push_back({"VertexLightingShader",
                   std::make_unique<VertexLightingShader>(),
                   true,
                   {"HEMISPHERE", "RIM", "SPECULAR", "SECOND_SET", "FOG_ROW"},
                   {2, 2, 2, 2, 5},
                   [&](const std::vector<int>& t) {
                     return VertexLightingShader::GetVertexIndex(b(t[0]), b(t[1]), b(t[2]), b(t[3]),
                                                                 t[4] != 0,
                                                                 u8(t[4] == 0 ? 0 : t[4] - 1));
                   }});
  cases.push_back({"TextureShader",
                   std::make_unique<TextureShader>(),
                   true,
                   {"FOG_ROW"},
                   {5},
                   [&](const std::vector<int>& t) {
                     return TextureShader::GetVertexIndex(t[0] != 0, u8(t[0] == 0 ? 0 : t[0] - 1));
                   }});
  cases.push_back({"SsaShader",
                   std::make_unique<SsaShader>(),
                   true,
                   {"FOG_ROW"},
                   {5},
                   [&](const std::vector<int>& t) {
                     return SsaShader::GetVertexIndex(t[0] != 0, u8(t[0] == 0 ? 0 : t[0] - 1));
                   }});
  cases.push_back(
      {"FragmentLightingShader",
       std::make_unique<FragmentLightingShader>(),
       true,
       {"SECOND_SET"},
       {2},
       [&](const std::vector<int>& t) { return FragmentLightingShader::GetVertexIndex(b(t[0])); }});
  cases.push_back({"FragmentLightingShader",
                   std::make_unique<FragmentLightingShader>(),
                   false,
                   {"ALPHA_TEST"},
                   {2},
                   [&](const std::vector<int>& t) {
                     return FragmentLightingShader::GetFragmentIndex(b(t[0]));
                   }});
  cases.push_back(
      {"ImguiShader",
       std::make_unique<ImguiShader>(),
       false,
       {"ALPHA_TEXTURE"},
       {2},
       [&](const std::vector<int>& t) { return ImguiShader::GetFragmentIndex(b(t[0])); }});

  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.vertexStage ? " vertex" : " fragment"));
    const uint32_t count =
        c.vertexStage ? c.shader->GetVertexCount() : c.shader->GetFragmentCount();
    std::vector<bool> seen(count, false);
    ForEachCombination(c.counts, [&](const std::vector<int>& terms) {
      const uint32_t index = c.index(terms);
      ASSERT_LT(index, count);
      seen[index] = true;
      const std::string& source =
          c.vertexStage ? c.shader->GetVertexSource(index) : c.shader->GetFragmentSource(index);
      std::map<std::string, int> defines = Defines(source);
      for (size_t i = 0; i < terms.size(); ++i) {
        ASSERT_EQ(defines.count(c.macros[i]), 1u) << c.macros[i];
        EXPECT_EQ(defines[c.macros[i]], terms[i]) << c.macros[i] << " of variant " << index;
      }
    });
    // The term space covers the family exactly.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(count));
  }
}

TEST(BuiltinShaderIndexTest, FogRows) {
  // Fog kind 3 with fog on: row 4; a kind outside 0 to 3 gives row 0
  // while the fragment term still has the fog.
  EXPECT_EQ(TextureShader::GetVertexIndex(true, 3), 4u);
  EXPECT_EQ(TextureShader::GetVertexIndex(true, 0), 1u);
  EXPECT_EQ(TextureShader::GetVertexIndex(false, 2), 0u);
  EXPECT_EQ(TextureShader::GetVertexIndex(true, 7), 0u);
  EXPECT_EQ(TextureShader::GetFragmentIndex(false, true, 5, false, false), 2u + 4u * 5u);
  EXPECT_EQ(VertexLightingShader::GetVertexIndex(true, true, true, true, true, 7), 75u);
  EXPECT_EQ(VertexLightingShader::GetVertexIndex(false, false, false, false, true, 3), 4u);
  EXPECT_EQ(
      VertexLightingShader::GetFragmentIndex(true, true, true, true, true, true, true, true, true),
      511u);
  EXPECT_EQ(FullScreenQuadShader::GetFragmentIndex(2, 5, true, true), 71u);
}

TEST_F(BuiltinShaderTest, VariantsCompileOnceAndAreShared) {
  TextureShader family;
  testing::GlCallRecorder recorder;
  Shader* first = family.GetShader(1, 3);
  ASSERT_NE(first, nullptr);
  auto compiles = [](const std::vector<std::string>& calls) {
    return std::count(calls.begin(), calls.end(), "glCreateShaderProgramv");
  };
  EXPECT_EQ(compiles(recorder.Take()), 2);
  // The same pair again: the kept entry, nothing compiled.
  EXPECT_EQ(family.GetShader(1, 3), first);
  EXPECT_EQ(compiles(recorder.Take()), 0);
  // A pair sharing the vertex variant compiles only its fragment program.
  Shader* second = family.GetShader(1, 4);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(compiles(recorder.Take()), 1);
  EXPECT_EQ(family.FindShader(1, 4), second);
  EXPECT_EQ(family.FindShader(0, 4), nullptr);
  // Out of the table: nothing.
  EXPECT_EQ(family.GetShader(5, 0), nullptr);
  EXPECT_EQ(family.GetShader(0, 96), nullptr);
}

constexpr char kBrokenPiece[] = "void main() { this is not glsl; }\n";
constexpr const char* kBrokenPieces[] = {kBrokenPiece};
constexpr char kEmptyVertex[] = R"(
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(0.0); }
)";
constexpr const char* kEmptyVertexPieces[] = {kEmptyVertex};
constexpr ShaderSwitch kPassSwitch[] = {{"PASS", 3}};

TEST_F(BuiltinShaderTest, BrokenVariantIsKeptAndReportsBroken) {
  BuiltinShader family("Broken", {kEmptyVertexPieces, kPassSwitch}, {kBrokenPieces, kPassSwitch});
  EXPECT_EQ(family.GetVertexCount(), 3u);
  Shader* shader = family.GetShader(2);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader, family.FindShader(2, 2));
  ASSERT_NE(shader->Get(), nullptr);
  EXPECT_TRUE(shader->Get()->IsBroken());
  testing::GlCallRecorder recorder;
  EXPECT_EQ(family.GetShader(2, 2), shader);
  EXPECT_TRUE(recorder.Take().empty());
}

TEST(BuiltinShaderNoRendererTest, NothingIsBuiltWithoutARenderer) {
  ASSERT_EQ(Renderer::GetInstance(), nullptr);
  SimpleShader family;
  EXPECT_EQ(family.GetShader(0, 0), nullptr);
  EXPECT_EQ(family.FindShader(0, 0), nullptr);
}

// The program pickers of the shader set and the families' sources agree:
// the variant a picker chooses for an object is built with switches that
// match that object's state.
TEST(BuiltinShaderSelectionTest, PickedVariantsCarryTheObjectsSwitches) {
  using Defs = std::map<std::string, int>;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<BuiltinShader>()> make;
    std::function<ShaderVariant(RenderObject&, CornerColors&, Geometry&)> pick;
    Defs vertex;
    Defs fragment;
  };
  auto fogKind3 = [](RenderObject& o) {
    FogParameter fog;
    fog.enable = true;
    fog.mode = 3;
    o.SetFogParameter(fog);
  };
  auto bind = [](RenderObject& o, uint8_t usage) {
    TextureSampler s;
    s.usage = usage;
    o.material.samplers.push_back(s);
  };
  const math::Matrix4x4 tinted =
      math::Matrix4x4::FromRows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1});
  const std::vector<Case> cases = {
      {"TextureShader",
       Make<TextureShader>(),
       [&](RenderObject& o, CornerColors& c, Geometry&) {
         fogKind3(o);
         o.renderState.m_alpha_test_enable = true;
         o.SetColorMatrix(tinted);
         o.material.ambient = {1.0f, 1.0f, 0.5f};
         o.material.alpha = 1.0f;
         c.Reset(2);
         c.colors[1][0] = 0.5f;
         return SelectTextureShader(o, c);
       },
       {{"FOG_ROW", 4}},
       {{"MATERIAL_TINT", 1},
        {"FOG", 1},
        {"COLOR_MODE", 2},
        {"COLOR_MATRIX", 1},
        {"ALPHA_TEST", 1}}},
      {"TextureShader, neutral corners, unknown fog kind",
       Make<TextureShader>(),
       [&](RenderObject& o, CornerColors& c, Geometry&) {
         FogParameter fog;
         fog.enable = true;
         fog.mode = 7;
         o.SetFogParameter(fog);
         o.material.ambient = {1.0f, 1.0f, 1.0f};
         o.material.alpha = 1.0f;
         c.Reset(1);
         return SelectTextureShader(o, c);
       },
       {{"FOG_ROW", 0}},
       {{"MATERIAL_TINT", 0},
        {"FOG", 1},
        {"COLOR_MODE", 5},
        {"COLOR_MATRIX", 0},
        {"ALPHA_TEST", 0}}},
      {"FullScreenQuadShader",
       Make<FullScreenQuadShader>(),
       [&](RenderObject& o, CornerColors& c, Geometry&) {
         o.material.ambient = {1.0f, 1.0f, 1.0f};
         o.material.alpha = 0.999f;
         c.Reset(4);
         c.colors[3][3] = 0.5f;
         return SelectFullScreenQuadShader(o, c, 2);
       },
       {},
       {{"TRANSPARENCY", 2}, {"COLOR_MODE", 4}, {"COLOR_MATRIX", 0}, {"MATERIAL_TINT", 1}}},
      {"SsaShader",
       Make<SsaShader>(),
       [&](RenderObject& o, CornerColors& c, Geometry&) {
         fogKind3(o);
         c.Reset(3);
         return SelectSsaShader(o, c);
       },
       {{"FOG_ROW", 4}},
       {{"SSA_MODE", 3}, {"FOG", 1}, {"COLOR_MATRIX", 0}, {"ALPHA_TEST", 0}}},
      {"Y_UV420P2Shader",
       Make<Y_UV420P2Shader>(),
       [&](RenderObject& o, CornerColors& c, Geometry&) {
         bind(o, kTextureUsageTransparent);
         o.renderState.m_alpha_test_enable = true;
         c.Reset(0);
         c.colors[0][3] = 1.0f;
         return SelectY_UV420P2Shader(o, c);
       },
       {{"FOG_ROW", 0}},
       {{"TRANSPARENT", 1}, {"COLOR_MODE", 0}, {"COLOR_MATRIX", 0}, {"ALPHA_TEST", 1}}},
      {"VertexLightingShader",
       Make<VertexLightingShader>(),
       [&](RenderObject& o, CornerColors&, Geometry& g) {
         fogKind3(o);
         RimLightParameter rim;
         rim.enable = true;
         o.SetRimLightParameter(rim);
         g.layout.AddAttribute(3, kVertexElementFloat, 0);
         g.layout.AddAttribute(2, kVertexElementFloat, 9);
         o.geometry = &g;
         bind(o, kTextureUsageDiffuse);
         bind(o, kTextureUsageEmissive);
         bind(o, kTextureUsageDiffuse1);
         return SelectVertexLightingShader(o, true);
       },
       {{"FOG_ROW", 4}, {"HEMISPHERE", 0}, {"RIM", 1}, {"SPECULAR", 1}, {"SECOND_SET", 1}},
       {{"FOG", 1},
        {"COLOR_MATRIX", 0},
        {"ALPHA_TEST", 0},
        {"TRANSPARENT_TEXTURE", 0},
        {"EMISSIVE_TEXTURE", 1},
        {"AMBIENT_TEXTURE", 0},
        {"SPECULAR_TEXTURE", 0},
        {"DIFFUSE1_TEXTURE", 1},
        {"DIFFUSE0_TEXTURE", 1}}},
      {"FragmentLightingShader",
       Make<FragmentLightingShader>(),
       [&](RenderObject& o, CornerColors&, Geometry& g) {
         g.layout.AddAttribute(2, kVertexElementFloat, 9);
         o.geometry = &g;
         o.renderState.m_alpha_test_enable = true;
         return SelectFragmentLightingShader(o);
       },
       {{"SECOND_SET", 1}},
       {{"ALPHA_TEST", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto object = std::make_unique<RenderObject>();
    CornerColors corners;
    Geometry geometry;
    const ShaderVariant variant = c.pick(*object, corners, geometry);
    std::unique_ptr<BuiltinShader> family = c.make();
    ASSERT_STREQ(GetBuiltinShaderInfo(variant.slot).name, family->GetName());
    ASSERT_LT(variant.vertex, family->GetVertexCount());
    ASSERT_LT(variant.fragment, family->GetFragmentCount());
    Defs vertex = Defines(family->GetVertexSource(variant.vertex));
    Defs fragment = Defines(family->GetFragmentSource(variant.fragment));
    for (const auto& [macro, value] : c.vertex) EXPECT_EQ(vertex[macro], value) << macro;
    for (const auto& [macro, value] : c.fragment) EXPECT_EQ(fragment[macro], value) << macro;
  }
}

// Installed factories fill the shader set's slots with these families, and
// the pickers hand out the families' own pipelines.
TEST_F(BuiltinShaderTest, FactoriesFillTheShaderSet) {
  InstallBuiltinShaderFactories();
  CreateBuiltinShaders();
  for (const FamilyCase& c : Families()) {
    auto* family = dynamic_cast<BuiltinShader*>(GetBuiltinShader(c.slot));
    ASSERT_NE(family, nullptr) << c.name;
    EXPECT_STREQ(family->GetName(), c.name);
  }
  auto object = std::make_unique<RenderObject>();
  CornerColors corners;
  corners.Reset(1);
  Shader* shader = GetTextureShaderProgram(*object, corners);
  ASSERT_NE(shader, nullptr);
  auto* texture = dynamic_cast<BuiltinShader*>(GetBuiltinShader(BuiltinShaderSlot::kTexture));
  const ShaderVariant variant = SelectTextureShader(*object, corners);
  EXPECT_EQ(texture->FindShader(variant.vertex, variant.fragment), shader);
  Shader* imgui = GetImguiShaderProgram(1);
  ASSERT_NE(imgui, nullptr);
  EXPECT_EQ(
      imgui,
      dynamic_cast<BuiltinShader*>(GetBuiltinShader(BuiltinShaderSlot::kImgui))->FindShader(0, 1));
  DeleteBuiltinShaders();
  for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
    SetShaderFamilyFactory(static_cast<BuiltinShaderSlot>(i), nullptr);
  }
}

}  // namespace
}  // namespace dav
