#pragma once
// One program a render object is drawn with: a pipeline of a vertex and a
// fragment program, together with the source texts it was built from. The
// built-in shader families own their entries (one per variant pair, built
// on first request); render objects only point at them.

#include <cstdint>
#include <memory>

#include "engine/renderer/cgshader.h"

namespace dav {

// How a vertex program places its vertices, so that the pixels a draw can
// cover are known from its geometry's box (see Geometry::hasBounds).
enum class VertexPlacement : uint8_t {
  kUnknown,         // anywhere in the target
  kWorld,           // position x model x view-projection
  kWorldHalfPixel,  // the same with the world position moved by (0.5, -0.5)
  kClip,            // the position is in clip space, y negated off screen
  kClipAsIs,        // the position is in clip space as it is
};

struct Shader {
  std::unique_ptr<CgShader> pipeline;
  VertexPlacement placement = VertexPlacement::kUnknown;
  const char* vertexSource = nullptr;
  const char* fragmentSource = nullptr;

  CgShader* Get() const { return pipeline.get(); }
};

}  // namespace dav
