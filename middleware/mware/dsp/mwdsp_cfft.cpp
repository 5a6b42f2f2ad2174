#include "middleware/mware/dsp/mwdsp_cfft.h"

#include <cstring>

#include "middleware/mware/dsp/mwdsp_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// x = a + b w and y = a - b w on four lanes (the same operations, in the
// same order, as the plain code: the same bits).
inline void CfftButterflyV(__m128 ar, __m128 ai, __m128 br, __m128 bi, __m128 wr, __m128 wi,
                           float* x, float* y) {
  const __m128 tr = _mm_sub_ps(_mm_mul_ps(br, wr), _mm_mul_ps(bi, wi));
  const __m128 ti = _mm_add_ps(_mm_mul_ps(br, wi), _mm_mul_ps(bi, wr));
  _mm_storeu_ps(x, _mm_add_ps(ar, tr));
  _mm_storeu_ps(x + 4, _mm_add_ps(ai, ti));
  _mm_storeu_ps(y, _mm_sub_ps(ar, tr));
  _mm_storeu_ps(y + 4, _mm_sub_ps(ai, ti));
}
#endif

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
#if defined(__SSE2__)
    const __m128 wr = _mm_set1_ps(w.re), wi = _mm_set1_ps(w.im);
    for (int32_t g = 0; g < sg; ++g) {
      const float* a = a0 + g * 8;
      const float* b = b0 + g * 8;
      CfftButterflyV(_mm_loadu_ps(a), _mm_loadu_ps(a + 4), _mm_loadu_ps(b), _mm_loadu_ps(b + 4), wr,
                     wi, lo + g * 8, hi + g * 8);
    }
#else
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
#endif
    const float re = w.re * step.re - w.im * step.im;
    w.im = w.re * step.im + w.im * step.re;
    w.re = re;
  }
}

inline CfftComplex CfftMul(CfftComplex a, CfftComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

#if !defined(__SSE2__)
// The butterflies of one output group pair: x = a + b w, y = a - b w per
// lane.
inline void CfftButterfly4(const float ar[4], const float ai[4], const float br[4],
                           const float bi[4], const float wr[4], const float wi[4], float* x,
                           float* y) {
  for (int32_t l = 0; l < 4; ++l) {
    const float tr = br[l] * wr[l] - bi[l] * wi[l];
    const float ti = br[l] * wi[l] + bi[l] * wr[l];
    x[l] = ar[l] + tr;
    x[l + 4] = ai[l] + ti;
    y[l] = ar[l] - tr;
    y[l + 4] = ai[l] - ti;
  }
}
#endif

// The pass of stride 2 (n >= 8): transform pairs p0, p0 + 1 share a group
// of input (a in lanes 0-1, b in lanes 2-3 of each) and one of output.
void CfftPassStride2(const float* from, float* to, int32_t n, float sign) {
  const int32_t m = n / 4;
  const float theta = kCfftPi / static_cast<float>(m);
  const CfftComplex step = {mwDsp_FastCos(theta), sign * mwDsp_FastSin(theta)};
  const CfftComplex step2 = CfftMul(step, step);
  CfftComplex w0 = {1.0f, 0.0f}, w1 = step;
  for (int32_t p0 = 0; p0 < m; p0 += 2) {
    const float* g0 = from + p0 * 8;
    const float* g1 = g0 + 8;
    float* x = to + (p0 / 2) * 8;
    float* y = to + (p0 / 2 + m / 2) * 8;
#if defined(__SSE2__)
    const __m128 r0 = _mm_loadu_ps(g0), i0 = _mm_loadu_ps(g0 + 4);
    const __m128 r1 = _mm_loadu_ps(g1), i1 = _mm_loadu_ps(g1 + 4);
    CfftButterflyV(_mm_movelh_ps(r0, r1), _mm_movelh_ps(i0, i1), _mm_movehl_ps(r1, r0),
                   _mm_movehl_ps(i1, i0), _mm_setr_ps(w0.re, w0.re, w1.re, w1.re),
                   _mm_setr_ps(w0.im, w0.im, w1.im, w1.im), x, y);
#else
    const float ar[4] = {g0[0], g0[1], g1[0], g1[1]}, ai[4] = {g0[4], g0[5], g1[4], g1[5]};
    const float br[4] = {g0[2], g0[3], g1[2], g1[3]}, bi[4] = {g0[6], g0[7], g1[6], g1[7]};
    const float wr[4] = {w0.re, w0.re, w1.re, w1.re}, wi[4] = {w0.im, w0.im, w1.im, w1.im};
    CfftButterfly4(ar, ai, br, bi, wr, wi, x, y);
#endif
    w0 = CfftMul(w0, step2);
    w1 = CfftMul(w1, step2);
  }
}

// The last pass (stride 1, n >= 8): four transforms at a time read the even
// and odd lanes of two groups.
void CfftPassStride1(const float* from, float* to, int32_t n, float sign) {
  const int32_t m = n / 2;
  const float theta = kCfftPi / static_cast<float>(m);
  const CfftComplex step = {mwDsp_FastCos(theta), sign * mwDsp_FastSin(theta)};
  CfftComplex w[4] = {{1.0f, 0.0f}, step, {}, {}};
  w[2] = CfftMul(w[1], step);
  w[3] = CfftMul(w[2], step);
  const CfftComplex step4 = CfftMul(w[3], step);
  for (int32_t p0 = 0; p0 < m; p0 += 4) {
    const float* g0 = from + (p0 / 2) * 8;
    const float* g1 = g0 + 8;
    float* x = to + (p0 / 4) * 8;
    float* y = to + ((p0 + m) / 4) * 8;
#if defined(__SSE2__)
    const __m128 r0 = _mm_loadu_ps(g0), i0 = _mm_loadu_ps(g0 + 4);
    const __m128 r1 = _mm_loadu_ps(g1), i1 = _mm_loadu_ps(g1 + 4);
    constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0), kOdd = _MM_SHUFFLE(3, 1, 3, 1);
    CfftButterflyV(_mm_shuffle_ps(r0, r1, kEven), _mm_shuffle_ps(i0, i1, kEven),
                   _mm_shuffle_ps(r0, r1, kOdd), _mm_shuffle_ps(i0, i1, kOdd),
                   _mm_setr_ps(w[0].re, w[1].re, w[2].re, w[3].re),
                   _mm_setr_ps(w[0].im, w[1].im, w[2].im, w[3].im), x, y);
#else
    const float ar[4] = {g0[0], g0[2], g1[0], g1[2]}, ai[4] = {g0[4], g0[6], g1[4], g1[6]};
    const float br[4] = {g0[1], g0[3], g1[1], g1[3]}, bi[4] = {g0[5], g0[7], g1[5], g1[7]};
    const float wr[4] = {w[0].re, w[1].re, w[2].re, w[3].re};
    const float wi[4] = {w[0].im, w[1].im, w[2].im, w[3].im};
    CfftButterfly4(ar, ai, br, bi, wr, wi, x, y);
#endif
    for (CfftComplex& v : w) v = CfftMul(v, step4);
  }
}

// One pass for any stride (used for small n).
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
    else if (n < 8)
      CfftPassPoints(from, to, n, s, sign);
    else if (s == 2)
      CfftPassStride2(from, to, n, sign);
    else
      CfftPassStride1(from, to, n, sign);
    from = to;
    to = (to == other) ? result : other;
  }
}
