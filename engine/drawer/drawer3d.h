#pragma once
// Drawers placed in a 3-D scene: flat quads and transform-only nodes.
//
// Drawer3dBase places a drawer by position, pivot, rotation and scale:
// the drawer's own point `pivot` lands on `position`, with the pivot
// scaled before it is rotated. Quads are built from four corners in the
// drawer's own space, drawn as the triangles {0, 1, 3, 3, 1, 2}; corner 0
// shows the texture's (uA, vA), 1 (uA, vB), 2 (uB, vB), 3 (uB, vA).
//
//  - NullDrawer3d: a transform-only parent (no geometry).
//  - Sprite3d: a textured quad flat in its X-Z plane, (0, 0, 0) to
//    (width, 0, height), texture v along +Z.
//  - Billboard: a sprite standing in its X-Y plane, centred horizontally
//    above its origin, turned every draw to face a camera; its orientation
//    never combines with its parent's.
//  - RectDrawer3d: an untextured quad with corner colours, as the sprite.
//  - SrmSprite3d, SrmRectDrawer3d: with a camera, the quad is the
//    rectangle that fills the camera's view at `distance` in front of it.

#include <cstdint>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/drawerbase.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector.h"
#include "engine/scenegraph/cornercolors.h"

namespace dav {

class Camera;

class Drawer3dBase : public DrawerBase {
 public:
  Drawer3dBase() = default;
  Drawer3dBase(const Drawer3dBase& other) = default;
  ~Drawer3dBase() override = default;

  // Each stores the value; dirty only on a change.
  void SetPosition(float x, float y, float z);
  virtual void SetRotation(const math::Quaternion& q);
  // All three components.
  void SetScale(float s);
  // Places the drawer by a whole matrix (row vectors, translation in row
  // 3): its translation, scale and rotation as Matrix4x4::Decompose splits
  // them (a shear is lost), with no pivot; dirty only on a change.
  void SetMatrix(const math::Matrix4x4& matrix);

  // Colour correction, then the transform (position -
  // Rotate(rotation, pivot x scale), rotation, scale).
  void Update() override;

  math::Vector3 pivot;
  math::Vector3 position;
  math::Quaternion rotation;
  math::Scale3 scale;
};

class NullDrawer3d : public Drawer3dBase {
 public:
  NullDrawer3d() = default;
  ~NullDrawer3d() override = default;
};

class Sprite3d : public Drawer3dBase {
 public:
  Sprite3d();
  Sprite3d(const Sprite3d& other) = default;
  ~Sprite3d() override = default;

  // Binds the texture (dirty on change); a texture with a device texture
  // also sets the size to its texels and the texture rectangle to the
  // whole texture.
  void SetTexture(Texture* texture);
  // Stored ordered (min, min, max, max); texels.
  void SetTextureRect(float x0, float y0, float x1, float y1);
  // The texture rectangle over the texture's size: (uA, vA, uB, vB); all
  // zero without a texture size.
  math::Rect GetUvRect() const;

  // Transform, material (UpdateTextureMaterial) and the flat quad.
  void Update() override;

  TextureSampler textureBinding;
  Texture* paletteTexture = nullptr;  // not owned
  std::vector<AuxiliaryTexture> auxiliaryTextures;
  math::Vector2 size{-1.0f, -1.0f};
  bool flipU = false;
  bool flipV = false;
  math::Rect sourceRect{0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1 in texels
  CornerColors cornerColors;                      // reset with mode 0

 protected:
  void UpdateMaterial();
  // Without a texture: position-only vertices; with one: the sprite layout
  // with the corner colours and the UV rectangle (mirrored by the flips).
  void BuildQuadGeometry(const math::Vector3 (&corners)[4]);
  // (0, 0, 0), (0, 0, h), (w, 0, h), (w, 0, 0).
  void FlatCorners(math::Vector3 (&corners)[4]) const;
};

class Billboard : public Sprite3d {
 public:
  static constexpr int kFaceViewDirection = 0;
  static constexpr int kFaceFromCamera = 1;

  Billboard() = default;
  ~Billboard() override = default;

  // With a camera: turns to face it (the facing rotation, then
  // ownRotation), dirty only when the rotation changes; then draws.
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;
  // Stores ownRotation.
  void SetRotation(const math::Quaternion& q) override;
  void Update() override;

  Camera* camera = nullptr;  // not owned
  bool upright = true;       // face only about the vertical axis
  int facingMode = kFaceViewDirection;
  math::Quaternion ownRotation;
};

class SrmSprite3d : public Sprite3d {
 public:
  SrmSprite3d() = default;
  ~SrmSprite3d() override = default;
  void Update() override;

  Camera* camera = nullptr;  // not owned
  float distance = 0.0f;
};

class RectDrawer3d : public Drawer3dBase {
 public:
  RectDrawer3d();
  ~RectDrawer3d() override = default;
  // Transform, the flat quad with the corner colours, the VertexColorShader
  // program.
  void Update() override;

  math::Vector2 size{-1.0f, -1.0f};
  CornerColors cornerColors;  // reset with mode 1

 protected:
  void BuildQuadGeometry(const math::Vector3 (&corners)[4]);
};

class SrmRectDrawer3d : public RectDrawer3d {
 public:
  SrmRectDrawer3d() = default;
  ~SrmRectDrawer3d() override = default;
  void Update() override;

  Camera* camera = nullptr;  // not owned
  float distance = 0.0f;
};

}  // namespace dav
