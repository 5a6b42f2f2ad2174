#include "middleware/mware/dsp/mwdsp_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

struct FftRig {
  MwDspFft fft{};
  std::vector<uint8_t> work;
  explicit FftRig(int32_t n) {
    const int32_t bytes = mwDspFft_WorkBytes(n);
    work.assign(static_cast<size_t>(bytes > 0 ? bytes : 0), 0);
    ok = mwDspFft_Init(&fft, n, work.data(), bytes) == 0;
  }
  bool ok = false;
};

TEST(MwDspFftTest, ForwardMatchesTheDefiningSumAndInverseRestoresTheSignal) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int32_t n : {4, 8, 16, 64, 512, 2048}) {
    SCOPED_TRACE(n);
    FftRig rig(n);
    ASSERT_TRUE(rig.ok);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = value(random);
    std::vector<float> spectrum(x.size());
    mwDspFft_Forward(&rig.fft, x.data(), spectrum.data());
    // Tolerance grows with the sum's length (float rounding of n terms).
    const double tolerance = 1e-5 * n;
    for (int32_t k = 0; k <= n / 2; ++k) {
      double re = 0.0, im = 0.0;
      for (int32_t j = 0; j < n; ++j) {
        const double a = -2.0 * std::numbers::pi * j * k / n;
        re += x[static_cast<size_t>(j)] * std::cos(a);
        im += x[static_cast<size_t>(j)] * std::sin(a);
      }
      double got_re, got_im = 0.0;
      if (k == 0) {
        got_re = spectrum[0];
      } else if (k == n / 2) {
        got_re = spectrum[1];
      } else {
        got_re = spectrum[static_cast<size_t>(2 * k)];
        got_im = spectrum[static_cast<size_t>(2 * k + 1)];
      }
      ASSERT_NEAR(got_re, re, tolerance) << "bin " << k;
      ASSERT_NEAR(got_im, k == 0 || k == n / 2 ? 0.0 : im, tolerance) << "bin " << k;
    }
    // In place back to the signal.
    mwDspFft_Inverse(&rig.fft, spectrum.data(), spectrum.data());
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(spectrum[i], x[i], 1e-5) << i;
  }
}

TEST(MwDspFftTest, SizesThatAreNoPowerOfTwoOrTooSmallAndShortWorkAreRefused) {
  for (int32_t n : {0, -8, 1, 2, 3, 1000, 2047}) EXPECT_EQ(mwDspFft_WorkBytes(n), -1) << n;
  MwDspFft fft{};
  std::vector<uint8_t> work(static_cast<size_t>(mwDspFft_WorkBytes(64)));
  EXPECT_EQ(mwDspFft_Init(&fft, 1000, work.data(), static_cast<int32_t>(work.size())), -1);
  EXPECT_EQ(mwDspFft_Init(&fft, 64, work.data(), static_cast<int32_t>(work.size()) - 1), -1);
  EXPECT_EQ(mwDspFft_Init(&fft, 64, nullptr, static_cast<int32_t>(work.size())), -1);
  EXPECT_EQ(mwDspFft_Init(&fft, 64, work.data(), static_cast<int32_t>(work.size())), 0);
}

}  // namespace
