#pragma once
// The items a cleared stage makes obtainable, "data/tmap/stage/
// StageClearGetList.cdb" (little-endian): the magic 0x53544743 ("CGTS"),
// a version compatible with 0x01000000, a record count, then 12-byte
// records sorted by key (s32 stage base id, u32 entry count, u32 offset
// of the first entry from the start of the record), and 8-byte entries,
// each an item's spec id. The table is checked against the bytes it has
// before anything is read: a bad magic or version, a count or an entry
// run that leaves the file gives an empty table and one "[StageClearTable]"
// line. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/source/module/database/specid.h"

namespace TMap {

class StageClearTable {
 public:
  static constexpr uint32_t kMagic = 0x53544743;
  static constexpr uint32_t kVersion = 0x01000000;
  static constexpr const char* kPath = "data/tmap/stage/StageClearGetList.cdb";

  struct Record {
    int32_t key = 0;
    std::vector<Database::SpecId> entries;
    // The entry at `index`; an index outside the record gives the
    // all-zero spec id.
    Database::SpecId GetEntry(int32_t index) const;
  };

  // False (the table empty) for a file that is not a valid table.
  bool Load(std::span<const uint8_t> image);
  // The record of the stage base id, or null.
  const Record* Find(int32_t key) const;
  size_t GetRecordCount() const { return records_.size(); }

 private:
  std::vector<Record> records_;
};

}  // namespace TMap
