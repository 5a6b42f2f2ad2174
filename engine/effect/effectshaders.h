#pragma once
// The effect system's nine shader families, one per way of combining a
// node's vertex colour with up to two texture layers. Each has five vertex
// variants (no fog, then the four fog kinds: linear, exponential,
// exponential squared, linear through a middle point) and two fragment
// variants (without and with fog). Every program writes the colour to
// target 0 and the overglow mask to target 1.
//
// The effect manager creates the nine families when the effect system
// starts and deletes them when it stops; the getters hand out programs of
// the live families (null while the system is not running or without a
// renderer).

#include <cstdint>

#include "engine/shaders/builtinshader.h"

namespace dav::effect {

struct TextureSetting;

// c = vertex colour; Tk = layer k, itself a blend of two animation frames.
class EffectNoTextureShader final : public BuiltinShader {  // c
 public:
  EffectNoTextureShader();
};
class EffectDefaultShader final : public BuiltinShader {  // T1 x c
 public:
  EffectDefaultShader();
};
class EffectAlphaShader final : public BuiltinShader {
 public:
  EffectAlphaShader();
};
class EffectAddShader final : public BuiltinShader {
 public:
  EffectAddShader();
};
class EffectSubShader final : public BuiltinShader {
 public:
  EffectSubShader();
};
class EffectInvertShader final : public BuiltinShader {
 public:
  EffectInvertShader();
};
// One texture sampled at two coordinates, cross-faded.
class EffectCrossFadeShader final : public BuiltinShader {
 public:
  EffectCrossFadeShader();
};
class EffectAlphaCompositeShader final : public BuiltinShader {
 public:
  EffectAlphaCompositeShader();
};
class EffectAlphaStencilShader final : public BuiltinShader {
 public:
  EffectAlphaStencilShader();
};

// Order of creation and of the slots below.
enum class EffectShaderSlot {
  kNoTexture,
  kDefault,
  kAlpha,
  kAdd,
  kSub,
  kInvert,
  kCrossFade,
  kAlphaComposite,
  kAlphaStencil,
  kCount,
};

// Creates / deletes the nine families (the effect manager does).
void CreateEffectShaders();
void DestroyEffectShaders();
// The live family of a slot; null while none exists.
BuiltinShader* GetEffectShader(EffectShaderSlot slot);

// Vertex variant: 0 with fog off, else fog mode 0..3 -> 1..4 (any other
// mode 0). Fragment variant: 1 with fog on, else 0.
uint32_t FogVertexVariant(uint8_t fogEnable, uint8_t fogMode);
uint32_t FogFragmentVariant(uint8_t fogEnable);
Shader* SelectFogProgram(BuiltinShader* shader, uint8_t fogEnable, uint8_t fogMode);

Shader* GetNoTextureProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetDefaultProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetAlphaProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetAddProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetSubProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetInvertProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetAlphaCompositeProgram(uint8_t fogEnable, uint8_t fogMode);
Shader* GetAlphaStencilProgram(uint8_t fogEnable, uint8_t fogMode);

// The family a render batch draws with: no first texture -> no texture;
// a first but no second -> default; two -> by the combine mode of the
// second layer (1 alpha, 3 sub, 4 invert, 7 alpha composite, 8 alpha
// stencil, anything else add).
EffectShaderSlot SlotForTextures(bool firstTexture, bool secondTexture, int32_t combineMode);
EffectShaderSlot SlotForTextures(const TextureSetting& setting);
// Its program for the render object's fog settings.
Shader* GetBatchProgram(const TextureSetting& setting, uint8_t fogEnable, uint8_t fogMode);

}  // namespace dav::effect
