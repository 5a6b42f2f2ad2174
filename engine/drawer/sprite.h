#pragma once
// A textured quad showing a rectangle of a texture (and optionally a
// rectangle of a transparency texture, an auxiliary texture of kind 5).
//
// The quad's corners are kept in node space (y up): SetSize(w, h) gives
// (0, 0), (0, -h), (w, -h), (w, 0), a quad hanging right and down from the
// drawer's position on screen. Texture coordinates are the unit square;
// the source rectangle becomes the material's UV scale and offset, which
// the program applies.

#include "engine/drawer/drawer2dbase.h"
#include "engine/math/rect.h"

namespace dav {

class Sprite : public TextureDrawerBase {
 public:
  Sprite() = default;
  ~Sprite() override = default;

  // Binds the texture as the diffuse texture (dirty when it changes).
  // When the texture is set and the sprite is dirty by then (for this or
  // any earlier reason), the size and the source rectangle become the
  // whole texture. A texture without a device texture gives no size.
  void SetTexture(Texture* texture);
  // Corners (0, 0), (0, -height), (width, -height), (width, 0).
  void SetSize(float width, float height);
  // Stored ordered (min, min, max, max); texels.
  void SetSourceRect(float x0, float y0, float x1, float y1);

  // Texture base update; the UV scale and offset of the main texture (and
  // the second set for the first transparency texture); four vertices in
  // the sprite layout with the corner colours; two triangles.
  void Update() override;

  math::Vector2 corners[4] = {{0.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 0.0f}};
  bool flipU = false;
  bool alphaFlipU = false;
  bool flipV = false;
  bool alphaFlipV = false;
  math::Rect sourceRect{0.0f, 0.0f, 0.0f, 0.0f};       // x0, y0, x1, y1 in texels
  math::Rect alphaSourceRect{0.0f, 0.0f, 0.0f, 0.0f};  // of the transparency texture
};

}  // namespace dav
