// One-eighth-size decoding: the sample handlers against values worked out
// by hand on ramp pictures (whose half-sample averages are exact), and
// whole encoder streams against FFmpeg's full-size decode averaged over
// 8x8 blocks.
#include "middleware/mware/mpv/mwmpv_eighth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"
#include "middleware/mware/mpv/testsupport/mpvstream.h"
#include "tools/mpv1enc/mpv1decode.h"
#include "tools/mpv1enc/mpv1encode.h"

namespace {

// Reduced planes of a picture of 4 x 3 macroblocks: 8 x 6 luminance and
// 4 x 3 chrominance samples. Ramps: luminance 2x + 20y, Cb 3x + 30y,
// Cr 100 + x.
constexpr int32_t kEighthMbW = 4;
constexpr int32_t kEighthMbH = 3;
constexpr int32_t kEighthPitch = 128;

struct EighthPlanes {
  std::vector<uint8_t> y, cb, cr;
  explicit EighthPlanes(bool ramp)
      : y(kEighthPitch * 2 * kEighthMbH), cb(kEighthPitch * kEighthMbH), cr(cb.size()) {
    if (!ramp) return;
    for (int32_t j = 0; j < 2 * kEighthMbH; ++j)
      for (int32_t i = 0; i < 2 * kEighthMbW; ++i)
        y[j * kEighthPitch + i] = static_cast<uint8_t>(2 * i + 20 * j);
    for (int32_t j = 0; j < kEighthMbH; ++j)
      for (int32_t i = 0; i < kEighthMbW; ++i) {
        cb[j * kEighthPitch + i] = static_cast<uint8_t>(3 * i + 30 * j);
        cr[j * kEighthPitch + i] = static_cast<uint8_t>(100 + i);
      }
  }
  MPV_PLANES Planes() {
    return {reinterpret_cast<uintptr_t>(cb.data()), reinterpret_cast<uintptr_t>(cr.data()),
            reinterpret_cast<uintptr_t>(y.data()), static_cast<int16_t>(kEighthPitch),
            static_cast<int16_t>(kEighthPitch)};
  }
  // The six samples of macroblock (x, y): Y0, Y1, Y2, Y3, Cb, Cr.
  std::vector<int32_t> Samples(int32_t x, int32_t yy) const {
    const size_t l = static_cast<size_t>(2 * yy) * kEighthPitch + static_cast<size_t>(2 * x);
    const size_t c = static_cast<size_t>(yy) * kEighthPitch + static_cast<size_t>(x);
    return {y[l], y[l + 1], y[l + kEighthPitch], y[l + kEighthPitch + 1], cb[c], cr[c]};
  }
};

class MpvEighthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lib_.result(), 0);
    h_ = MPV_Create();
    ASSERT_NE(h_, nullptr);
    h_->conditions[MPV_COND_REDUCED] = 1;
    h_->attributes.mb_width = kEighthMbW;
    h_->attributes.mb_height = kEighthMbH;
    h_->attributes.picture_coding_type = 2;
  }
  void Start(EighthPlanes* forward, EighthPlanes* backward) {
    h_->frame.output = out_.Planes();
    h_->frame.forward = forward != nullptr ? forward->Planes() : MPV_PLANES{};
    h_->frame.backward = backward != nullptr ? backward->Planes() : MPV_PLANES{};
    mwMpv_SetCurrentPicture(h_);
    h_->mb.clamped_vectors = 0;
  }
  void At(int32_t column, int32_t row) {
    h_->mb.column = column;
    h_->mb.row = row;
    h_->mb_address = row * kEighthMbW + column;
  }
  void Residuals(const std::vector<int16_t>& values) {
    for (size_t b = 0; b < 6; ++b) h_->mb.residual[b][0] = values[b];
  }

  mpvtest::MpvLibraryScope lib_;
  MPV_HANDLE h_ = nullptr;
  EighthPlanes out_{false};
};

TEST_F(MpvEighthTest, IntraSamplesGoThroughTheClipTable) {
  struct Case {
    int32_t luma_offset;  // condition 5
    std::vector<int16_t> residuals;
    std::vector<int32_t> samples;
  };
  const Case cases[] = {
      {1, {16, 20, 235, 300, -500, 1000}, {0, 4, 219, 255, 0, 255}},
      {0, {16, 20, 235, 300, 128, -1}, {16, 20, 235, 255, 128, 0}},
      {0, {-32768, 32767, 0, 255, 700, -385}, {0, 255, 0, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    h_->conditions[MPV_COND_REDUCED_LUMA_OFFSET] = c.luma_offset;
    Start(nullptr, nullptr);
    At(2, 1);
    Residuals(c.residuals);
    mwMpv_ReconstructIntraEighth(h_);
    EXPECT_EQ(out_.Samples(2, 1), c.samples) << "condition 5 = " << c.luma_offset;
  }
}

// Vectors in full-size half-pel units, scaled by 8 with halves rounded away
// from zero; chrominance halves that again, truncating.
TEST_F(MpvEighthTest, PredictionScalesTheVectors) {
  EighthPlanes ref(true);
  struct Case {
    const char* name;
    int32_t x, y, h, v;
    std::vector<int32_t> samples;
    int32_t clamped;
  };
  const Case cases[] = {
      // hs = 2, vs = -2: luminance one sample right and up; chrominance
      // hc = 1, vc = -1: half a sample both ways, the 2x2 average of
      // Cb (1, 0), (2, 0), (1, 1), (2, 1).
      {"(+12, -12)", 1, 1, 12, -12, {26, 28, 46, 48, 20, 102}, 0},
      {"(+3, 0) rounds to nothing", 1, 1, 3, 0, {44, 46, 64, 66, 33, 101}, 0},
      {"(+4, 0) is half a sample", 1, 1, 4, 0, {45, 47, 65, 67, 33, 101}, 0},
      {"(-4, +4) rounds away from zero", 1, 1, -4, 4, {53, 55, 73, 75, 33, 101}, 0},
      {"(-100, 0) at column 1 is held at -32", 1, 1, -100, 0, {40, 42, 60, 62, 30, 100}, 1},
      {"(+64, +40) at the corner is held in both", 3, 2, 64, 40, {92, 94, 112, 114, 69, 103}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(&ref, nullptr);
    At(c.x, c.y);
    uint8_t samples[6];
    const MpvMotionVector motion{0, 0, c.h, c.v};
    const MPV_PLANES planes = ref.Planes();
    mwMpv_PredictSamples(h_, samples, &planes, &motion);
    EXPECT_EQ(std::vector<int32_t>(samples, samples + 6), c.samples);
    EXPECT_EQ(h_->mb.clamped_vectors, c.clamped);
  }
  EXPECT_EQ(mwMpv_ScaleEighthVector(-3), 0);
  EXPECT_EQ(mwMpv_ScaleEighthVector(-4), -1);
  EXPECT_EQ(mwMpv_ScaleEighthVector(12), 2);
}

// Prediction plus residual for the coded blocks only, clamped whatever the
// residual; bidirectional macroblocks average first.
TEST_F(MpvEighthTest, PredictedMacroblocksAddTheirCodedResiduals) {
  EighthPlanes forward(true);
  EighthPlanes backward(true);
  for (uint8_t& v : backward.y) v = static_cast<uint8_t>(v + 7);
  Start(&forward, &backward);
  At(1, 1);
  h_->mb.motion[kMpvForward] = MpvMotionVector{0, 0, 0, 0};
  h_->mb.motion[kMpvBackward] = MpvMotionVector{0, 0, 0, 0};
  // Y0, Y2 and Cr coded (bits 29, 27, 24).
  h_->mb.pattern = (1u << 29) | (1u << 27) | (1u << 24);
  Residuals({3000, 50, -3000, 50, 50, -10});
  mwMpv_PredictForwardEighth(h_);
  EXPECT_EQ(out_.Samples(1, 1), (std::vector<int32_t>{255, 46, 0, 66, 33, 91}));

  h_->mb.pattern = 0;
  mwMpv_PredictBidirectionalEighth(h_);
  // Luminance (p + p + 7 + 1) >> 1 = p + 4; chrominance the same in both.
  EXPECT_EQ(out_.Samples(1, 1), (std::vector<int32_t>{48, 50, 68, 70, 33, 101}));
  mwMpv_PredictBackwardEighth(h_);
  EXPECT_EQ(out_.Samples(1, 1), (std::vector<int32_t>{51, 53, 71, 73, 33, 101}));

  // Skipped macroblocks 4 and 5 (the current one is 6) copy the forward
  // reference and leave the position at the current macroblock.
  At(2, 1);
  mwMpv_SkipMacroblocksEighth(h_, 3);
  EXPECT_EQ(out_.Samples(0, 1), forward.Samples(0, 1));
  EXPECT_EQ(out_.Samples(1, 1), forward.Samples(1, 1));
  EXPECT_EQ(h_->mb_address, 6);
  EXPECT_EQ(h_->mb.column, 2);
  EXPECT_EQ(h_->mb.row, 1);
}

double EighthPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// Means of the 8x8 blocks of a full-size plane (width x height), cropped
// to the reduced size.
std::vector<uint8_t> EighthBlockMeans(const std::vector<uint8_t>& plane, int32_t width,
                                      int32_t height, int32_t out_w, int32_t out_h) {
  std::vector<uint8_t> out(static_cast<size_t>(out_w) * out_h);
  for (int32_t by = 0; by < out_h; ++by)
    for (int32_t bx = 0; bx < out_w; ++bx) {
      int32_t sum = 0;
      int32_t n = 0;
      for (int32_t y = 8 * by; y < 8 * by + 8 && y < height; ++y)
        for (int32_t x = 8 * bx; x < 8 * bx + 8 && x < width; ++x) {
          sum += plane[static_cast<size_t>(y) * width + x];
          ++n;
        }
      out[static_cast<size_t>(by) * out_w + bx] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  return out;
}

// Slopes without wrap-around edges that move a few pixels per picture:
// motion the encoder finds and a reduced picture can follow.
void EighthPaintMovingSlopes(uint8_t* const planes[3], const int pitches[3], int width, int height,
                             int n) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int u = x + 3 * n;
      const int wave = u % 64 < 32 ? u % 64 : 64 - u % 64;
      planes[0][y * pitches[0] + x] = static_cast<uint8_t>(40 + 4 * wave + y / 2);
    }
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      planes[1][y * pitches[1] + x] = static_cast<uint8_t>(90 + x + n);
      planes[2][y * pitches[2] + x] = static_cast<uint8_t>(160 - y - n);
    }
}

// Whole streams: each reduced sample is close to the mean of its block in
// FFmpeg's full-size picture (exactly the DC in intra blocks, a drifting
// prediction in the others), on both transform paths and any number of
// threads with the same bits.
TEST(MpvEighthStream, PicturesFollowFfmpegsDecodeAtOneEighth) {
  Mpv1Enc::Mpv1EncodeSettings settings{176, 144, 12, 25, 1, 6, 2, 150};
  settings.painter = EighthPaintMovingSlopes;
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1(settings);
  ASSERT_FALSE(stream.bytes.empty());
  const std::vector<Mpv1Enc::Mpv1Frame> reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(stream.bytes);
  ASSERT_EQ(reference.size(), 12u);
  std::vector<mpvtest::DecodedPicture> first;
  for (const auto& [kind, mask] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 0xFF}}) {
    SCOPED_TRACE(testing::Message() << "transform " << kind << " mask " << mask);
    mpvtest::StreamDecoder decoder(mask, kind);
    MPV_SetCond(decoder.handle(), MPV_COND_REDUCED, 1);
    const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(stream.bytes);
    ASSERT_EQ(pictures.size(), reference.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const mpvtest::DecodedPicture& p = pictures[i];
      ASSERT_EQ(p.width, 22);
      ASSERT_EQ(p.height, 18);
      EXPECT_EQ(p.errors_detected, 0);
      const double floor = p.coding_type == 1 ? 45.0 : 30.0;
      EXPECT_GE(EighthPsnr(p.y, EighthBlockMeans(reference[i].y, 176, 144, 22, 18)), floor);
      EXPECT_GE(EighthPsnr(p.cb, EighthBlockMeans(reference[i].cb, 88, 72, 11, 9)), floor);
      EXPECT_GE(EighthPsnr(p.cr, EighthBlockMeans(reference[i].cr, 88, 72, 11, 9)), floor);
    }
    if (kind == 0 && mask == 0) first = pictures;
    if (mask != 0) {
      for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].y, first[i].y) << i;
    }
  }
}

}  // namespace
