#pragma once
// Float-array helpers of the audio renderer.
//
// The vector forms work on whole groups of 16 floats: they round n up to a
// multiple of 16, so their buffers must hold whole groups. The tail forms
// process exactly n floats and finish what the vector forms leave. The
// renderer's mixing helpers (mwMxr_VectorAdd and the like) are in
// aura/mwaura_engine.h.
#include "middleware/mware/base/mw_types.h"

// out = in (n floats; the buffers may overlap).
void mwDsp_CopyFloats(float* out, const float* in, int32_t n);
void mwDsp_CopyTail(float* out, const float* in, int32_t n);
// out = 0.
void mwDsp_ZeroFloats(float* out, int32_t n);
// out += in.
void mwDsp_AddTail(float* out, const float* in, int32_t n);
// out += in * g.
void mwDsp_MulAddTail(float* out, const float* in, int32_t n, float g);
// out = in * g.
void mwDsp_ScaleTail(float* out, const float* in, int32_t n, float g);
// out = in * g over n rounded up to a multiple of 16.
void mwDsp_Scale(float* out, const float* in, int32_t n, float g);
// out[i] = in[i] * (g0 + i * (g1 - g0) / n).
void mwDsp_ScaleRamp(float* out, const float* in, int32_t n, float g0, float g1);
// Sum and difference of two channels: out0 = a + b, out1 = a - b (the
// outputs may be the inputs).
void mwDsp_SumDifference(float* out0, float* out1, const float* a, const float* b, int32_t n);
// out0 = (a + b) / 2, out1 = (a - b) / 2.
void mwDsp_HalfSumDifference(float* out0, float* out1, const float* a, const float* b, int32_t n);
