#pragma once
// The map types table "data/tmap/resident/MapTypes.cdb": per map type
// (the one-byte id a map names) which terrain layers exist and of which
// class, which optional piece parts units show, and the battle terrain
// texts of the layer classes.
//
// File, little-endian: the version (u32) first and the magic 'MTYP'
// (0x4D545950, the bytes "PYTM") second, the reverse of the program's
// other tables; the record count (s32); then 12-byte records: the layer
// classes (u16: bits 2k, 2k+1 hold the class 0..3 of terrain layer k,
// k = 0..4, class 0 meaning the layer does not exist), the offsets of the
// class-1, class-2 and class-3 battle terrain texts (u16 each, counted from
// the start of the record; NUL-terminated texts inside the file), the
// flags (u16), the map type id (u8) and a byte that is not read.
//
// Check takes the whole file and keeps its own copy of what it needs; the
// records and every text are checked against the file's size, so a table
// that lies about its count is refused and a text that leaves the file
// reads as empty.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TMap {

class MapTypeRecord {
 public:
  // Flag bits beyond the per-layer piece flags (bits 0..4) and the piece
  // part bits (5..12).
  static constexpr uint16_t kFlagNoLayerDistinction = 0x200;
  // A unit on a class-2 layer whose machine passes the battle set-up's
  // machine test gets the class-1 terrain text.
  static constexpr uint16_t kFlagClass1TextForMachine = 0x400;

  uint8_t GetId() const { return id_; }
  uint16_t GetLayerClasses() const { return layerClasses_; }
  uint16_t GetFlags() const { return flags_; }
  // The class 0..3 of terrain layer 0..4; 0 for any other layer.
  int32_t GetLayerClass(int32_t layer) const;
  // The battle terrain text of class 1..3; empty for any other class.
  const std::string& GetTerrainText(int32_t layerClass) const;
  // The battle terrain text of a unit on `layer`: the text of the layer's
  // class, except that on a map type with kFlagClass1TextForMachine a unit
  // on a class-2 layer whose machine passes the battle set-up's machine
  // test gets the class-1 text; empty for a layer of class 0.
  const std::string& GetBattleTerrainText(int32_t layer, bool machinePassesTest) const;
  // Flag bit `layer` for layer 0..4; false otherwise.
  bool HasLayerFlag(int32_t layer) const;
  // Flag bit 5 + part: the optional piece part is shown on this map type.
  bool ShowsPiecePart(int32_t part) const;
  bool HasNoLayerDistinction() const { return (flags_ & kFlagNoLayerDistinction) != 0; }
  // Ids 4 and 5.
  bool IsWaterMap() const { return id_ == 4 || id_ == 5; }

 private:
  friend class MapTypeTable;

  uint16_t layerClasses_ = 0;
  uint16_t flags_ = 0;
  uint8_t id_ = 0;
  std::string texts_[3];
};

class MapTypeTable {
 public:
  static constexpr const char* kPath = "data/tmap/resident/MapTypes.cdb";
  static constexpr uint32_t kMagic = 0x4D545950u;  // 'MTYP'
  static constexpr uint32_t kVersion = 0x01050002u;
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kRecordSize = 12;

  // The table of a file image, or null for a null image, another magic, a
  // refused version (silently: the map then has no type records), or
  // records that do not fit in the image (reported as
  // "[TMapMapTypeTable] ...").
  static std::unique_ptr<MapTypeTable> Check(const uint8_t* image, size_t size);

  // The first record in file order with that id, or null.
  const MapTypeRecord* Find(uint8_t id) const;
  size_t GetCount() const { return records_.size(); }

 private:
  std::vector<MapTypeRecord> records_;
};

// Piece parts 0, 1, 6 and 7: the fixed part set (0x1860 >> 5) a piece
// under water shows instead of its map type's.
bool IsDefaultPiecePart(int32_t part);

}  // namespace TMap
