#pragma once
// Shader stages on OpenGL. Every stage is compiled and linked on its own
// as a separable program (CgGlProgram); a vertex and a fragment program
// are combined in a program pipeline (CgGlShader).
//
// On creation a program enumerates its active attributes and uniforms
// into parameters (CgGlParameter), each of which knows from its name alone
// what feeds it:
//  - an attribute takes the vertex-layout element whose semantic equals
//    its location ("aTangent" at 14 takes semantic 16, "aBinormal" at 15
//    semantic 17);
//  - a 2-D sampler takes the first texture binding of the material whose
//    usage its name selects (GetTextureUsage);
//  - any other uniform takes the setter that the installed uniform table
//    gives for its name, compared without regard to case; without one it
//    is never written.
// So drawing a render object needs no per-shader code. Values are written
// with the program-uniform calls, so programs are never bound to update
// them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/renderer/cgshader.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/texturesampler.h"

namespace dav {

// Usage of a sampler from its name, compared exactly; kTextureUsageNone for
// an unknown name.
uint8_t GetTextureUsage(const char* samplerName);
// Semantic of a vertex input from its name and location; kVertexSemanticNone
// for an input without location.
uint8_t GetVertexSemantic(const char* attributeName, GLint location);

// The uniform table: a uniform's setter by name.
struct UniformSetterEntry {
  const char* name;
  CgParameter::Setter setter;
};
// Installs the table that programs created from now on look their uniform
// names up in (case-insensitively). The entries must outlive those
// programs' creation; null or empty removes the table.
void SetUniformSetterTable(const UniformSetterEntry* entries, size_t count);
// The setter for a uniform name, or null.
CgParameter::Setter FindUniformSetter(const char* name);

// Where BindTextures finds the texture bindings of the material a render
// object draws with (its shared material when set, else its own). Until a
// source is installed, BindTextures binds nothing.
using MaterialSamplerSource = std::span<const TextureSampler> (*)(const RenderObject& object);
void SetMaterialSamplerSource(MaterialSamplerSource source);

class CgGlParameter final : public CgParameter {
 public:
  CgGlParameter(Renderer* renderer, GLuint program, GLint location, std::string name, GLenum type)
      : renderer_(renderer),
        program_(program),
        location_(location),
        name_(std::move(name)),
        type_(type) {}

  void SetFloat4(float x, float y, float z, float w) override;
  void SetFloat3(float x, float y, float z) override;
  void SetFloat2(float x, float y) override;
  void SetFloat(float x) override;
  // Row by row for row vectors; uploaded transposed.
  void SetMatrix4(const float* values16) override;
  void SetMatrix3(const float* values9) override;
  Renderer* GetRenderer() const override { return renderer_; }

  GLint GetLocation() const { return location_; }
  GLuint GetProgram() const { return program_; }
  const std::string& GetName() const { return name_; }
  // GL type of the input (GL_FLOAT_VEC4, GL_SAMPLER_2D, ...).
  GLenum GetType() const { return type_; }

 private:
  Renderer* renderer_;
  GLuint program_;
  GLint location_;
  std::string name_;
  GLenum type_;
};

class CgGlProgram final : public CgProgram {
 public:
  using Parameters = std::vector<std::unique_ptr<CgGlParameter>>;

  // Compiles and links `source` as a separable program of `stage`
  // (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER). A null source makes an empty
  // program. On failure the program's info log (compile and link
  // messages) is printed, and the program has GL name 0 and no parameters.
  CgGlProgram(Renderer* renderer, GLenum stage, const char* source);
  ~CgGlProgram() override;
  CgGlProgram(const CgGlProgram&) = delete;
  CgGlProgram& operator=(const CgGlProgram&) = delete;

  // Enables each attribute that has an element of its semantic in
  // `layout` and points it there; the rest stay disabled.
  void BindAttributes(const VertexLayout* layout, uint32_t unused) override;
  void UnbindAttributes() override;
  void BindTextures(const RenderObject& object) override;
  // Texture units 0, 1, ... get texture 0; unit 0 is left active.
  void UnbindTextures() override;
  void SetUniforms(const RenderObject& object) override;

  // Binds, for each sampler i, the first binding of its usage to texture
  // unit i with the binding's filters and wraps and the texture's highest
  // level. A sampler without a binding holding a texture is left alone.
  void BindSamplers(std::span<const TextureSampler> bindings);

  GLuint GetName() const { return name_; }
  GLenum GetStage() const { return stage_; }
  const Parameters& GetAttributes() const { return attributes_; }
  const Parameters& GetUniforms() const { return uniforms_; }
  const Parameters& GetSamplers() const { return samplers_; }
  // The attribute, uniform or sampler of that exact name, or null.
  CgGlParameter* FindParameter(const char* name) const;

 private:
  void Enumerate();

  Renderer* renderer_;
  GLenum stage_;
  GLuint name_ = 0;
  Parameters attributes_;
  Parameters uniforms_;
  Parameters samplers_;
};

class CgGlShader final : public CgShader {
 public:
  // A pipeline of the two programs, which stay owned by the caller and
  // must outlive it. Either may be null.
  CgGlShader(Renderer* renderer, CgProgram* vertex, CgProgram* fragment);
  // Deletes the pipeline, not its programs.
  ~CgGlShader() override;
  CgGlShader(const CgGlShader&) = delete;
  CgGlShader& operator=(const CgGlShader&) = delete;

  void BindAttributes(const VertexLayout* layout, uint32_t unused) override;
  void UnbindAttributes() override;
  void BindTextures(const RenderObject& object) override;
  void UnbindTextures() override;
  void SetUniforms(const RenderObject& object) override;
  void Bind() override;
  bool IsBroken() const override;

  GLuint GetPipelineName() const { return pipeline_; }
  CgProgram* GetVertexProgram() const { return vertex_; }
  CgProgram* GetFragmentProgram() const { return fragment_; }
  Renderer* GetRenderer() const { return renderer_; }

 private:
  Renderer* renderer_;
  GLuint pipeline_ = 0;
  CgProgram* vertex_;
  CgProgram* middle_ = nullptr;  // a stage between the two; never set
  CgProgram* fragment_;
};

}  // namespace dav
