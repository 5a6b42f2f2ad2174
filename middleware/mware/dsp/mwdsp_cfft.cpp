#include "middleware/mware/dsp/mwdsp_cfft.h"

#include <cstring>

#include "middleware/mware/dsp/mwdsp_math.h"

// Radix-2 decimation in time, self-sorting (Stockham): pass j combines the
// transforms of length 2^(j-1) into ones of length 2^j, with s = n / 2^j
// of them interleaved at stride s. Sub-transform q's point p sits at
// q + s p, so no bit reversal is needed, and for s of 4 or more the s
// interleaved transforms run as whole four-lane groups.
//
// Pass j reads one buffer and writes the other; the last pass writes the
// result. The first pass (length 2, twiddle 1) reads and writes the same
// two positions of each pair, so when the pass count is even it runs in
// place in `other` and the rest ends in `result`.

namespace {

constexpr float kCfftPi = 3.14159265358979323846f;

struct CfftComplex {
  float re, im;
};

inline float& CfftRe(float* d, int32_t k) { return d[mwDspFft_RealIndex(k)]; }
inline float& CfftIm(float* d, int32_t k) { return d[mwDspFft_ImagIndex(k)]; }

// One pass for stride s >= 4: whole groups of four interleaved transforms.
void CfftPassGrouped(const float* from, float* to, int32_t n, int32_t s, float sign) {
  const int32_t m = n / (2 * s);  // half the sub-transform length
  const float theta = kCfftPi / static_cast<float>(m);
  const CfftComplex step = {mwDsp_FastCos(theta), sign * mwDsp_FastSin(theta)};
  CfftComplex w = {1.0f, 0.0f};
  const int32_t sg = s / 4;  // stride in groups
  for (int32_t p = 0; p < m; ++p) {
    const float* a0 = from + static_cast<ptrdiff_t>(sg) * (2 * p) * 8;
    const float* b0 = from + static_cast<ptrdiff_t>(sg) * (2 * p + 1) * 8;
    float* lo = to + static_cast<ptrdiff_t>(sg) * p * 8;
    float* hi = to + static_cast<ptrdiff_t>(sg) * (p + m) * 8;
    for (int32_t g = 0; g < sg; ++g) {
      const float* a = a0 + g * 8;
      const float* b = b0 + g * 8;
      float* x = lo + g * 8;
      float* y = hi + g * 8;
      for (int32_t l = 0; l < 4; ++l) {
        const float br = b[l] * w.re - b[l + 4] * w.im;
        const float bi = b[l] * w.im + b[l + 4] * w.re;
        const float ar = a[l];
        const float ai = a[l + 4];
        x[l] = ar + br;
        x[l + 4] = ai + bi;
        y[l] = ar - br;
        y[l + 4] = ai - bi;
      }
    }
    const float re = w.re * step.re - w.im * step.im;
    w.im = w.re * step.im + w.im * step.re;
    w.re = re;
  }
}

// One pass for any stride (used for strides 1 and 2, and for small n).
// from may equal to only when m is 1 (the length-2 pass).
void CfftPassPoints(float* from, float* to, int32_t n, int32_t s, float sign) {
  const int32_t m = n / (2 * s);
  const float theta = kCfftPi / static_cast<float>(m);
  const CfftComplex step = {mwDsp_FastCos(theta), sign * mwDsp_FastSin(theta)};
  CfftComplex w = {1.0f, 0.0f};
  for (int32_t p = 0; p < m; ++p) {
    for (int32_t q = 0; q < s; ++q) {
      const int32_t ia = q + s * (2 * p), ib = ia + s;
      const float ar = CfftRe(from, ia), ai = CfftIm(from, ia);
      const float xr = CfftRe(from, ib), xi = CfftIm(from, ib);
      const float br = xr * w.re - xi * w.im;
      const float bi = xr * w.im + xi * w.re;
      const int32_t ix = q + s * p, iy = ix + s * m;
      CfftRe(to, ix) = ar + br;
      CfftIm(to, ix) = ai + bi;
      CfftRe(to, iy) = ar - br;
      CfftIm(to, iy) = ai - bi;
    }
    if (m > 1) {
      const float re = w.re * step.re - w.im * step.im;
      w.im = w.re * step.im + w.im * step.re;
      w.re = re;
    }
  }
}

}  // namespace

void mwDspFft_Transform(float* result, float* other, int32_t n, int32_t direction) {
  if (result == nullptr || other == nullptr || n < 1 || n > MW_DSP_FFT_MAX_POINTS ||
      (n & (n - 1)) != 0 || (direction != MW_DSP_FFT_FORWARD && direction != MW_DSP_FFT_INVERSE))
    return;
  if (n == 1) {
    CfftRe(result, 0) = CfftRe(other, 0);
    CfftIm(result, 0) = CfftIm(other, 0);
    return;
  }
  int32_t passes = 0;
  while ((1 << passes) < n) ++passes;
  const auto sign = static_cast<float>(direction);
  float* from = other;
  float* to = (passes % 2 == 0) ? other : result;
  for (int32_t j = 1; j <= passes; ++j) {
    const int32_t s = n >> j;
    if (s >= 4)
      CfftPassGrouped(from, to, n, s, sign);
    else
      CfftPassPoints(from, to, n, s, sign);
    from = to;
    to = (to == other) ? result : other;
  }
}
