#pragma once
// Writes EXS blocks from a plain description (sample data, tests,
// benchmarks): the header and its offset table, the name table (cell
// names, then part names), then every record in order, each nested record
// right after its parent's table.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exs/exsfile.h"

namespace Exs {

struct CellDescription {
  std::string name;
  uint8_t wrap = 0;
  uint8_t filter = 0;
  std::vector<Region> regions;
};
struct PartDescription {
  std::string name;
  int16_t id = 0;
  int16_t parentId = -1;
  PartKind kind = PartKind::Sprite;
  uint8_t blendOp = 0;
  uint8_t explicitFlags = 1;
  uint32_t inheritFlags = 0;
};
struct TrackDescription {
  uint8_t attribute = 0;
  std::vector<Key> keys;
};
struct EntryDescription {
  int16_t partIndex = 0;
  int16_t variant = -1;
  std::vector<TrackDescription> tracks;
};
struct AnimationDescription {
  uint8_t fps = 60;
  int16_t frameCount = 1;
  int16_t id = 0;
  std::vector<EntryDescription> entries;
};
struct FileDescription {
  uint32_t magic = kMagic;
  uint32_t version = 0x00030601;
  std::vector<CellDescription> cells;
  std::vector<PartDescription> parts;
  std::vector<AnimationDescription> animations;
};

std::vector<uint8_t> Encode(const FileDescription& file);

}  // namespace Exs
