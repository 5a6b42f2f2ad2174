#include "middleware/mware/dsp/mwdsp_vector.h"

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
