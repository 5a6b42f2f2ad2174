#pragma once
// The built-in families of the post-effect chains: full-screen passes that
// read one or more textures (usually the previous pass's image) and write
// a new image. Each has one vertex variant; the vertex stage passes the
// position on (through ViewportTransform, except FXAA and SMAA, which keep
// it as it is, so their passes line up texel for texel) and forwards the
// vertex colour and coordinates. Every fragment source writes two colour
// targets; target 1 is (0,0,0,0) except where the overglow mask is named
// (TextureBlendShader).
//
// The post-effect drawers feed the parameters through the material (see
// uniformsetters.h): UV scale and offset, ambient and diffuse colours are
// repurposed per effect.

#include <cstdint>
#include <vector>

#include "engine/renderer/devicetexture.h"
#include "engine/shaders/builtinshader.h"

namespace dav {

// Half-size copy: one bilinear sample of uDiffuseTexture, nudged by 1/10000
// in u so that the sample never sits exactly on a texel column.
class DownSampling2xShader final : public BuiltinShader {
 public:
  DownSampling2xShader();
};

// Seven taps at coordinates the post-effect computes per vertex
// (aTexCoord0 to aTexCoord6), weighted by aBlurWeight: centre x, the pairs
// (1,2), (3,4), (5,6) y, z and w.
class GaussianBlurShader final : public BuiltinShader {
 public:
  GaussianBlurShader();
};

// Mixes a sharp image (uTransparentTexture) with its blurred version
// (uDiffuseTexture) by a shape given in uGaussianBlurParameter.
class GaussianBlurFilterShader final : public BuiltinShader {
 public:
  enum Shape : uint32_t {
    kBlurEverywhere = 0,
    kBlurInsideCircle = 1,
    kBlurOutsideCircle = 2,
    kBlurAwayFromLine = 3,
  };
  GaussianBlurFilterShader();
  static uint32_t GetFragmentIndex(Shape shape) { return shape; }
};

// Keeps the pixels whose luma (BT.601 weights) reaches the threshold that
// comes with the vertices (aThreshold.x); the others become 0.
class HighBrightnessFilterShader final : public BuiltinShader {
 public:
  HighBrightnessFilterShader();
};

// A radial blur towards a point (uConcentratedBlurParameter); variant 1
// limits it to a sector of directions. Angles are in degrees.
class ConcentratedBlurShader final : public BuiltinShader {
 public:
  ConcentratedBlurShader();
  static uint32_t GetFragmentIndex(bool angularMask) { return angularMask ? 1 : 0; }
};

// Distorts the scene (uAmbientTexture) by a noise texture (uDiffuseTexture):
// the noise is read at uv x uUVScale.x + uUVOffset and shifts the scene
// lookup by (noise.xy - 0.5) x uUVScale.y. The family owns the noise
// texture (GetTexture(0)); it is made from the built-in noise image when
// it is first asked for with a render device (a frame without heat haze
// never makes it), and stays an empty handle when that fails.
class HeatHazeShader final : public BuiltinShader {
 public:
  HeatHazeShader();
  Texture* GetTexture(uint32_t index) override;

 private:
  Texture noise_;
  bool noiseMade_ = false;
};

// Darkens, tints or brightens outside an ellipse (uVignettingParameter);
// the variant is the blend mode: 0 towards the colour, 1 multiplied by
// the colour, 2 plus the colour, 3 minus the colour, 4 as 1, 5 unchanged.
class VignettingShader final : public BuiltinShader {
 public:
  VignettingShader();
  static uint32_t GetFragmentIndex(uint32_t mode) { return mode; }
};

// Random horizontal streaks: a pixel survives when a hash of its
// coordinate falls in the top uUVScale.x of the range, scaled by the cube
// of a per-row hash.
class WindBlur1Shader final : public BuiltinShader {
 public:
  WindBlur1Shader();
};

// The streak image times the material colour (uMaterial.ambient).
class WindBlur2Shader final : public BuiltinShader {
 public:
  WindBlur2Shader();
};

// Fades uDiffuseTexture towards uAmbientTexture (masked by the first's
// alpha) by the vertex alpha; writes the overglow mask.
class TextureBlendShader final : public BuiltinShader {
 public:
  TextureBlendShader();
};

// (a, a, a, a) of each texel.
class CopyAlphaToRgbShader final : public BuiltinShader {
 public:
  CopyAlphaToRgbShader();
};

// Dilates an alpha mask: white where any texel of the
// (2n + 1) x (2n + 1) neighbourhood (n = uUVOffset.x, step uUVScale) has
// alpha above 0, else transparent black.
class FattenShader final : public BuiltinShader {
 public:
  FattenShader();
};

// Adds the vertex colour where the image is opaque, masked by the alpha
// of uTransparentTexture.
class OverglowFilterShader final : public BuiltinShader {
 public:
  OverglowFilterShader();
};

// Fast approximate anti-aliasing in one pass over uDiffuseTexture; the
// texture's texels line up with the target's pixels. Fragment variant 0
// draws every pixel; variant kFlatPart only the pixels it leaves as they
// are, discarding the rest (see antialiasshaders.cpp).
class FxaaShader final : public BuiltinShader {
 public:
  static constexpr uint32_t kFlatPart = 1;
  FxaaShader();
};

// Morphological anti-aliasing in three passes (vertex and fragment
// variant = pass): 0 edge detection of uDiffuseTexture; 1 blending
// weights from the edges (uAmbientTexture) with the area
// (uSpecularTexture) and search (uEmissiveTexture) lookup textures; 2 the
// colour (uDiffuseTexture) blended with its neighbours by the weights
// (uDiffuse1Texture). The family owns the two lookup textures:
// GetTexture(kAreaTexture) and GetTexture(kSearchTexture).
class SmaaShader final : public BuiltinShader {
 public:
  enum : uint32_t { kAreaTexture = 0, kSearchTexture = 1 };
  enum Pass : uint32_t { kEdgeDetection = 0, kBlendingWeights = 1, kNeighborhoodBlending = 2 };
  SmaaShader();
  // The lookup textures are made from the tables when first asked for
  // with a render device; they stay empty handles without one.
  Texture* GetTexture(uint32_t index) override;
  Texture* GetAreaTexture();
  Texture* GetSearchTexture();

 private:
  void MakeLookupTextures();

  Texture area_;
  Texture search_;
  bool lookupMade_ = false;
};

}  // namespace dav
