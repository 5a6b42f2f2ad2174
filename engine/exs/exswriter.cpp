#include "engine/exs/exswriter.h"

#include <bit>

namespace Exs {
namespace {

class Block {
 public:
  size_t Size() const { return bytes.size(); }
  size_t Reserve(size_t count) {
    const size_t at = bytes.size();
    bytes.resize(at + count, 0);
    return at;
  }
  void U8(size_t at, uint8_t v) { bytes[at] = v; }
  void U16(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float v) { U32(at, std::bit_cast<uint32_t>(v)); }
  std::vector<uint8_t> bytes;
};

size_t KeyBytes(ValueType type) {
  switch (type) {
    case ValueType::Color:
      return 72;
    case ValueType::Vertex:
      return 60;
    default:
      return 32;
  }
}

void WriteKey(Block& b, size_t at, const Key& key) {
  b.U16(at, static_cast<uint16_t>(key.frame));
  b.U8(at + 2, static_cast<uint8_t>(key.valueType));
  b.U8(at + 3, key.curve);
  for (int i = 0; i < 4; ++i) b.F32(at + 4 + 4 * i, key.curveParams[i]);
  const size_t v = at + 28;
  auto color = [&](size_t c, const ColorEntry& e) {
    b.U8(c, e.r);
    b.U8(c + 1, e.g);
    b.U8(c + 2, e.b);
    b.U8(c + 3, e.a);
    b.F32(c + 4, e.rate);
  };
  switch (key.valueType) {
    case ValueType::Float:
      b.F32(v, key.value);
      break;
    case ValueType::CellRef:
      b.U16(v, static_cast<uint16_t>(key.cell));
      b.U16(v + 2, static_cast<uint16_t>(key.region));
      break;
    case ValueType::Color:
      b.U8(v, key.colorOp);
      b.U8(v + 1, key.colorMode);
      color(at + 32, key.color);
      for (int c = 0; c < 4; ++c) color(at + 40 + 8 * c, key.corners[c]);
      break;
    case ValueType::Vertex:
      for (int c = 0; c < 4; ++c) {
        b.F32(v + 8 * c, key.vertex[c][0]);
        b.F32(v + 8 * c + 4, key.vertex[c][1]);
      }
      break;
  }
}

}  // namespace

std::vector<uint8_t> Encode(const FileDescription& file) {
  Block b;
  const size_t records = file.cells.size() + file.parts.size() + file.animations.size();
  b.Reserve(24 + 4 * records);
  b.U32(0, file.magic);
  b.U32(4, file.version);
  b.U16(12, static_cast<uint16_t>(file.cells.size()));
  b.U16(14, static_cast<uint16_t>(file.parts.size()));
  b.U16(16, static_cast<uint16_t>(file.animations.size()));

  // Names: cells first, then parts.
  std::vector<std::string> names;
  for (const auto& c : file.cells) names.push_back(c.name);
  for (const auto& p : file.parts) names.push_back(p.name);
  const size_t table = b.Reserve(4 + 4 * names.size());
  b.U32(20, static_cast<uint32_t>(table));
  b.U16(table, static_cast<uint16_t>(names.size()));
  for (size_t n = 0; n < names.size(); ++n) {
    const size_t at = b.Reserve(names[n].size() + 1);
    for (size_t i = 0; i < names[n].size(); ++i) b.U8(at + i, static_cast<uint8_t>(names[n][i]));
    b.U32(table + 4 + 4 * n, static_cast<uint32_t>(at - table));
  }

  size_t record = 0;
  for (size_t c = 0; c < file.cells.size(); ++c, ++record) {
    const CellDescription& cell = file.cells[c];
    const size_t at = b.Reserve(16 + 4 * cell.regions.size());
    b.U32(24 + 4 * record, static_cast<uint32_t>(at));
    b.U32(at, static_cast<uint32_t>(c));
    b.U8(at + 12, cell.wrap);
    b.U8(at + 13, cell.filter);
    b.U16(at + 14, static_cast<uint16_t>(cell.regions.size()));
    for (size_t r = 0; r < cell.regions.size(); ++r) {
      const size_t region = b.Reserve(24);
      b.U32(at + 16 + 4 * r, static_cast<uint32_t>(region - at));
      const Region& g = cell.regions[r];
      const float values[6] = {g.x, g.y, g.width, g.height, g.pivotX, g.pivotY};
      for (int i = 0; i < 6; ++i) b.F32(region + 4 * i, values[i]);
    }
  }
  for (size_t p = 0; p < file.parts.size(); ++p, ++record) {
    const PartDescription& part = file.parts[p];
    const size_t at = b.Reserve(16);
    b.U32(24 + 4 * record, static_cast<uint32_t>(at));
    b.U32(at, static_cast<uint32_t>(file.cells.size() + p));
    b.U16(at + 4, static_cast<uint16_t>(part.id));
    b.U16(at + 6, static_cast<uint16_t>(part.parentId));
    b.U8(at + 8, static_cast<uint8_t>(part.kind));
    b.U8(at + 9, part.blendOp);
    b.U8(at + 10, part.explicitFlags);
    b.U32(at + 12, part.inheritFlags);
  }
  for (const AnimationDescription& animation : file.animations) {
    const size_t at = b.Reserve(8 + 4 * animation.entries.size());
    b.U32(24 + 4 * record++, static_cast<uint32_t>(at));
    b.U8(at + 1, animation.fps);
    b.U16(at + 2, static_cast<uint16_t>(animation.frameCount));
    b.U16(at + 4, static_cast<uint16_t>(animation.entries.size()));
    b.U16(at + 6, static_cast<uint16_t>(animation.id));
    for (size_t e = 0; e < animation.entries.size(); ++e) {
      const EntryDescription& entry = animation.entries[e];
      const size_t entryAt = b.Reserve(8 + 4 * entry.tracks.size());
      b.U32(at + 8 + 4 * e, static_cast<uint32_t>(entryAt - at));
      b.U16(entryAt, static_cast<uint16_t>(entry.partIndex));
      b.U16(entryAt + 2, static_cast<uint16_t>(entry.tracks.size()));
      b.U16(entryAt + 4, static_cast<uint16_t>(entry.variant));
      for (size_t t = 0; t < entry.tracks.size(); ++t) {
        const TrackDescription& track = entry.tracks[t];
        const size_t trackAt = b.Reserve(4 + 4 * track.keys.size());
        b.U32(entryAt + 8 + 4 * t, static_cast<uint32_t>(trackAt - entryAt));
        b.U8(trackAt, track.attribute);
        b.U16(trackAt + 2, static_cast<uint16_t>(track.keys.size()));
        for (size_t k = 0; k < track.keys.size(); ++k) {
          const size_t keyAt = b.Reserve(KeyBytes(track.keys[k].valueType));
          b.U32(trackAt + 4 + 4 * k, static_cast<uint32_t>(keyAt - trackAt));
          WriteKey(b, keyAt, track.keys[k]);
        }
      }
    }
  }
  return b.bytes;
}

}  // namespace Exs
