#pragma once
// Shader stages and pipelines on the device. A program (dav::CgProgram) is
// one compiled and linked stage with its parameters (dav::CgParameter);
// a shader (dav::CgShader) combines a vertex and a fragment program.
// Programs are made by Renderer::CreateVertexProgram and
// CreateFragmentProgram, shaders by Renderer::CreateShader.

#include <cstdint>

namespace dav {

class Renderer;
class RenderObject;
struct VertexLayout;

// Vertex semantic of an attribute that feeds from no layout element.
constexpr uint8_t kVertexSemanticNone = 18;
// Texture usage of a sampler whose name is not a known one.
constexpr uint8_t kTextureUsageNone = 13;

class CgParameter {
 public:
  // Feeds a uniform from the render object being drawn.
  using Setter = void (*)(CgParameter& parameter, const RenderObject& object);

  virtual ~CgParameter() = default;
  // Each writes the value into the parameter's program at its location,
  // without binding the program. Matrices are given row by row for row
  // vectors and uploaded transposed.
  virtual void SetFloat4(float x, float y, float z, float w) = 0;
  virtual void SetFloat3(float x, float y, float z) = 0;
  virtual void SetFloat2(float x, float y) = 0;
  virtual void SetFloat(float x) = 0;
  virtual void SetMatrix4(const float* values16) = 0;
  virtual void SetMatrix3(const float* values9) = 0;
  virtual Renderer* GetRenderer() const = 0;

  Setter setter = nullptr;                 // uniforms; null: never written
  uint8_t semantic = kVertexSemanticNone;  // attributes
  uint32_t samplerIndex = 0;               // which binding of the usage
  uint8_t usage = kTextureUsageNone;       // samplers
};

class CgProgram {
 public:
  virtual ~CgProgram() = default;
  // Enables and points every attribute at its layout element.
  virtual void BindAttributes(const VertexLayout* layout, uint32_t unused) = 0;
  virtual void UnbindAttributes() = 0;
  // Binds the object's material textures to the samplers.
  virtual void BindTextures(const RenderObject& object) = 0;
  virtual void UnbindTextures() = 0;
  // Sets every uniform that has a setter.
  virtual void SetUniforms(const RenderObject& object) = 0;
};

class CgShader {
 public:
  virtual ~CgShader() = default;
  virtual void BindAttributes(const VertexLayout* layout, uint32_t unused) = 0;  // vertex stage
  virtual void UnbindAttributes() = 0;                                           // vertex stage
  virtual void BindTextures(const RenderObject& object) = 0;                     // fragment stage
  virtual void UnbindTextures() = 0;                                             // fragment stage
  virtual void SetUniforms(const RenderObject& object) = 0;                      // every stage
  // Makes the pipeline the one drawn with.
  virtual void Bind() = 0;
  // True when a stage failed to compile or link.
  virtual bool IsBroken() const = 0;
};

}  // namespace dav
