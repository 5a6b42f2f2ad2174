#include "middleware/mware/mpv/mwmpv_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using Mpv1Enc::Mpv1Writer;

// ---- The test's own model of the block layer ----

// Zig-zag scan of MPEG-1 (scan index -> natural position).
constexpr uint8_t kBlkZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Position of natural index n in the floating-point block layout.
int32_t BlkFloatPos(int32_t n) { return 32 * (n / 32) + 4 * (n % 8) + (n / 8) % 4; }

float BlkFactor(int32_t natural) {
  static constexpr double kC[8] = {0.3535533905932738, 0.4903926402016152, 0.46193976625564337,
                                   0.4157348061512726, 0.3535533905932738, 0.2777851165098011,
                                   0.1913417161825449, 0.09754516100806414};
  return static_cast<float>(kC[natural / 8] * kC[natural % 8]);
}

// A few codes of every length class of the coefficient table (without
// sign): run, level, bits.
struct BlkCode {
  int32_t run;
  int32_t level;
  const char* bits;
};
constexpr BlkCode kBlkCodes[] = {
    {1, 1, "011"},
    {0, 2, "0100"},
    {2, 1, "0101"},
    {0, 3, "00101"},
    {3, 1, "00111"},
    {1, 2, "000110"},
    {5, 1, "000111"},
    {0, 4, "0000110"},
    {2, 2, "0000100"},
    {8, 1, "0000111"},
    {0, 5, "00100110"},
    {1, 3, "00100101"},
    {10, 1, "00100111"},
    {13, 1, "00100000"},
    {0, 7, "0000001010"},
    {16, 1, "0000001000"},
    {1, 4, "0000001100"},
    {0, 8, "000000011101"},
    {21, 1, "000000010110"},
    {0, 12, "0000000011010"},
    {26, 1, "0000000011011"},
    {0, 16, "00000000011111"},
    {0, 31, "00000000010000"},
    {0, 32, "000000000011000"},
    {1, 14, "000000000011001"},
    {1, 15, "0000000000010011"},
    {31, 1, "0000000000011011"},
};

void BlkWriteText(Mpv1Writer& w, const char* bits) {
  for (const char* p = bits; *p != 0; ++p) w.Bits(*p == '1' ? 1 : 0, 1);
}

// One coefficient as the stream carries it.
struct BlkCoef {
  int32_t run;
  int32_t level;  // signed, non-zero
  bool escape;    // force the escape form
};

// Writes a coefficient: "1s" when it is the first of a non-intra block with
// run 0 and level +-1, "11s" for run 0 level +-1 elsewhere, a table code
// when the test table holds it, else the escape.
void BlkWriteCoef(Mpv1Writer& w, const BlkCoef& c, bool first_non_intra) {
  const int32_t mag = c.level < 0 ? -c.level : c.level;
  const uint32_t sign = c.level < 0 ? 1 : 0;
  if (!c.escape && c.run == 0 && mag == 1) {
    w.Bits(first_non_intra ? 1 : 3, first_non_intra ? 1 : 2);
    w.Bits(sign, 1);
    return;
  }
  if (!c.escape)
    for (const BlkCode& code : kBlkCodes)
      if (code.run == c.run && code.level == mag) {
        BlkWriteText(w, code.bits);
        w.Bits(sign, 1);
        return;
      }
  w.DctEscape(static_cast<uint32_t>(c.run), c.level);
}

// The coefficient block the decoders must produce, by the rules of MPEG-1
// reconstruction, in integers (natural order) or floats (float layout).
struct BlkExpect {
  int16_t ints[64] = {};
  float floats[64] = {};
  int32_t result = 0;
};

int32_t BlkDequant(bool intra, int32_t level, int32_t weight, int32_t q) {
  const int32_t mag = level < 0 ? -level : level;
  int32_t r = intra ? (2 * mag * q * weight) / 16 : ((2 * mag + 1) * q * weight) / 16;
  if (r % 2 == 0 && r != 0) r -= 1;
  return level < 0 ? -r : r;
}

// weights: 64 values indexed by natural position.
// The result is a block position in the layout of the kind.
BlkExpect BlkModel(bool floats, bool intra, int32_t dc, const std::vector<BlkCoef>& coefs,
                   const uint8_t* weights, int32_t q) {
  BlkExpect e;
  int32_t index = intra ? 0 : -1;
  int32_t first = -1;
  int32_t last = 0;
  if (intra) {
    e.ints[0] = static_cast<int16_t>(dc);
    e.floats[0] = static_cast<float>(dc) * 0.125f;
  }
  for (const BlkCoef& c : coefs) {
    index += c.run + 1;
    const int32_t n = kBlkZigzag[index];
    const int32_t v = BlkDequant(intra, c.level, weights[n], q);
    e.ints[n] = static_cast<int16_t>(v);
    e.floats[BlkFloatPos(n)] = static_cast<float>(v) * BlkFactor(n);
    const int32_t pos = floats ? BlkFloatPos(n) : n;
    if (first < 0) first = pos;
    last = pos;
  }
  if (intra) first = 0;
  if (!intra && first < 0) first = 0;
  e.result = last == first ? last : -last;
  return e;
}

// ---- Fixture: a handle with its reader on a written block ----

class MpvBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lib_.result(), 0);
    h_ = MPV_Create();
    ASSERT_NE(h_, nullptr);
  }

  // Integer kind: natural scan and matrices; floating-point kind: the
  // layout of the floating-point transform.
  void UseKind(bool floats) {
    h_->scan = floats ? h_->tables->zigzag_float : h_->tables->zigzag;
    for (int32_t n = 0; n < 64; ++n) {
      const int32_t at = floats ? BlkFloatPos(n) : n;
      intra_q_[at] = weights_[n];
      non_intra_q_[at] = non_weights_[n];
    }
  }

  void Load(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    mwMpvBits_Init(&h_->mb.bits, bytes_.data(), bytes_.size(), 0);
  }

  MpvBlockDecoder Context(bool intra, bool floats, bool extended = false, bool chroma = false) {
    MpvBlockDecoder d{};
    d.coefs = floats ? static_cast<void*>(float_block_) : static_cast<void*>(int_block_);
    std::memset(float_block_, 0, sizeof(float_block_));
    std::memset(int_block_, 0, sizeof(int_block_));
    d.qmatrix = intra ? intra_q_ : non_intra_q_;
    d.qscale = qscale_;
    d.dc_pred = &predictor_;
    const MpvTables* t = h_->tables;
    d.dc_table = extended ? (chroma ? t->dc_chroma_ext : t->dc_luma_ext)
                          : (chroma ? t->dc_chroma : t->dc_luma);
    d.non_intra = intra ? 0 : 1;
    return d;
  }

  mpvtest::MpvLibraryScope lib_;
  MPV_HANDLE h_ = nullptr;
  std::vector<uint8_t> bytes_;
  uint8_t weights_[64] = {};
  uint8_t non_weights_[64] = {};
  uint8_t intra_q_[64] = {};
  uint8_t non_intra_q_[64] = {};
  int32_t qscale_ = 1;
  int32_t predictor_ = 1024;
  alignas(16) float float_block_[64];
  alignas(16) int16_t int_block_[64];
};

// Writes the DC size code and differential of a luminance intra block at
// 8-bit precision (dct_dc_size_luminance).
void BlkWriteLumaDc(Mpv1Writer& w, int32_t diff) {
  static const char* const kSizes[] = {"100",  "00",    "01",     "101",    "110",
                                       "1110", "11110", "111110", "1111110"};
  int32_t size = 0;
  for (int32_t m = diff < 0 ? -diff : diff; m != 0; m >>= 1) ++size;
  BlkWriteText(w, kSizes[size]);
  if (size > 0) w.Bits(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
}

// Random blocks of every kind against the model: coefficients, result and
// the reader's position (a marker byte follows every block).
TEST_F(MpvBlockTest, RandomBlocksMatchTheModelInBothKinds) {
  std::mt19937 rng(68);
  for (int32_t trial = 0; trial < 3000; ++trial) {
    const bool floats = (trial & 1) != 0;
    const bool intra = (trial & 2) != 0;
    for (int32_t n = 0; n < 64; ++n) {
      weights_[n] = static_cast<uint8_t>(1 + rng() % 255);
      non_weights_[n] = static_cast<uint8_t>(1 + rng() % 255);
    }
    UseKind(floats);
    qscale_ = static_cast<int32_t>(1 + rng() % 31);
    predictor_ = 1024;
    std::vector<BlkCoef> coefs;
    int32_t index = intra ? 0 : -1;
    const int32_t count = static_cast<int32_t>(rng() % (intra ? 12 : 13)) + (intra ? 0 : 1);
    for (int32_t k = 0; k < count; ++k) {
      BlkCoef c{};
      // Short runs mostly, so that most codes come from the table.
      c.run = static_cast<int32_t>(rng() % 4 == 0 ? rng() % 32 : rng() % 3);
      if (index + c.run + 1 > 63) break;
      const uint32_t pick = rng() % 8;
      c.level = pick < 5 ? static_cast<int32_t>(1 + rng() % 4)
                         : (pick < 7 ? static_cast<int32_t>(1 + rng() % 40)
                                     : static_cast<int32_t>(1 + rng() % 255));
      if (rng() % 2) c.level = -c.level;
      c.escape = rng() % 10 == 0;
      index += c.run + 1;
      coefs.push_back(c);
    }
    const int32_t diff = intra ? static_cast<int32_t>(rng() % 255) - 127 : 0;
    Mpv1Writer w;
    if (intra) BlkWriteLumaDc(w, diff);
    for (size_t k = 0; k < coefs.size(); ++k) BlkWriteCoef(w, coefs[k], !intra && k == 0);
    w.Bits(2, 2);  // end of block
    w.Bits(0xA5, 8);
    w.Align();
    Load(w.data());

    const BlkExpect e =
        BlkModel(floats, intra, 1024 + 8 * diff, coefs, intra ? weights_ : non_weights_, qscale_);
    MpvBlockDecoder d = Context(intra, floats);
    const MpvBlockDecoderSet* set = mwMpv_BlockDecoderSet(floats ? kMpvPathFloat : kMpvPathInteger);
    const int32_t result = (intra ? set->intra : set->non_intra)(h_, &d);
    ASSERT_EQ(h_->pending_mb_error, 0) << trial;
    ASSERT_EQ(result, e.result) << trial;
    EXPECT_EQ(d.last_pos, e.result);
    if (floats)
      ASSERT_EQ(std::memcmp(float_block_, e.floats, sizeof(e.floats)), 0) << trial;
    else
      ASSERT_EQ(std::memcmp(int_block_, e.ints, sizeof(e.ints)), 0) << trial;
    // The marker sits right behind the end of block.
    ASSERT_EQ(mwMpvBits_Peek(&h_->mb.bits, 8), 0xA5u) << trial;
  }
}

// DC handling: sizes, differentials, precisions, predictor update and the
// D-picture stop.
TEST_F(MpvBlockTest, IntraDcCases) {
  for (int32_t n = 0; n < 64; ++n) weights_[n] = 16;
  struct Case {
    const char* name;
    const char* bits;  // DC size code and differential, then what follows
    bool extended;
    bool chroma;
    int32_t picture_type;
    int32_t predictor;  // after the block
    int32_t consumed;   // bits the block takes
  };
  const Case cases[] = {
      {"size 0 keeps the predictor",
       "100"
       "10",
       false, false, 1, 1024, 5},
      {"size 3, bits 010: -5 x 8",
       "101"
       "010"
       "10",
       false, false, 1, 1024 - 40, 8},
      {"size 3, bits 010 at 11-bit precision",
       "101"
       "010"
       "10",
       true, false, 1, 1024 - 5, 8},
      {"size 3, bits 110: +6 x 8",
       "101"
       "110"
       "10",
       false, false, 1, 1024 + 48, 8},
      {"chroma size 8 from seven 1 bits",
       "11111110"
       "00000000"
       "10",
       false, true, 1, 1024 - 8 * 255, 18},
      {"luma size 11 at 11-bit precision",
       "111111111"
       "11111111111"
       "10",
       true, false, 1, 1024 + 2047, 22},
      {"D picture reads the DC only",
       "101"
       "010"
       "10",
       false, false, 4, 1024 - 40, 6},
      {"D picture does not stop 11-bit blocks",
       "101"
       "010"
       "10",
       true, false, 4, 1024 - 5, 8},
  };
  for (const Case& c : cases) {
    for (const bool floats : {false, true}) {
      UseKind(floats);
      Mpv1Writer w;
      BlkWriteText(w, c.bits);
      w.Align();
      Load(w.data());
      h_->attributes.picture_coding_type = c.picture_type;
      predictor_ = 1024;
      MpvBlockDecoder d = Context(true, floats, c.extended, c.chroma);
      const MpvBlockDecoderSet* set =
          mwMpv_BlockDecoderSet(floats ? kMpvPathFloat : kMpvPathInteger);
      const int32_t result = (c.extended ? set->intra_dc11 : set->intra)(h_, &d);
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_EQ(predictor_, c.predictor) << c.name;
      EXPECT_EQ(mwMpvBits_Consumed(&h_->mb.bits), static_cast<size_t>(c.consumed)) << c.name;
      if (floats)
        EXPECT_EQ(float_block_[0], static_cast<float>(c.predictor) * 0.125f) << c.name;
      else
        EXPECT_EQ(int_block_[0], static_cast<int16_t>(c.predictor)) << c.name;
    }
  }
  h_->attributes.picture_coding_type = 0;
}

// The first code of a non-intra block, escapes and the dequantisation
// examples.
TEST_F(MpvBlockTest, NonIntraAndEscapeCases) {
  struct Case {
    const char* name;
    const char* bits;
    uint8_t weight;
    int32_t q;
    int32_t position;  // natural position of the (last) coefficient checked
    int32_t value;
    int32_t result;
    int32_t consumed;
  };
  const Case cases[] = {
      {"1 1 then end: one negative level at DC",
       "11"
       "10",
       16, 2, 0, -5, 0, 4},
      {"only coefficient at scan index 5",
       "000111"
       "0"
       "10",
       16, 1, kBlkZigzag[5], 3, kBlkZigzag[5], 9},
      {"escape run 2 level 128 (28 bits)",
       "000001"
       "000010"
       "00000000"
       "10000000"
       "10",
       16, 1, kBlkZigzag[2], 257, kBlkZigzag[2], 30},
      {"escape level -255",
       "000001"
       "000000"
       "10000000"
       "00000001"
       "10",
       16, 1, 0, -511, 0, 30},
      {"escape level 0 first is (1 x q x W) >> 4",
       "000001"
       "000011"
       "00000000"
       "00000000"
       "10",
       32, 1, kBlkZigzag[3], 1, kBlkZigzag[3], 30},
      {"two coefficients give minus the last",
       "11"
       "110"
       "10",
       16, 1, 1, 3, -1, 7},
  };
  for (const Case& c : cases) {
    for (const bool floats : {false, true}) {
      for (int32_t n = 0; n < 64; ++n) non_weights_[n] = c.weight;
      UseKind(floats);
      qscale_ = c.q;
      Mpv1Writer w;
      BlkWriteText(w, c.bits);
      w.Align();
      Load(w.data());
      MpvBlockDecoder d = Context(false, floats);
      const int32_t result =
          mwMpv_BlockDecoderSet(floats ? kMpvPathFloat : kMpvPathInteger)->non_intra(h_, &d);
      EXPECT_EQ(h_->pending_mb_error, 0) << c.name;
      // The result names a block position of the kind's layout.
      const int32_t sign = c.result < 0 ? -1 : 1;
      EXPECT_EQ(result, floats ? sign * BlkFloatPos(sign * c.result) : c.result) << c.name;
      EXPECT_EQ(mwMpvBits_Consumed(&h_->mb.bits), static_cast<size_t>(c.consumed)) << c.name;
      if (floats)
        EXPECT_EQ(float_block_[BlkFloatPos(c.position)],
                  static_cast<float>(c.value) * BlkFactor(c.position))
            << c.name;
      else
        EXPECT_EQ(int_block_[c.position], c.value) << c.name;
    }
  }
}

// Hostile data can drive the predictor to the end of its range: it wraps.
TEST_F(MpvBlockTest, DcPredictorWrapsAtTheEndOfItsRange) {
  UseKind(false);
  Mpv1Writer w;
  BlkWriteText(w,
               "01"
               "11"
               "10");  // size 2, +3: step 24
  w.Align();
  Load(w.data());
  predictor_ = INT32_MAX - 2;
  MpvBlockDecoder d = Context(true, false);
  EXPECT_EQ(mwMpv_DecodeIntraBlockS16(h_, &d), 0);
  EXPECT_EQ(predictor_, INT32_MIN + 21);
}

TEST_F(MpvBlockTest, IntraDequantisationExamples) {
  // Intra level 1: W 8, q 1 gives 1; W 16, q 1 gives 2, made odd: 1.
  for (const auto& [weight, expect] : {std::pair<uint8_t, int16_t>{8, 1}, {16, 1}, {40, 5}}) {
    for (int32_t n = 0; n < 64; ++n) weights_[n] = weight;
    UseKind(false);
    qscale_ = 1;
    Mpv1Writer w;
    BlkWriteText(w,
                 "100"
                 "110"
                 "10");  // DC size 0, then run 0 level +1
    w.Align();
    Load(w.data());
    MpvBlockDecoder d = Context(true, false);
    EXPECT_EQ(mwMpv_DecodeIntraBlockS16(h_, &d), -1);
    EXPECT_EQ(int_block_[1], expect) << int{weight};
  }
}

// Invalid codes set the error flag and keep what was stored; the reader
// stands at the start of the failing step, or after a code read through a
// table.
TEST_F(MpvBlockTest, InvalidCodesSetTheErrorFlag) {
  for (int32_t n = 0; n < 64; ++n) non_weights_[n] = 16;
  struct Case {
    const char* name;
    std::vector<BlkCoef> before;  // written first (escape forms)
    const char* bits;             // the failing step
    int32_t stored_index;         // scan index of the last coefficient kept
    int32_t extra_consumed;       // bits of the failing step taken
  };
  const Case cases[] = {
      {"escape run past 63",
       {{0, 1, true}},
       "000001"
       "111111"
       "00000001",
       0,
       0},
      {"table code past 63",
       {{0, 1, true}, {59, 1, true}},
       "0000001000"
       "0",
       60,
       11},
      {"second code of a step past 63",
       {{0, 1, true}, {61, 1, true}},
       "110"
       "0101"
       "0",
       63,
       0},
      {"escape with level 0 in the loop",
       {{0, 1, true}},
       "000001"
       "000000"
       "00000000"
       "00000000",
       0,
       0},
      {"twelve zero bits",
       {{0, 1, true}},
       "000000000000"
       "1111",
       0,
       0},
  };
  for (const Case& c : cases) {
    UseKind(false);
    qscale_ = 1;
    Mpv1Writer w;
    for (size_t k = 0; k < c.before.size(); ++k) BlkWriteCoef(w, c.before[k], k == 0);
    const size_t before_bits = 20 * c.before.size();  // escapes of small levels
    BlkWriteText(w, c.bits);
    w.Bits(0xFFFF, 16);
    w.Align();
    Load(w.data());
    h_->pending_mb_error = 0;
    MpvBlockDecoder d = Context(false, false);
    const int32_t result = mwMpv_DecodeNonIntraBlockS16(h_, &d);
    EXPECT_EQ(h_->pending_mb_error, 1) << c.name;
    const int32_t last = kBlkZigzag[c.stored_index];
    EXPECT_EQ(result, c.stored_index == 0 ? 0 : -last) << c.name;
    EXPECT_NE(int_block_[last], 0) << c.name;
    EXPECT_EQ(mwMpvBits_Consumed(&h_->mb.bits), before_bits + c.extra_consumed) << c.name;
  }
  h_->pending_mb_error = 0;
}

// Damaged data: random bytes, cut at random lengths, never make a decoder
// read outside its chunk, and every call ends within one block's bits.
TEST_F(MpvBlockTest, RandomDataStaysInsideTheChunk) {
  std::mt19937 rng(6868);
  for (int32_t n = 0; n < 64; ++n) weights_[n] = non_weights_[n] = 16;
  const MpvBlockDecoderSet* sets[2] = {mwMpv_BlockDecoderSet(kMpvPathFloat),
                                       mwMpv_BlockDecoderSet(kMpvPathInteger)};
  for (int32_t trial = 0; trial < 4000; ++trial) {
    const bool floats = (trial & 1) == 0;
    UseKind(floats);
    std::vector<uint8_t> bytes(rng() % 24);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
    Load(bytes);
    const MpvBlockDecoderSet* set = sets[floats ? 0 : 1];
    const MpvBlockDecodeFunc fns[3] = {set->intra, set->intra_dc11, set->non_intra};
    const int32_t which = static_cast<int32_t>(rng() % 3);
    MpvBlockDecoder d = Context(which != 2, floats, which == 1);
    const int32_t result = fns[which](h_, &d);
    EXPECT_GT(result, -64);
    EXPECT_LT(result, 64);
    // 64 codes of at most 28 bits and the DC.
    EXPECT_LE(mwMpvBits_Consumed(&h_->mb.bits), 64u * 28u + 32u);
  }
  h_->pending_mb_error = 0;
}

TEST(MpvBlockDcOnly, RoundsHalfAwayFromZero) {
  const std::pair<int16_t, int16_t> cases[] = {{1024, 128}, {-12, -2}, {12, 2}, {-11, -1},
                                               {4, 1},      {-4, -1},  {3, 0},  {-3, 0}};
  for (const auto& [dc, expect] : cases) {
    alignas(16) int16_t coefs[64] = {};
    alignas(16) int16_t out[64] = {};
    coefs[0] = dc;
    coefs[1] = 999;  // not read
    mwMpv_StoreBlockDcOnlyS16(coefs, out, 5);
    EXPECT_EQ(out[0], expect) << dc;
  }
}

// The reader answers zeros past the end of its chunk and counts what it
// has taken.
TEST(MpvBitStream, ReadsZerosPastTheEnd) {
  const uint8_t bytes[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x81};
  MpvBitStream bs{};
  mwMpvBits_Init(&bs, bytes + 1, 4, 3);
  EXPECT_EQ(mwMpvBits_Read(&bs, 5), 0x0Du);  // 10101101: after 3 bits, 01101
  EXPECT_EQ(mwMpvBits_Read(&bs, 24), 0xBEEF81u);
  EXPECT_FALSE(mwMpvBits_Overrun(&bs));
  EXPECT_EQ(mwMpvBits_Read(&bs, 32), 0u);
  EXPECT_TRUE(mwMpvBits_Overrun(&bs));
  EXPECT_EQ(mwMpvBits_Consumed(&bs), 3u + 5u + 24u + 32u);
}

}  // namespace
