#pragma once
// The drawer of one debug-UI draw command: a run of 16-bit indices into a
// vertex list in the debug UI's own vertex format (ImguiVertex, see
// geometry.h) drawn with one texture. The drawer only points at the
// caller's vertex and index memory; the geometry is built from it when the
// drawer is drawn (DrawerBase::Draw runs Update while dirty), so the memory
// must stay valid until then and may be reused afterwards.
//
// The vertices are used as delivered (pixel positions of the debug UI,
// mapped by the layer's view): the drawer has no transform, and its colour
// correction has no effect. Program: the debug-UI program's alpha-texture
// variant for a LUMINANCE_8 texture (the glyph atlas), its colour-texture
// variant for any other texture, and the vertex-colour program for a
// command without a device texture (its vertices converted to the
// vertex-colour layout). A command of two or fewer vertices or indices
// builds nothing and keeps the geometry and program of the one before:
// the caller does not draw such a command.

#include <cstdint>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/texturesampler.h"
#include "engine/scenegraph/geometry.h"

namespace dav {

class Texture;

class ImguiDrawer : public DrawerBase {
 public:
  // No culling (the debug UI's triangles come in either winding), no alpha
  // test, no depth test or writes; premultiplied blending; no geometry yet.
  ImguiDrawer();

  // Each setter marks the drawer dirty only when the value changes, so two
  // consecutive commands with the same texture, memory and counts build
  // their geometry once.
  void SetPriority(int32_t priority);
  void SetVertices(const void* vertices, int32_t count);
  void SetIndices(const uint16_t* indices, int32_t count);
  void SetTexture(Texture* texture);

  int32_t GetPriority() const { return renderObject.priority; }
  Texture* GetTexture() const { return textureBinding.texture; }

  // Puts the texture binding into the template's material (in place of the
  // first sampler of its usage), then builds the triangle geometry from
  // the vertex and index memory and picks the program; a command too small
  // for a triangle stops after the sampler. The colour correction of
  // DrawerBase::Update is not applied.
  void Update() override;

  // The command's texture (the debug UI's texture identifier is a Texture
  // pointer): linear filters, clamped.
  TextureSampler textureBinding;
  const void* vertexData = nullptr;  // not owned
  int32_t vertexCount = 0;
  const uint16_t* indexData = nullptr;  // not owned
  int32_t indexCount = 0;
};

}  // namespace dav
