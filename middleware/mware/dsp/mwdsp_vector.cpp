#include "middleware/mware/dsp/mwdsp_vector.h"

#include <cmath>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_math.h"

void mwDsp_CopyFloats(float* out, const float* in, int32_t n) {
  if (n > 0) memmove(out, in, static_cast<size_t>(n) * sizeof(float));
}

void mwDsp_CopyTail(float* out, const float* in, int32_t n) { mwDsp_CopyFloats(out, in, n); }

void mwDsp_ZeroFloats(float* out, int32_t n) {
  if (n > 0) memset(out, 0, static_cast<size_t>(n) * sizeof(float));
}

void mwDsp_AddTail(float* out, const float* in, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] += in[i];
}

void mwDsp_MulAddTail(float* out, const float* in, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) out[i] += in[i] * g;
}

void mwDsp_ScaleTail(float* out, const float* in, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) out[i] = in[i] * g;
}

void mwDsp_Scale(float* out, const float* in, int32_t n, float g) {
  mwDsp_ScaleTail(out, in, mwDsp_RoundUp16(n), g);
}

void mwDsp_ScaleRamp(float* out, const float* in, int32_t n, float g0, float g1) {
  if (n <= 0) return;
  const float step = (g1 - g0) / static_cast<float>(n);
  float g = g0;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = in[i] * g;
    g += step;
  }
}

void mwDsp_SumDifference(float* out0, float* out1, const float* a, const float* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const float x = a[i];
    const float y = b[i];
    out0[i] = x + y;
    out1[i] = x - y;
  }
}

void mwDsp_HalfSumDifference(float* out0, float* out1, const float* a, const float* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const float x = a[i];
    const float y = b[i];
    out0[i] = (x + y) * 0.5f;
    out1[i] = (x - y) * 0.5f;
  }
}

void mwMxr_VectorAdd(float* destination, const float* source, int32_t n) {
  mwDsp_AddTail(destination, source, mwDsp_RoundUp16(n));
}

void mwMxr_VectorMulAdd(float* destination, const float* source, int32_t n, float gain) {
  mwDsp_MulAddTail(destination, source, mwDsp_RoundUp16(n), gain);
}

void mwMxr_RampMulAdd(float* destination, const float* source, int32_t n, float g0, float g1) {
  if (n <= 0) return;
  const float step = (g1 - g0) / static_cast<float>(n);
  float g = g0;
  for (int32_t i = 0; i < n; ++i) {
    destination[i] += source[i] * g;
    g += step;
  }
}

void mwMxr_VectorRampMulAdd(float* destination, const float* source, int32_t n, float g0,
                            float g1) {
  if (n <= 0) return;
  const int32_t whole = mwDsp_RoundUp16(n);
  const float step = (g1 - g0) / static_cast<float>(n);
  float g = g0;
  for (int32_t i = 0; i < whole; ++i) {
    destination[i] += source[i] * g;
    g += step;
  }
}

float mwMxr_BlockPeak(int32_t n, const float* block) {
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(block[i]));
  return peak;
}

float mwMxr_BlockSumSquares(int32_t n, const float* block) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += block[i] * block[i];
  return sum;
}
