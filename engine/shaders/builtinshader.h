#pragma once
// The engine's built-in shader families. A family holds the GLSL of one
// kind of shading for every combination of its features and builds each
// combination (a variant: a vertex program, a fragment program and their
// pipeline) the first time a draw asks for it, then keeps it until the
// family is destroyed at graphics shutdown.
//
// A family's sources are a list of GLSL text pieces per stage plus a list
// of feature switches. Each switch is a preprocessor macro taking the
// values 0 to count - 1; a variant index is the mixed-radix number of the
// switch values, the first switch being the least significant digit. The
// source of variant i is "#version 420", one "#define MACRO value" line per
// switch, then the pieces, so every variant is the same text resolved by
// the GLSL preprocessor. The text of a variant is put together once, when
// the variant is first built (or first asked for).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/renderer/cgshader.h"
#include "engine/renderer/shader.h"
#include "engine/renderer/shaderset.h"

namespace dav {

class Renderer;

// One feature switch of a stage: its macro and how many values it takes.
struct ShaderSwitch {
  const char* macro;
  uint32_t count;
};

// The sources of one stage of a family. Both spans point at static data.
struct ShaderStageSources {
  std::span<const char* const> pieces;
  std::span<const ShaderSwitch> switches;
};

class BuiltinShader : public ShaderFamily {
 public:
  BuiltinShader(const char* name, const ShaderStageSources& vertex,
                const ShaderStageSources& fragment);
  // Deletes the pipelines, then the programs.
  ~BuiltinShader() override;
  BuiltinShader(const BuiltinShader&) = delete;
  BuiltinShader& operator=(const BuiltinShader&) = delete;

  // The program for the pair, built on first request: the vertex and the
  // fragment program are compiled through the renderer when they do not
  // exist yet, then a pipeline of the two is made and kept. A variant that
  // fails to compile still gives an entry, whose pipeline answers
  // IsBroken. Null for an index beyond the family's counts or without a
  // renderer.
  Shader* GetShader(uint32_t vertexIndex, uint32_t fragmentIndex) override;
  // The entry (pass, pass), for families whose stages go together.
  Shader* GetShader(uint32_t pass) { return GetShader(pass, pass); }

  // How every vertex variant of the family places its vertices (unknown
  // unless the family says otherwise); given to each entry it makes.
  void SetVertexPlacement(VertexPlacement placement) { placement_ = placement; }

  // The name the family is registered under ("TextureShader", ...).
  const char* GetName() const { return name_; }
  uint32_t GetVertexCount() const { return vertexCount_; }
  uint32_t GetFragmentCount() const { return fragmentCount_; }
  // The GLSL text of a variant, put together on first request; empty for
  // an index beyond the count.
  const std::string& GetVertexSource(uint32_t index);
  const std::string& GetFragmentSource(uint32_t index);
  // The compiled program of a variant; null until built.
  CgProgram* GetVertexProgram(uint32_t index) const;
  CgProgram* GetFragmentProgram(uint32_t index) const;
  // The entry of a pair; null until built.
  Shader* FindShader(uint32_t vertexIndex, uint32_t fragmentIndex) const;

  // Fog row of the families that compute fog per vertex: 0 without fog,
  // else the fog kind + 1 (kinds 0 linear, 1 exponential, 2 exponential
  // squared, 3 linear through a middle point); a kind above 3 gives 0.
  static uint32_t GetFogRow(bool fogEnable, uint8_t fogKind) {
    return fogEnable && fogKind <= 3 ? fogKind + 1u : 0u;
  }

 protected:
  // Makes the pipeline of a new entry from its two programs (either may be
  // null); `fragmentText` is the fragment variant's source. A family that
  // builds more programs behind one entry replaces it.
  virtual std::unique_ptr<CgShader> CreatePipeline(Renderer& renderer, CgProgram* vertex,
                                                   CgProgram* fragment,
                                                   const std::string& fragmentText);

 private:
  struct Stage {
    ShaderStageSources sources;
    uint32_t count = 1;
    std::vector<std::string> texts;                    // per variant; empty until made
    std::vector<std::unique_ptr<CgProgram>> programs;  // per variant; null until built
  };
  static void InitStage(Stage& stage, const ShaderStageSources& sources);
  static const std::string& StageSource(Stage& stage, uint32_t index);

  const char* name_;
  VertexPlacement placement_ = VertexPlacement::kUnknown;
  Stage vertex_;
  Stage fragment_;
  uint32_t vertexCount_;
  uint32_t fragmentCount_;
  // vertexCount x fragmentCount entries, row = vertex variant.
  std::vector<std::unique_ptr<Shader>> pipelines_;
};

}  // namespace dav
