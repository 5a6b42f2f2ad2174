#pragma once
// Test support for the shader tests: one unblended draw of a two-triangle
// quad into the bound render target.

#include <cstdint>

#include "engine/renderer/renderer.h"
#include "engine/scenegraph/geometry.h"

namespace dav::testing {

// Vertices of the quad: two triangles, unindexed.
constexpr uint32_t kQuadVertexCount = 6;

// Binds `target`, clears it over (0, 0, width, height) to transparent
// black and draws the quad `geometry` holds with `program` for `object`;
// blending, culling and the alpha test are off.
inline void ClearAndDrawQuad(Renderer* renderer, FrameBufferHolder* target, float width,
                             float height, const Geometry& geometry, CgShader* program,
                             const RenderObject* object) {
  renderer->SetRenderTarget(target, 0);
  const float viewport[4] = {0.0f, 0.0f, width, height};
  renderer->SetViewport(viewport);
  const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  renderer->SetClearColor(clear);
  renderer->Clear(kClearColor);
  renderer->SetBlendEnable(false);
  renderer->SetCullEnable(false);
  renderer->SetAlphaTestEnable(false);
  DrawCall call;
  call.primitive = kPrimitiveTriangles;
  call.vertexCount = kQuadVertexCount;
  call.vertexBuffer = geometry.vertexBuffer.get();
  call.layout = &geometry.layout;
  call.shader = program;
  call.object = object;
  renderer->DrawPrimitives(call);
}

}  // namespace dav::testing
