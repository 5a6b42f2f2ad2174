#include "engine/drawer/testsupport/variantshaders.h"

#include <map>
#include <memory>
#include <utility>

namespace dav::testing {
namespace {

class VariantFamily final : public ShaderFamily {
 public:
  explicit VariantFamily(BuiltinShaderSlot slot) : slot_(slot) {}
  Shader* GetShader(uint32_t vertex, uint32_t fragment) override {
    auto& shader = shaders_[{vertex, fragment}];
    if (!shader) shader = std::make_unique<Shader>();
    Origins()[shader.get()] = {slot_, vertex, fragment};
    return shader.get();
  }
  ~VariantFamily() override {
    for (auto& [key, shader] : shaders_) Origins().erase(shader.get());
  }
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

std::optional<ShaderVariant> VariantShaders::VariantOf(const Shader* shader) {
  auto it = VariantFamily::Origins().find(shader);
  if (it == VariantFamily::Origins().end()) return std::nullopt;
  return it->second;
}

}  // namespace dav::testing
