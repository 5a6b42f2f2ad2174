#pragma once
// One program a render object is drawn with: a pipeline of a vertex and a
// fragment program, together with the source texts it was built from. The
// built-in shader families own their entries (one per variant pair, built
// on first request); render objects only point at them.

#include <memory>

#include "engine/renderer/cgshader.h"

namespace dav {

struct Shader {
  std::unique_ptr<CgShader> pipeline;
  const char* vertexSource = nullptr;
  const char* fragmentSource = nullptr;

  CgShader* Get() const { return pipeline.get(); }
};

}  // namespace dav
