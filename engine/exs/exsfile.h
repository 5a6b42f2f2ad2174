#pragma once
// EXS 2-D part animation data (".exs"): cells (texture images cut into
// regions), parts (named sprites and locators in a parent hierarchy) and
// animations that key the parts' attributes. A file is one memory block;
// every record is reached through 32-bit byte offsets and read in place,
// so the block must outlive every reader of it. All numbers are
// little-endian and read byte by byte (never as struct images).
//
// Layout (offsets in bytes):
//   header     0 magic 0x45585320, 4 version 0x306xx, 12 int16 cellCount,
//              14 int16 partCount, 16 int16 animationCount,
//              20 nameTableOffset, 24 record offsets (cells, parts,
//              animations) from the start of the file
//   name table 0 int16 count, 4 offsets of NUL-terminated strings from
//              the table's start
//   cell       0 name index, 12 wrap, 13 filter, 14 int16 regionCount,
//              16 region offsets from the cell's start; region: x, y,
//              width, height, pivotX, pivotY (float32)
//   part       0 name index, 4 int16 id, 6 int16 parentId, 8 kind,
//              9 blendOp, 10 explicitFlags, 12 inheritFlags
//   animation  1 fps, 2 int16 frameCount, 4 int16 entryCount, 6 int16 id,
//              8 entry offsets from the animation's start
//   entry      0 int16 partIndex, 2 int16 trackCount, 4 int16 variant,
//              8 track offsets from the entry's start
//   track      0 attribute, 2 int16 keyCount, 4 key offsets from the
//              track's start
//   key        0 int16 frame, 2 valueType, 3 curve, 4 float32 x 4 curve
//              parameters, 28 the value (Float 4 bytes, CellRef int16 cell
//              and region, Color: op, mode, then one and four colour
//              entries from 32, Vertex: four x, y pairs)
//
// Loading checks the whole block once: besides the magic, the version and
// a non-zero animation count, every offset, count and string must lie
// inside the block, so the accessors below never read outside it; and
// the entries of all animations together must fit the block as entry
// offsets (four bytes each), and so must the tracks of each animation's
// entries counted entry by entry: what a reader builds per entry, and
// walks per evaluation, stays bounded by the block's size even when
// animations or entries share one record.
// Indices between records (cell, region, part and name indices) are still
// compared with their counts where they are used.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Exs {

constexpr uint32_t kMagic = 0x45585320;
constexpr uint32_t kVersionMask = 0xFFFFFF00u;
constexpr uint32_t kVersion = 0x00030600;

// Load results.
enum LoadResult : int {
  kLoaded = 0,
  kNoData = 1,  // no data, or no animation
  kBadMagic = 2,
  kBadVersion = 3,
  kDamaged = 4,  // a record, count or string reaches outside the block
};

enum class PartKind : uint8_t { Null = 0, Sprite = 1 };
enum class ValueType : uint8_t { Float = 0, CellRef = 1, Color = 2, Vertex = 3 };
enum class StencilRole : int { None = 0, Mask = 1, Inside = 2, Outside = 3 };

// Inherit flags of a part.
constexpr uint32_t kInheritAlpha = 0x200;
constexpr uint32_t kInheritFlipH = 0x800;
constexpr uint32_t kInheritFlipV = 0x1000;
constexpr uint32_t kInheritHide = 0x2000;

// The highest attribute code a track can drive.
constexpr uint8_t kMaxAttribute = 21;

struct Region {
  float x = 0, y = 0, width = 0, height = 0, pivotX = 0, pivotY = 0;
};

struct Cell {
  std::string_view name;
  uint8_t wrap = 0;
  uint8_t filter = 0;
  int16_t regionCount = 0;
  size_t offset = 0;  // of the record in the block
};

struct Part {
  std::string_view name;
  uint32_t nameIndex = 0;
  int16_t id = 0;
  int16_t parentId = -1;
  PartKind kind = PartKind::Null;
  uint8_t blendOp = 0;
  uint8_t explicitFlags = 0;
  uint32_t inheritFlags = 0;
};

struct ColorEntry {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  float rate = 0;
};

struct Key {
  int16_t frame = 0;
  ValueType valueType = ValueType::Float;
  uint8_t curve = 0;
  float curveParams[4] = {};
  float value = 0;                     // Float
  int16_t cell = -1, region = -1;      // CellRef
  uint8_t colorOp = 0, colorMode = 0;  // Color
  ColorEntry color;                    // the single colour
  ColorEntry corners[4];               // top-left, top-right, bottom-left, bottom-right
  float vertex[4][2] = {};             // Vertex: corner offsets x, y
};

struct Track {
  uint8_t attribute = 0;
  int16_t keyCount = 0;
  size_t offset = 0;
};

struct Entry {
  int16_t partIndex = 0;
  int16_t trackCount = 0;
  int16_t variant = -1;
  size_t offset = 0;
};

struct Animation {
  uint8_t fps = 0;
  int16_t frameCount = 0;
  int16_t entryCount = 0;
  int16_t id = 0;
  size_t offset = 0;
  // frameCount / fps; 0 when either is not positive.
  float Length() const;
};

class Data {
 public:
  Data() = default;
  // Checks the block (see above) and keeps it on success. Returns a
  // LoadResult; on failure the object stays empty.
  int Load(const uint8_t* block, size_t size);
  bool IsLoaded() const { return data_ != nullptr; }

  int16_t GetCellCount() const { return cellCount_; }
  int16_t GetPartCount() const { return partCount_; }
  int16_t GetAnimationCount() const { return animationCount_; }

  // Empty for an index outside the name table.
  std::string_view GetName(uint32_t index) const;
  // The NUL-terminated name inside the block; null for an index outside
  // the name table.
  const char* GetNameString(uint32_t index) const;
  // False for an index outside its count (compared unsigned).
  bool GetCell(int index, Cell* cell) const;
  bool GetRegion(const Cell& cell, int index, Region* region) const;
  bool GetPart(int index, Part* part) const;
  bool GetAnimation(int index, Animation* animation) const;
  bool GetEntry(const Animation& animation, int index, Entry* entry) const;
  bool GetTrack(const Entry& entry, int index, Track* track) const;
  bool GetKey(const Track& track, int index, Key* key) const;
  // Only the frame of a key (the index must be below the track's count).
  int16_t GetKeyFrame(const Track& track, int index) const;

  // The parent of each entry of an animation (the index of the first
  // earlier entry whose part id equals the part's parentId, else -1), and
  // each entry's inherit flags (the parent's when the part's explicit
  // flags byte is 0).
  struct Hierarchy {
    std::vector<int> parents;
    std::vector<uint32_t> inheritFlags;
  };
  Hierarchy ResolveParents(const Animation& animation) const;

 private:
  uint32_t RecordOffset(int index) const;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int16_t cellCount_ = 0;
  int16_t partCount_ = 0;
  int16_t animationCount_ = 0;
  size_t nameTable_ = 0;
};

// The stencil role of a part name: the character after the first "$"
// ("m", "s" or "h", either case) and two hexadecimal digits after it give
// Mask, Inside or Outside with reference 16 x that number.
StencilRole GetStencilRole(std::string_view name, uint32_t* reference);
// A Null part's variant suffix: a name whose second-to-last character is
// "$" and whose last is a digit is variant `digit` of `locator`.
bool GetVariantSuffix(std::string_view name, std::string_view* locator, int* digit);

}  // namespace Exs
