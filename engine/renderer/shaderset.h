#pragma once
// The engine's 30 built-in shader families, held in process-wide slots,
// and the selection of the program a render object is drawn with.
//
// A family (see ShaderFamily) compiles its variants lazily: GetShader(v, f)
// builds the pipeline of vertex variant v and fragment variant f on first
// request and keeps it. The families themselves are made by factories
// installed per slot (SetShaderFamilyFactory); CreateBuiltinShaders fills
// the slots in slot order at graphics start-up and DeleteBuiltinShaders
// empties them in the same order at shutdown.
//
// Drawers never talk to the families: each asks one Get...ShaderProgram
// function for the program that fits its render object (alpha test, colour
// matrix, corner colours, fog, lights, textures) and stores the result in
// the object. Selection is a pure function of the object's state, so a
// drawer must be marked dirty whenever an input changes. Each function has
// a Select... companion that answers the variant without touching the
// family. A variant outside the family's table, or an empty slot, gives
// no program (null), and the object is not drawn.

#include <cstdint>
#include <memory>

#include "engine/renderer/shader.h"

namespace dav {

class RenderObject;
class Texture;
struct CornerColors;

// Slots in creation (and deletion) order.
enum class BuiltinShaderSlot : uint32_t {
  kClear,
  kDownSampling2x,
  kFragmentLighting,
  kFullScreenQuad,
  kFullScreenRect,
  kAlphaTexture,
  kIndexedTexture,
  kSimple,
  kTexture,
  kVertexColor,
  kVertexLighting,
  kLine,
  kGaussianBlur,
  kGaussianBlurFilter,
  kHighBrightnessFilter,
  kY_UV420P2,
  kY_U_V420P3,
  kConcentratedBlur,
  kHeatHaze,
  kVignetting,
  kWindBlur1,
  kWindBlur2,
  kTextureBlend,
  kSsa,
  kCopyAlphaToRgb,
  kFatten,
  kOverglowFilter,
  kImgui,
  kFxaa,
  kSmaa,
};
constexpr uint32_t kBuiltinShaderCount = 30;

// What a family implements. The built-in families (dav::BuiltinShader and
// its subclasses) derive from it.
class ShaderFamily {
 public:
  virtual ~ShaderFamily() = default;
  // The program of the variant pair, built on first request.
  virtual Shader* GetShader(uint32_t vertexIndex, uint32_t fragmentIndex) = 0;
  // A texture the family owns (the heat-haze noise texture is index 0 of
  // its family, the SMAA area and search textures indices 0 and 1 of
  // theirs); null when it has none.
  virtual Texture* GetTexture(uint32_t /*index*/) { return nullptr; }
};

using ShaderFamilyFactory = std::unique_ptr<ShaderFamily> (*)();

struct BuiltinShaderInfo {
  const char* name;        // "TextureShader", ...
  uint32_t vertexCount;    // vertex variants
  uint32_t fragmentCount;  // fragment variants
};
const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderSlot slot);

// Installs the factory a slot is filled with (null: the slot stays empty).
void SetShaderFamilyFactory(BuiltinShaderSlot slot, ShaderFamilyFactory factory);
// Fills every empty slot with its factory's family, in slot order.
void CreateBuiltinShaders();
// Deletes the families in slot order and empties the slots.
void DeleteBuiltinShaders();
// The family in a slot (null outside CreateBuiltinShaders..Delete).
ShaderFamily* GetBuiltinShader(BuiltinShaderSlot slot);
// Puts a family into a slot directly, deleting the previous one.
void SetBuiltinShader(BuiltinShaderSlot slot, std::unique_ptr<ShaderFamily> family);

// The fragment index of a variant that does not exist: a selection term
// outside its range (a colour mode above 5, a sprite-animation mode above
// 3, a texture mode above 2) selects it, and it gives no program.
constexpr uint32_t kNoVariant = 0xFFFFFFFFu;

// One variant of one family.
struct ShaderVariant {
  BuiltinShaderSlot slot;
  uint32_t vertex = 0;
  uint32_t fragment = 0;
  friend bool operator==(const ShaderVariant&, const ShaderVariant&) = default;
};
// The family's program for the variant; null for an empty slot or an
// index outside the family's table.
Shader* GetShaderProgram(const ShaderVariant& variant);

// 5 (neutral: no vertex colour) when every corner is neutral for the
// block's mode, else the mode; modes above 4 are answered as they are.
// Comparisons are exact; NaN is never neutral.
int32_t GetColorMode(const CornerColors& corners);

// Selection inputs read from a render object.
bool HasColorMatrix(const RenderObject& object);   // differs from identity
bool HasMaterialTint(const RenderObject& object);  // ambient or alpha not all 1
// 0 without fog; else fog mode + 1, and 0 for a mode above 3.
uint32_t GetFogRow(const RenderObject& object);
bool HasVertexAttribute(const RenderObject& object, uint8_t semantic);
bool HasTextureBinding(const RenderObject& object, uint8_t usage);

ShaderVariant SelectAlphaTextureShader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectIndexedTextureShader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectTextureShader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectY_UV420P2Shader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectY_U_V420P3Shader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectSimpleShader(const RenderObject& object);
ShaderVariant SelectVertexColorShader(const RenderObject& object);
ShaderVariant SelectLineShader(const RenderObject& object);
// textureMode 0 none, 1 times the transparency texture's alpha, 2 times
// one minus it.
ShaderVariant SelectFullScreenQuadShader(const RenderObject& object, const CornerColors& corners,
                                         uint32_t textureMode);
// Uses the block's own mode (the sprite-animation blend mode 0 to 3).
ShaderVariant SelectSsaShader(const RenderObject& object, const CornerColors& corners);
ShaderVariant SelectFragmentLightingShader(const RenderObject& object);
// `specular` is the renderer's specular flag.
ShaderVariant SelectVertexLightingShader(const RenderObject& object, bool specular);

Shader* GetAlphaTextureShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetIndexedTextureShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetTextureShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetY_UV420P2ShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetY_U_V420P3ShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetSimpleShaderProgram(const RenderObject& object);
Shader* GetVertexColorShaderProgram(const RenderObject& object);
Shader* GetLineShaderProgram(const RenderObject& object);
Shader* GetFullScreenQuadShaderProgram(const RenderObject& object, const CornerColors& corners,
                                       uint32_t textureMode);
Shader* GetSsaShaderProgram(const RenderObject& object, const CornerColors& corners);
Shader* GetFragmentLightingShaderProgram(const RenderObject& object);
// Reads the specular flag of the current renderer (on when there is none).
Shader* GetVertexLightingShaderProgram(const RenderObject& object);
Shader* GetClearShaderProgram();
Shader* GetHeatHazeShaderProgram();
Shader* GetHighBrightnessFilterShaderProgram();
Shader* GetConcentratedBlurShaderProgram(uint32_t variant);
Shader* GetGaussianBlurFilterShaderProgram(uint32_t variant);
Shader* GetVignettingShaderProgram(uint32_t variant);
// 0 colour texture, 1 alpha texture.
Shader* GetImguiShaderProgram(uint32_t variant);
// Pass 0 edges, 1 weights, 2 blending.
Shader* GetSmaaShaderProgram(uint32_t pass);
Shader* GetGaussianBlurShaderProgram();
Shader* GetCopyAlphaToRgbShaderProgram();
Shader* GetFattenShaderProgram();
// 0 every pixel, 1 only the pixels it leaves unchanged.
Shader* GetFxaaShaderProgram(uint32_t variant = 0);
Shader* GetTextureBlendShaderProgram();
Shader* GetOverglowFilterShaderProgram();
Shader* GetWindBlur1ShaderProgram();
Shader* GetWindBlur2ShaderProgram();
// The heat-haze family's noise texture (its GetTexture(0)).
Texture* GetHeatHazeNoiseTexture();
// The SMAA family object.
ShaderFamily* GetSmaaShader();

}  // namespace dav
