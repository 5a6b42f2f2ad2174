#pragma once
// Floating-point inverse DCT of the MPV decoder (scaled AAN form, single
// precision). The block decoders store each dequantised coefficient already
// multiplied by its factor (mwMpv_IdctFactors) at the position
// mwMpv_FloatPosition gives, so the transform needs no further scaling.
#include <cstdint>

// Position of the coefficient of row u and column v (natural index
// u * 8 + v) in the floating-point layout: 32 * (u / 4) + 4 * v + u % 4.
constexpr int32_t mwMpv_FloatPosition(int32_t natural) {
  const int32_t u = natural / 8;
  const int32_t v = natural % 8;
  return 32 * (u / 4) + 4 * v + u % 4;
}

// The scale of each coefficient, c(u) x c(v), in double precision and
// natural order.
const double* mwMpv_IdctFactors();
// Writes the single-precision factors in the floating-point layout.
void mwMpv_BuildIdctTables(float out[64]);

// The blocks of one macroblock and where their residuals go.
struct MpvBlockContext {
  uint8_t has_ac[6];  // 0: the block holds its DC only (Y0, Y1, Y2, Y3, Cb, Cr)
  alignas(16) float coefficients[6][64];
  int16_t* residual[6];  // 64 samples each, row-major
  uint32_t pattern;      // bit 31 Y0, bit 30 Y1, ... bit 26 Cr
  alignas(16) float scratch[64];
};

// Full transform of one block; every output is rounded to nearest (ties to
// even) and saturated to 16 bits.
void mwMpv_IdctBlock(const float coefficients[64], int16_t residual[64], float scratch[64]);
// The same transform one lane at a time (the form used where the vector
// instructions are missing); both give the same bits.
void mwMpv_IdctBlockScalar(const float coefficients[64], int16_t residual[64], float scratch[64]);
// Transforms every block (pattern -1) or the blocks of the context's
// pattern; a DC-only block is filled with its rounded DC.
void mwMpv_IdctMacroblockAll(MpvBlockContext* context);
void mwMpv_IdctMacroblockCoded(MpvBlockContext* context);
// One-eighth-size variants: the first sample of each residual receives the
// DC rounded half away from zero.
void mwMpv_IdctReducedAll(MpvBlockContext* context);
void mwMpv_IdctReducedCoded(MpvBlockContext* context);
