#pragma once
// The texture block of an effect node: up to two texture layers, each
// naming a texture file and how its coordinates animate over a
// particle's life. This file holds the block as the definition stream
// carries it, its registration in the definition's texture table and the
// comparison the render batching uses.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/devicetexture.h"

namespace dav::effect {

class DefinitionReader;

// Texture file name -> the texture the game bound to it (empty until then).
using TextureTable = std::map<std::string, TexturePtr>;

struct FrameEntry {
  int32_t duration = 0;
  float u = 0.0f;
  float v = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float weight = 0.0f;
};

struct TextureLayer {
  std::string m_texture_name;
  uint8_t m_address_mode = 2;  // 0 from code 1, 1 from code 2, else 2
  uint8_t m_filter = 1;        // 0 from code 1, else 1
  int32_t m_anim_kind = 0;     // 1 grid cells, 2 scrolling, 3 frame list
  int32_t m_frame_interval = 0;
  int32_t m_cross_fade = 0;  // not carried by the legacy layout
  int32_t m_grid_division = 0;
  uint8_t m_random_start = 0;
  float m_scroll_v = 0.0f;
  float m_scroll_u = 0.0f;
  uint8_t m_frame_loop = 0;
  std::vector<FrameEntry> m_frames;
};

struct TextureSetting {
  // A stored 6 becomes 0 when at least one layer follows.
  int32_t m_combine_mode = 0;
  // Carried for the render batch.
  uint32_t m_batch_words[4] = {};
  // Legacy layout only: the first layer's cross-fade.
  int32_t m_legacy_cross_fade = 0;
  int32_t m_layer_count = 0;
  std::vector<TextureLayer> m_layers;  // none, one or two
};

void ReadTextureLayer(DefinitionReader& reader, TextureLayer& layer);
void ReadTextureSetting(DefinitionReader& reader, TextureSetting& setting);
// Adds every layer's file name to the table; a bound entry stays.
void RegisterTextureNames(const TextureSetting& setting, TextureTable& table);
// Same combine mode and layer count, pairwise equal layers (names byte for
// byte, address mode and filter, both or neither cross-fading).
bool TextureSettingsEqual(const TextureSetting& a, const TextureSetting& b);

}  // namespace dav::effect
