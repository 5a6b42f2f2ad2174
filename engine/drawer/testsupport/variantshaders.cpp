#include "engine/drawer/testsupport/variantshaders.h"

#include <map>
#include <memory>
#include <utility>

#include "engine/renderer/cgshader.h"

namespace dav::testing {
namespace {

class StubPipeline final : public CgShader {
 public:
  explicit StubPipeline(const bool* broken) : broken_(broken) {}
  void BindAttributes(const VertexLayout*, uint32_t) override {}
  void UnbindAttributes() override {}
  void BindTextures(const RenderObject&) override {}
  void UnbindTextures() override {}
  void SetUniforms(const RenderObject&) override {}
  void Bind() override {}
  bool IsBroken() const override { return *broken_; }

 private:
  const bool* broken_;
};

class VariantFamily final : public ShaderFamily {
 public:
  explicit VariantFamily(BuiltinShaderSlot slot) : slot_(slot) {}
  Shader* GetShader(uint32_t vertex, uint32_t fragment) override {
    auto& shader = shaders_[{vertex, fragment}];
    if (!shader) {
      shader = std::make_unique<Shader>();
      shader->pipeline = std::make_unique<StubPipeline>(&broken);
    }
    Origins()[shader.get()] = {slot_, vertex, fragment};
    return shader.get();
  }
  ~VariantFamily() override {
    for (auto& [key, shader] : shaders_) Origins().erase(shader.get());
  }
  bool broken = false;
  static std::map<const Shader*, ShaderVariant>& Origins() {
    static std::map<const Shader*, ShaderVariant> origins;
    return origins;
  }

 private:
  BuiltinShaderSlot slot_;
  std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Shader>> shaders_;
};

}  // namespace

VariantShaders::VariantShaders() {
  for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
    const auto slot = static_cast<BuiltinShaderSlot>(i);
    SetBuiltinShader(slot, std::make_unique<VariantFamily>(slot));
  }
}

VariantShaders::~VariantShaders() { DeleteBuiltinShaders(); }

void VariantShaders::SetBroken(BuiltinShaderSlot slot) {
  if (auto* family = dynamic_cast<VariantFamily*>(GetBuiltinShader(slot))) family->broken = true;
}

std::optional<ShaderVariant> VariantShaders::VariantOf(const Shader* shader) {
  auto it = VariantFamily::Origins().find(shader);
  if (it == VariantFamily::Origins().end()) return std::nullopt;
  return it->second;
}

}  // namespace dav::testing
