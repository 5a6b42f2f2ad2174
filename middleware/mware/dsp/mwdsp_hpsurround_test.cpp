#include "middleware/mware/dsp/mwdsp_hpsurround.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "middleware/mware/dsp/mwdsp_biquad.h"

namespace {

constexpr int32_t kHpsBlock = MW_DSP_HPSURROUND_BLOCK;
constexpr int32_t kHpsPoints = 256;
constexpr float kHpsRate = 48000.0f;

using HpsSignal = std::vector<std::vector<float>>;  // [channel][sample]

class HpSurroundTest : public ::testing::Test {
 protected:
  MwDspHpSurround* Make(int32_t channels, int32_t centre_direct = 0, int32_t keep_lfe = 0) {
    const MwDspHpSurroundConfig config = {channels, kHpsRate, centre_direct, keep_lfe};
    work_.assign(static_cast<size_t>(mwDspHpSurround_CalculateWorkSize(channels)), 0xA5);
    return mwDspHpSurround_Create(&config, work_.data(), static_cast<int32_t>(work_.size()));
  }

  // Runs whole blocks of the signal (count channels given) through the core.
  static HpsSignal Render(MwDspHpSurround* core, const HpsSignal& in, int32_t count) {
    const size_t length = in[0].size();
    HpsSignal out(2, std::vector<float>(length));
    for (size_t at = 0; at + kHpsBlock <= length; at += kHpsBlock) {
      std::vector<const float*> blocks;
      for (const auto& ch : in) blocks.push_back(ch.data() + at);
      float* outputs[2] = {out[0].data() + at, out[1].data() + at};
      EXPECT_EQ(mwDspHpSurround_Process(core, blocks.data(), count, outputs), kHpsBlock);
    }
    return out;
  }

  std::vector<uint8_t> work_;
};

// The time response behind an installed ear spectrum, by the inverse
// transform's definition in double precision.
std::vector<double> HpsResponse(const float* re, const float* im) {
  std::vector<double> h(kHpsPoints);
  for (int32_t t = 0; t < kHpsPoints; ++t) {
    double sum = 0.0, imag = 0.0;
    for (int32_t k = 0; k < kHpsPoints; ++k) {
      const double a = 2.0 * M_PI * ((t * k) % kHpsPoints) / kHpsPoints;
      sum += re[k] * std::cos(a) - im[k] * std::sin(a);
      imag += re[k] * std::sin(a) + im[k] * std::cos(a);
    }
    h[static_cast<size_t>(t)] = sum / kHpsPoints;
    EXPECT_NEAR(imag / kHpsPoints, 0.0, 1e-6) << t;  // a real response
  }
  return h;
}

TEST_F(HpSurroundTest, CreationRefusesBadConfigurationsAndShortWork) {
  EXPECT_EQ(mwDspHpSurround_CalculateWorkSize(0), -1);
  EXPECT_EQ(mwDspHpSurround_CalculateWorkSize(9), -1);
  // Histories of 128 floats per channel; never fewer than six (the
  // fold-down reads channels 0 to 5).
  EXPECT_EQ(mwDspHpSurround_CalculateWorkSize(8) - mwDspHpSurround_CalculateWorkSize(6), 2 * 512);
  EXPECT_EQ(mwDspHpSurround_CalculateWorkSize(2), mwDspHpSurround_CalculateWorkSize(6));
  ASSERT_NE(Make(6), nullptr);
  MwDspHpSurroundConfig config = {6, kHpsRate, 0, 0};
  const auto size = static_cast<int32_t>(work_.size());
  EXPECT_EQ(mwDspHpSurround_Create(nullptr, work_.data(), size), nullptr);
  EXPECT_EQ(mwDspHpSurround_Create(&config, nullptr, size), nullptr);
  EXPECT_EQ(mwDspHpSurround_Create(&config, work_.data(), size - 1), nullptr);
  for (const MwDspHpSurroundConfig bad :
       {MwDspHpSurroundConfig{0, kHpsRate, 0, 0}, MwDspHpSurroundConfig{9, kHpsRate, 0, 0},
        MwDspHpSurroundConfig{6, 0.0f, 0, 0}, MwDspHpSurroundConfig{6, NAN, 0, 0}})
    EXPECT_EQ(mwDspHpSurround_Create(&bad, work_.data(), size), nullptr);
  float l[kHpsBlock], r[kHpsBlock];
  float* outputs[2] = {l, r};
  const float* blocks[1] = {l};
  EXPECT_EQ(mwDspHpSurround_Process(nullptr, blocks, 1, outputs), 0);
}

TEST_F(HpSurroundTest, EarSpectraAreShortMirroredResponses) {
  for (int32_t channels : {6, 8}) {
    SCOPED_TRACE(channels);
    MwDspHpSurround* core = Make(channels);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(mwDspHpSurround_GetChannels(core), channels);
    const float* re = nullptr;
    const float* im = nullptr;
    EXPECT_EQ(mwDspHpSurround_GetEarSpectrum(core, 3, 0, &re, &im), -1);  // LFE: none
    EXPECT_EQ(mwDspHpSurround_GetEarSpectrum(core, channels, 0, &re, &im), -1);
    EXPECT_EQ(mwDspHpSurround_GetEarSpectrum(core, 0, 2, &re, &im), -1);
    std::vector<double> responses[8][2];
    for (int32_t c = 0; c < channels; ++c) {
      if (c == 3) continue;
      for (int32_t ear = 0; ear < 2; ++ear) {
        ASSERT_EQ(mwDspHpSurround_GetEarSpectrum(core, c, ear, &re, &im), 0);
        responses[c][ear] = HpsResponse(re, im);
        // At most 129 taps, so that the second half of the circular
        // convolution is the block's linear one.
        for (size_t t = kHpsBlock + 1; t < kHpsPoints; ++t)
          ASSERT_NEAR(responses[c][ear][t], 0.0, 1e-6) << c << " " << ear << " " << t;
      }
    }
    // A right speaker is its left partner mirrored; the centre is heard alike.
    for (int32_t c : {0, 4, 6}) {
      if (c >= channels) continue;
      for (size_t t = 0; t < kHpsPoints; ++t) {
        EXPECT_NEAR(responses[c][0][t], responses[c + 1][1][t], 1e-7);
        EXPECT_NEAR(responses[c][1][t], responses[c + 1][0][t], 1e-7);
      }
      // The near ear hears more, and no later, than the far one.
      double near = 0, far = 0;
      size_t near_first = kHpsPoints, far_first = kHpsPoints;
      for (size_t t = 0; t < kHpsPoints; ++t) {
        near += responses[c][0][t] * responses[c][0][t];
        far += responses[c][1][t] * responses[c][1][t];
        if (near_first == kHpsPoints && std::fabs(responses[c][0][t]) > 1e-3) near_first = t;
        if (far_first == kHpsPoints && std::fabs(responses[c][1][t]) > 1e-3) far_first = t;
      }
      EXPECT_GT(near, 1.5 * far) << c;
      EXPECT_LT(near_first + 5, far_first) << c;
    }
    for (size_t t = 0; t < kHpsPoints; ++t) EXPECT_EQ(responses[2][0][t], responses[2][1][t]);
  }
}

// The core against an independent computation in double precision: each
// spatialised channel convolved in time with its ear responses, doubled;
// plus, one block late, the fold-down
//   m = 0.5 ((R + 0.70710677 h + 0.70710677 SR + 0.5 BR)
//          + (L + 0.70710677 h + 0.70710677 SL + 0.5 BL))
// through the 200 Hz low-pass (direct form, the same design), and g, both
// at 0.70710677; h and g as the options pick them.
HpsSignal HpsReference(MwDspHpSurround* core, const HpsSignal& in, int32_t count,
                       int32_t centre_direct, int32_t keep_lfe) {
  const int32_t channels = mwDspHpSurround_GetChannels(core);
  const size_t length = in[0].size();
  auto x = [&](int32_t c, long t) -> double {
    if (c >= count || t < 0) return 0.0;
    return in[static_cast<size_t>(c)][static_cast<size_t>(t)];
  };
  HpsSignal out(2, std::vector<float>(length));
  float a[3], b[3];
  mwDspBiquad_DesignLowPass(kHpsRate, 200.0f, 1.0f, a, b);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  const double k = 0.70710677;
  for (int32_t ear = 0; ear < 2; ++ear) {
    std::vector<double> h[8];
    for (int32_t c = 0; c < channels; ++c) {
      if (c == 3) continue;
      const float* re = nullptr;
      const float* im = nullptr;
      EXPECT_EQ(mwDspHpSurround_GetEarSpectrum(core, c, ear, &re, &im), 0);
      h[c] = HpsResponse(re, im);
    }
    for (size_t t = 0; t < length; ++t) {
      double spatial = 0.0;
      for (int32_t c = 0; c < channels; ++c) {
        if (c == 3 || (c == 2 && centre_direct != 0)) continue;
        for (long j = 0; j <= kHpsBlock; ++j)
          spatial += h[c][static_cast<size_t>(j)] * x(c, static_cast<long>(t) - j);
      }
      out[static_cast<size_t>(ear)][t] = static_cast<float>(2.0 * spatial);
    }
  }
  // The common path, from the previous block.
  for (size_t t = 0; t < length; ++t) {
    const long p = static_cast<long>(t) - kHpsBlock;
    const double lfe = keep_lfe != 0 ? x(3, p) : 0.0;
    const double h = centre_direct != 0 ? lfe : x(2, p) + lfe;
    const double g = centre_direct != 0 ? x(2, p) : 0.0;
    double right = x(1, p) + k * h + k * x(5, p);
    double left = x(0, p) + k * h + k * x(4, p);
    if (channels > 6) {
      right += 0.5 * x(7, p);
      left += 0.5 * x(6, p);
    }
    const double m = 0.5 * (right + left);
    const double y = (b[0] * m + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2) / a[0];
    x2 = x1, x1 = m, y2 = y1, y1 = y;
    for (auto& ear : out) ear[t] = static_cast<float>(ear[t] + k * (y + g));
  }
  return out;
}

TEST_F(HpSurroundTest, MatchesAnIndependentTimeDomainRendering) {
  struct Case {
    int32_t channels, count, centre_direct, keep_lfe;
  };
  const Case cases[] = {
      {6, 6, 0, 0}, {6, 6, 1, 0}, {6, 6, 0, 1}, {6, 6, 1, 1},
      {8, 8, 0, 0}, {8, 8, 1, 1}, {8, 5, 0, 1},  // channels from 5 on silent
      {6, 2, 1, 1},                              // stereo only
  };
  std::mt19937 rng(211);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, count " << c.count << ", A "
                                    << c.centre_direct << ", B " << c.keep_lfe);
    MwDspHpSurround* core = Make(c.channels, c.centre_direct, c.keep_lfe);
    ASSERT_NE(core, nullptr);
    HpsSignal in(static_cast<size_t>(c.channels), std::vector<float>(4 * kHpsBlock));
    for (auto& ch : in)
      for (float& v : ch) v = u(rng);
    const HpsSignal got = Render(core, in, c.count);
    const HpsSignal want = HpsReference(core, in, c.count, c.centre_direct, c.keep_lfe);
    for (size_t ear = 0; ear < 2; ++ear)
      for (size_t t = 0; t < got[ear].size(); ++t)
        ASSERT_NEAR(got[ear][t], want[ear][t], 2e-4) << "ear " << ear << " sample " << t;
  }
}

TEST_F(HpSurroundTest, LowFrequencyChannelIsHeardOnlyWhenKept) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  HpsSignal in(6, std::vector<float>(3 * kHpsBlock));
  for (auto& ch : in)
    for (float& v : ch) v = u(rng);
  HpsSignal other = in;
  for (float& v : other[3]) v = u(rng);
  for (int32_t centre_direct : {0, 1}) {
    MwDspHpSurround* core = Make(6, centre_direct, 0);
    const HpsSignal a = Render(core, in, 6);
    mwDspHpSurround_Reset(core);
    EXPECT_EQ(Render(core, other, 6), a) << centre_direct;
    MwDspHpSurround* kept = Make(6, centre_direct, 1);
    EXPECT_NE(Render(kept, other, 6)[0], a[0]) << centre_direct;
  }
}

TEST_F(HpSurroundTest, DirectCentreReachesBothEarsAlikeOneBlockLate) {
  MwDspHpSurround* core = Make(6, 1, 0);
  ASSERT_NE(core, nullptr);
  HpsSignal in(6, std::vector<float>(3 * kHpsBlock, 0.0f));
  in[2][10] = 1.0f;
  const HpsSignal out = Render(core, in, 6);
  for (size_t t = 0; t < out[0].size(); ++t) {
    ASSERT_EQ(out[0][t], out[1][t]) << t;
    ASSERT_EQ(out[0][t], t == kHpsBlock + 10 ? 0.70710677f : 0.0f) << t;
  }
  // Spatialised instead, it is heard at once.
  MwDspHpSurround* spatial = Make(6, 0, 0);
  EXPECT_NEAR(Render(spatial, in, 6)[0][10], 0.70710678f, 1e-5);
}

TEST_F(HpSurroundTest, FrontImpulsesGiveMirroredEarsAndSixChannelsReadNoMore) {
  MwDspHpSurround* core = Make(6);
  ASSERT_NE(core, nullptr);
  HpsSignal ears[2];
  for (int32_t side = 0; side < 2; ++side) {
    mwDspHpSurround_Reset(core);
    HpsSignal in(6, std::vector<float>(2 * kHpsBlock, 0.0f));
    in[static_cast<size_t>(side)][20] = 1.0f;
    // Blocks for six channels only, asked for eight: the count is limited
    // to the core's (reading further would leave the pointer array).
    ears[side] = Render(core, in, 8);
  }
  EXPECT_NE(ears[0][0], ears[0][1]);
  EXPECT_EQ(ears[0][0], ears[1][1]);
  EXPECT_EQ(ears[0][1], ears[1][0]);
}

}  // namespace
