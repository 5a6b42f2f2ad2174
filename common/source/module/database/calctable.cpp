#include "common/source/module/database/calctable.h"

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"

namespace Database {
namespace {

constexpr size_t kHeaderEnd = 124;
constexpr int kFirstTable = 3;
constexpr int kLastTable = 16;
constexpr int kCommandTable = 10;
constexpr size_t kCommandRowSize = 8;

constexpr size_t CountAt(int table) { return 12 + 4 * static_cast<size_t>(table - kFirstTable); }
constexpr size_t OffsetAt(int table) { return 68 + 4 * static_cast<size_t>(table - kFirstTable); }

// Row sizes of tables 3..16 (table 16 has no rows of a known size).
constexpr size_t kRowSizes[] = {4, 4, 2, 3, 2, 4, 4, 8, 7, 3, 4, 2, 4, 1};

}  // namespace

namespace CalcTable {

uint8_t GetCommandByte(int32_t command, int column) {
  const uint8_t* blob = GetTable(kCalcTable);
  if (blob == nullptr || column < 2 || column > 7) return 0;
  const int32_t count = ReadS32(blob, CountAt(kCommandTable));
  if (count <= 0) return 0;
  const uint8_t* rows = blob + ReadS32(blob, OffsetAt(kCommandTable));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* row = rows + kCommandRowSize * static_cast<size_t>(i);
    if (ReadS16(row, 0) >= command || i == count - 1) return row[column];
  }
  return 0;
}

}  // namespace CalcTable

bool CheckCalcTable(const BlobView& blob, std::string* why) {
  if (blob.size < kHeaderEnd) {
    *why = "header too short";
    return false;
  }
  int32_t count = 0;
  if (!Check::Array(blob, 8, kHeaderEnd, 6, &count, why, "table 0")) return false;
  for (int table = kFirstTable; table <= kLastTable; ++table) {
    const std::string what = "table " + std::to_string(table);
    if (!Check::Array(blob, CountAt(table), ReadS32(blob.data, OffsetAt(table)),
                      kRowSizes[table - kFirstTable], &count, why, what.c_str()))
      return false;
  }
  return true;
}

}  // namespace Database
