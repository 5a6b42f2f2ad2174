#include "engine/shaders/builtinshader.h"

#include "engine/renderer/renderer.h"

namespace dav {
namespace {

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

BuiltinShader::BuiltinShader(const char* name, const ShaderStageSources& vertex,
                             const ShaderStageSources& fragment)
    : name_(name) {
  InitStage(vertex_, vertex);
  InitStage(fragment_, fragment);
  vertexCount_ = vertex_.count;
  fragmentCount_ = fragment_.count;
  pipelines_.resize(size_t{vertexCount_} * fragmentCount_);
}

BuiltinShader::~BuiltinShader() {
  // Pipelines refer to the programs, so they go first.
  pipelines_.clear();
  vertex_.programs.clear();
  fragment_.programs.clear();
}

void BuiltinShader::InitStage(Stage& stage, const ShaderStageSources& sources) {
  stage.sources = sources;
  stage.count = 1;
  for (const ShaderSwitch& s : sources.switches) stage.count *= s.count;
  stage.texts.resize(stage.count);
  stage.programs.resize(stage.count);
}

const std::string& BuiltinShader::StageSource(Stage& stage, uint32_t index) {
  if (index >= stage.count) return EmptyText();
  std::string& text = stage.texts[index];
  if (!text.empty()) return text;
  text = "#version 420\n";
  uint32_t rest = index;
  for (const ShaderSwitch& s : stage.sources.switches) {
    text += "#define ";
    text += s.macro;
    text += ' ';
    text += std::to_string(rest % s.count);
    text += '\n';
    rest /= s.count;
  }
  for (const char* piece : stage.sources.pieces) text += piece;
  return text;
}

const std::string& BuiltinShader::GetVertexSource(uint32_t index) {
  return StageSource(vertex_, index);
}

const std::string& BuiltinShader::GetFragmentSource(uint32_t index) {
  return StageSource(fragment_, index);
}

CgProgram* BuiltinShader::GetVertexProgram(uint32_t index) const {
  return index < vertexCount_ ? vertex_.programs[index].get() : nullptr;
}

CgProgram* BuiltinShader::GetFragmentProgram(uint32_t index) const {
  return index < fragmentCount_ ? fragment_.programs[index].get() : nullptr;
}

Shader* BuiltinShader::FindShader(uint32_t vertexIndex, uint32_t fragmentIndex) const {
  if (vertexIndex >= vertexCount_ || fragmentIndex >= fragmentCount_) return nullptr;
  return pipelines_[size_t{vertexIndex} * fragmentCount_ + fragmentIndex].get();
}

Shader* BuiltinShader::GetShader(uint32_t vertexIndex, uint32_t fragmentIndex) {
  if (vertexIndex >= vertexCount_ || fragmentIndex >= fragmentCount_) return nullptr;
  std::unique_ptr<Shader>& entry = pipelines_[size_t{vertexIndex} * fragmentCount_ + fragmentIndex];
  if (entry) return entry.get();
  Renderer* renderer = Renderer::GetInstance();
  if (!renderer) return nullptr;

  const std::string& vertexText = GetVertexSource(vertexIndex);
  const std::string& fragmentText = GetFragmentSource(fragmentIndex);
  std::unique_ptr<CgProgram>& vertexProgram = vertex_.programs[vertexIndex];
  if (!vertexProgram) {
    vertexProgram = renderer->CreateVertexProgram(vertexText.c_str(),
                                                  static_cast<uint32_t>(vertexText.size() + 1));
  }
  std::unique_ptr<CgProgram>& fragmentProgram = fragment_.programs[fragmentIndex];
  if (!fragmentProgram) {
    fragmentProgram = renderer->CreateFragmentProgram(
        fragmentText.c_str(), static_cast<uint32_t>(fragmentText.size() + 1));
  }
  entry = std::make_unique<Shader>();
  entry->vertexSource = vertexText.c_str();
  entry->fragmentSource = fragmentText.c_str();
  entry->placement = placement_;
  entry->pipeline =
      CreatePipeline(*renderer, vertexProgram.get(), fragmentProgram.get(), fragmentText);
  return entry.get();
}

std::unique_ptr<CgShader> BuiltinShader::CreatePipeline(Renderer& renderer, CgProgram* vertex,
                                                        CgProgram* fragment, const std::string&) {
  return renderer.CreateShader(vertex, fragment);
}

}  // namespace dav
