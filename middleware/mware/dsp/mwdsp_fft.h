#pragma once
// Real fast Fourier transform of a power-of-two size, forward and inverse,
// in single precision. The tables live in the caller's work (see
// mwDspFft_WorkBytes); a transform allocates nothing.
//
// Spectra are packed in n floats: out[0] = X[0] (real), out[1] = X[n/2]
// (real), then out[2k], out[2k+1] = the real and imaginary parts of X[k]
// for k = 1 .. n/2 - 1, with X[k] = sum of x[j] e^(-2 pi i j k / n).
// mwDspFft_Inverse undoes mwDspFft_Forward exactly (it divides by n).
//
// This is the precise transform (exact twiddle tables, round trips within
// about 4e-7): the pitch shifter's windows need it. The headphone
// surround's complex transform (mwdsp_cfft.h) builds its twiddles from the
// fast sine and cosine, as that core's results are defined by; routing
// this transform through it loses two orders of magnitude of precision, so
// the two stay apart.
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_DSP_FFT_MIN_SIZE = 4;

struct MwDspFft {
  int32_t n;
  const int32_t* reversed;  // bit-reversed order of the n/2-point transform
  const float* twiddles;    // e^(-2 pi i j / (n/2)), j < n/4, as re, im pairs
  const float* split;       // e^(-2 pi i k / n), k <= n/4, as re, im pairs
};

// Bytes of work for size n (the work aligned to 4), or -1 unless n is a
// power of two of at least MW_DSP_FFT_MIN_SIZE.
int32_t mwDspFft_WorkBytes(int32_t n);
// 0, or -1 for a bad size, a null work or a size below mwDspFft_WorkBytes.
int32_t mwDspFft_Init(MwDspFft* fft, int32_t n, void* work, int32_t work_bytes);
// n floats in, n floats of packed spectrum out (out may be in).
void mwDspFft_Forward(const MwDspFft* fft, const float* in, float* out);
// n floats of packed spectrum in, n samples out (out may be in).
void mwDspFft_Inverse(const MwDspFft* fft, const float* in, float* out);
