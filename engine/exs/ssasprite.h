#pragma once
// Every visible part of a playing EXS animation becomes one textured quad
// in a render scene, every frame: the player's draw callback builds a
// temporary sprite on the stack, copies the part state and the player's
// draw parameters into its render-object template, places it by the part
// matrix and draws it once through the usual drawer path. The sprite goes
// when the callback returns; the render object it made lives in the scene
// for the frame.
//
// Vertex order of the quad: part corner 0 (top-left), 2 (bottom-left),
// 3 (bottom-right), 1 (top-right).

#include <cstdint>

#include "engine/drawer/drawerbase.h"
#include "engine/exs/player.h"
#include "engine/math/matrix4x4.h"
#include "engine/renderer/texturesampler.h"

namespace dav {

class Camera;

// Vertex k shows part corner kSsaVertexCorner[k].
inline constexpr int kSsaVertexCorner[4] = {0, 2, 3, 1};

class SsaSprite : public DrawerBase {
 public:
  // Nearest filters, clamped wraps, no texture.
  SsaSprite();
  ~SsaSprite() override = default;

  // Copies the part state and the draw parameters into the sprite and its
  // template (sort keys, texture, colour, blending, masks, corner colours,
  // sampler, stencil, alpha test, polygon modes, colour correction, fog,
  // culling, depth test, corners, overglow); dirty on a change.
  static void ApplyPartState(const Exs::PartState& state, const Exs::DrawParams& params,
                             SsaSprite* sprite);

  // Colour correction; the one sampler; the corners through worldMatrix
  // (flattened to z 0); four vertices of position, premultiplied colour,
  // texture coordinate and colour rate; the SsaShader program (the simple
  // one without a texture).
  void Update() override;

  math::Matrix4x4 worldMatrix;
  float corners[4][2] = {};       // vertex order, before worldMatrix
  float cornerColors[4][4] = {};  // premultiplied, vertex order
  int32_t colorBlendOp = 0;       // 0 blend, 1 multiply, 2 add, 3 subtract
  float cornerRates[4] = {};
  float uvRect[4] = {};  // left, top, right, bottom in texels
  TextureSampler sampler;
  uint8_t flipH = 0, flipV = 0;

 protected:
  // The quad's vertices from worldMatrix; keepZ for quads placed in 3-D.
  void BuildQuad(bool keepZ);
};

class SsaSprite3d : public SsaSprite {
 public:
  SsaSprite3d() = default;
  ~SsaSprite3d() override = default;

  // With a camera the quad first turns about the part's origin to face
  // it (the part's place stays); then as the 2-D sprite, keeping z.
  void Update() override;

  Camera* camera = nullptr;  // not owned
  // The part's quad origin, which worldMatrix begins with (the point the
  // quad turns about is where it lands).
  float quadOrigin[3] = {};
  // The node the drawn object will hang under (its world position places
  // the quad when it faces the camera); the scene root when null.
  RenderNode* placementParent = nullptr;
};

// Draws one part as a 2-D quad (the 2-D layer when the parameters name no
// parent node and scene).
void DrawSsaPart2d(Exs::PartState* state, Exs::DrawParams* params, int32_t userData);
// As a quad in 3-D (the default 3-D layer as fallback), not turned.
void DrawSsaPart3d(Exs::PartState* state, Exs::DrawParams* params, int32_t userData);
// As a quad in 3-D turned toward the default 3-D layer's camera.
void DrawSsaPartBillboard(Exs::PartState* state, Exs::DrawParams* params, int32_t userData);
// 0 DrawSsaPart2d, 1 DrawSsaPart3d, 2 DrawSsaPartBillboard; null otherwise.
Exs::DrawCallback GetSsaDrawCallback(int kind);
// ApplyPartState, the 3-D placement and, for a billboard, the camera.
void SetupSsaSprite3d(SsaSprite3d* sprite, const Exs::PartState& state,
                      const Exs::DrawParams& params, bool billboard);
// The layer quads of a part state are placed with: translation by the
// quad origin (y up), the part matrix, then the draw matrix (for 2-D with
// its y axis mirrored, so that a screen-space draw matrix applies).
math::Matrix4x4 SsaPartMatrix(const Exs::PartState& state, const math::Matrix4x4& drawMatrix,
                              bool screenSpace);

}  // namespace dav
