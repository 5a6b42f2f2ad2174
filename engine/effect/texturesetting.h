#pragma once
// The texture block of an effect node: up to two texture layers, each
// naming a texture file and how its coordinates animate over a
// particle's life. This file holds the block as the definition stream
// carries it, its registration in the definition's texture table, the
// comparison the render batching uses and the evaluation the vertex fill
// asks for: which rectangle of texture space a particle of a given age
// shows, and how far it has faded into the next animation cell.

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

// A power-of-two table of generator results: the random start cells of
// the particles of one layer. Filled once when the definition is prepared
// and only read afterwards.
class RandomTable {
 public:
  // `count` results of a generator seeded from `seed`; the table size is
  // the smallest power of two not below `count` (0 gives an empty table).
  void Fill(uint32_t seed, uint32_t count);
  // Entry i AND (size - 1); an empty table yields the generator's last
  // state word.
  uint32_t Lookup(uint32_t i) const;
  std::size_t Size() const { return entries_.size(); }

 private:
  std::vector<uint32_t> entries_;
  uint32_t lastWord_ = 88675123u;
};

struct UvRect {
  float u_min = 0.0f;
  float u_max = 0.0f;
  float v_min = 0.0f;
  float v_max = 0.0f;
};

// One layer at one age: the cell shown and the cell fading in.
struct LayerUv {
  UvRect current;
  UvRect next;
  float currentWeight = 0.0f;
  float nextWeight = 0.0f;
};

// Both layers (zero for a missing one).
struct TextureUv {
  LayerUv layers[2];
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

  // Derived by PrepareTextureSetting.
  int32_t columns = 1;
  int32_t rows = 1;
  float cellWidth = 1.0f;
  float cellHeight = 1.0f;
  int32_t cellCount = 1;
  uint32_t totalDuration = 0;
  RandomTable randomTable;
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

// Derives the grid, the frame-list length and the random start table of
// each layer; `effectiveLife` is the node's. A frame interval below 1
// counts as 1 (the animations divide by it).
void PrepareTextureSetting(TextureSetting& setting, int32_t effectiveLife);
// One layer at a particle's age with its random key (read only; safe from
// any thread once prepared).
LayerUv EvaluateTextureLayer(const TextureLayer& layer, int32_t age, uint32_t key);
TextureUv EvaluateTextureSetting(const TextureSetting& setting, int32_t age, uint32_t key);

}  // namespace dav::effect
