#include "middleware/mware/dsp/mwdsp_cfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using CfftPoints = std::vector<std::complex<double>>;

std::vector<float> CfftPack(const CfftPoints& x) {
  std::vector<float> d(static_cast<size_t>(std::max<size_t>(x.size(), 4) * 2), 0.0f);
  for (int32_t k = 0; k < static_cast<int32_t>(x.size()); ++k) {
    d[static_cast<size_t>(mwDspFft_RealIndex(k))] =
        static_cast<float>(x[static_cast<size_t>(k)].real());
    d[static_cast<size_t>(mwDspFft_ImagIndex(k))] =
        static_cast<float>(x[static_cast<size_t>(k)].imag());
  }
  return d;
}

CfftPoints CfftUnpack(const std::vector<float>& d, size_t n) {
  CfftPoints x(n);
  for (int32_t k = 0; k < static_cast<int32_t>(n); ++k)
    x[static_cast<size_t>(k)] = {d[static_cast<size_t>(mwDspFft_RealIndex(k))],
                                 d[static_cast<size_t>(mwDspFft_ImagIndex(k))]};
  return x;
}

// The transform by its definition, in double precision.
CfftPoints DirectDft(const CfftPoints& x, int32_t direction) {
  const size_t n = x.size();
  CfftPoints out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const double angle = 2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
      sum += x[j] * std::polar(1.0, direction * angle);
    }
    out[k] = sum;
  }
  return out;
}

double LargestMagnitude(const CfftPoints& x) {
  double m = 0.0;
  for (const auto& v : x) m = std::max(m, std::abs(v));
  return m;
}

TEST(ComplexFft, MatchesTheDirectTransformInBothDirections) {
  std::mt19937 rng(72);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}) {
    for (int32_t direction : {MW_DSP_FFT_FORWARD, MW_DSP_FFT_INVERSE}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " direction " << direction);
      CfftPoints x(static_cast<size_t>(n));
      for (auto& v : x) v = {u(rng), u(rng)};
      std::vector<float> other = CfftPack(x);
      std::vector<float> result(other.size(), 0.0f);
      mwDspFft_Transform(result.data(), other.data(), n, direction);
      const CfftPoints expected = DirectDft(x, direction);
      const CfftPoints got = CfftUnpack(result, static_cast<size_t>(n));
      const double scale = LargestMagnitude(expected);
      double worst = 0.0;
      for (size_t k = 0; k < got.size(); ++k)
        worst = std::max(worst, std::abs(got[k] - expected[k]));
      EXPECT_LE(worst, 4e-5 * scale) << "worst " << worst / scale;
    }
  }
}

TEST(ComplexFft, ForwardThenInverseGivesTheSignalTimesN) {
  constexpr int32_t n = 256;
  CfftPoints x(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& v : x) v = {u(rng), 0.0};
  std::vector<float> a = CfftPack(x), b(a.size());
  mwDspFft_Transform(b.data(), a.data(), n, MW_DSP_FFT_FORWARD);
  // A real signal has a conjugate-symmetric spectrum (points of about 10).
  const CfftPoints spectrum = CfftUnpack(b, n);
  for (size_t k = 1; k < n; ++k)
    EXPECT_NEAR(std::abs(spectrum[k] - std::conj(spectrum[n - k])), 0.0, 1e-3);
  mwDspFft_Transform(a.data(), b.data(), n, MW_DSP_FFT_INVERSE);
  const CfftPoints back = CfftUnpack(a, n);
  for (size_t k = 0; k < n; ++k) {
    EXPECT_NEAR(back[k].real(), n * x[k].real(), n * 4e-5) << k;
    EXPECT_NEAR(back[k].imag(), 0.0, n * 4e-5) << k;
  }
}

TEST(ComplexFft, RefusedArgumentsWriteNothing) {
  std::vector<float> other(64, 1.0f), result(64, -7.0f);
  const std::vector<float> untouched = result;
  mwDspFft_Transform(result.data(), other.data(), 12, MW_DSP_FFT_FORWARD);  // not a power of two
  mwDspFft_Transform(result.data(), other.data(), 0, MW_DSP_FFT_FORWARD);
  mwDspFft_Transform(result.data(), other.data(), 8, 0);  // no direction
  mwDspFft_Transform(result.data(), nullptr, 8, MW_DSP_FFT_FORWARD);
  mwDspFft_Transform(nullptr, other.data(), 8, MW_DSP_FFT_FORWARD);
  EXPECT_EQ(result, untouched);
}

}  // namespace
