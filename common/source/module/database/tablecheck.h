#pragma once
// Layout checks of the master-data tables (used by CheckTable). Each
// checker tests that every count, offset and text of its table lies
// inside the blob and that keyed arrays are sorted, and on failure
// describes the fault in `why`.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/source/module/database/residentdata.h"

namespace Database {

// One blob under check.
struct BlobView {
  const uint8_t* data;
  size_t size;
};

namespace Check {

// An int32 count at `countAt` (non-negative) of records of `recordSize`
// bytes at `arrayOffset`, which must lie after the header and inside the
// blob. On success `*count` holds the count.
bool Array(const BlobView& blob, size_t countAt, int64_t arrayOffset, size_t recordSize,
           int32_t* count, std::string* why, const char* what);
// The same with the count given.
bool ArrayOf(const BlobView& blob, int64_t count, int64_t arrayOffset, size_t recordSize,
             std::string* why, const char* what);
// `count` entries of `entrySize` bytes at `relative` bytes from the start
// of the record at `recordAt` (an empty list is always good).
bool RelativeList(const BlobView& blob, size_t recordAt, int64_t relative, int64_t count,
                  size_t entrySize, std::string* why, const char* what);
// A NUL-terminated text starting at absolute offset `at`.
bool Text(const BlobView& blob, int64_t at, std::string* why, const char* what);
// Records sorted ascending by `compare(a, b)` (<0, 0, >0).
template <typename Compare>
bool Sorted(const uint8_t* base, int32_t count, size_t size, Compare compare, std::string* why,
            const char* what) {
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* previous = base + static_cast<size_t>(i - 1) * size;
    if (compare(previous, previous + size) > 0) {
      *why = std::string(what) + " not sorted at record " + std::to_string(i);
      return false;
    }
  }
  return true;
}

}  // namespace Check

// Per group of tables (defined beside their accessors).
bool CheckMachineTables(Table table, const BlobView& blob, std::string* why);
bool CheckCharacterTables(Table table, const BlobView& blob, std::string* why);
bool CheckAbilityTable(const BlobView& blob, std::string* why);
bool CheckStageTables(Table table, const BlobView& blob, std::string* why);
bool CheckMiscTables(Table table, const BlobView& blob, std::string* why);
bool CheckCalcTable(const BlobView& blob, std::string* why);
bool CheckMissionTable(const BlobView& blob, std::string* why);

}  // namespace Database
