#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

using mwtest::UtfCell;
using mwtest::UtfLayout;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

// Counts blocks and remembers the tags and alignments asked for.
struct TestHeap {
  int live = 0;
  int fail_after = -1;  // number of allocations that succeed, -1: all
  std::vector<std::string> tags;
  std::vector<size_t> alignments;
  MwUtfAllocator allocator{Allocate, Free, this};

  static void* Allocate(void* user, size_t size, size_t alignment, const char* tag) {
    auto* h = static_cast<TestHeap*>(user);
    if (h->fail_after == 0) return nullptr;
    if (h->fail_after > 0) --h->fail_after;
    h->tags.push_back(tag);
    h->alignments.push_back(alignment);
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p != nullptr) ++h->live;
    return p;
  }
  static void Free(void* user, void* p) {
    --static_cast<TestHeap*>(user)->live;
    std::free(p);
  }
};

// The table bytes in a heap block of exactly their size, so that AddressSanitizer
// sees any read past the end.
struct ExactBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  explicit ExactBytes(const std::vector<uint8_t>& v, size_t n = SIZE_MAX)
      : bytes(new uint8_t[std::min(n, v.size()) + (std::min(n, v.size()) == 0 ? 1 : 0)]),
        size(std::min(n, v.size())) {
    if (size > 0) memcpy(bytes.get(), v.data(), size);
  }
};

// Reads every value of every column in every row (and one row past the end)
// through every getter; strings are walked to their end.
size_t ReadEverything(const MwUtfTable* t) {
  size_t sum = 0;
  const int32_t rows = mwUtf_GetRowCount(t);
  for (int32_t c = 0; c < mwUtf_GetColumnCount(t); ++c) {
    if (const char* n = mwUtf_GetColumnName(t, c)) sum += strlen(n);
    for (int32_t r = -1; r <= rows; ++r) {
      MwUtfValue v;
      mwUtf_GetValue(t, r, c, &v);
      sum += mwUtf_GetUint8(t, r, c) + mwUtf_GetUint16(t, r, c) + mwUtf_GetUint32(t, r, c) +
             mwUtf_GetUint64(t, r, c);
      if (const char* s = mwUtf_GetString(t, r, c)) sum += strlen(s);
      const uint8_t* p = nullptr;
      int32_t size = 0;
      if (mwUtf_GetData(t, r, c, &p, &size) && size > 0) sum += p[0] + p[size - 1];
    }
  }
  if (const char* n = mwUtf_GetTableName(t)) sum += strlen(n);
  return sum;
}

// One column of every type, per-row, and the cells of two rows.
struct TypeCase {
  const char* name;
  uint8_t type;
  UtfCell row0, row1;
};

std::vector<TypeCase> AllTypes() {
  return {
      {"u8", 0, UtfCell::Int(0xFE), UtfCell::Int(7)},
      {"s8", 1, UtfCell::Int(-2), UtfCell::Int(100)},
      {"u16", 2, UtfCell::Int(0xBEEF), UtfCell::Int(1)},
      {"s16", 3, UtfCell::Int(-300), UtfCell::Int(300)},
      {"u32", 4, UtfCell::Int(0x00012345), UtfCell::Int(0xDEADBEEF)},
      {"s32", 5, UtfCell::Int(-70000), UtfCell::Int(70000)},
      {"u64", 6, UtfCell::U64(0x0123456789ABCDEFull), UtfCell::U64(5)},
      {"s64", 7, UtfCell::Int(-5000000000ll), UtfCell::Int(1)},
      {"f32", 8, UtfCell::F32(1.5f), UtfCell::F32(-0.25f)},
      {"f64", 9, UtfCell::F64(3.25), UtfCell::F64(-1e300)},
      {"str", 10, UtfCell::Str("alpha"), UtfCell::NullStr()},
      {"data", 11, UtfCell::Data({1, 2, 3, 4, 5}), UtfCell::Data({})},
      {"w128", 12, UtfCell::Words(0x1111222233334444ull, 0x5555666677778888ull),
       UtfCell::Words(1, 2)},
  };
}

// Checks a value against the cell it was written from.
void ExpectValue(const MwUtfValue& v, uint8_t type, const UtfCell& cell, const std::string& where) {
  ASSERT_EQ(v.type, type) << where;
  switch (type) {
    case 0:
      EXPECT_EQ(v.u8, static_cast<uint8_t>(cell.bits)) << where;
      break;
    case 1:
      EXPECT_EQ(v.s8, static_cast<int8_t>(cell.bits)) << where;
      break;
    case 2:
      EXPECT_EQ(v.u16, static_cast<uint16_t>(cell.bits)) << where;
      break;
    case 3:
      EXPECT_EQ(v.s16, static_cast<int16_t>(cell.bits)) << where;
      break;
    case 4:
      EXPECT_EQ(v.u32, static_cast<uint32_t>(cell.bits)) << where;
      break;
    case 5:
      EXPECT_EQ(v.s32, static_cast<int32_t>(cell.bits)) << where;
      break;
    case 6:
      EXPECT_EQ(v.u64, cell.bits) << where;
      break;
    case 7:
      EXPECT_EQ(v.s64, static_cast<int64_t>(cell.bits)) << where;
      break;
    case 8: {
      float f;
      uint32_t b = static_cast<uint32_t>(cell.bits);
      memcpy(&f, &b, 4);
      EXPECT_EQ(v.f32, f) << where;
      break;
    }
    case 9: {
      double d;
      memcpy(&d, &cell.bits, 8);
      EXPECT_EQ(v.f64, d) << where;
      break;
    }
    case 10:
      if (cell.null_string) {
        EXPECT_EQ(v.str, nullptr) << where;
      } else {
        ASSERT_NE(v.str, nullptr) << where;
        EXPECT_EQ(std::string(v.str), cell.str) << where;
      }
      break;
    case 11:
      EXPECT_EQ(v.data.size, cell.data.size()) << where;
      if (!cell.data.empty()) {
        ASSERT_NE(v.data.ptr, nullptr) << where;
        EXPECT_EQ(std::vector<uint8_t>(v.data.ptr, v.data.ptr + v.data.size), cell.data) << where;
      }
      break;
    case 12:
      EXPECT_EQ(v.words[0], cell.bits) << where;
      EXPECT_EQ(v.words[1], cell.bits2) << where;
      break;
  }
}

TEST(MwUtfTest, EveryTypeReadsBackPerRowAndAsConstant) {
  mwtest::ErrorCapture capture;
  const auto types = AllTypes();
  for (UtfStorage storage : {UtfStorage::kPerRow, UtfStorage::kConstant}) {
    UtfWriter w("AllTypes");
    w.SetHeaderBytes(0x00, 0x01);
    for (const TypeCase& c : types) w.AddColumn(c.name, c.type, storage, c.row0);
    if (storage == UtfStorage::kPerRow) {
      std::vector<UtfCell> r0, r1;
      for (const TypeCase& c : types) {
        r0.push_back(c.row0);
        r1.push_back(c.row1);
      }
      w.AddRow(r0);
      w.AddRow(r1);
    } else {
      w.AddRow({});
      w.AddRow({});
      w.AddRow({});
    }
    UtfLayout layout;
    ExactBytes data(w.Build(&layout));
    TestHeap heap;
    MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
    ASSERT_NE(t, nullptr) << capture.Dump();
    EXPECT_STREQ(mwUtf_GetTableName(t), "AllTypes");
    EXPECT_EQ(mwUtf_GetHeaderByte(t, 1), 0x01);
    ASSERT_EQ(mwUtf_GetColumnCount(t), static_cast<int32_t>(types.size()));
    // Constants take no room in the rows.
    EXPECT_EQ(mwUtf_GetRowWidth(t), storage == UtfStorage::kPerRow
                                        ? 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 4 + 8 + 16
                                        : 0);
    for (size_t i = 0; i < types.size(); ++i) {
      const TypeCase& c = types[i];
      const int32_t col = mwUtf_GetColumnIndex(t, c.name);
      ASSERT_EQ(col, static_cast<int32_t>(i));
      EXPECT_EQ(mwUtf_GetColumnType(t, col), c.type);
      for (int32_t row = 0; row < mwUtf_GetRowCount(t); ++row) {
        MwUtfValue v;
        ASSERT_EQ(mwUtf_GetValue(t, row, col, &v), 0);
        const UtfCell& expected = (storage == UtfStorage::kPerRow && row == 1) ? c.row1 : c.row0;
        ExpectValue(v, c.type, expected, std::string(c.name) + " row " + std::to_string(row));
      }
    }
    // The string offset 0 is null, not the pool's first string.
    const int32_t str = mwUtf_GetColumnIndex(t, "str");
    EXPECT_STREQ(mwUtf_GetString(t, 0, str), "alpha");
    EXPECT_STREQ(mwUtf_GetStringByName(t, 0, "str"), "alpha");
    if (storage == UtfStorage::kPerRow) {
      EXPECT_EQ(mwUtf_GetString(t, 1, str), nullptr);
    }
    mwUtf_Destroy(t);
    EXPECT_EQ(heap.live, 0);
    EXPECT_EQ(heap.tags, (std::vector<std::string>{"@UTF1", "@UTF2"}));
    EXPECT_EQ(heap.alignments, (std::vector<size_t>{16, 16}));
  }
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(MwUtfTest, ColumnsWithoutValueUnnamedColumnsAndRowsPastTheEnd) {
  mwtest::ErrorCapture capture;
  UtfWriter w("Mixed");
  w.AddColumn("zero", 4, UtfStorage::kZero);
  w.AddColumn("id", 4, UtfStorage::kPerRow);
  w.AddColumn("", 2, UtfStorage::kPerRow, {}, /*has_name=*/false);
  w.AddColumn("none", 13, UtfStorage::kPerRow);  // a type without value takes no room
  w.AddColumn("none2", 15, UtfStorage::kConstant);
  w.AddColumn("id", 0, UtfStorage::kConstant, UtfCell::Int(9));  // same name again
  w.AddColumn("Name", 10, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(10), UtfCell::Int(0x1234), {}, UtfCell::Str("first")});
  w.AddRow({UtfCell::Int(11), UtfCell::Int(0x5678), {}, UtfCell::Str("second")});
  ExactBytes data(w.Build());
  TestHeap heap;
  MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
  ASSERT_NE(t, nullptr) << capture.Dump();
  EXPECT_EQ(mwUtf_GetRowWidth(t), 4 + 2 + 4);

  MwUtfValue v;
  for (const char* empty : {"zero", "none", "none2"}) {
    const int32_t c = mwUtf_GetColumnIndex(t, empty);
    ASSERT_GE(c, 0) << empty;
    ASSERT_EQ(mwUtf_GetValue(t, 0, c, &v), 0);
    EXPECT_EQ(v.type, MW_UTF_TYPE_EMPTY) << empty;
    EXPECT_EQ(mwUtf_GetUint32(t, 0, c), 0u);
    EXPECT_EQ(mwUtf_GetString(t, 0, c), nullptr);
  }
  EXPECT_EQ(mwUtf_GetColumnName(t, 2), nullptr);
  EXPECT_EQ(mwUtf_GetUint16(t, 1, 2), 0x5678);
  EXPECT_EQ(mwUtf_GetColumnIndex(t, "id"), 1);     // the first of two
  EXPECT_EQ(mwUtf_GetColumnIndex(t, "name"), -1);  // case counts
  EXPECT_EQ(mwUtf_GetColumnIndex(t, ""), -1);      // the unnamed column has no name
  EXPECT_EQ(mwUtf_GetUint32ByName(t, 1, "id"), 11u);
  EXPECT_STREQ(mwUtf_GetStringByName(t, 1, "Name"), "second");

  // Rows past the end and negative rows hold nothing; constants hold for any row.
  ASSERT_EQ(mwUtf_GetValue(t, 2, 1, &v), 0);
  EXPECT_EQ(v.type, MW_UTF_TYPE_EMPTY);
  EXPECT_EQ(mwUtf_GetUint32(t, -1, 1), 0u);
  EXPECT_EQ(mwUtf_GetUint8(t, 12345, 5), 9);

  // Names that are not there.
  EXPECT_EQ(mwUtf_GetUint8ByName(t, 0, "missing"), 0);
  EXPECT_EQ(mwUtf_GetUint64ByName(t, 0, "missing"), 0u);
  EXPECT_EQ(mwUtf_GetStringByName(t, 0, "missing"), nullptr);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(1);
  int32_t size = 0;
  EXPECT_EQ(mwUtf_GetDataByName(t, 0, "missing", &p, &size), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();

  // A column index out of range is a reported parameter error.
  EXPECT_EQ(mwUtf_GetValue(t, 0, 99, &v), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwUtf_GetValue(t, 0, -1, &v), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(capture.Messages().size(), 2u);
  mwUtf_Destroy(t);
  EXPECT_EQ(heap.live, 0);
}

TEST(MwUtfTest, IntegerGettersNarrowAndWiden) {
  UtfWriter w("Ints");
  w.AddColumn("u32", 4, UtfStorage::kPerRow);
  w.AddColumn("s8", 1, UtfStorage::kPerRow);
  w.AddColumn("u64", 6, UtfStorage::kPerRow);
  w.AddColumn("s16", 3, UtfStorage::kConstant, UtfCell::Int(-2));
  w.AddColumn("f32", 8, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(0x00012345), UtfCell::Int(-2), UtfCell::U64(0x1122334455667788ull),
            UtfCell::F32(2.0f)});
  ExactBytes data(w.Build());
  TestHeap heap;
  MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(mwUtf_GetUint16(t, 0, 0), 0x2345);  // low 16 bits of a 32-bit value
  EXPECT_EQ(mwUtf_GetUint8(t, 0, 0), 0x45);
  EXPECT_EQ(mwUtf_GetUint32(t, 0, 0), 0x00012345u);
  EXPECT_EQ(mwUtf_GetUint64(t, 0, 0), 0x00012345u);
  EXPECT_EQ(mwUtf_GetUint32(t, 0, 1), 0xFFFFFFFEu);  // signed values sign-extend
  EXPECT_EQ(mwUtf_GetUint8(t, 0, 1), 0xFE);
  EXPECT_EQ(mwUtf_GetUint64(t, 0, 1), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(mwUtf_GetUint32(t, 0, 2), 0u);  // 64-bit values are not narrowed
  EXPECT_EQ(mwUtf_GetUint64(t, 0, 2), 0x1122334455667788ull);
  EXPECT_EQ(mwUtf_GetUint16ByName(t, 0, "s16"), 0xFFFE);
  EXPECT_EQ(mwUtf_GetUint32(t, 0, 4), 0u);  // floats are not integers
  EXPECT_EQ(mwUtf_GetUint64(t, 0, 4), 0u);
  mwUtf_Destroy(t);
}

TEST(MwUtfTest, NestedTablesOpenFromDataColumnsAndCloseWithTheParent) {
  mwtest::ErrorCapture capture;
  UtfWriter inner("Inner");
  inner.AddColumn("ID", 2, UtfStorage::kPerRow);
  inner.AddRow({UtfCell::Int(40)});
  inner.AddRow({UtfCell::Int(41)});
  UtfWriter outer("Outer");
  outer.AddColumn("Gdata", 11, UtfStorage::kPerRow);
  outer.AddColumn("Empty", 11, UtfStorage::kPerRow);
  outer.AddRow({UtfCell::Data(inner.Build()), UtfCell::Data({})});
  ExactBytes data(outer.Build());
  TestHeap heap;
  MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
  ASSERT_NE(t, nullptr);

  int32_t slots[4];
  for (int i = 0; i < 4; ++i) {
    MwUtfTable* n = mwUtf_OpenNestedTable(t, 0, 0, &slots[i]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(slots[i], i);
    EXPECT_STREQ(mwUtf_GetTableName(n), "Inner");
    EXPECT_EQ(mwUtf_GetUint16ByName(n, 1, "ID"), 41);
    EXPECT_EQ(mwUtf_GetNestedTable(t, i), n);
  }
  int32_t slot = 7;
  EXPECT_EQ(mwUtf_OpenNestedTable(t, 0, 0, &slot), nullptr);  // all four taken
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(mwUtf_OpenNestedTable(t, 0, 1, &slot), nullptr);  // empty block
  EXPECT_EQ(capture.Messages().size(), 2u);

  capture.Clear();
  EXPECT_EQ(mwUtf_CloseNestedTable(t, 1), 0);
  EXPECT_EQ(mwUtf_CloseNestedTable(t, 1), MW_RESULT_NG);
  EXPECT_EQ(mwUtf_CloseNestedTable(t, 4), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E08012805:Internal Error", "E08012804:Invalid table no"}));
  // The slot is free again.
  ASSERT_NE(mwUtf_OpenNestedTable(t, 0, 0, &slot), nullptr);
  EXPECT_EQ(slot, 1);
  mwUtf_Destroy(t);  // closes the four nested tables
  EXPECT_EQ(heap.live, 0);
}

TEST(MwUtfTest, AllocatorProblems) {
  mwtest::ErrorCapture capture;
  UtfWriter w("T");
  w.AddColumn("a", 4, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(1)});
  ExactBytes data(w.Build());
  EXPECT_EQ(mwUtf_Create(nullptr, data.bytes.get(), data.size), nullptr);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E06100303:Invalid parameter."});
  capture.Clear();
  for (int succeed = 0; succeed < 2; ++succeed) {
    TestHeap heap;
    heap.fail_after = succeed;
    EXPECT_EQ(mwUtf_Create(&heap.allocator, data.bytes.get(), data.size), nullptr);
    EXPECT_EQ(heap.live, 0);
  }
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();  // no report for a failed allocation
}

// A valid table used for the corruption tests: every part of the format is
// present and its last byte belongs to a data block.
std::vector<uint8_t> SampleTable(UtfLayout* layout) {
  UtfWriter w("Sample");
  w.AddColumn("Id", 4, UtfStorage::kPerRow);
  w.AddColumn("Name", 10, UtfStorage::kPerRow);
  w.AddColumn("Kind", 10, UtfStorage::kConstant, UtfCell::Str("const"));
  w.AddColumn("Size", 6, UtfStorage::kPerRow);
  w.AddColumn("Blob", 11, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(1), UtfCell::Str("one"), UtfCell::U64(10), UtfCell::Data({1, 2, 3})});
  w.AddRow({UtfCell::Int(2), UtfCell::Str("two"), UtfCell::U64(20), UtfCell::Data({4, 5, 6, 7})});
  return w.Build(layout);
}

TEST(MwUtfTest, MovieTablesAreBuiltInAMwHeapByKind) {
  mwtest::ErrorCapture capture;
  mwHeap_Initialize();
  std::vector<uint8_t> memory(16384);
  MwHeap* heap = mwHeap_Create(memory.data(), memory.size());
  ASSERT_NE(heap, nullptr);
  const size_t empty = mwHeap_GetUsedSize(heap);
  ExactBytes data(SampleTable(nullptr));
  const uint8_t* middle = memory.data() + memory.size() / 2;
  struct Case {
    int32_t kind;  // -1: mwUtf_CreateWithHeap
    bool builds, at_front;
    std::vector<std::string> reports;
  };
  const std::vector<Case> cases = {
      {-1, true, true, {}},
      {1, true, true, {}},
      {2, true, false, {}},
      {0, false, false, {"E08032601H:Invalid allocation type."}},
      {3, false, false, {"E08032601H:Invalid allocation type."}},
      {7,
       false,
       false,
       {"E08092650B:Failed to allocate memory.", "E08032601H:Invalid allocation type."}},
  };
  for (const Case& c : cases) {
    capture.Clear();
    MwUtfTable* t = c.kind < 0 ? mwUtf_CreateWithHeap(&heap->interface, data.bytes.get(), data.size)
                               : mwUtf_CreateWithHeapKind(&heap->interface, c.kind,
                                                          data.bytes.get(), data.size);
    EXPECT_EQ(capture.Messages(), c.reports) << c.kind;
    ASSERT_EQ(t != nullptr, c.builds) << c.kind;
    if (t != nullptr) {
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(t) < middle, c.at_front) << c.kind;
      EXPECT_STREQ(mwUtf_GetStringByName(t, 1, "Name"), "two");
      EXPECT_EQ(mwUtf_GetUint64ByName(t, 1, "Size"), 20u);
      EXPECT_GT(mwHeap_GetUsedSize(heap), empty);
      mwUtf_Destroy(t);
    }
    EXPECT_EQ(mwHeap_GetUsedSize(heap), empty) << c.kind;
  }
  capture.Clear();
  EXPECT_EQ(mwUtf_HeapAllocate(&heap->interface, 16, "x", 8, -1), nullptr);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"E08092651B:Failed to allocate memory.",
                                                          "E08032601H:Invalid allocation type."}));
  mwHeap_Finalize();
}

TEST(MwUtfTest, PeekNumColumnsNeedsTheCountField) {
  ExactBytes data(SampleTable(nullptr));
  EXPECT_EQ(mwUtf_PeekNumColumns(data.bytes.get(), data.size), 5);
  EXPECT_EQ(mwUtf_PeekNumColumns(data.bytes.get(), 26), 5);
  EXPECT_EQ(mwUtf_PeekNumColumns(data.bytes.get(), 25), 0);
  EXPECT_EQ(mwUtf_PeekNumColumns(nullptr, 100), 0);
}

TEST(MwUtfTest, SignatureAndDeclaredSizeAreChecked) {
  mwtest::ErrorCapture capture;
  TestHeap heap;
  std::vector<uint8_t> table = SampleTable(nullptr);

  std::vector<uint8_t> bad = table;
  bad[3] ^= 0x01;  // "@UTG"
  ExactBytes b1(bad);
  EXPECT_EQ(mwUtf_Create(&heap.allocator, b1.bytes.get(), b1.size), nullptr);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"E06100301:Invalid IFF header (mismatched four_cc)."});

  // S one byte more than the data holds.
  capture.Clear();
  bad = table;
  const uint32_t s = static_cast<uint32_t>(table.size() - 8 + 1);
  UtfWriter::PutBE32(bad, 4, s);
  ExactBytes b2(bad);
  EXPECT_EQ(mwUtf_Create(&heap.allocator, b2.bytes.get(), b2.size), nullptr);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"E06100311:UTF header size error. (" + std::to_string(s) +
                                     ")+(8)>(" + std::to_string(table.size()) + ")"});

  // Every truncation of the data is refused.
  for (size_t n = 0; n < table.size(); ++n) {
    capture.Clear();
    ExactBytes cut(table, n);
    ASSERT_EQ(mwUtf_Create(&heap.allocator, cut.bytes.get(), cut.size), nullptr) << n;
    ASSERT_EQ(capture.Messages().size(), 1u) << n;
  }
  EXPECT_EQ(heap.live, 0);
}

TEST(MwUtfTest, TruncatedBodiesWithAMatchingSizeAreRefused) {
  // The data is cut and S says so: now the offsets inside lie.
  mwtest::ErrorCapture capture;
  TestHeap heap;
  std::vector<uint8_t> table = SampleTable(nullptr);
  for (size_t n = 8; n < table.size(); ++n) {
    capture.Clear();
    std::vector<uint8_t> cut(table.begin(), table.begin() + n);
    UtfWriter::PutBE32(cut, 4, static_cast<uint32_t>(n - 8));
    ExactBytes data(cut);
    ASSERT_EQ(mwUtf_Create(&heap.allocator, data.bytes.get(), data.size), nullptr) << n;
    ASSERT_EQ(capture.Count("E06100311:UTF header size error."), 1) << n << "\n" << capture.Dump();
  }
  EXPECT_EQ(heap.live, 0);
}

TEST(MwUtfTest, LyingOffsetsAndCountsAreRefused) {
  UtfLayout layout;
  const std::vector<uint8_t> table = SampleTable(&layout);
  const size_t s = table.size() - 8;
  struct Patch {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  const Patch patches[] = {
      {"rows offset", [](auto& b) { UtfWriter::PutBE16(b, 10, 0xFFFF); }},
      {"string pool offset",
       [s](auto& b) { UtfWriter::PutBE32(b, 12, static_cast<uint32_t>(s + 1)); }},
      {"data pool offset",
       [s](auto& b) { UtfWriter::PutBE32(b, 16, static_cast<uint32_t>(s + 1)); }},
      {"table name offset", [](auto& b) { UtfWriter::PutBE32(b, 20, 0xFFFFFFF0u); }},
      {"column count", [](auto& b) { UtfWriter::PutBE16(b, 24, 0xFFFF); }},
      {"column count past descriptors", [](auto& b) { UtfWriter::PutBE16(b, 24, 40); }},
      {"row width", [](auto& b) { UtfWriter::PutBE16(b, 26, 0xFFFF); }},
      {"row width below values", [&](auto& b) { UtfWriter::PutBE16(b, 26, layout.row_width - 1); }},
      {"row count", [](auto& b) { UtfWriter::PutBE32(b, 28, 3); }},
      {"huge row count", [](auto& b) { UtfWriter::PutBE32(b, 28, 0xFFFFFFFFu); }},
      {"column name offset",
       [&](auto& b) { UtfWriter::PutBE32(b, layout.descriptor[1] + 1, 0x7FFFFFFFu); }},
      {"constant string offset",
       [&](auto& b) { UtfWriter::PutBE32(b, layout.descriptor[2] + 5, 0x10000u); }},
      {"row string offset",
       [&](auto& b) { UtfWriter::PutBE32(b, layout.row_value[1] + layout.row_width, 0x8000u); }},
      {"row data offset",
       [&](auto& b) { UtfWriter::PutBE32(b, layout.row_value[4], 0xFFFFFFF0u); }},
      {"row data size", [&](auto& b) { UtfWriter::PutBE32(b, layout.row_value[4] + 4, 0x20u); }},
      {"unterminated string pool",
       [&](auto& b) {
         // The last string of the pool loses its terminator and runs into
         // the data pool's padding and data: make them non-zero up to the end.
         for (size_t i = layout.string_pool; i < b.size(); ++i)
           if (b[i] == 0) b[i] = 'x';
       }},
  };
  mwtest::ErrorCapture capture;
  TestHeap heap;
  {
    ExactBytes good(table);
    MwUtfTable* t = mwUtf_Create(&heap.allocator, good.bytes.get(), good.size);
    ASSERT_NE(t, nullptr) << capture.Dump();
    EXPECT_STREQ(mwUtf_GetStringByName(t, 1, "Name"), "two");
    mwUtf_Destroy(t);
  }
  for (const Patch& p : patches) {
    capture.Clear();
    std::vector<uint8_t> bad = table;
    p.apply(bad);
    ExactBytes data(bad);
    MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
    EXPECT_EQ(t, nullptr) << p.what;
    if (t != nullptr) mwUtf_Destroy(t);
    EXPECT_EQ(capture.Count("E06100311:UTF header size error."), 1) << p.what << "\n"
                                                                    << capture.Dump();
  }
  EXPECT_EQ(heap.live, 0);
}

TEST(MwUtfTest, RandomDamageIsRefusedOrReadsStayInsideTheData) {
  mwtest::ErrorCapture capture;
  TestHeap heap;
  const std::vector<uint8_t> table = SampleTable(nullptr);
  std::mt19937 rng(20240601);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = table;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) bad[8 + rng() % (bad.size() - 8)] = static_cast<uint8_t>(rng());
    ExactBytes data(bad);
    MwUtfTable* t = mwUtf_Create(&heap.allocator, data.bytes.get(), data.size);
    if (t == nullptr) continue;
    ++accepted;
    ReadEverything(t);  // AddressSanitizer stops the test on any read outside
    mwUtf_Destroy(t);
  }
  EXPECT_GT(accepted, 0);  // damage to values alone still gives a table
  EXPECT_EQ(heap.live, 0);
}

}  // namespace
