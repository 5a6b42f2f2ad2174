#pragma once
// Integer inverse DCT of the MPV decoder's integer path: a fixed-point
// row transform with pre-scaled coefficient sets (32-bit multiply-add,
// shift 12) and a column transform in tangent form (16-bit saturating
// arithmetic and multiply-high, shift 5). Input is natural (row-major)
// order, row r holding vertical frequency r; the output residuals are not
// clamped to a pixel range.
#include <cstdint>

// Transforms one block into residual (a separate buffer; coefficients are
// not changed). has_ac 0 takes the shortcut for a block holding its DC
// only: every residual is DC / 8 rounded half away from zero. Both buffers
// 16-byte aligned.
using MpvIntegerIdctFunc = void (*)(const int16_t coefficients[64], int16_t residual[64],
                                    int32_t has_ac);

// The SSE2 form (all eight columns at once); null on builds without SSE2.
MpvIntegerIdctFunc mwMpv_IdctSse2Routine();
void mwMpv_IdctSse2(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac);
// The MMX form with the SSE integer extensions (four columns per pass;
// empties the MMX state before it returns); null on builds without them.
MpvIntegerIdctFunc mwMpv_IdctMmxRoutine();
void mwMpv_IdctMmx(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac);
// The same arithmetic one value at a time, for processors without SSE2;
// both forms give the same bits for every input.
void mwMpv_IdctPortable(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac);

// Library start: picks the form by the processor probes (SSE2, else MMX
// with SSE, else portable).
void mwMpv_InitTransform();
// The form picked (the portable one before any library start).
MpvIntegerIdctFunc mwMpv_IntegerTransform();
