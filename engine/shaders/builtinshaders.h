#pragma once
// The built-in shader families that draw scene and screen objects. Each
// class fixes its GLSL and its variant space; construction only stores
// the source tables, nothing compiles until GetShader asks for a variant.
//
// Index terms, each 0 or 1 unless stated:
//  - alphaTest: the object's alpha test is on (the test itself is the
//    fixed-function one; both halves of the space hold the same sources);
//  - colourMatrix: the object's colour matrix is not the identity;
//  - colourMode 0 to 5: the drawer's vertex-colour blend (5: vertex
//    colour ignored);
//  - materialTint: the material's ambient colour and alpha are not all 1;
//  - fogEnable, fogKind: the object's fog switch and kind (0 linear,
//    1 exponential, 2 exponential squared, 3 linear through a middle
//    point); see BuiltinShader::GetFogRow.
//
// The program pickers turn a render object into these terms; the static
// GetVertexIndex / GetFragmentIndex operations turn the terms into the
// indices GetShader takes.

#include <cstdint>

#include "engine/shaders/builtinshader.h"

namespace dav {

// Fills with the material's ambient colour and alpha.
class ClearShader final : public BuiltinShader {
 public:
  ClearShader();
};

// Per-pixel lighting with every material source chosen at run time.
class FragmentLightingShader final : public BuiltinShader {
 public:
  FragmentLightingShader();
  // Whether the geometry has a second texture-coordinate set.
  static uint32_t GetVertexIndex(bool secondTexCoordSet) { return secondTexCoordSet ? 1 : 0; }
  static uint32_t GetFragmentIndex(bool alphaTest) { return alphaTest ? 1 : 0; }

 private:
  // Each entry's pipeline builds, behind the family's fragment variant, one
  // program per combination of the switches its draws set (material
  // sources, specular, rim, hemisphere, fog mode, overglow, the lights'
  // count and types) with those switches as constants, and draws with the
  // one a draw's uniforms select: a software rasterizer runs every side of
  // a branch on a uniform, so the variant alone pays for every feature.
  std::unique_ptr<CgShader> CreatePipeline(Renderer& renderer, CgProgram* vertex,
                                           CgProgram* fragment,
                                           const std::string& fragmentText) override;
};

// A texture over the screen (transparency 0 none, 1 times the
// transparency texture's alpha, 2 times one minus it).
class FullScreenQuadShader final : public BuiltinShader {
 public:
  FullScreenQuadShader();
  static uint32_t GetFragmentIndex(uint8_t transparency, uint8_t colourMode, bool colourMatrix,
                                   bool materialTint) {
    return transparency + 3u * colourMode + 18u * (colourMatrix ? 1 : 0) +
           36u * (materialTint ? 1 : 0);
  }
};

// Vertex colours over the screen.
class FullScreenRectShader final : public BuiltinShader {
 public:
  FullScreenRectShader();
  static uint32_t GetFragmentIndex(bool colourMatrix, bool alphaTest) {
    return (colourMatrix ? 1u : 0u) + 2u * (alphaTest ? 1 : 0);
  }
};

// A texture times the red channel of a separate transparency texture.
class AlphaTextureShader final : public BuiltinShader {
 public:
  AlphaTextureShader();
  // Rows 1 to 4 compute fog but are never selected.
  static uint32_t GetVertexIndex() { return 0; }
  static uint32_t GetFragmentIndex(uint8_t colourMode, bool colourMatrix, bool alphaTest) {
    return colourMode + 6u * (colourMatrix ? 1 : 0) + 12u * (alphaTest ? 1 : 0);
  }
};

// An index texture looked up in a palette texture.
class IndexedTextureShader final : public BuiltinShader {
 public:
  IndexedTextureShader();
  static uint32_t GetVertexIndex() { return 0; }
  static uint32_t GetFragmentIndex(uint8_t colourMode, bool colourMatrix, bool alphaTest) {
    return AlphaTextureShader::GetFragmentIndex(colourMode, colourMatrix, alphaTest);
  }
};

// The material colour.
class SimpleShader final : public BuiltinShader {
 public:
  SimpleShader();
  static uint32_t GetFragmentIndex(bool colourMatrix, bool alphaTest) {
    return (colourMatrix ? 1u : 0u) + 2u * (alphaTest ? 1 : 0);
  }
};

// One texture with tint, vertex colour and per-vertex fog.
class TextureShader final : public BuiltinShader {
 public:
  TextureShader();
  static uint32_t GetVertexIndex(bool fogEnable, uint8_t fogKind) {
    return GetFogRow(fogEnable, fogKind);
  }
  static uint32_t GetFragmentIndex(bool materialTint, bool fogEnable, uint8_t colourMode,
                                   bool colourMatrix, bool alphaTest) {
    return (materialTint ? 1u : 0u) + 2u * (fogEnable ? 1 : 0) + 4u * colourMode +
           24u * (colourMatrix ? 1 : 0) + 48u * (alphaTest ? 1 : 0);
  }
};

// Vertex colours times the material colour.
class VertexColorShader final : public BuiltinShader {
 public:
  VertexColorShader();
  static uint32_t GetFragmentIndex(bool colourMatrix, bool alphaTest) {
    return SimpleShader::GetFragmentIndex(colourMatrix, alphaTest);
  }
};

// Per-vertex lighting; material colours come from textures where the
// material binds them.
class VertexLightingShader final : public BuiltinShader {
 public:
  VertexLightingShader();
  // specular: the renderer's specular switch; secondTexCoordSet: the
  // geometry has a vertex element of semantic 9.
  static uint32_t GetVertexIndex(bool hemisphere, bool rim, bool specular, bool secondTexCoordSet,
                                 bool fogEnable, uint8_t fogKind) {
    return 5u * ((hemisphere ? 1u : 0u) + 2u * (rim ? 1 : 0) + 4u * (specular ? 1 : 0) +
                 8u * (secondTexCoordSet ? 1 : 0)) +
           GetFogRow(fogEnable, fogKind);
  }
  // Each texture term: the material has a binding of that usage.
  static uint32_t GetFragmentIndex(bool fogEnable, bool colourMatrix, bool alphaTest,
                                   bool transparentTexture, bool emissiveTexture,
                                   bool ambientTexture, bool specularTexture, bool diffuse1Texture,
                                   bool diffuse0Texture) {
    return (fogEnable ? 1u : 0u) + 2u * (colourMatrix ? 1 : 0) + 4u * (alphaTest ? 1 : 0) +
           8u * (transparentTexture ? 1 : 0) + 16u * (emissiveTexture ? 1 : 0) +
           32u * (ambientTexture ? 1 : 0) + 64u * (specularTexture ? 1 : 0) +
           128u * (diffuse1Texture ? 1 : 0) + 256u * (diffuse0Texture ? 1 : 0);
  }
};

// The material colour on lines, moved by half a pixel.
class LineShader final : public BuiltinShader {
 public:
  LineShader();
  static uint32_t GetFragmentIndex(bool colourMatrix, bool alphaTest) {
    return SimpleShader::GetFragmentIndex(colourMatrix, alphaTest);
  }
};

// Video frames: Y plane and one interleaved UV plane.
class Y_UV420P2Shader final : public BuiltinShader {
 public:
  Y_UV420P2Shader();
  static uint32_t GetVertexIndex() { return 0; }
  // transparent: a transparency texture is bound.
  static uint32_t GetFragmentIndex(bool transparent, uint8_t colourMode, bool colourMatrix,
                                   bool alphaTest) {
    return (transparent ? 1u : 0u) + 2u * colourMode + 12u * (colourMatrix ? 1 : 0) +
           24u * (alphaTest ? 1 : 0);
  }
};

// Video frames: Y, U and V planes.
class Y_U_V420P3Shader final : public BuiltinShader {
 public:
  Y_U_V420P3Shader();
  static uint32_t GetVertexIndex() { return 0; }
  static uint32_t GetFragmentIndex(bool transparent, uint8_t colourMode, bool colourMatrix,
                                   bool alphaTest) {
    return Y_UV420P2Shader::GetFragmentIndex(transparent, colourMode, colourMatrix, alphaTest);
  }
};

// Sprite animation: texture and vertex colour mixed by a per-vertex rate.
class SsaShader final : public BuiltinShader {
 public:
  SsaShader();
  static uint32_t GetVertexIndex(bool fogEnable, uint8_t fogKind) {
    return GetFogRow(fogEnable, fogKind);
  }
  // ssaMode 0 to 3: the sprite-animation blend mode.
  static uint32_t GetFragmentIndex(uint8_t ssaMode, bool fogEnable, bool colourMatrix,
                                   bool alphaTest) {
    return ssaMode + 4u * (fogEnable ? 1 : 0) + 8u * (colourMatrix ? 1 : 0) +
           16u * (alphaTest ? 1 : 0);
  }
};

// The debug UI: packed vertex colours, a colour texture (variant 0) or an
// alpha texture (variant 1); one colour target.
class ImguiShader final : public BuiltinShader {
 public:
  ImguiShader();
  static uint32_t GetFragmentIndex(bool alphaTexture) { return alphaTexture ? 1 : 0; }
};

// Installs the factory of every built-in family (those above and the
// post-effect families of postshaders.h) in its slot of the shader set
// (SetShaderFamilyFactory), so that CreateBuiltinShaders makes them at
// graphics start-up. Call once before the draw manager starts.
void InstallBuiltinShaderFactories();

}  // namespace dav
