#include "engine/renderer/cgglprogram.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/renderer/gltexture.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/renderer/vertexlayout.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

// GL queries the device itself never makes.
GLint VertexAttrib(GLuint index, GLenum name) {
  static gl::EntryPoint entry("glGetVertexAttribiv");
  GLint value = -1;
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLenum, GLint*)>(entry)) fn(index, name, &value);
  return value;
}
uintptr_t VertexAttribOffset(GLuint index) {
  static gl::EntryPoint entry("glGetVertexAttribPointerv");
  void* value = nullptr;
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLenum, void**)>(entry)) {
    fn(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &value);
  }
  return reinterpret_cast<uintptr_t>(value);
}
std::vector<float> UniformFloats(GLuint program, GLint location, size_t count) {
  static gl::EntryPoint entry("glGetUniformfv");
  std::vector<float> values(16, -1.0f);
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLint, GLfloat*)>(entry)) {
    fn(program, location, values.data());
  }
  values.resize(count);
  return values;
}
GLint UniformInt(GLuint program, GLint location) {
  static gl::EntryPoint entry("glGetUniformiv");
  GLint value = -1;
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLint, GLint*)>(entry)) {
    fn(program, location, &value);
  }
  return value;
}
GLint TexParameter(GLenum name) {
  static gl::EntryPoint entry("glGetTexParameteriv");
  GLint value = -1;
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLenum, GLenum, GLint*)>(entry)) {
    fn(GL_TEXTURE_2D, name, &value);
  }
  return value;
}

const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 6) in uint aPackedColor;
layout(location = 8) in vec2 aTexCoord;
layout(location = 14) in vec3 aTangent;
layout(location = 15) in vec3 aBinormal;
uniform mat4 UMODELVIEWPROJ;
uniform vec4 uTint;
uniform float uUnknown;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  gl_Position = aPosition * UMODELVIEWPROJ;
  vColor = aColor * uTint + vec4(aTangent + aBinormal, float(aPackedColor)) * uUnknown;
  vTexCoord = aTexCoord;
}
)";

const char* const kTexCoordSource = R"(#version 450
layout(location = 0) in vec4 aPosition;
layout(location = 14) in vec2 aTexCoord6;
layout(location = 15) in vec3 aBinormal;
out vec4 vColor;
void main() {
  gl_Position = aPosition;
  vColor = vec4(aTexCoord6, aBinormal.xy);
}
)";

const char* const kFragmentSource = R"(#version 450
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uDiffuseTexture;
uniform sampler2D uDiffuse0Texture;
uniform sampler2D uNormalTexture;
uniform sampler2D udiffusetexture;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vColor * texture(uDiffuseTexture, vTexCoord) * texture(uDiffuse0Texture, vTexCoord)
         + texture(uNormalTexture, vTexCoord) + texture(udiffusetexture, vTexCoord);
  oOverglow = vec4(0.0);
}
)";

class CgGlProgramTest : public testing::GlRendererTest {
 protected:
  void TearDown() override {
    SetUniformSetterTable(nullptr, 0);
    SetMaterialSamplerSource(nullptr);
    GlRendererTest::TearDown();
  }
  std::unique_ptr<CgGlProgram> Vertex(const char* source) {
    return std::make_unique<CgGlProgram>(renderer_, GL_VERTEX_SHADER, source);
  }
  std::unique_ptr<CgGlProgram> Fragment(const char* source) {
    return std::make_unique<CgGlProgram>(renderer_, GL_FRAGMENT_SHADER, source);
  }
};

TEST(ShaderNamesTest, SamplerUsagesAndVertexSemantics) {
  const std::pair<const char*, uint8_t> usages[] = {
      {"uDiffuseTexture", 0},
      {"uDiffuse0Texture", 0},
      {"uAmbientTexture", 1},
      {"uSpecularTexture", 2},
      {"uEmissiveTexture", 3},
      {"uReflectiveTexture", 4},
      {"uTransparentTexture", 5},
      {"uNormalTexture", 6},
      {"uPaletteTexture", 7},
      {"uYuvYTexture", 8},
      {"uYuvUTexture", 9},
      {"uYuvVTexture", 10},
      {"uYuvUVTexture", 11},
      {"uDiffuse1Texture", 12},
      {"udiffusetexture", 13},
      {"uDiffuseTexture2", 13},
      {"", 13},
  };
  for (const auto& [name, usage] : usages) EXPECT_EQ(GetTextureUsage(name), usage) << name;

  EXPECT_EQ(GetVertexSemantic("aTangent", 14), kVertexSemanticTangent);
  EXPECT_EQ(GetVertexSemantic("aBinormal", 15), kVertexSemanticBinormal);
  EXPECT_EQ(GetVertexSemantic("aTexCoord6", 14), 14);
  EXPECT_EQ(GetVertexSemantic("aTangent", 2), 2);  // the name counts only at 14
  EXPECT_EQ(GetVertexSemantic("aBinormal", 14), 14);
  EXPECT_EQ(GetVertexSemantic("gl_VertexID", -1), kVertexSemanticNone);
}

void SetTint(CgParameter& parameter, const RenderObject&) {
  parameter.SetFloat4(0.25f, 0.5f, 0.75f, 1.0f);
}
void SetMatrix(CgParameter& parameter, const RenderObject&) {
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  parameter.SetMatrix4(m);
}

// A linked program enumerates its attributes with their semantics, its
// uniforms with the setters of the table (names compared without regard
// to case) and its 2-D samplers with their usages (names compared
// exactly).
TEST_F(CgGlProgramTest, EnumeratesParametersByName) {
  const UniformSetterEntry table[] = {{"uModelViewProj", SetMatrix}, {"uTint", SetTint}};
  SetUniformSetterTable(table, 2);

  auto vs = Vertex(kVertexSource);
  ASSERT_NE(vs->GetName(), 0u);
  std::map<std::string, std::pair<GLint, uint8_t>> attributes;
  for (const auto& a : vs->GetAttributes()) {
    attributes[a->GetName()] = {a->GetLocation(), a->semantic};
  }
  EXPECT_EQ(attributes, (std::map<std::string, std::pair<GLint, uint8_t>>{
                            {"aPosition", {0, 0}},
                            {"aColor", {3, 3}},
                            {"aPackedColor", {6, 6}},
                            {"aTexCoord", {8, 8}},
                            {"aTangent", {14, 16}},
                            {"aBinormal", {15, 17}},
                        }));
  ASSERT_EQ(vs->GetUniforms().size(), 3u);
  EXPECT_TRUE(vs->GetSamplers().empty());
  EXPECT_EQ(vs->FindParameter("UMODELVIEWPROJ")->setter, &SetMatrix);
  EXPECT_EQ(vs->FindParameter("uTint")->setter, &SetTint);
  EXPECT_EQ(vs->FindParameter("uUnknown")->setter, nullptr);
  EXPECT_GE(vs->FindParameter("uTint")->GetLocation(), 0);
  EXPECT_EQ(vs->FindParameter("uTint")->GetRenderer(), renderer_);

  auto fs = Fragment(kFragmentSource);
  ASSERT_NE(fs->GetName(), 0u);
  EXPECT_TRUE(fs->GetAttributes().empty());
  EXPECT_TRUE(fs->GetUniforms().empty());
  std::map<std::string, uint8_t> samplers;
  for (const auto& s : fs->GetSamplers()) samplers[s->GetName()] = s->usage;
  EXPECT_EQ(samplers, (std::map<std::string, uint8_t>{{"uDiffuseTexture", 0},
                                                      {"uDiffuse0Texture", 0},
                                                      {"uNormalTexture", 6},
                                                      {"udiffusetexture", 13}}));

  CgGlShader shader(renderer_, vs.get(), fs.get());
  EXPECT_NE(shader.GetPipelineName(), 0u);
  EXPECT_FALSE(shader.IsBroken());
  shader.Bind();
  EXPECT_EQ(testing::GetInteger(GL_PROGRAM_PIPELINE_BINDING),
            static_cast<GLint>(shader.GetPipelineName()));
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Uniforms are written through the table's setters into the program (not
// bound), matrices transposed.
TEST_F(CgGlProgramTest, SetUniformsCallsTheSetters) {
  const UniformSetterEntry table[] = {{"uModelViewProj", SetMatrix}, {"uTint", SetTint}};
  SetUniformSetterTable(table, 2);
  auto vs = Vertex(kVertexSource);
  auto fs = Fragment(kFragmentSource);
  CgGlShader shader(renderer_, vs.get(), fs.get());
  int dummy = 0;
  shader.SetUniforms(*reinterpret_cast<const RenderObject*>(&dummy));
  EXPECT_EQ(testing::GetInteger(GL_CURRENT_PROGRAM), 0);

  GLuint program = vs->GetName();
  EXPECT_EQ(UniformFloats(program, vs->FindParameter("uTint")->GetLocation(), 4),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  // GL answers column by column: the transpose of the rows given.
  EXPECT_EQ(UniformFloats(program, vs->FindParameter("UMODELVIEWPROJ")->GetLocation(), 16),
            (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
  EXPECT_EQ(UniformFloats(program, vs->FindParameter("uUnknown")->GetLocation(), 1),
            (std::vector<float>{0.0f}));
}

const char* const kSettersSource = R"(#version 450
layout(location = 0) in vec4 aPosition;
uniform mat3 uModelInv;
uniform vec3 uV3;
uniform vec2 uV2;
uniform float uF;
void main() { gl_Position = vec4(aPosition.xyz * uModelInv + uV3 + vec3(uV2, uF), 1.0); }
)";

// Each setting operation writes its uniform; a 3x3 matrix goes up
// transposed like a 4x4 one.
TEST_F(CgGlProgramTest, SettingOperations) {
  auto vs = Vertex(kSettersSource);
  GLuint program = vs->GetName();
  CgGlParameter& m = *vs->FindParameter("uModelInv");
  const float rows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  m.SetMatrix3(rows);
  EXPECT_EQ(UniformFloats(program, m.GetLocation(), 9),
            (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  CgGlParameter& v3 = *vs->FindParameter("uV3");
  v3.SetFloat3(1, 2, 3);
  EXPECT_EQ(UniformFloats(program, v3.GetLocation(), 3), (std::vector<float>{1, 2, 3}));
  CgGlParameter& v2 = *vs->FindParameter("uV2");
  v2.SetFloat2(4, 5);
  EXPECT_EQ(UniformFloats(program, v2.GetLocation(), 2), (std::vector<float>{4, 5}));
  CgGlParameter& f = *vs->FindParameter("uF");
  f.SetFloat(7.5f);
  EXPECT_EQ(UniformFloats(program, f.GetLocation(), 1), (std::vector<float>{7.5f}));
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Failures print the program's log (compiler and linker messages) and
// leave a program without GL name or parameters, which breaks its pipeline.
TEST_F(CgGlProgramTest, FailuresPrintTheLogAndBreakThePipeline) {
  struct Case {
    const char* what;
    GLenum stage;
    const char* source;
    const char* expected;  // in the printed log
  };
  const Case cases[] = {
      // Compiles, but the linker finds no body for the function.
      {"link", GL_VERTEX_SHADER,
       "#version 450\nvec4 missingBody(vec4 v);\n"
       "void main() { gl_Position = missingBody(vec4(1.0)); }\n",
       "missingBody"},
      {"compile", GL_FRAGMENT_SHADER,
       "#version 450\nout vec4 c;\nvoid main() { c = undeclaredThing; }\n", "undeclaredThing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture logged;
    CgGlProgram program(renderer_, c.stage, c.source);
    std::string out = logged.Text();
    EXPECT_EQ(program.GetName(), 0u);
    EXPECT_TRUE(program.GetAttributes().empty());
    EXPECT_TRUE(program.GetUniforms().empty());
    EXPECT_TRUE(program.GetSamplers().empty());
    EXPECT_EQ(out.rfind("## CgGlProgram::CgGlProgram - ", 0), 0u) << out;
    EXPECT_NE(out.find("failed to link"), std::string::npos) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
  }

  native::testing::LogCapture logged;
  auto broken = Vertex(cases[0].source);
  auto fs = Fragment(kFragmentSource);
  CgGlShader shader(renderer_, broken.get(), fs.get());
  EXPECT_TRUE(shader.IsBroken());
  // Drawing with it sets nothing and does not fail.
  VertexLayout layout;
  layout.AddAttribute(4, kVertexElementFloat, 0);
  shader.BindAttributes(&layout, 0);
  EXPECT_EQ(VertexAttrib(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);

  CgGlShader healthy(renderer_, fs.get(), nullptr);
  EXPECT_FALSE(healthy.IsBroken());  // a missing stage is no broken one
}

// No source: an empty program, nothing printed.
TEST_F(CgGlProgramTest, NullSourceMakesAnEmptyProgram) {
  native::testing::LogCapture logged;
  auto program = Vertex(nullptr);
  EXPECT_EQ(logged.Text(), "");
  EXPECT_EQ(program->GetName(), 0u);
  EXPECT_TRUE(program->GetAttributes().empty());
}

// Each attribute is pointed at the first layout element of its semantic;
// attributes without one stay disabled.
TEST_F(CgGlProgramTest, BindAttributesFollowsTheSemantics) {
  VertexLayout layout;
  layout.AddAttribute(3, kVertexElementFloat, 0);         // position at 0
  layout.AddAttribute(4, kVertexElementUnsignedByte, 3);  // colour at 12
  layout.AddAttribute(3, kVertexElementFloat, 16);        // tangent at 16
  layout.AddAttribute(2, kVertexElementShort, 14);        // texcoord 6 at 28
  layout.AddAttribute(3, kVertexElementFloat, 17);        // binormal at 32
  layout.AddAttribute(3, kVertexElementFloat, 0);         // a second position, unused
  ASSERT_EQ(layout.stride, 56u);

  auto tangentProgram = Vertex(kVertexSource);
  tangentProgram->BindAttributes(&layout, 0);
  struct Expect {
    GLuint location;
    GLint enabled, size, type;
    uintptr_t offset;
  };
  const Expect bound[] = {
      {0, GL_TRUE, 3, GL_FLOAT, 0},   {3, GL_TRUE, 4, GL_UNSIGNED_BYTE, 12},
      {14, GL_TRUE, 3, GL_FLOAT, 16}, {15, GL_TRUE, 3, GL_FLOAT, 32},
      {8, GL_FALSE, 0, 0, 0},         {6, GL_FALSE, 0, 0, 0},
  };
  for (const Expect& e : bound) {
    SCOPED_TRACE(e.location);
    EXPECT_EQ(VertexAttrib(e.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), e.enabled);
    if (!e.enabled) continue;
    EXPECT_EQ(VertexAttrib(e.location, GL_VERTEX_ATTRIB_ARRAY_SIZE), e.size);
    EXPECT_EQ(VertexAttrib(e.location, GL_VERTEX_ATTRIB_ARRAY_TYPE), e.type);
    EXPECT_EQ(VertexAttrib(e.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 56);
    EXPECT_EQ(VertexAttrib(e.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    EXPECT_EQ(VertexAttribOffset(e.location), e.offset);
  }
  tangentProgram->UnbindAttributes();
  for (GLuint location : {0u, 3u, 14u, 15u}) {
    EXPECT_EQ(VertexAttrib(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
  }

  // At location 14 an input of another name takes semantic 14.
  auto texCoordProgram = Vertex(kTexCoordSource);
  texCoordProgram->BindAttributes(&layout, 0);
  EXPECT_EQ(VertexAttrib(14, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_SHORT);
  EXPECT_EQ(VertexAttribOffset(14), 28u);
  EXPECT_EQ(VertexAttribOffset(15), 32u);
  texCoordProgram->UnbindAttributes();
}

// A 4-byte element declared as float feeding an integer input passes its
// bits through as an unsigned integer.
TEST_F(CgGlProgramTest, IntegerInputsTakeTheirBitsUnconverted) {
  VertexLayout layout;
  layout.AddAttribute(2, kVertexElementFloat, 0);
  layout.AddAttribute(1, kVertexElementFloat, 6);
  auto vs = Vertex(kVertexSource);
  vs->BindAttributes(&layout, 0);
  EXPECT_EQ(VertexAttrib(6, GL_VERTEX_ATTRIB_ARRAY_INTEGER), GL_TRUE);
  EXPECT_EQ(VertexAttrib(6, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_INT);
  EXPECT_EQ(VertexAttrib(0, GL_VERTEX_ATTRIB_ARRAY_INTEGER), GL_FALSE);
  vs->UnbindAttributes();
}

// Samplers take the first binding of their usage, on the unit of their
// index, with the binding's filters and wraps; unbinding empties the units
// and leaves unit 0 active.
TEST_F(CgGlProgramTest, BindTexturesByUsage) {
  auto fs = Fragment(kFragmentSource);
  ASSERT_EQ(fs->GetSamplers().size(), 4u);
  auto make = [&](uint32_t maxLevel) {
    return std::make_shared<Texture>(std::make_unique<GlTexture>(renderer_, kPixelFormatRgba8888, 2,
                                                                 2, nullptr, 0, maxLevel, 2));
  };
  TexturePtr first = make(0), second = make(3), normal = make(1);
  Texture empty;
  auto name = [](const TexturePtr& t) {
    return static_cast<GLint>(static_cast<GlTexture*>(t->Get())->GetName());
  };
  std::vector<TextureSampler> bindings(4);
  bindings[0] = {first.get(), kTextureUsageDiffuse, 5, 3, 1, 4, 0, 0};
  bindings[1] = {second.get(), kTextureUsageDiffuse, 0, 0, 2, 2, 2, 0};
  bindings[2] = {normal.get(), kTextureUsageNormal, 8, 7, 3, 9, 1, 0};
  bindings[3] = {second.get(), 13, 0, 0, 0, 0, 0, 0};
  // The program's own sampler order.
  std::map<std::string, size_t> unit;
  for (size_t i = 0; i < fs->GetSamplers().size(); ++i) unit[fs->GetSamplers()[i]->GetName()] = i;

  // Sampler source: the bindings of the test's material.
  static std::span<const TextureSampler> s_bindings;
  s_bindings = bindings;
  SetMaterialSamplerSource([](const RenderObject&) { return s_bindings; });
  int dummy = 0;
  CgGlShader shader(renderer_, nullptr, fs.get());
  shader.BindTextures(*reinterpret_cast<const RenderObject*>(&dummy));

  struct Expect {
    const char* sampler;
    GLint texture, minFilter, magFilter, wrapS, wrapT, wrapR, maxLevel;
  };
  const Expect expects[] = {
      {"uDiffuseTexture", name(first), GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_MIRRORED_REPEAT,
       GL_CLAMP_TO_BORDER, GL_REPEAT, 0},
      {"uDiffuse0Texture", name(first), GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_MIRRORED_REPEAT,
       GL_CLAMP_TO_BORDER, GL_REPEAT, 0},
      {"uNormalTexture", name(normal), GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_REPEAT,
       GL_MIRRORED_REPEAT, 1},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.sampler);
    GLint u = static_cast<GLint>(unit[e.sampler]);
    EXPECT_EQ(UniformInt(fs->GetName(), fs->FindParameter(e.sampler)->GetLocation()), u);
    gl::ActiveTexture(GL_TEXTURE0 + u);
    EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), e.texture);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), e.minFilter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), e.magFilter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), e.wrapS);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), e.wrapT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_R), e.wrapR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAX_LEVEL), e.maxLevel);
  }
  // The lower-case name has usage 13, and usage 13 never binds.
  gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit["udiffusetexture"]));
  EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), 0);

  shader.UnbindTextures();
  EXPECT_EQ(testing::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  for (GLenum u = 0; u < 4; ++u) {
    gl::ActiveTexture(GL_TEXTURE0 + u);
    EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), 0) << u;
  }
  gl::ActiveTexture(GL_TEXTURE0);

  // The first binding of a usage decides: one without a device texture
  // leaves its sampler alone.
  bindings.insert(bindings.begin(), TextureSampler{&empty, kTextureUsageNormal, 1, 1, 0, 0, 0, 0});
  s_bindings = bindings;
  shader.BindTextures(*reinterpret_cast<const RenderObject*>(&dummy));
  gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit["uNormalTexture"]));
  EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), 0);
  gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit["uDiffuseTexture"]));
  EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), name(first));
  shader.UnbindTextures();
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without a sampler source nothing is bound.
TEST_F(CgGlProgramTest, BindTexturesWithoutSourceBindsNothing) {
  auto fs = Fragment(kFragmentSource);
  int dummy = 0;
  testing::GlCallRecorder recorder;
  fs->BindTextures(*reinterpret_cast<const RenderObject*>(&dummy));
  EXPECT_TRUE(recorder.Take().empty());
}

}  // namespace
}  // namespace dav
