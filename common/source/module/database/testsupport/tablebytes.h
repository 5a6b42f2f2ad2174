#pragma once
// Test support: master-data table images built in memory (little-endian),
// an empty but valid image of every table, and the seven resident files
// of the start-up load as bytes. Nothing here needs a test framework, so
// benchmarks build their data with it too.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"

namespace DatabaseTest {

// A byte image written at offsets; it grows (zero-filled) as needed.
class Image {
 public:
  Image() = default;
  explicit Image(size_t size) : bytes_(size, '\0') {}
  explicit Image(std::string bytes) : bytes_(std::move(bytes)) {}

  Image& U8(size_t at, uint8_t v) { return Put(at, v, 1); }
  Image& U16(size_t at, uint16_t v) { return Put(at, v, 2); }
  Image& U32(size_t at, uint32_t v) { return Put(at, v, 4); }
  Image& S32(size_t at, int32_t v) { return Put(at, static_cast<uint32_t>(v), 4); }
  Image& Id(size_t at, const Database::SpecId& id) {
    return U32(at, id.series).U32(at + 4, id.second);
  }
  Image& Text(size_t at, const std::string& text) {
    Grow(at + text.size() + 1);
    bytes_.replace(at, text.size(), text);
    bytes_[at + text.size()] = '\0';
    return *this;
  }
  size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Grow(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  Image& Put(size_t at, uint32_t v, int width) {
    Grow(at + static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
      bytes_[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return *this;
  }
  std::string bytes_;
};

// The header words of a table in its word order.
inline Image TableHeader(Database::Table table, size_t size = 8) {
  const Database::TableHeader& h = Database::GetTableHeader(table);
  Image image(size);
  if (h.versionFirst) {
    image.U32(0, h.version).U32(4, h.magic);
  } else {
    image.U32(0, h.magic).U32(4, h.version);
  }
  return image;
}

// A table of one record array: header, int32 count at 8, the records
// from 12 (each `size` bytes, filled by `fill(image, offset, index)`).
template <typename Fill>
inline Image CountedTable(Database::Table table, int count, size_t size, Fill fill) {
  Image image = TableHeader(table, 12 + size * static_cast<size_t>(count));
  image.S32(8, count);
  for (int i = 0; i < count; ++i) fill(image, 12 + size * static_cast<size_t>(i), i);
  return image;
}

// A valid image of the table without records: every count 0 and every
// array offset at the end of the header.
inline std::string EmptyTable(Database::Table table) {
  using namespace Database;
  switch (table) {
    case kRangeShapeList:
      return TableHeader(table, 16).U32(12, 16).Bytes();
    case kMachineGrowthList:  // growth points for levels 2..99 must be there
      return TableHeader(table, 28 + 98 * 4).U32(20, 28).U32(24, 28).Bytes();
    case kWeaponSpecList:
      return TableHeader(table, 32).U32(16, 28).U32(20, 28).U32(24, 28).Bytes();
    case kMachineSpecList:
      return TableHeader(table, 36).U32(24, 32).U32(28, 32).Bytes();
    case kCharacterSpecList:
      return TableHeader(table, 32).U32(16, 28).U32(20, 28).Bytes();
    case kCharacterGrowthList:
      return TableHeader(table, 20).U32(16, 20).Bytes();
    case kMyCharaPartsList:
      return TableHeader(table, 40).U32(28, 40).U32(32, 40).U32(36, 40).Bytes();
    case kAbilitySpecList:
      return TableHeader(table, 48).U32(32, 48).U32(36, 48).U32(40, 48).U32(44, 48).Bytes();
    case kSpecProfileList:
      return TableHeader(table, 20).Bytes();
    case kCalcTable: {
      Image image = TableHeader(table, 124);
      for (int k = 3; k <= 16; ++k) image.U32(68 + 4 * static_cast<size_t>(k - 3), 124);
      return image.Bytes();
    }
    default:
      return TableHeader(table, 12).Bytes();
  }
}

// The seven resident files of the start-up load (path below the program's
// folder, bytes): every table empty unless `tables` gives its image.
inline std::vector<std::pair<std::string, std::string>> ResidentFiles(
    const std::map<Database::Table, std::string>& tables = {}) {
  using namespace Database;
  auto image = [&tables](Table t) {
    const auto found = tables.find(t);
    return found != tables.end() ? found->second : EmptyTable(t);
  };
  const struct {
    const char* name;
    Table first;
    int count;
  } packages[] = {{"CellAttributeList.pkd", kCellAttributeList, 2},
                  {"MachineSpecList.pkd", kRangeShapeList, 8},
                  {"CharacterSpecList_ps.pkd", kCharacterSpecList, 4},
                  {"StageList.pkd", kStageList, 3},
                  {"MiscData.pkd", kCalcTable, 4}};
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& p : packages) {
    std::vector<std::pair<std::string, std::string>> blobs;
    for (int i = 0; i < p.count; ++i)
      blobs.emplace_back("blob" + std::to_string(i), image(static_cast<Table>(p.first + i)));
    files.emplace_back(std::string("data/resident/") + p.name, SoundTest::BuildPkd(blobs));
  }
  files.emplace_back("data/resident/AbilitySpecList.cdb", image(kAbilitySpecList));
  files.emplace_back("data/resident/SpecProfileList.cdb", image(kSpecProfileList));
  return files;
}

}  // namespace DatabaseTest
