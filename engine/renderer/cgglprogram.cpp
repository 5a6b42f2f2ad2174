#include "engine/renderer/cgglprogram.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/glstatecache.h"
#include "engine/renderer/gltexture.h"
#include "engine/renderer/vertexlayout.h"
#include "native/glcontext.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr GLsizei kNameBufferSize = 128;

struct UniformTable {
  const UniformSetterEntry* entries = nullptr;
  size_t count = 0;
};
UniformTable g_uniformTable;
std::atomic<MaterialSamplerSource> g_samplerSource{nullptr};

// Integer vertex attributes are read without conversion to float.
void VertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride,
                          const void* pointer) {
  static gl::EntryPoint entry("glVertexAttribIPointer");
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLuint, GLint, GLenum, GLsizei, const void*)>(entry)) {
    fn(index, size, type, stride, pointer);
  }
}

bool IsIntegerAttribute(GLenum type) {
  switch (type) {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_VEC2:
    case GL_UNSIGNED_INT_VEC3:
    case GL_UNSIGNED_INT_VEC4:
      return true;
    default:
      return false;
  }
}

GLenum ElementGlType(uint8_t type) {
  static const GLenum kTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                  GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};
  return type < std::size(kTypes) ? kTypes[type] : 0;
}

GLint FilterGl(uint8_t code) {
  switch (code) {
    case 0:
      return GL_NEAREST;
    case 1:
      return GL_LINEAR;
    case 2:
      return GL_NEAREST_MIPMAP_NEAREST;
    case 3:
      return GL_LINEAR_MIPMAP_NEAREST;
    case 4:
      return GL_NEAREST_MIPMAP_LINEAR;
    case 5:
      return GL_LINEAR_MIPMAP_LINEAR;
    case 6:
    case 7:
      return GL_LINEAR;
    default:
      return GL_NEAREST;
  }
}

// Magnification knows no mipmaps: the mipmap filters magnify with their
// base filter.
GLint MagFilterGl(uint8_t code) {
  switch (FilterGl(code)) {
    case GL_LINEAR:
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR:
      return GL_LINEAR;
    default:
      return GL_NEAREST;
  }
}

GLint WrapGl(uint8_t code) {
  switch (code) {
    case 1:
      return GL_MIRRORED_REPEAT;
    case 2:
      return GL_CLAMP_TO_EDGE;
    case 4:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

const char* StageName(GLenum stage) {
  switch (stage) {
    case GL_VERTEX_SHADER:
      return "vertex";
    case GL_FRAGMENT_SHADER:
      return "fragment";
    default:
      return "shader";
  }
}

CgGlProgram* AsGl(CgProgram* program) { return dynamic_cast<CgGlProgram*>(program); }

}  // namespace

uint8_t GetTextureUsage(const char* samplerName) {
  static const struct {
    const char* name;
    uint8_t usage;
  } kUsages[] = {
      {"uDiffuseTexture", kTextureUsageDiffuse},
      {"uDiffuse0Texture", kTextureUsageDiffuse},
      {"uAmbientTexture", kTextureUsageAmbient},
      {"uSpecularTexture", kTextureUsageSpecular},
      {"uEmissiveTexture", kTextureUsageEmissive},
      {"uReflectiveTexture", kTextureUsageReflective},
      {"uTransparentTexture", kTextureUsageTransparent},
      {"uNormalTexture", kTextureUsageNormal},
      {"uPaletteTexture", kTextureUsagePalette},
      {"uYuvYTexture", kTextureUsageYuvY},
      {"uYuvUTexture", kTextureUsageYuvU},
      {"uYuvVTexture", kTextureUsageYuvV},
      {"uYuvUVTexture", kTextureUsageYuvUV},
      {"uDiffuse1Texture", kTextureUsageDiffuse1},
  };
  if (!samplerName) return kTextureUsageNone;
  for (const auto& u : kUsages) {
    if (std::strcmp(samplerName, u.name) == 0) return u.usage;
  }
  return kTextureUsageNone;
}

uint8_t GetVertexSemantic(const char* attributeName, GLint location) {
  if (location < 0 || location > 255) return kVertexSemanticNone;
  if (location == 14 && std::strcmp(attributeName, "aTangent") == 0) return kVertexSemanticTangent;
  if (location == 15 && std::strcmp(attributeName, "aBinormal") == 0) {
    return kVertexSemanticBinormal;
  }
  return static_cast<uint8_t>(location);
}

void SetUniformSetterTable(const UniformSetterEntry* entries, size_t count) {
  g_uniformTable = entries && count ? UniformTable{entries, count} : UniformTable{};
}

CgParameter::Setter FindUniformSetter(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < g_uniformTable.count; ++i) {
    const UniformSetterEntry& e = g_uniformTable.entries[i];
    if (e.name && strcasecmp(e.name, name) == 0) return e.setter;
  }
  return nullptr;
}

void SetMaterialSamplerSource(MaterialSamplerSource source) { g_samplerSource.store(source); }

// ---------------------------------------------------------------------------

void CgGlParameter::SetFloat4(float x, float y, float z, float w) {
  gl::ProgramUniform4f(program_, location_, x, y, z, w);
}

void CgGlParameter::SetFloat3(float x, float y, float z) {
  gl::ProgramUniform3f(program_, location_, x, y, z);
}

void CgGlParameter::SetFloat2(float x, float y) { gl::ProgramUniform2f(program_, location_, x, y); }

void CgGlParameter::SetFloat(float x) { gl::ProgramUniform1f(program_, location_, x); }

void CgGlParameter::SetMatrix4(const float* values16) {
  gl::ProgramUniformMatrix4fv(program_, location_, 1, GL_TRUE, values16);
}

void CgGlParameter::SetMatrix3(const float* values9) {
  gl::ProgramUniformMatrix3fv(program_, location_, 1, GL_TRUE, values9);
}

// ---------------------------------------------------------------------------

CgGlProgram::CgGlProgram(Renderer* renderer, GLenum stage, const char* source)
    : renderer_(renderer), stage_(stage) {
  if (!source) return;
  name_ = gl::CreateShaderProgramv(stage, 1, &source);
  GLint linked = GL_FALSE;
  if (name_ != 0) gl::GetProgramiv(name_, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) {
    Enumerate();
    return;
  }
  // The program's log holds the compiler's messages followed by the
  // linker's.
  std::string log;
  if (name_ != 0) {
    GLint length = 0;
    gl::GetProgramiv(name_, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
      std::vector<GLchar> buffer(static_cast<size_t>(length) + 1, 0);
      gl::GetProgramInfoLog(name_, length, nullptr, buffer.data());
      log = buffer.data();
    }
    gl::DeleteProgram(name_);
    name_ = 0;
  }
  if (log.empty()) log = "(no log)";
  if (log.back() != '\n') log += '\n';
  native::Log("## CgGlProgram::CgGlProgram - %s program failed to link\n%s", StageName(stage),
              log.c_str());
}

CgGlProgram::~CgGlProgram() {
  if (name_ != 0 && native::NativeGlContext::IsAnyCurrent()) gl::DeleteProgram(name_);
}

void CgGlProgram::Enumerate() {
  GLchar name[kNameBufferSize];
  GLint count = 0;
  gl::GetProgramiv(name_, GL_ACTIVE_ATTRIBUTES, &count);
  for (GLint i = 0; i < count; ++i) {
    std::memset(name, 0, sizeof(name));
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl::GetActiveAttrib(name_, static_cast<GLuint>(i), kNameBufferSize, &length, &size, &type,
                        name);
    GLint location = gl::GetAttribLocation(name_, name);
    auto parameter = std::make_unique<CgGlParameter>(renderer_, name_, location, name, type);
    parameter->semantic = GetVertexSemantic(name, location);
    attributes_.push_back(std::move(parameter));
  }

  count = 0;
  gl::GetProgramiv(name_, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    std::memset(name, 0, sizeof(name));
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl::GetActiveUniform(name_, static_cast<GLuint>(i), kNameBufferSize, &length, &size, &type,
                         name);
    GLint location = gl::GetUniformLocation(name_, name);
    auto parameter = std::make_unique<CgGlParameter>(renderer_, name_, location, name, type);
    if (type == GL_SAMPLER_2D) {
      parameter->usage = GetTextureUsage(name);
      samplers_.push_back(std::move(parameter));
    } else {
      parameter->setter = FindUniformSetter(name);
      uniforms_.push_back(std::move(parameter));
    }
  }
}

CgGlParameter* CgGlProgram::FindParameter(const char* name) const {
  for (const Parameters* list : {&attributes_, &uniforms_, &samplers_}) {
    for (const auto& p : *list) {
      if (p->GetName() == name) return p.get();
    }
  }
  return nullptr;
}

void CgGlProgram::BindAttributes(const VertexLayout* layout, uint32_t) {
  if (name_ == 0 || !layout) return;
  const uint32_t elements =
      layout->count < VertexLayout::kMaxAttributes ? layout->count : VertexLayout::kMaxAttributes;
  for (const auto& attribute : attributes_) {
    GLint location = attribute->GetLocation();
    if (location < 0) continue;
    for (uint32_t e = 0; e < elements; ++e) {
      const VertexAttribute& element = layout->attributes[e];
      if (element.semantic != attribute->semantic) continue;
      GLuint index = static_cast<GLuint>(location);
      const void* offset = reinterpret_cast<const void*>(uintptr_t{element.offset});
      gl::EnableVertexAttribArray(index);
      if (IsIntegerAttribute(attribute->GetType())) {
        // A 4-byte element declared as float feeding an integer input
        // carries packed integer bits (a packed colour): pass them through.
        GLenum type = ElementGlType(element.type);
        if (type == GL_FLOAT) type = GL_UNSIGNED_INT;
        VertexAttribIPointer(index, element.count, type, static_cast<GLsizei>(layout->stride),
                             offset);
      } else {
        gl::VertexAttribPointer(index, element.count, ElementGlType(element.type), GL_FALSE,
                                static_cast<GLsizei>(layout->stride), offset);
      }
      break;
    }
  }
}

void CgGlProgram::UnbindAttributes() {
  for (const auto& attribute : attributes_) {
    if (attribute->GetLocation() >= 0) {
      gl::DisableVertexAttribArray(static_cast<GLuint>(attribute->GetLocation()));
    }
  }
}

void CgGlProgram::BindTextures(const RenderObject& object) {
  MaterialSamplerSource source = g_samplerSource.load();
  if (!source || samplers_.empty()) return;
  BindSamplers(source(object));
}

void CgGlProgram::BindSamplers(std::span<const TextureSampler> bindings) {
  for (size_t i = 0; i < samplers_.size(); ++i) {
    const CgGlParameter& sampler = *samplers_[i];
    // A sampler of no known usage is never bound, whatever the material
    // holds.
    if (sampler.usage == kTextureUsageNone) continue;
    // The samplerIndex-th binding of the sampler's usage.
    const TextureSampler* found = nullptr;
    uint32_t skip = sampler.samplerIndex;
    for (const TextureSampler& binding : bindings) {
      if (binding.usage != sampler.usage) continue;
      if (skip-- == 0) {
        found = &binding;
        break;
      }
    }
    if (!found || !found->texture || !found->texture->Get()) continue;
    const DeviceTexture* device = found->texture->Get();
    const auto* texture = dynamic_cast<const GlTexture*>(device);
    if (!texture) continue;
    gl::ProgramUniform1i(name_, sampler.GetLocation(), static_cast<GLint>(i));
    gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    texture->EnsureContents();
    GlStateCache::BindTexture(texture->GetName());
    GlStateCache::SetTextureParameters(MagFilterGl(found->magFilter),
                                       static_cast<GLint>(texture->GetMaxLevel()),
                                       FilterGl(found->minFilter), WrapGl(found->wrapR),
                                       WrapGl(found->wrapS), WrapGl(found->wrapT));
  }
}

void CgGlProgram::UnbindTextures() {
  for (size_t i = 0; i < samplers_.size(); ++i) {
    gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    GlStateCache::BindTexture(0);
  }
  gl::ActiveTexture(GL_TEXTURE0);
}

void CgGlProgram::SetUniforms(const RenderObject& object) {
  for (const auto& uniform : uniforms_) {
    if (uniform->setter) uniform->setter(*uniform, object);
  }
}

// ---------------------------------------------------------------------------

CgGlShader::CgGlShader(Renderer* renderer, CgProgram* vertex, CgProgram* fragment)
    : renderer_(renderer), vertex_(vertex), fragment_(fragment) {
  gl::GenProgramPipelines(1, &pipeline_);
  CgGlProgram* vs = AsGl(vertex_);
  CgGlProgram* fs = AsGl(fragment_);
  gl::UseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vs ? vs->GetName() : 0);
  gl::UseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, fs ? fs->GetName() : 0);
}

CgGlShader::~CgGlShader() {
  if (pipeline_ != 0 && native::NativeGlContext::IsAnyCurrent()) {
    gl::DeleteProgramPipelines(1, &pipeline_);
  }
}

void CgGlShader::BindAttributes(const VertexLayout* layout, uint32_t unused) {
  if (vertex_) vertex_->BindAttributes(layout, unused);
}

void CgGlShader::UnbindAttributes() {
  if (vertex_) vertex_->UnbindAttributes();
}

void CgGlShader::BindTextures(const RenderObject& object) {
  if (fragment_) fragment_->BindTextures(object);
}

void CgGlShader::UnbindTextures() {
  if (fragment_) fragment_->UnbindTextures();
}

void CgGlShader::SetUniforms(const RenderObject& object) {
  for (CgProgram* stage : {vertex_, middle_, fragment_}) {
    if (stage) stage->SetUniforms(object);
  }
}

void CgGlShader::Bind() {
  if (pipeline_ != 0) gl::BindProgramPipeline(pipeline_);
}

bool CgGlShader::IsBroken() const {
  for (CgProgram* stage : {vertex_, middle_, fragment_}) {
    if (!stage) continue;
    const CgGlProgram* program = AsGl(stage);
    if (!program || program->GetName() == 0) return true;
  }
  return false;
}

}  // namespace dav
