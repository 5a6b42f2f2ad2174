#pragma once
// Complex fast Fourier transform of a power-of-two size, in the grouped
// layout that four-lane vector code works on: point k of a signal lies in
// group k / 4, a group being four real parts followed by four imaginary
// parts (8 floats, 32 bytes); n points take max(n, 4) / 4 groups.
//
//   forward (MW_DSP_FFT_FORWARD): X[k] = sum_j x[j] e^(-2 pi i j k / n)
//   inverse (MW_DSP_FFT_INVERSE): x[j] = sum_k X[k] e^(+2 pi i j k / n)
//
// Neither direction is scaled: a forward transform followed by an inverse
// one gives n times the signal. The twiddle factors come from the fast
// sine and cosine (dsp/mwdsp_math.h), so results match the exact transform
// to a relative error of about 1e-5.
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_DSP_FFT_FORWARD = -1;
inline constexpr int32_t MW_DSP_FFT_INVERSE = 1;
inline constexpr int32_t MW_DSP_FFT_MAX_POINTS = 1 << 16;

// Transforms the n points in `other` into `result`. Both buffers hold n
// points in the grouped layout and must not overlap; the passes alternate
// between them, so `other` is left undefined. n must be a power of two from
// 1 to MW_DSP_FFT_MAX_POINTS and direction one of the two above; otherwise
// (or with a null buffer) nothing is written.
void mwDspFft_Transform(float* result, float* other, int32_t n, int32_t direction);

// Where point k of a grouped signal keeps its real and imaginary parts.
inline constexpr int32_t mwDspFft_RealIndex(int32_t k) { return (k >> 2) * 8 + (k & 3); }
inline constexpr int32_t mwDspFft_ImagIndex(int32_t k) { return (k >> 2) * 8 + 4 + (k & 3); }
