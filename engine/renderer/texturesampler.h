#pragma once
// One texture binding of a material: the texture, the shader input it
// feeds (its usage) and how it is sampled.

#include <cstdint>
#include <string_view>

#include "engine/renderer/murmurhash3.h"

namespace dav {

class Texture;

// Texture usages; a sampler input of a shader takes its usage from its
// name (see cgglprogram.h).
enum TextureUsage : uint8_t {
  kTextureUsageDiffuse = 0,
  kTextureUsageAmbient = 1,
  kTextureUsageSpecular = 2,
  kTextureUsageEmissive = 3,
  kTextureUsageReflective = 4,
  kTextureUsageTransparent = 5,
  kTextureUsageNormal = 6,
  kTextureUsagePalette = 7,
  kTextureUsageYuvY = 8,
  kTextureUsageYuvU = 9,
  kTextureUsageYuvV = 10,
  kTextureUsageYuvUV = 11,
  kTextureUsageDiffuse1 = 12,
  // 13 (kTextureUsageNone, cgshader.h): any other sampler name.
};

struct TextureSampler {
  Texture* texture = nullptr;  // not owned; may be null
  uint8_t usage = kTextureUsageDiffuse;
  // Filters: 0 nearest, 1 linear, 2 nearest-mipmap-nearest,
  // 3 linear-mipmap-nearest, 4 nearest-mipmap-linear,
  // 5 linear-mipmap-linear, 6 and 7 linear, 8 and above nearest.
  uint8_t minFilter = 0;
  uint8_t magFilter = 0;
  // Wraps: 1 mirrored repeat, 2 clamp to edge, 4 clamp to border, others
  // repeat.
  uint8_t wrapS = 2;
  uint8_t wrapT = 2;
  uint8_t wrapR = 2;
  uint32_t id = 0;  // hash of the bound texture's name

  // Sets the sampler's id to the hash of the texture name (its bytes) and
  // returns it; a scene rebinds its samplers to its textures by this id.
  static uint32_t SetIdFromName(TextureSampler* sampler, std::string_view name) {
    const uint32_t id = HashBytes(name.data(), name.size());
    if (sampler) sampler->id = id;
    return id;
  }
};

}  // namespace dav
