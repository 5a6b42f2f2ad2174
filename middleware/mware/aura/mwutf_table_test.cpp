#include "middleware/mware/aura/mwutf_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

using mwtest::UtfCell;
using mwtest::UtfLayout;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

constexpr int32_t kMaxFields = 16;

// The table in a heap block of exactly its size (AddressSanitizer sees any
// access past the end), with the accessor and its caller arrays.
struct Opened {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  MwUtfTableAccessor accessor{};
  uint16_t row_offsets[kMaxFields]{};
  uint16_t constant_offsets[kMaxFields]{};
  uint8_t types[kMaxFields]{};
  MwUtfTableAccessor* a = nullptr;

  explicit Opened(const std::vector<uint8_t>& table, int32_t max_fields = kMaxFields)
      : bytes(new uint8_t[table.size() + 1]), size(table.size()) {
    memcpy(bytes.get(), table.data(), table.size());
    a = mwUtfTable_Create(&accessor, bytes.get(), size, max_fields, row_offsets, constant_offsets,
                          types);
  }
};

// Fields: 0 u8 per row, 1 u16 per row, 2 u32 constant, 3 string per row,
// 4 data per row, 5 u32 without value, 6 u32 per row.
std::vector<uint8_t> CueTable(UtfLayout* layout = nullptr) {
  UtfWriter w("Cue");
  w.AddColumn("Flags", 0, UtfStorage::kPerRow);
  w.AddColumn("Id", 2, UtfStorage::kPerRow);
  w.AddColumn("Version", 4, UtfStorage::kConstant, UtfCell::Int(0x01020304));
  w.AddColumn("Name", 10, UtfStorage::kPerRow);
  w.AddColumn("Blob", 11, UtfStorage::kPerRow);
  w.AddColumn("Unused", 4, UtfStorage::kZero);
  w.AddColumn("Length", 4, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(0xA5), UtfCell::Int(0x1234), UtfCell::Str("kick"),
            UtfCell::Data({9, 8, 7}), UtfCell::Int(48000)});
  w.AddRow({UtfCell::Int(0x5A), UtfCell::Int(0xBEEF), UtfCell::NullStr(), UtfCell::Data({}),
            UtfCell::Int(0xDEADBEEF)});
  return w.Build(layout);
}

TEST(MwUtfTableTest, FieldsReadByIndexFromRowsAndConstants) {
  mwtest::ErrorCapture capture;
  Opened t(CueTable());
  ASSERT_NE(t.a, nullptr) << capture.Dump();
  EXPECT_EQ(t.a->row_count, 2u);
  EXPECT_EQ(t.a->field_count, 7);
  EXPECT_EQ(t.a->row_width, 1 + 2 + 4 + 8 + 4);
  EXPECT_EQ(std::vector<uint8_t>(t.types, t.types + 7),
            (std::vector<uint8_t>{0, 2, 4, 10, 11, 4, 4}));
  EXPECT_EQ(std::vector<uint16_t>(t.row_offsets, t.row_offsets + 7),
            (std::vector<uint16_t>{0, 1, 0xFFFF, 3, 7, 0xFFFF, 15}));
  struct Row {
    uint32_t row;
    uint8_t flags;
    uint16_t id;
    uint32_t length;
    const char* name;
    std::vector<uint8_t> blob;
  };
  for (const Row& r : {Row{0, 0xA5, 0x1234, 48000, "kick", {9, 8, 7}},
                       Row{1, 0x5A, 0xBEEF, 0xDEADBEEF, nullptr, {}}}) {
    EXPECT_EQ(mwUtfTable_GetU8(t.a, r.row, 0), r.flags);
    EXPECT_EQ(mwUtfTable_GetU16(t.a, r.row, 1), r.id);
    EXPECT_EQ(mwUtfTable_GetU32(t.a, r.row, 6), r.length);
    EXPECT_STREQ(mwUtfTable_GetString(t.a, r.row, 3), r.name);
    uint32_t size = 99;
    const uint8_t* blob = mwUtfTable_GetData(t.a, r.row, 4, &size);
    ASSERT_EQ(size, r.blob.size());
    if (size > 0) {
      EXPECT_EQ(std::vector<uint8_t>(blob, blob + size), r.blob);
    }
    // A constant reads the same for every row; a field without value reads 0.
    EXPECT_EQ(mwUtfTable_GetU32(t.a, r.row, 2), 0x01020304u);
    EXPECT_EQ(mwUtfTable_GetU16(t.a, r.row, 2), 0x0102u);
    EXPECT_EQ(mwUtfTable_GetU32(t.a, r.row, 5), 0u);
    uint32_t value = 1;
    EXPECT_EQ(mwUtfTable_ReadU32(t.a, r.row, 6, &value), 1);
    EXPECT_EQ(value, r.length);
    EXPECT_EQ(mwUtfTable_ReadU32(t.a, r.row, 5, &value), 0);
    EXPECT_EQ(value, 0u);
  }
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(MwUtfTableTest, WritersPatchExactlyTheRowCell) {
  UtfLayout layout;
  const std::vector<uint8_t> original = CueTable(&layout);
  struct Case {
    int32_t field;
    uint32_t row;
    bool u16;
    uint32_t value;
    int32_t result;
    size_t changed_at;  // file offset of the first byte written
  };
  const size_t row1 = layout.rows + layout.row_width;
  const std::vector<Case> cases = {
      {1, 1, true, 0x4321, 0, row1 + 1},
      {6, 0, false, 0x11223344, 0, layout.rows + 15},
      {0, 0, true, 0x7788, MW_RESULT_INVALID_PARAMETER, 0},   // would spill into the next cell
      {1, 0, false, 0x7788, MW_RESULT_INVALID_PARAMETER, 0},  // would spill into the next cell
      {2, 0, false, 1, MW_RESULT_INVALID_PARAMETER, 0},       // a constant
      {5, 0, true, 1, MW_RESULT_INVALID_PARAMETER, 0},        // no value
      {1, 2, true, 1, MW_RESULT_INVALID_PARAMETER, 0},        // row past the end
      {7, 0, true, 1, MW_RESULT_INVALID_PARAMETER, 0},        // field past the end
      {-1, 0, true, 1, MW_RESULT_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    Opened t(original);
    ASSERT_NE(t.a, nullptr);
    const int32_t result = c.u16 ? mwUtfTable_SetU16(t.a, c.row, c.field, uint16_t(c.value))
                                 : mwUtfTable_SetU32(t.a, c.row, c.field, c.value);
    EXPECT_EQ(result, c.result) << c.field;
    std::vector<uint8_t> expected = original;
    if (c.result == 0) {
      if (c.u16) {
        UtfWriter::PutBE16(expected, c.changed_at, uint16_t(c.value));
        EXPECT_EQ(mwUtfTable_GetU16(t.a, c.row, c.field), c.value);
      } else {
        UtfWriter::PutBE32(expected, c.changed_at, c.value);
        EXPECT_EQ(mwUtfTable_GetU32(t.a, c.row, c.field), c.value);
      }
    }
    EXPECT_EQ(std::vector<uint8_t>(t.bytes.get(), t.bytes.get() + t.size), expected) << c.field;
  }
}

TEST(MwUtfTableTest, OpenRefusesTooManyFieldsAndBrokenTables) {
  mwtest::ErrorCapture capture;
  UtfWriter wide("Wide");
  for (int i = 0; i < 20; ++i) wide.AddColumn("f" + std::to_string(i), 4, UtfStorage::kPerRow);
  wide.AddRow(std::vector<UtfCell>(20, UtfCell::Int(1)));
  EXPECT_EQ(Opened(wide.Build(), 16).a, nullptr);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{
                "E2010090700B:The number of Field exceeds the number of MAX Field."});
  capture.Clear();
  EXPECT_NE(Opened(wide.Build(), 20).a, nullptr);

  UtfLayout layout;
  const std::vector<uint8_t> table = CueTable(&layout);
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const std::vector<Patch> patches = {
      {"size beyond the data", 4, uint32_t(table.size() - 7), 4},
      {"string pool beyond the table", 12, 0x7FFFFFF0, 4},
      {"data pool beyond the table", 16, 0x7FFFFFF0, 4},
      {"rows beyond the table", 28, 0x10000000, 4},
      {"rows over the descriptors", 10, 24, 2},
      {"cells wider than a row", 26, 3, 2},
      {"more fields than descriptors", 24, 16, 2},
  };
  for (const Patch& p : patches) {
    capture.Clear();
    std::vector<uint8_t> bad = table;
    if (p.bytes == 2)
      UtfWriter::PutBE16(bad, p.at, uint16_t(p.value));
    else
      UtfWriter::PutBE32(bad, p.at, p.value);
    EXPECT_EQ(Opened(bad).a, nullptr) << p.what;
    EXPECT_EQ(capture.Count("E2010090702B:UTF table is broken."), 1) << p.what << capture.Dump();
  }
  capture.Clear();
  MwUtfTableAccessor a;
  uint16_t o[1];
  uint8_t ty[1];
  EXPECT_EQ(mwUtfTable_Create(&a, nullptr, 0, 1, o, o, ty), nullptr);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2010090701B:Invalid parameter."});
}

TEST(MwUtfTableTest, HostileRowsAndOffsetsReadNothingOutsideTheTable) {
  mwtest::ErrorCapture capture;
  UtfLayout layout;
  const std::vector<uint8_t> table = CueTable(&layout);
  {
    // Row indexes at and past the row count, and cells pointing outside.
    std::vector<uint8_t> bad = table;
    UtfWriter::PutBE32(bad, layout.rows + 3, 0x7FFFFFFF);                      // string offset
    UtfWriter::PutBE32(bad, layout.rows + 7, 0x7FFFFFFF);                      // data offset
    UtfWriter::PutBE32(bad, layout.rows + layout.row_width + 11, 0xFFFFFFF0);  // data size
    Opened t(bad);
    ASSERT_NE(t.a, nullptr);
    for (uint32_t row : {2u, 3u, 0xFFFFFFFFu}) {
      EXPECT_EQ(mwUtfTable_GetU32(t.a, row, 6), 0u);
      EXPECT_EQ(mwUtfTable_GetString(t.a, row, 3), nullptr);
      uint32_t v = 1;
      EXPECT_EQ(mwUtfTable_ReadU32(t.a, row, 6, &v), 0);
    }
    EXPECT_EQ(mwUtfTable_GetString(t.a, 0, 3), nullptr);
    uint32_t size = 1;
    EXPECT_EQ(mwUtfTable_GetData(t.a, 0, 4, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mwUtfTable_GetData(t.a, 1, 4, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
  // Random damage: every table is refused or every read stays inside it
  // (AddressSanitizer watches the exact-size block).
  std::mt19937 random(56);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bad = table;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    Opened t(bad);
    if (t.a == nullptr) continue;
    for (int32_t f = 0; f < t.a->field_count; ++f) {
      for (uint32_t row = 0; row <= t.a->row_count && row < 4; ++row) {
        uint32_t size = 0, v = 0;
        mwUtfTable_GetU8(t.a, row, f);
        mwUtfTable_GetU16(t.a, row, f);
        mwUtfTable_ReadU32(t.a, row, f, &v);
        if (const char* s = mwUtfTable_GetString(t.a, row, f)) (void)strlen(s);
        if (const uint8_t* d = mwUtfTable_GetData(t.a, row, f, &size); d != nullptr && size > 0)
          v += d[size - 1];
        mwUtfTable_SetU16(t.a, row, f, 1);
        mwUtfTable_SetU32(t.a, row, f, 2);
      }
    }
  }
}

}  // namespace
