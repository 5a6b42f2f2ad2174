#include "engine/effect/texturesetting.h"

#include <algorithm>

#include "engine/effect/definition.h"
#include "engine/effect/definitionreader.h"
#include "engine/effect/effect.h"
#include "engine/platform/clock.h"

namespace dav::effect {
namespace {

constexpr uint64_t kFrameEntryBytes = 24;
constexpr int32_t kAnimGrid = 1;
constexpr int32_t kAnimScroll = 2;
constexpr int32_t kAnimFrameList = 3;
// The random start table never grows past this many entries.
constexpr uint32_t kMaxRandomTable = 1024;

// Animations divide the age by the interval; a stored 0 (or less) steps
// every frame.
int32_t IntervalOf(const TextureLayer& layer) { return std::max(layer.m_frame_interval, 1); }

void GridOf(int32_t division, int32_t& columns, int32_t& rows) {
  switch (division) {
    case 1:
      columns = 2, rows = 1;
      break;
    case 2:
      columns = 4, rows = 1;
      break;
    case 3:
      columns = 2, rows = 2;
      break;
    case 4:
      columns = 4, rows = 4;
      break;
    case 5:
      columns = 8, rows = 8;
      break;
    default:
      columns = 1, rows = 1;
      break;
  }
}

struct Step {
  UvRect rect;
  float weight = 1.0f;
};

constexpr UvRect kWholeTexture{0.0f, 1.0f, 0.0f, 1.0f};

// The animation index of an age: steps of the interval, moved by the
// particle's random start when the layer has one.
uint32_t IndexAt(const TextureLayer& layer, int32_t age, uint32_t key) {
  uint32_t i = static_cast<uint32_t>(age / IntervalOf(layer));
  if (layer.m_random_start != 0) i = layer.randomTable.Lookup(i + key);
  return i;
}

Step StepAt(const TextureLayer& layer, int32_t age, uint32_t key) {
  Step step;
  switch (layer.m_anim_kind) {
    case kAnimGrid: {
      const uint32_t cells = static_cast<uint32_t>(std::max(layer.cellCount, 1));
      const uint32_t i = IndexAt(layer, age, key) % cells;
      const uint32_t columns = static_cast<uint32_t>(std::max(layer.columns, 1));
      step.rect.u_min = static_cast<float>(i % columns) * layer.cellWidth;
      step.rect.u_max = step.rect.u_min + layer.cellWidth;
      step.rect.v_min = static_cast<float>(i / columns) * layer.cellHeight;
      step.rect.v_max = step.rect.v_min + layer.cellHeight;
      return step;
    }
    case kAnimScroll: {
      const float t = static_cast<float>(age);
      step.rect.u_min = layer.m_scroll_u * t;
      step.rect.u_max = step.rect.u_min + layer.cellWidth;
      step.rect.v_min = layer.m_scroll_v * t;
      step.rect.v_max = step.rect.v_min + layer.cellHeight;
      return step;
    }
    case kAnimFrameList: {
      if (layer.totalDuration == 0 || layer.m_frames.empty()) break;
      uint32_t i = IndexAt(layer, age, key);
      const FrameEntry* entry = &layer.m_frames.back();
      if (i < layer.totalDuration || layer.m_frame_loop != 0) {
        i %= layer.totalDuration;
        uint32_t sum = 0;
        for (const FrameEntry& f : layer.m_frames) {
          sum += static_cast<uint32_t>(std::max(f.duration, 0));
          if (sum > i) {
            entry = &f;
            break;
          }
        }
      }
      step.rect = {entry->u, entry->u + entry->width, entry->v, entry->v + entry->height};
      step.weight = entry->weight;
      return step;
    }
    default:
      break;
  }
  step.rect = kWholeTexture;
  return step;
}

void PrepareLayer(TextureLayer& layer, int32_t effectiveLife) {
  if (layer.m_anim_kind <= 0) return;
  uint64_t total = 0;
  for (const FrameEntry& f : layer.m_frames)
    total += static_cast<uint64_t>(std::max(f.duration, 0));
  layer.totalDuration = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
  if (layer.m_anim_kind == kAnimGrid || layer.m_anim_kind == kAnimScroll) {
    GridOf(layer.m_grid_division, layer.columns, layer.rows);
    layer.cellWidth = 1.0f / static_cast<float>(layer.columns);
    layer.cellHeight = 1.0f / static_cast<float>(layer.rows);
    layer.cellCount = layer.columns * layer.rows;
    if (layer.cellCount < 2) {
      layer.m_random_start = 0;
      return;
    }
  }
  if (layer.m_anim_kind == kAnimFrameList && layer.m_random_start == 0) return;
  const int64_t wanted = std::clamp<int64_t>(int64_t{effectiveLife} * 2, 0, kMaxRandomTable);
  layer.randomTable.Fill(static_cast<uint32_t>(GetTimeMilliseconds()),
                         static_cast<uint32_t>(wanted));
}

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

void RandomTable::Fill(uint32_t seed, uint32_t count) {
  XorShift128 generator;
  generator.Seed(seed);
  uint32_t size = 0;
  if (count > 0) {
    size = 1;
    while (size < count) size <<= 1;
  }
  entries_.resize(size);
  for (uint32_t& entry : entries_) entry = generator.Next();
  lastWord_ = generator.s3;
}

uint32_t RandomTable::Lookup(uint32_t i) const {
  if (entries_.empty()) return lastWord_;
  return entries_[i & static_cast<uint32_t>(entries_.size() - 1)];
}

void PrepareTextureSetting(TextureSetting& setting, int32_t effectiveLife) {
  for (TextureLayer& layer : setting.m_layers) PrepareLayer(layer, effectiveLife);
}

LayerUv EvaluateTextureLayer(const TextureLayer& layer, int32_t age, uint32_t key) {
  LayerUv out;
  const Step current = StepAt(layer, age, key);
  out.current = current.rect;
  out.currentWeight = current.weight;
  const int32_t fade = layer.m_cross_fade;
  if (fade > 0) {
    const int32_t interval = IntervalOf(layer);
    const int64_t nextAge = std::min<int64_t>(int64_t{age} + interval, kEndless);
    const Step next = StepAt(layer, static_cast<int32_t>(nextAge), key);
    const float g = std::clamp(static_cast<float>(int64_t{fade} + age % interval - interval + 1) /
                                   static_cast<float>(int64_t{fade} + 1),
                               0.0f, 1.0f);
    out.next = next.rect;
    out.currentWeight = (1.0f - g) * current.weight;
    out.nextWeight = next.weight * g;
  }
  return out;
}

TextureUv EvaluateTextureSetting(const TextureSetting& setting, int32_t age, uint32_t key) {
  TextureUv out;
  for (std::size_t i = 0; i < setting.m_layers.size() && i < 2; ++i)
    out.layers[i] = EvaluateTextureLayer(setting.m_layers[i], age, key);
  return out;
}

}  // namespace dav::effect
