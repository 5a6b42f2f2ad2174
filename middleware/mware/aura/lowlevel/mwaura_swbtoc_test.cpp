#include "middleware/mware/aura/lowlevel/mwaura_swbtoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/swbwriter/swbwriter.h"

namespace {

using WbkBytes = std::vector<uint8_t>;

void WbkPut(WbkBytes& b, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bare table of contents: header, ids, offsets (no content bytes).
WbkBytes WbkTable(const char* magic, int ow, int iw, uint16_t alignment, uint16_t extra,
                  const std::vector<uint32_t>& ids, const std::vector<uint64_t>& offsets) {
  WbkBytes b(16 + ids.size() * iw + offsets.size() * ow, 0);
  std::memcpy(b.data(), magic, 4);
  b[5] = static_cast<uint8_t>(ow);
  b[6] = static_cast<uint8_t>(iw);
  WbkPut(b, 8, ids.size(), 4);
  WbkPut(b, 12, alignment, 2);
  WbkPut(b, 14, extra, 2);
  for (size_t i = 0; i < ids.size(); ++i) WbkPut(b, 16 + i * iw, ids[i], iw);
  for (size_t i = 0; i < offsets.size(); ++i)
    WbkPut(b, 16 + ids.size() * iw + i * ow, offsets[i], ow);
  return b;
}

int64_t WbkSize(const WbkBytes& b) { return static_cast<int64_t>(b.size()); }

TEST(Wbk2Lookups, ContentsStartAlignedAndRunToTheNextOffset) {
  struct Case {
    const char* name;
    int ow, iw;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> starts;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      {"4-byte offsets", 4, 2, {0x40, 0x1234, 0x2000}, {0x40, 0x1240}, {0x11F4, 0xDC0}},
      {"2-byte offsets", 2, 4, {0x40, 0x1234, 0x2000}, {0x40, 0x1240}, {0x11F4, 0xDC0}},
      {"8-byte offsets past 4 GiB",
       8,
       4,
       {0x100000010ull, 0x100001000ull, 0x100002000ull},
       {0x100000020ull, 0x100001000ull},
       {0xFE0, 0x1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* magic : {"WBK2", "MWPK"}) {
      const WbkBytes t = WbkTable(magic, c.ow, c.iw, 32, 0xBEEF, {5, 9}, c.offsets);
      EXPECT_EQ(mwWbk2_CheckHeader(t.data(), WbkSize(t)), 1);
      EXPECT_EQ(mwWbk2_GetHeaderSize(t.data(), 16), WbkSize(t));  // only the header needed
      EXPECT_EQ(mwWbk2_GetNumContents(t.data(), WbkSize(t)), 2u);
      EXPECT_EQ(mwWbk2_GetExtraField(t.data(), WbkSize(t)), 0xBEEF);
      for (int32_t i = 0; i < 2; ++i) {
        MwWbk2Content r{};
        ASSERT_EQ(mwWbk2_GetContentByIndex(t.data(), WbkSize(t), i, &r), 1);
        EXPECT_EQ(r.id, i == 0 ? 5 : 9);
        EXPECT_EQ(r.offset, c.starts[i]);
        EXPECT_EQ(r.size, c.sizes[i]);
      }
    }
  }
}

TEST(Wbk2Lookups, IdsAreFoundByBinarySearchAndBadInputGivesNothing) {
  const WbkBytes t = WbkTable("WBK2", 4, 4, 1, 0, {5, 9, 12}, {64, 100, 200, 300});
  struct Case {
    int32_t id;
    int32_t found;
    uint64_t offset;
  };
  for (const Case& c : {Case{5, 1, 64}, Case{9, 1, 100}, Case{12, 1, 200}, Case{10, 0, 0},
                        Case{4, 0, 0}, Case{13, 0, 0}, Case{-1, 0, 0}}) {
    SCOPED_TRACE(c.id);
    MwWbk2Content r{};
    EXPECT_EQ(mwWbk2_GetContentById(t.data(), WbkSize(t), c.id, &r), c.found);
    if (c.found != 0) {
      EXPECT_EQ(r.offset, c.offset);
    }
  }
  MwWbk2Content r{};
  // Index range, a table cut short, a 15-byte buffer, widths outside the
  // format: all refused without reading past the bytes given.
  EXPECT_EQ(mwWbk2_GetContentByIndex(t.data(), WbkSize(t), 3, &r), 0);
  EXPECT_EQ(mwWbk2_GetContentByIndex(t.data(), WbkSize(t), -1, &r), 0);
  const WbkBytes cut(t.begin(), t.end() - 1);
  EXPECT_EQ(mwWbk2_GetContentByIndex(cut.data(), WbkSize(cut), 0, &r), 0);
  EXPECT_EQ(mwWbk2_GetContentById(cut.data(), WbkSize(cut), 5, &r), 0);
  EXPECT_EQ(mwWbk2_CheckHeader(t.data(), 15), 0);
  EXPECT_EQ(mwWbk2_GetHeaderSize(t.data(), 15), -1);
  EXPECT_EQ(mwWbk2_GetNumContents(t.data(), 15), 0u);
  WbkBytes odd = t;
  odd[5] = 3;
  EXPECT_EQ(mwWbk2_GetHeaderSize(odd.data(), WbkSize(odd)), -1);
  EXPECT_EQ(mwWbk2_GetContentByIndex(odd.data(), WbkSize(odd), 0, &r), 0);
  WbkBytes huge = t;
  WbkPut(huge, 8, 0xFFFFFFFFu, 4);  // a count far beyond the bytes
  EXPECT_EQ(mwWbk2_GetContentById(huge.data(), WbkSize(huge), 5, &r), 0);
  EXPECT_EQ(mwWbk2_GetHeaderSize(huge.data(), WbkSize(huge)),
            16 + 0xFFFFFFFFll * 4 + 0x100000000ll * 4);
}

// The engine's checked reader agrees with the plain lookups on a bank the
// writer built, and refuses an alignment of 0 and a start aligned past its end.
TEST(Wbk2Lookups, TheCheckedReaderAgreesAndRefusesAlignmentsOutsideTheFormat) {
  SwbWriter::Options o;
  o.alignment = 64;
  o.extra = 7;
  o.offset_width = 8;
  const WbkBytes bank =
      SwbWriter::Build({{3, WbkBytes(100, 1)}, {8, WbkBytes(5, 2)}, {20, WbkBytes(300, 3)}}, o);
  MwAuraSwbToc toc{};
  ASSERT_EQ(mwAuraSwbToc_Open(&toc, bank.data(), WbkSize(bank), WbkSize(bank)), 1);
  EXPECT_EQ(toc.extra, 7);
  for (int32_t i = 0; i < 3; ++i) {
    MwWbk2Content r{};
    ASSERT_EQ(mwWbk2_GetContentByIndex(bank.data(), WbkSize(bank), i, &r), 1);
    int64_t offset = 0, size = 0;
    ASSERT_EQ(mwAuraSwbToc_GetContent(&toc, i, &offset, &size), 1);
    EXPECT_EQ(static_cast<uint64_t>(offset), r.offset);
    EXPECT_EQ(static_cast<uint32_t>(size), r.size);
    EXPECT_EQ(r.offset % 64, 0u);
    EXPECT_EQ(bank[r.offset], i + 1);
  }
  WbkBytes zero = bank;
  WbkPut(zero, 12, 0, 2);
  EXPECT_EQ(mwAuraSwbToc_Open(&toc, zero.data(), WbkSize(zero), WbkSize(zero)), 0);
  // Offsets 17 and 20 with alignment 32: the first start (32) lies past its end.
  const WbkBytes past = WbkTable("WBK2", 2, 2, 32, 0, {1}, {17, 20});
  EXPECT_EQ(mwAuraSwbToc_Open(&toc, past.data(), WbkSize(past), 64), 0);
}

}  // namespace
