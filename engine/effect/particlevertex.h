#pragma once
// The effect vertex (76 bytes: position, colour and six texture
// coordinate pairs) and the camera-facing square of a sprite particle.
// The six pairs carry both texture layers: the current cell, the cell
// fading in, and the two weights.

#include <cstdint>

#include "engine/effect/particle.h"
#include "engine/effect/texturesetting.h"

namespace dav::effect {

struct EffectVertex {
  float position[3];
  float color[4];
  float uv[6][2];
};
static_assert(sizeof(EffectVertex) == 76, "the renderer's layout reads 76-byte vertices");

// Writes the four vertices of a sprite particle's square (lower-left,
// lower-right, upper-left, upper-right as seen by the camera); a fully
// transparent particle gives four zero vertices.
void WriteSpriteQuad(const Particle& particle, const TextureSetting& texture, EffectVertex* out);

}  // namespace dav::effect
