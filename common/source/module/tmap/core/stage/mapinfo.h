#pragma once
// The description of one map of a stage as the stage file gives it: the
// grid size and cells, names, values, colours, the machine specs exempt
// from army-masked cells, the point colours, the other-settings records,
// and what the stage adds to it (areas, sortie and irregular positions,
// the unit block's text and the no-bonus flag). The map (map.h) is built
// around one; the grid questions and the objects on it belong there.
//
// The map record (read by ReadMapInfo, little-endian, no padding):
//   u8 type id, u8 height, u8 width, text name, text second text,
//   u16 value80 x 100, 3 x s16, u32 value96 x 1000, u32, u32,
//   16 x u8 four RGBA colours,
//   height x width x (u16 cell attribute id, u8 value, u8 army mask), rows
//   first,
//   u8 n, n x text exempt machine spec ids,
//   3 x (u8 kind, 3 x s16 point, 4 x u8 colour),
//   u8 n, n x (u8 kind, the kind's fields) other settings; kind 6 names
//   the model floating over the background (text name, u8 shown) and
//   fills the map's floating-object fields instead of a record.
// Main thread or any one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"

namespace TMap {

class DataReader;

// A map's extra settings by kind (fields in file order).
struct MapOtherSettings {
  enum Kind : uint8_t {
    kChangeTexture = 0,
    kSamePositionMove = 1,
    kAnyPositionMove = 2,
    kDonpachi = 3,
    kSsa = 4,
    kGradation = 5,
    kFloatingObject = 6,
  };
  explicit MapOtherSettings(uint8_t k) : kind(k) {}
  virtual ~MapOtherSettings() = default;
  uint8_t kind;

  struct ChangeTextureInfo;
  struct SamePositionMoveInfo;
  struct AnyPositionMoveInfo;
  struct DonpachiInfo;
  struct MapSSAInfo;
  struct GradationInfo;
  // The map index a move-info record (kinds 1 and 2) links to; -1 for the
  // other kinds.
  int32_t GetTargetMap() const;
};

struct MapOtherSettings::ChangeTextureInfo final : MapOtherSettings {
  ChangeTextureInfo() : MapOtherSettings(kChangeTexture) {}
  std::string text1, text2;
};
struct MapOtherSettings::SamePositionMoveInfo final : MapOtherSettings {
  SamePositionMoveInfo() : MapOtherSettings(kSamePositionMove) {}
  uint32_t value8 = 0;
  uint8_t value16 = 0;
  uint8_t targetMap = 0;
};
struct MapOtherSettings::AnyPositionMoveInfo final : MapOtherSettings {
  AnyPositionMoveInfo() : MapOtherSettings(kAnyPositionMove) {}
  uint32_t value8 = 0;
  uint8_t value16 = 0, value17 = 0, value18 = 0, value19 = 0, value20 = 0;
  float color[4] = {};
  std::string text1;
  uint8_t targetMap = 0;
  std::string text2;
};
// An ambient effect definition (the map's background effects read it):
// scaleX and scaleY the scale's lower and upper limit, value16 how many
// effects run at once, value17 a fixed rotation (non-zero: no random
// turn), name the effect package, value18 and value20 the height's limits
// (signed), value23 drawn in front (non-zero), value24 the drift speed in
// world units a second, value26 its heading in degrees (signed), value32
// wandering (non-zero), value22 the animation a wandering effect plays.
// value28 and value30 are not read.
struct MapOtherSettings::DonpachiInfo final : MapOtherSettings {
  DonpachiInfo() : MapOtherSettings(kDonpachi) {}
  float scaleX = 0.0f, scaleY = 0.0f;
  uint8_t value16 = 0, value17 = 0;
  std::string name;
  uint16_t value18 = 0, value20 = 0;
  uint8_t value23 = 0;
  uint16_t value24 = 0, value26 = 0, value28 = 0, value30 = 0;
  uint8_t value32 = 0, value22 = 0;
};
// A placed map effect: value10 and value12 its x and z in hundredths of a
// cell (signed), value16 its height (the bits of an f32), value20 its
// scale in tenths, text1 the effect package, text2 the name scripts use;
// `active` is whether it shows (saved with the map). value22 is not read.
struct MapOtherSettings::MapSSAInfo final : MapOtherSettings {
  MapSSAInfo() : MapOtherSettings(kSsa) {}
  uint16_t value10 = 0, value12 = 0;
  uint32_t value16 = 0;
  uint16_t value20 = 0, value22 = 0;
  std::string text1, text2;
  uint8_t active = 1;
};
struct MapOtherSettings::GradationInfo final : MapOtherSettings {
  GradationInfo() : MapOtherSettings(kGradation) {}
  float colors[4][4] = {};
};

// A sortie position (slot 1..16; 0 an unused entry).
struct SortiePosition {
  uint8_t x = 0, y = 0, direction = 0, slot = 0, extra = 0;
};

// A named position the stage script looks up.
struct IrregularPosition {
  std::string name;
  uint8_t x = 0, y = 0, value2 = 0, value3 = 0;
};

// Hidden (kind 0) and goal (kind 1) areas of a map.
struct NonUnitSettings {
  enum Kind : uint32_t { kHidden = 0, kGoal = 1 };
  explicit NonUnitSettings(uint32_t k) : kind(k) {}
  virtual ~NonUnitSettings() = default;
  uint32_t kind;
  std::string name;
  uint8_t enabled = 0;

  struct HiddenAreaInfo;
  struct GoalAreaInfo;
};

// Removes its rectangle from the map's playable bounds while enabled
// (enabled when read).
struct NonUnitSettings::HiddenAreaInfo final : NonUnitSettings {
  HiddenAreaInfo() : NonUnitSettings(kHidden) { enabled = 1; }
  uint8_t x = 0, y = 0, width = 0, height = 0;
};

// Cells a unit may have to reach; the script enables it (disabled when
// read). Tag -2 any unit, -1 the player side's units, else the units
// whose placement record carries the tag.
struct NonUnitSettings::GoalAreaInfo final : NonUnitSettings {
  GoalAreaInfo() : NonUnitSettings(kGoal) {}
  int16_t tag = 0;
  float color[4] = {};
  uint8_t visible = 1;
  // Shown from the start (the file's show byte).
  uint8_t show = 0;
  std::vector<std::pair<uint8_t, uint8_t>> cells;
};

// One cell as the file gives it; the map resolves the attribute id.
struct MapCellRecord {
  uint16_t attributeId = 0;
  uint8_t value12 = 0;
  uint8_t armyMask = 0;
};

struct MapPointColor {
  uint8_t kind = 0;
  float point[3] = {};
  float color[4] = {};
};

struct MapInfo {
  uint8_t typeId = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  std::string mapName;
  std::string text2;
  float value80 = 0.0f;
  float value84 = 0.0f, value88 = 0.0f, value92 = 0.0f;
  float value96 = 0.0f;
  uint32_t value100 = 0, value104 = 0;
  float colors[4][4] = {};
  std::vector<MapCellRecord> cells;  // height x width, rows first
  std::vector<Database::SpecId> exemptSpecs;
  MapPointColor pointColors[3];
  std::vector<std::unique_ptr<MapOtherSettings>> otherSettings;
  std::vector<SortiePosition> sortiePositions;
  std::vector<IrregularPosition> irregularPositions;
  std::vector<std::unique_ptr<NonUnitSettings>> areas;
  std::string unitText;
  uint8_t populated = 0;
  uint8_t noBonus = 0;
  uint32_t savedValue1 = 0;
  uint32_t savedValue2 = 0;
  // The model floating over the background ("" none) and whether it shows
  // (the stage script switches it; saved with a map that has one).
  std::string floatingName;
  uint8_t floatingShown = 0;
};

// Reads one map record at the reader's cursor into `info`. False (and
// one "[TMapMap]" diagnostic) when the record does not fit in what the
// reader holds: a grid larger than the bytes left is refused before any
// cell is stored, and a cut record leaves `info` incomplete.
bool ReadMapInfo(DataReader& reader, MapInfo* info);

}  // namespace TMap
