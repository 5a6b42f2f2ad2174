#include "middleware/mware/mpv/mwmpv_vlc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/mware/mpv/mwmpv_idct.h"

namespace {

// The peek window of bits (a string of 0 and 1, padded with pad) of width.
uint32_t VlcWindow(const std::string& bits, int width, char pad = '0') {
  std::string w = bits.substr(0, static_cast<size_t>(std::min<int>(width, bits.size())));
  w.resize(static_cast<size_t>(width), pad);
  uint32_t v = 0;
  for (char c : w) v = (v << 1) | (c == '1' ? 1u : 0u);
  return v;
}

uint16_t VlcSplit(const uint16_t* long_half, const uint16_t* short_half, uint32_t peek,
                  uint32_t threshold) {
  return peek > threshold ? short_half[peek >> 6] : long_half[peek];
}

class MpvVlcTest : public ::testing::Test {
 protected:
  void SetUp() override { mwMpv_BuildCodeTables(nullptr); }
  const MpvTables* t_ = mwMpv_CodeTables();

  uint16_t Mba(int kind, const std::string& bits, char pad = '0') const {
    if (kind == 1) return VlcSplit(t_->mba_i_long, t_->mba_i_short, VlcWindow(bits, 12, pad), 255);
    const uint16_t* l = kind == 2 ? t_->mba_p_long : t_->mba_b_long;
    const uint16_t* s = kind == 2 ? t_->mba_p_short : t_->mba_b_short;
    return VlcSplit(l, s, VlcWindow(bits, 11, pad), 127);
  }
};

TEST_F(MpvVlcTest, AddressIncrementsMergedWithTheMacroblockType) {
  struct Case {
    int kind;  // 1 I, 2 P, 3 B
    std::string bits;
    uint32_t length, value, flags;
  };
  const Case cases[] = {
      {3, "110", 3, 1, 0x0C | kMpvMbTypeIncluded},  // interpolated, not coded
      {3, "111", 3, 1, 0x0E | kMpvMbTypeIncluded},
      {3, "01111", 5, 2, 0x0E | kMpvMbTypeIncluded},
      {3, "011000011", 3, 2, 0},  // the short half sees five bits only
      {3, "00000110011", 11, 15, 0x06 | kMpvMbTypeIncluded},
      {1, "11", 2, 1, 0x01},
      {1, "101", 3, 1, 0x11},
      {2, "11", 2, 1, 0x0A | kMpvMbTypeIncluded},
      {2, "1001", 4, 1, 0x08 | kMpvMbTypeIncluded},
      {2, "100011", 1, 1, 0},          // type code longer than the short window
      {2, "0000011000001", 8, 15, 0},  // increment 15, then 000: no whole type code
      {2, "00000110001", 11, 15, 0x08 | kMpvMbTypeIncluded},
      {1, "000000110001", 12, 33, 0x01},
      {1, "000000110000", 13, 33, 0x11},  // the second type bit is not looked at
      {1, "000000011111", 11, kMpvMbaStuffing, 0},
      {2, "00000001000", 11, kMpvMbaEscape, 0},
      {2, "00000000000", 0, kMpvMbaInvalid, 0},
      {1, "000000000000", 0, kMpvMbaInvalid, 0},
      {2, "00000100000", 11, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const uint16_t e = Mba(c.kind, c.bits);
    EXPECT_EQ(mwMpv_MbaLength(e), c.length);
    EXPECT_EQ(mwMpv_MbaValue(e), c.value);
    EXPECT_EQ(mwMpv_MbaFlags(e), c.flags);
  }
}

// Every window that shares the bits of an entry holding a type must give the
// same entry, and every increment 1..33 must be reachable.
TEST_F(MpvVlcTest, AddressIncrementEntriesDependOnlyOnTheirBits) {
  for (int kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    const int width = kind == 1 ? 12 : 11;
    bool seen[34] = {};
    for (uint32_t peek = 0; peek < (1u << width); ++peek) {
      const uint16_t e = kind == 1
                             ? VlcSplit(t_->mba_i_long, t_->mba_i_short, peek, 255)
                             : VlcSplit(kind == 2 ? t_->mba_p_long : t_->mba_b_long,
                                        kind == 2 ? t_->mba_p_short : t_->mba_b_short, peek, 127);
      const uint32_t length = std::min<uint32_t>(mwMpv_MbaLength(e), width);
      const uint32_t keep = length == 0 ? 0 : peek >> (width - length);
      const uint32_t zeros = keep << (width - length);
      const uint32_t ones = zeros | ((1u << (width - length)) - 1u);
      const uint16_t e0 = kind == 1
                              ? VlcSplit(t_->mba_i_long, t_->mba_i_short, zeros, 255)
                              : VlcSplit(kind == 2 ? t_->mba_p_long : t_->mba_b_long,
                                         kind == 2 ? t_->mba_p_short : t_->mba_b_short, zeros, 127);
      const uint16_t e1 = kind == 1
                              ? VlcSplit(t_->mba_i_long, t_->mba_i_short, ones, 255)
                              : VlcSplit(kind == 2 ? t_->mba_p_long : t_->mba_b_long,
                                         kind == 2 ? t_->mba_p_short : t_->mba_b_short, ones, 127);
      if (mwMpv_MbaFlags(e) != 0 && mwMpv_MbaLength(e) <= static_cast<uint32_t>(width)) {
        ASSERT_EQ(e, e0) << peek;
        ASSERT_EQ(e, e1) << peek;
      }
      if (mwMpv_MbaValue(e) <= 33) seen[mwMpv_MbaValue(e)] = true;
    }
    for (int v = 1; v <= 33; ++v) EXPECT_TRUE(seen[v]) << v;
  }
}

TEST_F(MpvVlcTest, MacroblockTypesPatternsAndMotionCodes) {
  EXPECT_EQ(t_->mbtype_p[VlcWindow("1", 5)], 1 | (0x0A << 8));
  EXPECT_EQ(t_->mbtype_p[VlcWindow("00010", 5)], 5 | (0x1A << 8));
  EXPECT_EQ(t_->mbtype_p[0], 6 | (0x11 << 8));
  EXPECT_EQ(t_->mbtype_b[VlcWindow("000010", 6)], 6 | (0x16 << 8));
  EXPECT_EQ(t_->mbtype_b[VlcWindow("011", 6)], 3 | (0x06 << 8));
  EXPECT_EQ(t_->mbtype_b[0], 0 | (0x1F << 8));

  struct Cbp {
    std::string bits;
    uint32_t pattern;
  };
  const Cbp patterns[] = {{"111", 60},      {"01011", 1},      {"001100", 63},    {"0010110", 9},
                          {"00011010", 49}, {"000000111", 31}, {"000000010", 39}, {"1101", 4}};
  for (const Cbp& c : patterns) {
    const uint16_t e = t_->cbp[VlcWindow(c.bits, 9)];
    EXPECT_EQ(e & 0xFFu, c.bits.size()) << c.bits;
    EXPECT_EQ((e >> 8) & 0x3Fu, c.pattern) << c.bits;
    EXPECT_EQ(e >> 14, c.pattern & 3u) << c.bits;
  }
  EXPECT_EQ(t_->cbp[0], 0);
  EXPECT_EQ(t_->cbp[1], 0);

  struct Motion {
    std::string bits;
    int8_t code;
  };
  const Motion motions[] = {
      {"1", 0},        {"010", 1},           {"011", -1},          {"00011", -3},
      {"00001010", 5}, {"00000011001", -16}, {"00000100011", -11}, {"0000010110", 8}};
  for (const Motion& m : motions) {
    const uint32_t peek = VlcWindow(m.bits, 11);
    const uint16_t e = VlcSplit(t_->motion_long, t_->motion_short, peek, 127);
    EXPECT_EQ(static_cast<int8_t>(e & 0xFF), m.code) << m.bits;
    EXPECT_EQ(e >> 8, m.bits.size()) << m.bits;
  }
  EXPECT_EQ(t_->motion_long[0], 0x007F) << "eleven 0 bits";
  EXPECT_EQ(VlcSplit(t_->motion_long, t_->motion_short, VlcWindow("0000000111", 11), 127), 0x007F);
}

TEST_F(MpvVlcTest, DcSizeCodes) {
  struct Case {
    const uint8_t* table;
    int width;
    std::string bits;
    uint32_t size, length;
  };
  const Case cases[] = {
      {t_->dc_luma, 7, "100", 0, 3},
      {t_->dc_luma, 7, "00", 1, 2},
      {t_->dc_luma, 7, "1111110", 8, 7},
      {t_->dc_luma, 7, "1111111", 8, 7},
      {t_->dc_chroma, 7, "00", 0, 2},
      {t_->dc_chroma, 7, "1111110", 7, 7},
      {t_->dc_chroma, 7, "1111111", 8, 8},
      {t_->dc_luma_ext, 10, "111111111", 11, 9},
      {t_->dc_luma_ext, 10, "11111110", 9, 8},
      {t_->dc_chroma_ext, 10, "1111111111", 11, 10},
      {t_->dc_chroma_ext, 10, "1111111110", 10, 10},
      {t_->dc_chroma_ext, 10, "110", 3, 3},
  };
  for (const Case& c : cases) {
    const uint8_t e = c.table[VlcWindow(c.bits, c.width, '1')];
    EXPECT_EQ(e >> 4, c.size) << c.bits;
    EXPECT_EQ(e & 0xFu, c.length) << c.bits;
  }
}

TEST_F(MpvVlcTest, DctCoefficientTwoLevelLookup) {
  // Codes after their leading 0 index the first level (sign bit not in the code).
  struct First {
    std::string bits;  // the code without its sign
    uint32_t run, level;
  };
  const First firsts[] = {{"011", 1, 1},     {"0100", 0, 2},     {"000110", 1, 2},
                          {"0000100", 2, 2}, {"00100110", 0, 5}, {"00100000", 13, 1}};
  for (const First& f : firsts) {
    const uint32_t e = t_->dct_first[VlcWindow(f.bits.substr(1), 7)];
    EXPECT_EQ(e & 0xFFu, f.run) << f.bits;
    EXPECT_EQ((e >> 8) & 0xFFu, f.level) << f.bits;
    EXPECT_EQ(e >> 16, f.bits.size() + 1) << f.bits;
  }
  EXPECT_EQ(t_->dct_first[VlcWindow("00001", 7)], 64u | (64u << 8) | (6u << 16)) << "escape";
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(t_->dct_first[i], 0u) << "six leading zeros";

  struct Second {
    int zeros;
    std::string after;  // the code bits after the leading zeros, leading 1 included
    uint32_t run, level;
  };
  const Second seconds[] = {{6, "1010", 0, 7},    {6, "1000", 16, 1},  {7, "11101", 0, 8},
                            {7, "11111", 17, 1},  {8, "11010", 0, 12}, {9, "11111", 0, 16},
                            {10, "11000", 0, 32}, {10, "11111", 1, 8}, {11, "10011", 1, 15},
                            {11, "11011", 31, 1}};
  for (const Second& s : seconds) {
    const int table = s.zeros - 6;
    const uint32_t index =
        VlcWindow(s.after, static_cast<int>(s.after.size())) - (table == 0 ? 8u : 16u);
    const uint16_t e = t_->dct_second[table][index];
    EXPECT_EQ(e & 0xFFu, s.run) << s.zeros << " " << s.after;
    EXPECT_EQ(e >> 8, s.level) << s.zeros << " " << s.after;
    const uintptr_t lowered =
        reinterpret_cast<uintptr_t>(t_->dct_second[table]) - (table == 0 ? 16u : 32u);
    EXPECT_EQ(t_->second_level[table].lowered, lowered);
  }
  // Every second-level slot holds a code (the table is complete).
  for (int table = 0; table < 6; ++table)
    for (int i = 0; i < (table == 0 ? 8 : 16); ++i)
      EXPECT_NE(t_->dct_second[table][i] >> 8, 0) << table << " " << i;
  const int32_t shifts[6] = {21, 19, 18, 17, 16, 15};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t_->second_level[i].shift, shifts[i]);
}

TEST_F(MpvVlcTest, ScanMatrixAndBlockDecoderConstants) {
  EXPECT_EQ(t_->zigzag[2], 8);
  EXPECT_EQ(t_->zigzag[63], 63);
  EXPECT_EQ(t_->zigzag_float[2], mwMpv_FloatPosition(8));
  EXPECT_EQ(t_->default_intra[63], 83);
  EXPECT_EQ(t_->default_intra_float[mwMpv_FloatPosition(9)], 16);
  EXPECT_EQ(t_->default_intra_float[mwMpv_FloatPosition(57)], 29);
  const uint8_t zeros[32] = {5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(t_->leading_zeros[i], zeros[i]) << i;
  EXPECT_EQ(t_->masks[0], 0x7FFFFFFFu);
  EXPECT_EQ(t_->masks[7], 0x00010003u);
}

TEST_F(MpvVlcTest, RelocationCopiesTheHotTablesIntoTheArea) {
  std::vector<uint8_t> area(kMpvRelocatedCodeBytes + 16);
  uint8_t* base = area.data();
  const uint32_t escape = t_->dct_first[4];
  const uint16_t p_type = t_->mbtype_p[0];
  mwMpv_BuildCodeTables(base);
  auto offset = [base](const void* p) { return static_cast<const uint8_t*>(p) - base; };
  EXPECT_EQ(offset(t_->dct_first), 1456 - 512);
  EXPECT_EQ(offset(t_->dct_second[0]), 1456 - 512 - 16);
  EXPECT_EQ(offset(t_->dct_second[5]), 1456 - 512 - 16 - 5 * 32);
  EXPECT_EQ(offset(t_->dc_luma), 640);
  EXPECT_EQ(offset(t_->dc_chroma), 512);
  EXPECT_EQ(offset(t_->motion_long), 256);
  EXPECT_EQ(offset(t_->motion_short), 192);
  EXPECT_EQ(offset(t_->mbtype_p), 128);
  EXPECT_EQ(offset(t_->mbtype_b), 0);
  EXPECT_EQ(t_->dct_first[4], escape);
  EXPECT_EQ(t_->mbtype_p[0], p_type);
  EXPECT_EQ(t_->second_level[1].lowered, reinterpret_cast<uintptr_t>(t_->dct_second[1]) - 32);
  mwMpv_UnrelocateCodeTables();
  EXPECT_EQ(t_->dct_first[4], escape);
  EXPECT_FALSE(t_->dct_first >= reinterpret_cast<const uint32_t*>(base) &&
               t_->dct_first < reinterpret_cast<const uint32_t*>(base + area.size()));
}

}  // namespace
