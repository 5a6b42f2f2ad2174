#include "middleware/mware/dsp/mwdsp_fft.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

bool FftSizeIsUsable(int32_t n) { return n >= MW_DSP_FFT_MIN_SIZE && (n & (n - 1)) == 0; }

// In-place complex transform of m points (re, im pairs), already in
// bit-reversed order. sign -1: forward; +1: inverse (unscaled).
void FftComplexPass(const MwDspFft* fft, float* z, int32_t m, float sign) {
  const float* tw = fft->twiddles;
  // The first stage: twiddle 1.
  for (int32_t start = 0; start < m; start += 2) {
    float* a = z + 2 * start;
    const float br = a[2];
    const float bi = a[3];
    a[2] = a[0] - br;
    a[3] = a[1] - bi;
    a[0] += br;
    a[1] += bi;
  }
  for (int32_t half = 2, stride = m / 4; half < m; half *= 2, stride /= 2) {
    // Each twiddle once per stage, for every group it serves.
    for (int32_t j = 0; j < half; ++j) {
      const float wr = tw[2 * j * stride];
      const float wi = sign < 0 ? tw[2 * j * stride + 1] : -tw[2 * j * stride + 1];
      for (int32_t start = 0; start < m; start += 2 * half) {
        float* a = z + 2 * (start + j);
        float* b = a + 2 * half;
        const float br = b[0] * wr - b[1] * wi;
        const float bi = b[0] * wi + b[1] * wr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

void FftReorder(const MwDspFft* fft, float* z, int32_t m) {
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = fft->reversed[i];
    if (r > i) {
      std::swap(z[2 * i], z[2 * r]);
      std::swap(z[2 * i + 1], z[2 * r + 1]);
    }
  }
}

}  // namespace

int32_t mwDspFft_WorkBytes(int32_t n) {
  if (!FftSizeIsUsable(n)) return -1;
  const int32_t m = n / 2;
  // reversed (m ints), twiddles (m/2 pairs, at least one), split (n/4 + 1 pairs)
  const int32_t pairs = (m / 2 > 0 ? m / 2 : 1) + n / 4 + 1;
  return static_cast<int32_t>(sizeof(int32_t)) * m +
         static_cast<int32_t>(sizeof(float)) * 2 * pairs + 3;
}

int32_t mwDspFft_Init(MwDspFft* fft, int32_t n, void* work, int32_t work_bytes) {
  if (fft == nullptr || work == nullptr || !FftSizeIsUsable(n) ||
      work_bytes < mwDspFft_WorkBytes(n))
    return -1;
  const int32_t m = n / 2;
  auto* reversed = static_cast<int32_t*>(mwAlignPtr(work, 4));
  auto* twiddles = reinterpret_cast<float*>(reversed + m);
  float* split = twiddles + 2 * (m / 2 > 0 ? m / 2 : 1);
  int32_t bits = 0;
  while ((1 << bits) < m) ++bits;
  for (int32_t i = 0; i < m; ++i) {
    int32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reversed[i] = r;
  }
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  for (int32_t j = 0; j < (m / 2 > 0 ? m / 2 : 1); ++j) {
    twiddles[2 * j] = static_cast<float>(std::cos(kTwoPi * j / m));
    twiddles[2 * j + 1] = static_cast<float>(-std::sin(kTwoPi * j / m));
  }
  for (int32_t k = 0; k <= n / 4; ++k) {
    split[2 * k] = static_cast<float>(std::cos(kTwoPi * k / n));
    split[2 * k + 1] = static_cast<float>(-std::sin(kTwoPi * k / n));
  }
  fft->n = n;
  fft->reversed = reversed;
  fft->twiddles = twiddles;
  fft->split = split;
  return 0;
}

void mwDspFft_Forward(const MwDspFft* fft, const float* in, float* out) {
  const int32_t n = fft->n;
  const int32_t m = n / 2;
  // The even samples as real and the odd ones as imaginary parts of an
  // m-point transform, then split into the spectrum of the real signal.
  if (out != in) memcpy(out, in, sizeof(float) * static_cast<size_t>(n));
  FftReorder(fft, out, m);
  FftComplexPass(fft, out, m, -1.0f);
  const float r0 = out[0];
  const float i0 = out[1];
  out[0] = r0 + i0;
  out[1] = r0 - i0;
  // Bins k and m - k together: W^(m-k) = -conj(W^k).
  for (int32_t k = 1; k <= m / 2; ++k) {
    float* a = out + 2 * k;
    float* b = out + 2 * (m - k);
    const float wr = fft->split[2 * k];
    const float wi = fft->split[2 * k + 1];
    // even = (Z[k] + conj(Z[m-k])) / 2, odd = (Z[k] - conj(Z[m-k])) / 2i
    const float er = 0.5f * (a[0] + b[0]);
    const float ei = 0.5f * (a[1] - b[1]);
    const float or_ = 0.5f * (a[1] + b[1]);
    const float oi = -0.5f * (a[0] - b[0]);
    // X[k] = even + W^k odd and conj(X[m-k]) = even - W^k odd.
    const float tr = wr * or_ - wi * oi;
    const float ti = wr * oi + wi * or_;
    a[0] = er + tr;
    a[1] = ei + ti;
    if (b != a) {
      b[0] = er - tr;
      b[1] = -(ei - ti);
    }
  }
}

void mwDspFft_Inverse(const MwDspFft* fft, const float* in, float* out) {
  const int32_t n = fft->n;
  const int32_t m = n / 2;
  if (out != in) memcpy(out, in, sizeof(float) * static_cast<size_t>(n));
  const float x0 = out[0];
  const float xm = out[1];
  // Z[0] = even + i odd with even = (X0 + Xm) / 2, odd = (X0 - Xm) / 2.
  out[0] = 0.5f * (x0 + xm);
  out[1] = 0.5f * (x0 - xm);
  for (int32_t k = 1; k <= m / 2; ++k) {
    float* a = out + 2 * k;
    float* b = out + 2 * (m - k);
    const float wr = fft->split[2 * k];
    const float wi = -fft->split[2 * k + 1];  // W^-k
    // even = (X[k] + conj(X[m-k])) / 2, odd = (X[k] - conj(X[m-k])) W^-k / 2
    const float er = 0.5f * (a[0] + b[0]);
    const float ei = 0.5f * (a[1] - b[1]);
    const float dr = 0.5f * (a[0] - b[0]);
    const float di = 0.5f * (a[1] + b[1]);
    const float or_ = dr * wr - di * wi;
    const float oi = dr * wi + di * wr;
    // Z[k] = even + i odd; Z[m-k] = conj(even) + i conj(odd)
    a[0] = er - oi;
    a[1] = ei + or_;
    if (b != a) {
      b[0] = er + oi;
      b[1] = -ei + or_;
    }
  }
  FftReorder(fft, out, m);
  FftComplexPass(fft, out, m, 1.0f);
  const float scale = 1.0f / static_cast<float>(m);
  for (int32_t i = 0; i < n; ++i) out[i] *= scale;
}
