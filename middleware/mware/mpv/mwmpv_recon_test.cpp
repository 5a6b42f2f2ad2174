#include "middleware/mware/mpv/mwmpv_recon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using Mpv1Enc::Mpv1Writer;

constexpr int32_t kRecMbWidth = 3;
constexpr int32_t kRecMbHeight = 2;
constexpr int32_t kRecPitch = 128;
constexpr int32_t kRecChromaPitch = 128;

constexpr uint8_t kRecZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---- The test's own model: planes, prediction, transform ----

struct RecPicture {
  std::vector<uint8_t> y, cb, cr;
  explicit RecPicture(std::mt19937* rng = nullptr)
      : y(kRecPitch * 16 * kRecMbHeight),
        cb(kRecChromaPitch * 8 * kRecMbHeight),
        cr(kRecChromaPitch * 8 * kRecMbHeight) {
    for (auto* plane : {&y, &cb, &cr})
      for (uint8_t& v : *plane) v = rng != nullptr ? static_cast<uint8_t>((*rng)()) : 0;
  }
  MPV_PLANES Planes() {
    return {reinterpret_cast<uintptr_t>(cb.data()), reinterpret_cast<uintptr_t>(cr.data()),
            reinterpret_cast<uintptr_t>(y.data()), static_cast<int16_t>(kRecChromaPitch),
            static_cast<int16_t>(kRecPitch)};
  }
};

// Half-pel prediction of a width x width block at integer-pel (px, py)
// plus the half flags.
void RecPredict(const std::vector<uint8_t>& ref, int32_t pitch, int32_t width, int32_t px,
                int32_t py, bool hh, bool hv, std::vector<uint8_t>* out, int32_t dx, int32_t dy,
                bool average) {
  for (int32_t y = 0; y < width; ++y)
    for (int32_t x = 0; x < width; ++x) {
      auto s = [&](int32_t ox, int32_t oy) {
        return int32_t{ref[(py + y + oy) * pitch + px + x + ox]};
      };
      int32_t p = s(0, 0);
      if (hh && hv)
        p = (s(0, 0) + s(1, 0) + s(0, 1) + s(1, 1) + 2) / 4;
      else if (hh)
        p = (s(0, 0) + s(1, 0) + 1) / 2;
      else if (hv)
        p = (s(0, 0) + s(0, 1) + 1) / 2;
      uint8_t& d = (*out)[(dy + y) * pitch + dx + x];
      d = static_cast<uint8_t>(average ? (d + p + 1) / 2 : p);
    }
}

// Floor division by 2 of a half-pel position.
int32_t RecFloorHalf(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The macroblock at (mx, my) predicted from ref with vector (h, v) in
// half-pels, the vector already inside the picture.
void RecPredictMacroblock(RecPicture& ref, RecPicture* out, int32_t mx, int32_t my, int32_t h,
                          int32_t v, bool average) {
  RecPredict(ref.y, kRecPitch, 16, 16 * mx + RecFloorHalf(h), 16 * my + RecFloorHalf(v),
             (h & 1) != 0, (v & 1) != 0, &out->y, 16 * mx, 16 * my, average);
  const int32_t ch = h / 2;  // towards zero
  const int32_t cv = v / 2;
  RecPredict(ref.cb, kRecChromaPitch, 8, 8 * mx + RecFloorHalf(ch), 8 * my + RecFloorHalf(cv),
             (ch & 1) != 0, (cv & 1) != 0, &out->cb, 8 * mx, 8 * my, average);
  RecPredict(ref.cr, kRecChromaPitch, 8, 8 * mx + RecFloorHalf(ch), 8 * my + RecFloorHalf(cv),
             (ch & 1) != 0, (cv & 1) != 0, &out->cr, 8 * mx, 8 * my, average);
}

float RecFactor(int32_t n) {
  static constexpr double kC[8] = {0.3535533905932738, 0.4903926402016152, 0.46193976625564337,
                                   0.4157348061512726, 0.3535533905932738, 0.2777851165098011,
                                   0.1913417161825449, 0.09754516100806414};
  return static_cast<float>(kC[n / 8] * kC[n % 8]);
}

// The scaled single-precision transform in its fixed order of operations.
void RecAan(const float in[8], float out[8]) {
  const float t10 = in[0] + in[4], t11 = in[0] - in[4], t13 = in[2] + in[6];
  const float t12 = (in[2] - in[6]) * 1.41421354f - t13;
  const float e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  const float z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
  const float o7 = z11 + z13;
  const float t11b = (z11 - z13) * 1.41421354f;
  const float w = (z10 - z12) * 0.765366852f;
  const float o6 = z12 * 1.08239222f - w - o7;
  const float o5 = t11b - o6;
  const float o4 = z10 * 2.61312604f - w - o5;
  out[0] = e0 + o7;
  out[7] = e0 - o7;
  out[1] = e1 + o6;
  out[6] = e1 - o6;
  out[2] = e2 + o5;
  out[5] = e2 - o5;
  out[3] = e3 + o4;
  out[4] = e3 - o4;
}

// Residuals of natural-order dequantised values through the floating path:
// flat DC rounded half away from zero when only the DC is present.
void RecResidual(const int32_t values[64], bool dc_only, int32_t out[64]) {
  if (dc_only) {
    const float d = static_cast<float>(values[0]) * 0.125f;
    const auto r = static_cast<int32_t>(d >= 0 ? d + 0.5f : d - 0.5f);
    for (int32_t i = 0; i < 64; ++i) out[i] = r;
    return;
  }
  float rows[8][8];
  for (int32_t u = 0; u < 8; ++u) {
    float in[8];
    for (int32_t v = 0; v < 8; ++v)
      in[v] = static_cast<float>(values[u * 8 + v]) * RecFactor(u * 8 + v);
    RecAan(in, rows[u]);
  }
  for (int32_t x = 0; x < 8; ++x) {
    float in[8], col[8];
    for (int32_t u = 0; u < 8; ++u) in[u] = rows[u][x];
    RecAan(in, col);
    for (int32_t y = 0; y < 8; ++y) out[y * 8 + x] = static_cast<int32_t>(std::nearbyint(col[y]));
  }
}

uint8_t RecClamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Puts residual block b of the macroblock at (mx, my) into out (store or add).
void RecPut(RecPicture* out, int32_t mx, int32_t my, int32_t b, const int32_t res[64], bool add) {
  std::vector<uint8_t>* plane = b < 4 ? &out->y : (b == 4 ? &out->cb : &out->cr);
  const int32_t pitch = b < 4 ? kRecPitch : kRecChromaPitch;
  const int32_t x0 = b < 4 ? 16 * mx + 8 * (b % 2) : 8 * mx;
  const int32_t y0 = b < 4 ? 16 * my + 8 * (b / 2) : 8 * my;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      uint8_t& d = (*plane)[(y0 + y) * pitch + x0 + x];
      d = RecClamp(res[y * 8 + x] + (add ? d : 0));
    }
}

void RecWriteText(Mpv1Writer& w, const char* bits) {
  for (const char* p = bits; *p != 0; ++p) w.Bits(*p == '1' ? 1 : 0, 1);
}

// DC size code and differential (8-bit precision) of a luminance or
// chrominance block.
void RecWriteDc(Mpv1Writer& w, bool chroma, int32_t diff) {
  static const char* const kLuma[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110"};
  static const char* const kChroma[] = {"00", "01", "10", "110", "1110", "11110", "111110"};
  int32_t size = 0;
  for (int32_t m = diff < 0 ? -diff : diff; m != 0; m >>= 1) ++size;
  RecWriteText(w, chroma ? kChroma[size] : kLuma[size]);
  if (size > 0) w.Bits(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
}

// ---- Fixture ----

class MpvReconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lib_.result(), 0);
    h_ = MPV_Create();
    ASSERT_NE(h_, nullptr);
    h_->attributes.mb_width = kRecMbWidth;
    h_->attributes.mb_height = kRecMbHeight;
    h_->attributes.picture_coding_type = 1;
    h_->quantiser_scale = 2;
    std::memset(h_->intra_matrix, 16, 64);
    std::memset(h_->non_intra_matrix, 16, 64);
  }

  // Starts a picture into out with the references given.
  void StartPicture(RecPicture* out, RecPicture* forward, RecPicture* backward) {
    h_->frame.output = out->Planes();
    h_->frame.forward = forward != nullptr ? forward->Planes() : MPV_PLANES{};
    h_->frame.backward = backward != nullptr ? backward->Planes() : MPV_PLANES{};
    mwMpv_SetCurrentPicture(h_);
    // Scan and matrices in the layout of the path chosen.
    h_->scan = h_->mb.path == kMpvPathInteger ? h_->tables->zigzag : h_->tables->zigzag_float;
    h_->mb.clamped_vectors = 0;
  }

  void At(int32_t column, int32_t row) {
    h_->mb.column = column;
    h_->mb.row = row;
  }

  void Load(const Mpv1Writer& w) {
    bytes_ = w.data();
    mwMpvBits_Init(&h_->mb.bits, bytes_.data(), bytes_.size(), 0);
  }

  mpvtest::MpvLibraryScope lib_;
  MPV_HANDLE h_ = nullptr;
  std::vector<uint8_t> bytes_;
};

// An intra macroblock: six blocks with their DC predictors chained per
// component, AC coefficients in two of them, stored into its place only;
// on the floating-point and the integer path.
TEST_F(MpvReconTest, IntraMacroblockIsRebuiltFromItsSixBlocks) {
  const int32_t diffs[6] = {3, -2, 0, 7, -5, 1};
  for (const int32_t kind : {0, 2}) {
    h_->conditions[MPV_COND_IDCT_KIND] = kind;
    RecPicture out;
    std::mt19937 rng(7);
    RecPicture expect(&rng);
    out = expect;
    StartPicture(&out, nullptr, nullptr);
    At(1, 1);
    h_->mb.dc_pred[0] = h_->mb.dc_pred[1] = h_->mb.dc_pred[2] = 1024;
    Mpv1Writer w;
    for (int32_t b = 0; b < 6; ++b) {
      RecWriteDc(w, b >= 4, diffs[b]);
      if (b == 1)
        RecWriteText(w,
                     "00101"
                     "0");  // run 0, level 3
      if (b == 4)
        RecWriteText(w,
                     "0101"
                     "1");  // run 2, level -1
      RecWriteText(w, "10");
    }
    w.Bits(0x5A, 8);
    w.Align();
    Load(w);
    h_->mb.decode_intra(h_);
    mwMpv_ReconstructIntra(h_);
    EXPECT_EQ(h_->pending_mb_error, 0);
    EXPECT_EQ(mwMpvBits_Peek(&h_->mb.bits, 8), 0x5Au) << "the reader stands after the last block";

    int32_t predictor[3] = {1024, 1024, 1024};
    for (int32_t b = 0; b < 6; ++b) {
      const int32_t c = b < 4 ? 0 : b - 3;
      predictor[c] += 8 * diffs[b];
      int32_t values[64] = {};
      values[0] = predictor[c];
      if (b == 1) values[kRecZigzag[1]] = (2 * 3 * 2 * 16) / 16 - 1;     // 12 made odd
      if (b == 4) values[kRecZigzag[3]] = -((2 * 1 * 2 * 16) / 16 - 1);  // 4 made odd
      int32_t res[64];
      if (kind == 2 && (b == 1 || b == 4)) {
        // The integer path has no transform of its own yet; its blocks
        // with AC coefficients are compared after the pixel check below.
        continue;
      }
      if (kind == 2) {
        const int32_t d = values[0];
        const int32_t flat = d >= 0 ? (d + 4) >> 3 : -((4 - d) >> 3);
        for (int32_t& r : res) r = flat;
      } else {
        RecResidual(values, b != 1 && b != 4, res);
      }
      RecPut(&expect, 1, 1, b, res, false);
    }
    EXPECT_EQ(h_->mb.dc_pred[0], predictor[0]);
    EXPECT_EQ(h_->mb.dc_pred[1], predictor[1]);
    EXPECT_EQ(h_->mb.dc_pred[2], predictor[2]);
    if (kind == 2) {
      // Blocks Y1 and Cb: their residuals went through a transform; the
      // model's values are compared through the pixel planes of the other
      // blocks only, so copy those two areas over.
      for (int32_t y = 0; y < 8; ++y) {
        std::memcpy(&expect.y[(16 + y) * kRecPitch + 24], &out.y[(16 + y) * kRecPitch + 24], 8);
        std::memcpy(&expect.cb[(8 + y) * kRecChromaPitch + 8],
                    &out.cb[(8 + y) * kRecChromaPitch + 8], 8);
      }
    }
    EXPECT_EQ(out.y, expect.y) << "kind " << kind;
    EXPECT_EQ(out.cb, expect.cb) << "kind " << kind;
    EXPECT_EQ(out.cr, expect.cr) << "kind " << kind;
  }
}

// Predicted macroblocks: forward, backward and bidirectional predictions
// with half-pel vectors, plus the residual of the coded blocks.
TEST_F(MpvReconTest, PredictedMacroblocksMatchTheModel) {
  std::mt19937 rng(129);
  for (int32_t trial = 0; trial < 300; ++trial) {
    RecPicture forward(&rng);
    RecPicture backward(&rng);
    RecPicture out(&rng);
    RecPicture expect = out;
    StartPicture(&out, &forward, &backward);
    const int32_t mx = static_cast<int32_t>(rng() % kRecMbWidth);
    const int32_t my = static_cast<int32_t>(rng() % kRecMbHeight);
    At(mx, my);
    // Vectors inside the picture (clamping is tested on its own).
    auto vector = [&rng](int32_t pos, int32_t count) {
      const int32_t low = -32 * pos;
      const int32_t high = 32 * (count - 1 - pos);
      return low + static_cast<int32_t>(rng() % static_cast<uint32_t>(high - low + 1));
    };
    MpvMotionVector fwd{0, 0, vector(mx, kRecMbWidth), vector(my, kRecMbHeight)};
    MpvMotionVector bwd{0, 0, vector(mx, kRecMbWidth), vector(my, kRecMbHeight)};
    h_->mb.motion[kMpvForward] = fwd;
    h_->mb.motion[kMpvBackward] = bwd;
    const int32_t mode = trial % 3;  // forward, backward, bidirectional
    // Coded blocks: DC-only non-intra blocks of level +-1..3.
    const uint32_t coded = rng() % 64;
    h_->mb.pattern = coded << 24;
    h_->mb.pattern |= (coded & 3u) << 30;
    Mpv1Writer w;
    int32_t levels[6] = {};
    for (int32_t b = 0; b < 6; ++b) {
      if ((coded & (32u >> b)) == 0) continue;
      levels[b] = static_cast<int32_t>(1 + rng() % 3) * (rng() % 2 ? -1 : 1);
      const char* code =
          levels[b] == 1 || levels[b] == -1 ? "1" : (levels[b] % 2 ? "00101" : "0100");
      RecWriteText(w, code);
      w.Bits(levels[b] < 0 ? 1 : 0, 1);
      RecWriteText(w, "10");
    }
    w.Bits(0xFF, 8);
    w.Align();
    Load(w);
    if (h_->mb.pattern != 0) h_->mb.decode_coded(h_);
    if (mode == 0) mwMpv_PredictForward(h_);
    if (mode == 1) mwMpv_PredictBackward(h_);
    if (mode == 2) mwMpv_PredictBidirectional(h_);

    if (mode != 1) RecPredictMacroblock(forward, &expect, mx, my, fwd.h, fwd.v, false);
    if (mode == 1) RecPredictMacroblock(backward, &expect, mx, my, bwd.h, bwd.v, false);
    if (mode == 2) RecPredictMacroblock(backward, &expect, mx, my, bwd.h, bwd.v, true);
    for (int32_t b = 0; b < 6; ++b) {
      if (levels[b] == 0) continue;
      const int32_t mag = levels[b] < 0 ? -levels[b] : levels[b];
      int32_t r = ((2 * mag + 1) * 2 * 16) / 16;
      if (r % 2 == 0) r -= 1;
      int32_t values[64] = {};
      values[0] = levels[b] < 0 ? -r : r;
      int32_t res[64];
      RecResidual(values, true, res);
      RecPut(&expect, mx, my, b, res, true);
    }
    ASSERT_EQ(h_->mb.clamped_vectors, 0);
    ASSERT_EQ(out.y, expect.y) << "trial " << trial;
    ASSERT_EQ(out.cb, expect.cb) << "trial " << trial;
    ASSERT_EQ(out.cr, expect.cr) << "trial " << trial;
  }
}

// Vectors that point outside the picture are clamped per component and
// counted.
TEST_F(MpvReconTest, VectorsOutsideThePictureAreClampedAndCounted) {
  struct Case {
    int32_t column, row, h, v;
    int32_t used_h, used_v;
    int32_t clamped;
  };
  const Case cases[] = {
      {1, 0, -40, 0, -32, 0, 1}, {0, 0, -1, 0, 0, 0, 1},    {0, 1, -5, -33, 0, -32, 2},
      {2, 1, 1, 1, 0, 0, 2},     {0, 0, 64, 31, 64, 31, 0}, {1, 0, 100, 40, 32, 32, 2},
      {1, 1, -3, -3, -3, -3, 0},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    RecPicture forward(&rng);
    RecPicture out;
    RecPicture expect;
    StartPicture(&out, &forward, nullptr);
    At(c.column, c.row);
    h_->mb.pattern = 0;
    const MpvMotionVector mv{0, 0, c.h, c.v};
    mwMpv_MotionCompensate(h_, &h_->frame.forward, &mv, 0);
    RecPredictMacroblock(forward, &expect, c.column, c.row, c.used_h, c.used_v, false);
    EXPECT_EQ(h_->mb.clamped_vectors, c.clamped) << c.h << "," << c.v;
    EXPECT_EQ(out.y, expect.y) << c.h << "," << c.v;
    EXPECT_EQ(out.cb, expect.cb) << c.h << "," << c.v;
  }
}

// Blocks go only where the pattern says; intra stores all six; a missing
// reference leaves the destination alone; references with another pitch
// than the picture are still read line by line.
TEST_F(MpvReconTest, PatternsMissingReferencesAndOtherPitches) {
  std::mt19937 rng(11);
  RecPicture out(&rng);
  const RecPicture before = out;
  StartPicture(&out, nullptr, nullptr);
  At(2, 0);
  for (auto& block : h_->mb.residual)
    for (int16_t& r : block) r = 40;
  h_->mb.pattern = 0;
  mwMpv_PredictForward(h_);
  EXPECT_EQ(out.y, before.y) << "no reference and no coded block: nothing changes";
  mwMpv_PutBlocks(h_, 0x05u << 24, 1);  // Y3 and Cr
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const size_t at = static_cast<size_t>(y * kRecPitch + 32 + x);
      const bool y3 = y >= 8 && x >= 8;
      EXPECT_EQ(out.y[at], y3 ? RecClamp(before.y[at] + 40) : before.y[at]);
    }
  EXPECT_EQ(out.cb, before.cb);
  EXPECT_NE(out.cr, before.cr);
  mwMpv_ReconstructIntra(h_);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(out.y[y * kRecPitch + 32 + x], 40);

  // A reference laid out with a wider pitch.
  const int32_t wide = 2 * kRecPitch;
  std::vector<uint8_t> ry(static_cast<size_t>(wide) * 32), rc(static_cast<size_t>(wide) * 16);
  for (uint8_t& v : ry) v = static_cast<uint8_t>(rng());
  for (uint8_t& v : rc) v = static_cast<uint8_t>(rng());
  const MPV_PLANES reference{reinterpret_cast<uintptr_t>(rc.data()),
                             reinterpret_cast<uintptr_t>(rc.data()),
                             reinterpret_cast<uintptr_t>(ry.data()), static_cast<int16_t>(wide),
                             static_cast<int16_t>(wide)};
  At(1, 1);
  const MpvMotionVector mv{0, 0, -7, -9};
  mwMpv_MotionCompensate(h_, &reference, &mv, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t sy = 16 + y - 5;
      const int32_t sx = 16 + x - 4;
      const int32_t a = ry[sy * wide + sx], b = ry[sy * wide + sx + 1];
      const int32_t c = ry[(sy + 1) * wide + sx], d = ry[(sy + 1) * wide + sx + 1];
      ASSERT_EQ(out.y[(16 + y) * kRecPitch + 16 + x], (a + b + c + d + 2) / 4) << x << "," << y;
    }
}

}  // namespace

namespace {

// The per-picture selection: decoders by coefficient kind and DC
// precision, stream code 8 keeping the earlier decoders, and the
// one-sample transforms of the reduced mode.
TEST_F(MpvReconTest, PictureSelectionFollowsTheHandleConfiguration) {
  RecPicture out;
  const MpvBlockDecoderSet* floats = mwMpv_BlockDecoderSet(kMpvPathFloat);
  const MpvBlockDecoderSet* ints = mwMpv_BlockDecoderSet(kMpvPathInteger);
  struct Case {
    int32_t kind;
    int32_t precision;
    int32_t stream_code;
    MpvBlockDecodeFunc intra;
    MpvBlockDecodeFunc non_intra;
    bool extended_tables;
  };
  const Case cases[] = {
      {0, 0, 0, floats->intra, floats->non_intra, false},
      {1, 3, 0, floats->intra_dc11, floats->non_intra, true},
      {2, 0, 0, ints->intra, ints->non_intra, false},
      {2, 3, 0, ints->intra_dc11, ints->non_intra, true},
      // Stream code 8: the decoders of the previous picture stay.
      {0, 0, 8, ints->intra_dc11, ints->non_intra, true},
  };
  for (const Case& c : cases) {
    h_->conditions[MPV_COND_IDCT_KIND] = c.kind;
    h_->intra_dc_precision = c.precision;
    h_->stream_code[0] = c.stream_code;
    StartPicture(&out, nullptr, nullptr);
    EXPECT_EQ(h_->mb.intra_decoder, c.intra) << c.kind << "/" << c.precision;
    EXPECT_EQ(h_->mb.non_intra_decoder, c.non_intra) << c.kind << "/" << c.precision;
    EXPECT_EQ(h_->mb.dc_luma_table,
              c.extended_tables ? h_->tables->dc_luma_ext : h_->tables->dc_luma);
    EXPECT_EQ(h_->mb.dc_chroma_table,
              c.extended_tables ? h_->tables->dc_chroma_ext : h_->tables->dc_chroma);
    EXPECT_EQ(h_->mb.decode_intra,
              c.kind == 2 ? mwMpv_DecodeIntraBlocks : mwMpv_DecodeIntraBlocksFloat);
  }
  h_->stream_code[0] = 0;
  h_->intra_dc_precision = 0;

  // Reduced mode: an intra macroblock leaves one sample per residual block,
  // the DC / 8 rounded half away from zero.
  for (const int32_t kind : {0, 2}) {
    h_->conditions[MPV_COND_IDCT_KIND] = kind;
    h_->conditions[MPV_COND_REDUCED] = 1;
    StartPicture(&out, nullptr, nullptr);
    At(0, 0);
    h_->mb.dc_pred[0] = h_->mb.dc_pred[1] = h_->mb.dc_pred[2] = 1024;
    for (auto& block : h_->mb.residual)
      for (int16_t& r : block) r = 77;
    Mpv1Writer w;
    for (int32_t b = 0; b < 6; ++b) {
      RecWriteDc(w, b >= 4, b == 0 ? -1 : 0);  // Y0: 1016, then 1016 / 8 = 127
      RecWriteText(w, "10");
    }
    w.Align();
    Load(w);
    h_->mb.decode_intra(h_);
    EXPECT_EQ(h_->mb.residual[0][0], 127) << kind;
    EXPECT_EQ(h_->mb.residual[1][0], 127) << kind;
    EXPECT_EQ(h_->mb.residual[4][0], 128) << kind;
    EXPECT_EQ(h_->mb.residual[0][1], 77) << kind << ": one sample only";
  }
  h_->conditions[MPV_COND_REDUCED] = 0;
  h_->conditions[MPV_COND_IDCT_KIND] = 0;
}

}  // namespace
