#pragma once
// Shader families for tests without a GL device: every built-in slot gets
// a family that hands out one program per variant pair, with a pipeline
// that does nothing, so a test can tell which family and variant a drawer
// picked (VariantOf) without compiling anything. A family can be made to
// hand out broken programs (SetBroken). The slots are emptied again when
// the object goes.

#include <optional>

#include "engine/renderer/shaderset.h"

namespace dav::testing {

class VariantShaders {
 public:
  VariantShaders();
  ~VariantShaders();
  VariantShaders(const VariantShaders&) = delete;
  VariantShaders& operator=(const VariantShaders&) = delete;

  // The slot and variant pair a program of these families stands for;
  // nothing for null or a program from elsewhere.
  static std::optional<ShaderVariant> VariantOf(const Shader* shader);
  // The programs of the slot report a failed build from now on.
  void SetBroken(BuiltinShaderSlot slot);
};

}  // namespace dav::testing
