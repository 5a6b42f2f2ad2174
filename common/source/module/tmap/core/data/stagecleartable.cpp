#include "common/source/module/tmap/core/data/stagecleartable.h"

#include <algorithm>

#include "common/source/module/tmap/compatibleversion.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 12;
constexpr size_t kEntrySize = 8;

uint32_t Read32(std::span<const uint8_t> image, size_t at) {
  return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
         static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

bool Refuse(const char* why) {
  native::Log("[StageClearTable] %s: %s\n", StageClearTable::kPath, why);
  return false;
}

}  // namespace

Database::SpecId StageClearTable::Record::GetEntry(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return Database::SpecId();
  return entries[static_cast<size_t>(index)];
}

bool StageClearTable::Load(std::span<const uint8_t> image) {
  records_.clear();
  if (image.size() < kHeaderSize) return Refuse("the file is shorter than its header");
  if (Read32(image, 0) != kMagic) return Refuse("the magic is wrong");
  if (!IsCompatibleVersion(kVersion, Read32(image, 4))) return Refuse("the version is wrong");
  const uint32_t count = Read32(image, 8);
  if (count > (image.size() - kHeaderSize) / kRecordSize)
    return Refuse("the record count runs past the end");
  std::vector<Record> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kHeaderSize + kRecordSize * i;
    Record record;
    record.key = static_cast<int32_t>(Read32(image, at));
    const uint32_t entries = Read32(image, at + 4);
    const uint64_t first = static_cast<uint64_t>(at) + Read32(image, at + 8);
    if (first > image.size() || entries > (image.size() - first) / kEntrySize)
      return Refuse("a record's entries run past the end");
    record.entries.reserve(entries);
    for (uint32_t e = 0; e < entries; ++e) {
      const size_t from = static_cast<size_t>(first) + kEntrySize * e;
      record.entries.push_back(Database::SpecId{Read32(image, from), Read32(image, from + 4)});
    }
    records.push_back(std::move(record));
  }
  // The look-up halves the range: keys out of order are refused rather
  // than found by chance.
  if (!std::is_sorted(records.begin(), records.end(),
                      [](const Record& a, const Record& b) { return a.key < b.key; }))
    return Refuse("the records are not sorted by stage");
  records_ = std::move(records);
  return true;
}

const StageClearTable::Record* StageClearTable::Find(int32_t key) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), key,
                                   [](const Record& r, int32_t k) { return r.key < k; });
  return it != records_.end() && it->key == key ? &*it : nullptr;
}

}  // namespace TMap
