#include "engine/effect/texturesetting.h"

#include "engine/effect/definitionreader.h"

namespace dav::effect {
namespace {

constexpr uint64_t kFrameEntryBytes = 24;
constexpr int32_t kAnimGrid = 1;
constexpr int32_t kAnimFrameList = 3;

}  // namespace

void ReadTextureLayer(DefinitionReader& reader, TextureLayer& layer) {
  layer.m_texture_name = reader.String();
  const int32_t address = reader.I32();
  layer.m_address_mode = address == 1 ? 0 : address == 2 ? 1 : 2;
  layer.m_filter = reader.I32() == 1 ? 0 : 1;
  layer.m_anim_kind = reader.I32();
  layer.m_frame_interval = reader.I32();
  layer.m_cross_fade = reader.legacy ? 0 : reader.I32();
  layer.m_grid_division = reader.I32();
  layer.m_random_start = reader.Byte();
  layer.m_scroll_v = reader.F32();
  layer.m_scroll_u = reader.F32();
  layer.m_frame_loop = reader.Byte();
  const uint32_t count = reader.U32();
  layer.m_frames.clear();
  if (!reader.CanHold(count, kFrameEntryBytes)) return;
  layer.m_frames.resize(count);
  for (FrameEntry& f : layer.m_frames) {
    f.duration = reader.I32();
    f.u = reader.F32();
    f.v = reader.F32();
    f.width = reader.F32();
    f.height = reader.F32();
    f.weight = reader.F32();
  }
}

void ReadTextureSetting(DefinitionReader& reader, TextureSetting& setting) {
  setting.m_combine_mode = reader.I32();
  for (uint32_t& word : setting.m_batch_words) word = reader.U32();
  setting.m_legacy_cross_fade = reader.legacy ? reader.I32() : 0;
  setting.m_layer_count = reader.I32();
  const int layers = setting.m_layer_count <= 0 ? 0 : setting.m_layer_count == 1 ? 1 : 2;
  setting.m_layers.assign(static_cast<std::size_t>(layers), TextureLayer{});
  for (TextureLayer& layer : setting.m_layers) {
    ReadTextureLayer(reader, layer);
    if (reader.Failed()) return;
  }
  if (layers > 0 && setting.m_combine_mode == 6) setting.m_combine_mode = 0;
  if (layers > 0 && setting.m_legacy_cross_fade > 0) {
    TextureLayer& first = setting.m_layers[0];
    if (first.m_anim_kind == kAnimGrid || first.m_anim_kind == kAnimFrameList)
      first.m_cross_fade = setting.m_legacy_cross_fade;
  }
}

void RegisterTextureNames(const TextureSetting& setting, TextureTable& table) {
  for (const TextureLayer& layer : setting.m_layers) table.try_emplace(layer.m_texture_name);
}

bool TextureSettingsEqual(const TextureSetting& a, const TextureSetting& b) {
  if (a.m_combine_mode != b.m_combine_mode || a.m_layers.size() != b.m_layers.size()) return false;
  for (std::size_t i = 0; i < a.m_layers.size(); ++i) {
    const TextureLayer& x = a.m_layers[i];
    const TextureLayer& y = b.m_layers[i];
    if (x.m_texture_name != y.m_texture_name || x.m_address_mode != y.m_address_mode ||
        x.m_filter != y.m_filter || (x.m_cross_fade != 0) != (y.m_cross_fade != 0))
      return false;
  }
  return true;
}

}  // namespace dav::effect
