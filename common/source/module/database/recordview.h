#pragma once
// Base of the master-data record views: a pointer to one record inside a
// loaded table (null: no record) with little-endian field reads at byte
// offsets. Every read of a null view gives 0, so accessors on a missing
// record answer their empty value without a test of their own. Views are
// copied freely; two views are equal when they name the same record.

#include <cstddef>
#include <cstdint>

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/specid.h"

namespace Database {

class RecordView {
 public:
  constexpr RecordView() = default;
  explicit constexpr RecordView(const uint8_t* record) : r_(record) {}

  explicit operator bool() const { return r_ != nullptr; }
  const uint8_t* Data() const { return r_; }
  bool operator==(const RecordView& other) const { return r_ == other.r_; }

 protected:
  uint8_t U8(size_t at) const { return r_ ? ReadU8(r_, at) : 0; }
  int8_t S8(size_t at) const { return r_ ? ReadS8(r_, at) : 0; }
  uint16_t U16(size_t at) const { return r_ ? ReadU16(r_, at) : 0; }
  int16_t S16(size_t at) const { return r_ ? ReadS16(r_, at) : 0; }
  uint32_t U32(size_t at) const { return r_ ? ReadU32(r_, at) : 0; }
  int32_t S32(size_t at) const { return r_ ? ReadS32(r_, at) : 0; }
  float F32(size_t at) const { return r_ ? ReadF32(r_, at) : 0.0f; }
  SpecId Id(size_t at) const { return r_ ? ReadSpecId(r_, at) : SpecId{}; }

  const uint8_t* r_ = nullptr;
};

// A table's blob with its record array: the records are `size` bytes from
// `offset`, `count` of them (count 0 without the table).
struct RecordArray {
  const uint8_t* base = nullptr;
  int32_t count = 0;
  size_t size = 0;

  // Record `index`, or null outside 0..count-1.
  const uint8_t* At(int64_t index) const {
    return base != nullptr && index >= 0 && index < count ? base + static_cast<size_t>(index) * size
                                                          : nullptr;
  }
  // Index of a record pointer inside the array, -1 outside it.
  int32_t IndexOf(const uint8_t* record) const {
    const auto at = reinterpret_cast<uintptr_t>(record);
    const auto start = reinterpret_cast<uintptr_t>(base);
    if (base == nullptr || record == nullptr || at < start) return -1;
    const size_t delta = at - start;
    if (delta % size != 0 || delta / size >= static_cast<size_t>(count)) return -1;
    return static_cast<int32_t>(delta / size);
  }
};

}  // namespace Database
