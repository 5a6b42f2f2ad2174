#pragma once
// The 2-D drawers' bases.
//
// Drawer2dBase places a drawer on a 2-D screen: positions use screen-like
// units with y growing downwards and are stored in the node with y negated
// (node space has y upwards); angles are radians, positive clockwise on
// screen. The drawer's own point `pivot` (y downwards) lands on
// `position`, and rotation and scale act about it. With useRotation the
// full 3-D `rotation` replaces `angle` and `position` is taken as it is
// (z included, y not negated); the pivot's y is negated in both modes.
//
// TextureDrawerBase adds the textures of a textured drawer and picks its
// program: the main texture, an optional palette (indexed textures), the
// auxiliary textures (transparency mask, YUV planes) and the corner
// colours the programs combine with the texel.

#include <cstdint>
#include <vector>

#include "engine/drawer/drawerbase.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/renderer/texturesampler.h"
#include "engine/scenegraph/cornercolors.h"

namespace dav {

class Texture;

// A further texture a textured drawer samples; `kind` is the usage of the
// sampler it feeds (5 transparency, 9 and 10 the U and V planes, 11 the
// interleaved UV plane).
struct AuxiliaryTexture {
  Texture* texture = nullptr;  // not owned
  uint8_t kind = kTextureUsageTransparent;
};

// The material step of every textured drawer (2-D and 3-D): the material
// in use gets the main texture, the palette (usage 7) and the first
// auxiliary textures of the kinds a program reads, and the object the
// program:
//  - SimpleShader without a main texture,
//  - IndexedTextureShader (with a palette) or TextureShader without
//    auxiliary textures,
//  - Y_UV420P2Shader for a kind-11 entry (with a kind-5 one if present),
//  - else Y_U_V420P3Shader for a kind-9 entry (with the first kind-10
//    and kind-5 entries),
//  - else AlphaTextureShader for a kind-5 entry,
//  - else the program stays as it was.
// Auxiliary samplers are copies of the main one with the entry's texture
// and usage.
void UpdateTextureMaterial(RenderObject* object, const TextureSampler& binding,
                           Texture* paletteTexture,
                           const std::vector<AuxiliaryTexture>& auxiliaryTextures,
                           const CornerColors& cornerColors);

class Drawer2dBase : public DrawerBase {
 public:
  // No face culling, opaque white.
  Drawer2dBase();

  // Each stores the pair; dirty only when a component changed.
  void SetPosition(float x, float y);
  void SetPivot(float x, float y);

  // Colour correction, then the transform: translation
  // P - Rotate(R, (pivot.x sx, -pivot.y sy, 0)), rotation R and scale
  // (sx, sy, 1), where P = (x, -y, 0) and R = FromAngleZ(-angle), or with
  // useRotation P = position and R = rotation.
  void Update() override;

  math::Vector3 position;
  math::Vector2 pivot;
  math::Scale2 scale;
  float angle = 0.0f;  // radians, clockwise on screen
  math::Quaternion rotation;
  bool useRotation = false;
};

class TextureDrawerBase : public Drawer2dBase {
 public:
  using AuxiliaryTexture = dav::AuxiliaryTexture;

  ~TextureDrawerBase() override = 0;

  // Base update, then UpdateTextureMaterial with the drawer's fields.
  void Update() override;

  TextureSampler textureBinding;
  // Colour table of an indexed texture (not owned).
  Texture* paletteTexture = nullptr;
  std::vector<AuxiliaryTexture> auxiliaryTextures;
  CornerColors cornerColors;

 protected:
  TextureDrawerBase();
};

}  // namespace dav
