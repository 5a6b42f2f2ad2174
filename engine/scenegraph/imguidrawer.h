#pragma once
// The drawer of one debug-UI draw command: a run of 16-bit indices into a
// vertex list in the debug UI's own vertex format (see GetImguiVertexLayout)
// drawn with one texture. The drawer only points at the caller's vertex
// and index memory; the geometry is built from it when the drawer is
// drawn (DrawerBase::Draw runs Update while dirty), so the memory must stay
// valid until then and may be reused afterwards.
//
// Program: the debug-UI program's alpha-texture variant for a
// LUMINANCE_8 texture (the glyph atlas), its colour-texture variant for any
// other texture. Nothing is drawn without a device texture or with fewer
// than three vertices or indices.

#include <cstdint>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/vertexlayout.h"

namespace dav {

class Texture;

// One debug-UI vertex (20 bytes): position, texture coordinate, colour as
// four bytes r, g, b, a from the low byte up.
struct ImguiVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  uint32_t color = 0;
};
static_assert(sizeof(ImguiVertex) == 20, "the debug-UI vertex is 20 bytes");

// The shared layout of ImguiVertex: 2 floats at semantic 0, 2 floats at
// semantic 8, one 32-bit packed colour (declared as a float) at semantic 6.
// Built on first use.
const VertexLayout& GetImguiVertexLayout();

class ImguiDrawer : public DrawerBase {
 public:
  // A 2-D drawer: no depth test, no culling (the debug UI's triangles
  // come in either winding), premultiplied blending, no geometry yet.
  ImguiDrawer();

  // Each setter marks the drawer dirty when the value changes.
  void SetPriority(int32_t priority);
  void SetVertices(const void* vertices, uint32_t count);
  void SetIndices(const uint16_t* indices, uint32_t count);
  void SetTexture(Texture* texture);

  int32_t GetPriority() const { return renderObject.priority; }
  Texture* GetTexture() const { return texture_; }

  // Binds the texture, builds the triangle geometry from the vertex and
  // index memory and picks the program.
  void Update() override;

 private:
  const void* vertices_ = nullptr;
  uint32_t vertexCount_ = 0;
  const uint16_t* indices_ = nullptr;
  uint32_t indexCount_ = 0;
  Texture* texture_ = nullptr;
};

}  // namespace dav
