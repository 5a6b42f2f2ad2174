#include "engine/exs/exsfile.h"

#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Exs {
namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kNameTableHead = 4;
constexpr size_t kCellHead = 16;
constexpr size_t kRegionSize = 24;
constexpr size_t kPartSize = 16;
constexpr size_t kAnimationHead = 8;
constexpr size_t kEntryHead = 8;
constexpr size_t kTrackHead = 4;
constexpr size_t kKeyHead = 28;
constexpr size_t kOffsetSize = 4;
constexpr int kStencilScale = 16;

uint8_t U8(const uint8_t* p, size_t at) { return p[at]; }
uint16_t U16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
int16_t I16(const uint8_t* p, size_t at) { return static_cast<int16_t>(U16(p, at)); }
uint32_t U32(const uint8_t* p, size_t at) {
  return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
         uint32_t{p[at + 3]} << 24;
}
float F32(const uint8_t* p, size_t at) { return std::bit_cast<float>(U32(p, at)); }

// Bytes a key takes for its value type.
size_t KeySize(uint8_t valueType) {
  switch (static_cast<ValueType>(valueType)) {
    case ValueType::Float:
    case ValueType::CellRef:
      return 32;
    case ValueType::Color:
      return 72;
    case ValueType::Vertex:
      return 60;
  }
  return kKeyHead;
}

// Walks every record once (records shared by several offsets are checked
// once, so a crafted file cannot make the walk explode).
class Checker {
 public:
  Checker(const uint8_t* data, size_t size) : p_(data), size_(size) {}

  // [start, start + bytes) inside the block.
  bool Fits(uint64_t start, uint64_t bytes) const {
    return start <= size_ && bytes <= size_ - start;
  }
  // A record with a count at `countAt` and that many offsets from `tableAt`.
  bool Table(uint64_t record, uint64_t head, size_t countAt, int16_t* count) {
    if (!Fits(record, head)) return false;
    *count = I16(p_, static_cast<size_t>(record + countAt));
    return *count >= 0 &&
           Fits(record + head, uint64_t{kOffsetSize} * static_cast<uint64_t>(*count));
  }
  bool String(uint64_t at) const {
    if (at >= size_) return false;
    return std::memchr(p_ + at, 0, size_ - static_cast<size_t>(at)) != nullptr;
  }
  bool Cell(uint64_t at) {
    if (!cells_.insert(at).second) return true;
    int16_t regions = 0;
    if (!Table(at, kCellHead, 14, &regions)) return false;
    for (int r = 0; r < regions; ++r) {
      const uint32_t offset = U32(p_, static_cast<size_t>(at + kCellHead + kOffsetSize * r));
      if (!Fits(at + offset, kRegionSize)) return false;
    }
    return true;
  }
  bool Animation(uint64_t at) {
    if (!animations_.insert(at).second) return true;
    int16_t entries = 0;
    if (!Table(at, kAnimationHead, 4, &entries)) return false;
    for (int e = 0; e < entries; ++e) {
      const uint32_t offset = U32(p_, static_cast<size_t>(at + kAnimationHead + kOffsetSize * e));
      if (!Entry(at + offset)) return false;
    }
    return true;
  }
  bool Entry(uint64_t at) {
    if (!entries_.insert(at).second) return true;
    int16_t tracks = 0;
    if (!Table(at, kEntryHead, 2, &tracks)) return false;
    for (int t = 0; t < tracks; ++t) {
      const uint32_t offset = U32(p_, static_cast<size_t>(at + kEntryHead + kOffsetSize * t));
      if (!Track(at + offset)) return false;
    }
    return true;
  }
  bool Track(uint64_t at) {
    if (!tracks_.insert(at).second) return true;
    int16_t keys = 0;
    if (!Table(at, kTrackHead, 2, &keys)) return false;
    for (int k = 0; k < keys; ++k) {
      const uint64_t key = at + U32(p_, static_cast<size_t>(at + kTrackHead + kOffsetSize * k));
      if (!Fits(key, kKeyHead)) return false;
      if (!Fits(key, KeySize(U8(p_, static_cast<size_t>(key + 2))))) return false;
    }
    return true;
  }

 private:
  const uint8_t* p_;
  size_t size_;
  std::unordered_set<uint64_t> cells_, animations_, entries_, tracks_;
};

}  // namespace

float Animation::Length() const {
  if (fps <= 0 || frameCount <= 0) return 0.0f;
  return static_cast<float>(frameCount) / static_cast<float>(fps);
}

int Data::Load(const uint8_t* block, size_t size) {
  *this = Data();
  if (!block || size == 0) return kNoData;
  if (size < kHeaderSize) return kDamaged;
  const int16_t cells = I16(block, 12);
  const int16_t parts = I16(block, 14);
  const int16_t animations = I16(block, 16);
  if (animations == 0) return kNoData;
  if (U32(block, 0) != kMagic) return kBadMagic;
  if ((U32(block, 4) & kVersionMask) != kVersion) return kBadVersion;
  if (cells < 0 || parts < 0 || animations < 0) return kDamaged;

  Checker check(block, size);
  const int records = cells + parts + animations;
  if (!check.Fits(kHeaderSize, uint64_t{kOffsetSize} * static_cast<uint64_t>(records))) {
    return kDamaged;
  }
  const uint32_t names = U32(block, 20);
  int16_t nameCount = 0;
  if (!check.Table(names, kNameTableHead, 0, &nameCount)) return kDamaged;
  for (int n = 0; n < nameCount; ++n) {
    if (!check.String(uint64_t{names} + U32(block, names + kNameTableHead + kOffsetSize * n))) {
      return kDamaged;
    }
  }
  auto recordAt = [&](int index) { return U32(block, kHeaderSize + kOffsetSize * index); };
  for (int c = 0; c < cells; ++c) {
    if (!check.Cell(recordAt(c))) return kDamaged;
  }
  for (int p = 0; p < parts; ++p) {
    if (!check.Fits(recordAt(cells + p), kPartSize)) return kDamaged;
  }
  // Every entry of an animation becomes a part state of its own: the
  // entries counted over all animations must fit the block as entry
  // offsets, so animations sharing (or overlapping) one record cannot
  // make the part states outgrow the block.
  uint64_t entries = 0;
  for (int a = 0; a < animations; ++a) {
    const uint32_t at = recordAt(cells + parts + a);
    if (!check.Fits(at, kAnimationHead)) return kDamaged;
    entries += static_cast<uint16_t>(I16(block, at + 4));
  }
  if (entries > size / kOffsetSize) return kDamaged;
  for (int a = 0; a < animations; ++a) {
    if (!check.Animation(recordAt(cells + parts + a))) return kDamaged;
  }
  // Evaluating an animation walks the tracks of every entry: entries
  // naming one record of many tracks must not multiply that walk beyond
  // what the block holds either.
  for (int a = 0; a < animations; ++a) {
    const uint32_t at = recordAt(cells + parts + a);
    const int count = I16(block, at + 4);
    uint64_t tracks = 0;
    for (int e = 0; e < count; ++e) {
      const uint64_t entry = uint64_t{at} + U32(block, at + kAnimationHead + kOffsetSize * e);
      tracks += static_cast<uint16_t>(I16(block, static_cast<size_t>(entry + 2)));
    }
    if (tracks > size / kOffsetSize) return kDamaged;
  }
  data_ = block;
  size_ = size;
  cellCount_ = cells;
  partCount_ = parts;
  animationCount_ = animations;
  nameTable_ = names;
  return kLoaded;
}

uint32_t Data::RecordOffset(int index) const {
  return U32(data_, kHeaderSize + kOffsetSize * static_cast<size_t>(index));
}

std::string_view Data::GetName(uint32_t index) const {
  const char* name = GetNameString(index);
  return name ? std::string_view(name) : std::string_view();
}

const char* Data::GetNameString(uint32_t index) const {
  if (!data_) return nullptr;
  const auto count = static_cast<uint32_t>(static_cast<uint16_t>(I16(data_, nameTable_)));
  if (index >= count || I16(data_, nameTable_) < 0) return nullptr;
  const size_t at = nameTable_ + U32(data_, nameTable_ + kNameTableHead + kOffsetSize * index);
  return reinterpret_cast<const char*>(data_ + at);
}

bool Data::GetCell(int index, Cell* cell) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(cellCount_)) return false;
  const size_t at = RecordOffset(index);
  cell->name = GetName(U32(data_, at));
  cell->wrap = U8(data_, at + 12);
  cell->filter = U8(data_, at + 13);
  cell->regionCount = I16(data_, at + 14);
  cell->offset = at;
  return true;
}

bool Data::GetRegion(const Cell& cell, int index, Region* region) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(cell.regionCount)) {
    return false;
  }
  const size_t at = cell.offset + U32(data_, cell.offset + kCellHead + kOffsetSize * index);
  *region = {F32(data_, at),      F32(data_, at + 4),  F32(data_, at + 8),
             F32(data_, at + 12), F32(data_, at + 16), F32(data_, at + 20)};
  return true;
}

bool Data::GetPart(int index, Part* part) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(partCount_)) return false;
  const size_t at = RecordOffset(cellCount_ + index);
  part->nameIndex = U32(data_, at);
  part->name = GetName(part->nameIndex);
  part->id = I16(data_, at + 4);
  part->parentId = I16(data_, at + 6);
  part->kind = static_cast<PartKind>(U8(data_, at + 8));
  part->blendOp = U8(data_, at + 9);
  part->explicitFlags = U8(data_, at + 10);
  part->inheritFlags = U32(data_, at + 12);
  return true;
}

bool Data::GetAnimation(int index, Animation* animation) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(animationCount_)) {
    return false;
  }
  const size_t at = RecordOffset(cellCount_ + partCount_ + index);
  animation->fps = U8(data_, at + 1);
  animation->frameCount = I16(data_, at + 2);
  animation->entryCount = I16(data_, at + 4);
  animation->id = I16(data_, at + 6);
  animation->offset = at;
  return true;
}

bool Data::GetEntry(const Animation& animation, int index, Entry* entry) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(animation.entryCount)) {
    return false;
  }
  const size_t at =
      animation.offset + U32(data_, animation.offset + kAnimationHead + kOffsetSize * index);
  entry->partIndex = I16(data_, at);
  entry->trackCount = I16(data_, at + 2);
  entry->variant = I16(data_, at + 4);
  entry->offset = at;
  return true;
}

bool Data::GetTrack(const Entry& entry, int index, Track* track) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(entry.trackCount)) {
    return false;
  }
  const size_t at = entry.offset + U32(data_, entry.offset + kEntryHead + kOffsetSize * index);
  track->attribute = U8(data_, at);
  track->keyCount = I16(data_, at + 2);
  track->offset = at;
  return true;
}

bool Data::GetKey(const Track& track, int index, Key* key) const {
  if (!data_ || static_cast<unsigned>(index) >= static_cast<unsigned>(track.keyCount)) {
    return false;
  }
  const size_t at = track.offset + U32(data_, track.offset + kTrackHead + kOffsetSize * index);
  *key = Key();
  key->frame = I16(data_, at);
  key->valueType = static_cast<ValueType>(U8(data_, at + 2));
  key->curve = U8(data_, at + 3);
  for (int i = 0; i < 4; ++i) key->curveParams[i] = F32(data_, at + 4 + 4 * i);
  const size_t v = at + kKeyHead;
  auto color = [&](size_t c) {
    return ColorEntry{U8(data_, c), U8(data_, c + 1), U8(data_, c + 2), U8(data_, c + 3),
                      F32(data_, c + 4)};
  };
  switch (key->valueType) {
    case ValueType::Float:
      key->value = F32(data_, v);
      break;
    case ValueType::CellRef:
      key->cell = I16(data_, v);
      key->region = I16(data_, v + 2);
      break;
    case ValueType::Color:
      key->colorOp = U8(data_, v);
      key->colorMode = U8(data_, v + 1);
      key->color = color(at + 32);
      for (int c = 0; c < 4; ++c) key->corners[c] = color(at + 40 + 8 * c);
      break;
    case ValueType::Vertex:
      for (int c = 0; c < 4; ++c) {
        key->vertex[c][0] = F32(data_, v + 8 * c);
        key->vertex[c][1] = F32(data_, v + 8 * c + 4);
      }
      break;
  }
  return true;
}

int16_t Data::GetKeyFrame(const Track& track, int index) const {
  const size_t at = track.offset + U32(data_, track.offset + kTrackHead + kOffsetSize * index);
  return I16(data_, at);
}

Data::Hierarchy Data::ResolveParents(const Animation& animation) const {
  Hierarchy h;
  const int count = animation.entryCount > 0 ? animation.entryCount : 0;
  h.parents.assign(count, -1);
  h.inheritFlags.assign(count, 0);
  // The first entry of each part id so far.
  std::unordered_map<int16_t, int> firstOfId;
  for (int n = 0; n < count; ++n) {
    Entry entry;
    Part part;
    if (!GetEntry(animation, n, &entry) || !GetPart(entry.partIndex, &part)) continue;
    h.inheritFlags[n] = part.inheritFlags;
    if (part.parentId >= 0) {
      auto parent = firstOfId.find(part.parentId);
      if (parent != firstOfId.end()) {
        h.parents[n] = parent->second;
        if (part.explicitFlags == 0) h.inheritFlags[n] = h.inheritFlags[parent->second];
      }
    }
    firstOfId.emplace(part.id, n);
  }
  return h;
}

StencilRole GetStencilRole(std::string_view name, uint32_t* reference) {
  if (reference) *reference = 0;
  const size_t dollar = name.find('$');
  if (dollar == std::string_view::npos || name.size() < dollar + 4) return StencilRole::None;
  StencilRole role = StencilRole::None;
  switch (name[dollar + 1]) {
    case 'm':
    case 'M':
      role = StencilRole::Mask;
      break;
    case 's':
    case 'S':
      role = StencilRole::Inside;
      break;
    case 'h':
    case 'H':
      role = StencilRole::Outside;
      break;
    default:
      return StencilRole::None;
  }
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const int high = hex(name[dollar + 2]);
  const int low = hex(name[dollar + 3]);
  if (high < 0 || low < 0) return StencilRole::None;
  if (reference) *reference = static_cast<uint32_t>((high * 16 + low) * kStencilScale);
  return role;
}

bool GetVariantSuffix(std::string_view name, std::string_view* locator, int* digit) {
  if (name.size() < 2 || name[name.size() - 2] != '$') return false;
  const char last = name.back();
  if (last < '0' || last > '9') return false;
  if (locator) *locator = name.substr(0, name.size() - 2);
  if (digit) *digit = last - '0';
  return true;
}

}  // namespace Exs
