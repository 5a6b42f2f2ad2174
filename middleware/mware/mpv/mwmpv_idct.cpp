#include "middleware/mware/mpv/mwmpv_idct.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// c(0) = 1 / (2 sqrt 2), c(k) = cos(k pi / 16) / 2.
constexpr double kMpvIdctScale[8] = {0.3535533905932738, 0.4903926402016152, 0.46193976625564337,
                                     0.4157348061512726, 0.3535533905932738, 0.2777851165098011,
                                     0.1913417161825449, 0.09754516100806414};

constexpr float kIdctSqrt2 = 1.41421354f;
constexpr float kIdct2613 = 2.61312604f;
constexpr float kIdct1082 = 1.08239222f;
constexpr float kIdct0765 = 0.765366852f;

struct IdctFactorTable {
  double values[64];
  IdctFactorTable() {
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) values[u * 8 + v] = kMpvIdctScale[u] * kMpvIdctScale[v];
  }
};
const IdctFactorTable kIdctFactorTable;

// The 1-D transform on four lanes at once; in[k] points at vector Vk.
// The operation order is fixed so that every build gives the same bits.
void IdctOneDimension(const float* const in[8], float out[8][4]) {
  for (int lane = 0; lane < 4; ++lane) {
    const float v0 = in[0][lane], v1 = in[1][lane], v2 = in[2][lane], v3 = in[3][lane];
    const float v4 = in[4][lane], v5 = in[5][lane], v6 = in[6][lane], v7 = in[7][lane];
    const float t10 = v0 + v4;
    const float t11 = v0 - v4;
    const float t13 = v2 + v6;
    const float t12 = (v2 - v6) * kIdctSqrt2 - t13;
    const float e0 = t10 + t13;
    const float e3 = t10 - t13;
    const float e1 = t11 + t12;
    const float e2 = t11 - t12;
    const float z13 = v5 + v3;
    const float z10 = v5 - v3;
    const float z11 = v1 + v7;
    const float z12 = v1 - v7;
    const float o7 = z11 + z13;
    const float t11b = (z11 - z13) * kIdctSqrt2;
    const float w = (z10 - z12) * kIdct0765;
    const float o6 = z12 * kIdct1082 - w - o7;
    const float o5 = t11b - o6;
    const float o4 = z10 * kIdct2613 - w - o5;
    out[0][lane] = e0 + o7;
    out[7][lane] = e0 - o7;
    out[1][lane] = e1 + o6;
    out[6][lane] = e1 - o6;
    out[2][lane] = e2 + o5;
    out[5][lane] = e2 - o5;
    out[3][lane] = e3 + o4;
    out[4][lane] = e3 - o4;
  }
}

// Round to nearest, ties to even, then saturate to 16 bits (NaN gives
// -32768, as the vector conversion does).
int16_t IdctSaturate(float value) {
  const float rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0f)) return -32768;
  if (rounded > 32767.0f) return 32767;
  return static_cast<int16_t>(rounded);
}

// Truncation to int32 that saturates instead of leaving the range.
int32_t IdctTruncate(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

#if defined(__SSE2__)
// The same transform four lanes per instruction.
struct IdctVectors {
  __m128 v[8];
};

IdctVectors IdctOneDimensionSse(const float* const in[8]) {
  const __m128 sqrt2 = _mm_set1_ps(kIdctSqrt2);
  const __m128 c2613 = _mm_set1_ps(kIdct2613);
  const __m128 c1082 = _mm_set1_ps(kIdct1082);
  const __m128 c0765 = _mm_set1_ps(kIdct0765);
  __m128 v[8];
  for (int k = 0; k < 8; ++k) v[k] = _mm_loadu_ps(in[k]);
  const __m128 t10 = _mm_add_ps(v[0], v[4]);
  const __m128 t11 = _mm_sub_ps(v[0], v[4]);
  const __m128 t13 = _mm_add_ps(v[2], v[6]);
  const __m128 t12 = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(v[2], v[6]), sqrt2), t13);
  const __m128 e0 = _mm_add_ps(t10, t13);
  const __m128 e3 = _mm_sub_ps(t10, t13);
  const __m128 e1 = _mm_add_ps(t11, t12);
  const __m128 e2 = _mm_sub_ps(t11, t12);
  const __m128 z13 = _mm_add_ps(v[5], v[3]);
  const __m128 z10 = _mm_sub_ps(v[5], v[3]);
  const __m128 z11 = _mm_add_ps(v[1], v[7]);
  const __m128 z12 = _mm_sub_ps(v[1], v[7]);
  const __m128 o7 = _mm_add_ps(z11, z13);
  const __m128 t11b = _mm_mul_ps(_mm_sub_ps(z11, z13), sqrt2);
  const __m128 w = _mm_mul_ps(_mm_sub_ps(z10, z12), c0765);
  const __m128 o6 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(z12, c1082), w), o7);
  const __m128 o5 = _mm_sub_ps(t11b, o6);
  const __m128 o4 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(z10, c2613), w), o5);
  IdctVectors out;
  out.v[0] = _mm_add_ps(e0, o7);
  out.v[7] = _mm_sub_ps(e0, o7);
  out.v[1] = _mm_add_ps(e1, o6);
  out.v[6] = _mm_sub_ps(e1, o6);
  out.v[2] = _mm_add_ps(e2, o5);
  out.v[5] = _mm_sub_ps(e2, o5);
  out.v[3] = _mm_add_ps(e3, o4);
  out.v[4] = _mm_sub_ps(e3, o4);
  return out;
}

void IdctBlockSse(const float* coefficients, int16_t* residual, float* scratch) {
  for (int half = 0; half < 2; ++half) {
    const float* in[8];
    for (int v = 0; v < 8; ++v) in[v] = coefficients + 32 * half + 4 * v;
    IdctVectors out = IdctOneDimensionSse(in);
    // Transposed stores: lane r of output x goes to row 4 * half + r.
    _MM_TRANSPOSE4_PS(out.v[0], out.v[1], out.v[2], out.v[3]);
    _MM_TRANSPOSE4_PS(out.v[4], out.v[5], out.v[6], out.v[7]);
    for (int r = 0; r < 4; ++r) {
      _mm_storeu_ps(scratch + (4 * half + r) * 8, out.v[r]);
      _mm_storeu_ps(scratch + (4 * half + r) * 8 + 4, out.v[4 + r]);
    }
  }
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  for (int half = 0; half < 2; ++half) {
    const float* in[8];
    for (int u = 0; u < 8; ++u) in[u] = scratch + u * 8 + 4 * half;
    const IdctVectors out = IdctOneDimensionSse(in);
    for (int y = 0; y < 8; ++y) {
      // Clamped first so that the conversion (nearest, ties to even) stays
      // in range; the pack keeps 16 bits.
      const __m128 clamped = _mm_min_ps(_mm_max_ps(out.v[y], low), high);
      const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(clamped), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(residual + y * 8 + 4 * half), words);
    }
  }
}
#endif

}  // namespace

void mwMpv_IdctBlock(const float coefficients[64], int16_t residual[64], float scratch[64]) {
#if defined(__SSE2__)
  IdctBlockSse(coefficients, residual, scratch);
#else
  mwMpv_IdctBlockScalar(coefficients, residual, scratch);
#endif
}

void mwMpv_IdctBlockScalar(const float coefficients[64], int16_t residual[64], float scratch[64]) {
  float out[8][4];
  // Rows: vector v of half h holds column v of rows 4h..4h+3; the outputs
  // are stored transposed so that the second pass reads whole rows.
  for (int half = 0; half < 2; ++half) {
    const float* in[8];
    for (int v = 0; v < 8; ++v) in[v] = coefficients + 32 * half + 4 * v;
    IdctOneDimension(in, out);
    for (int x = 0; x < 8; ++x)
      for (int lane = 0; lane < 4; ++lane) scratch[(4 * half + lane) * 8 + x] = out[x][lane];
  }
  // Columns: vector u holds columns 4c..4c+3 of scratch row u.
  for (int half = 0; half < 2; ++half) {
    const float* in[8];
    for (int u = 0; u < 8; ++u) in[u] = scratch + u * 8 + 4 * half;
    IdctOneDimension(in, out);
    for (int y = 0; y < 8; ++y)
      for (int lane = 0; lane < 4; ++lane)
        residual[y * 8 + 4 * half + lane] = IdctSaturate(out[y][lane]);
  }
}

namespace {

void IdctFillDc(const float* coefficients, int16_t* residual) {
  const float d = coefficients[0];
  const float biased = d >= 0.0f ? d + 0.5f : d - 0.5f;
  const auto sample = static_cast<int16_t>(static_cast<uint16_t>(IdctTruncate(biased)));
  for (int i = 0; i < 64; ++i) residual[i] = sample;
}

void IdctReducedBlock(const float* coefficients, int16_t* residual) {
  const double d = coefficients[0];
  int32_t r = 0;
  if (d > 0.0) r = IdctTruncate(d + 0.5);
  if (d < 0.0) r = IdctTruncate(d - 0.5);
  residual[0] = static_cast<int16_t>(static_cast<uint16_t>(r));
}

void IdctRunBlocks(MpvBlockContext* context, uint32_t pattern) {
  for (int b = 0; b < 6; ++b) {
    if ((pattern & (0x80000000u >> b)) == 0) continue;
    if (context->has_ac[b] == 0)
      IdctFillDc(context->coefficients[b], context->residual[b]);
    else
      mwMpv_IdctBlock(context->coefficients[b], context->residual[b], context->scratch);
  }
}

void IdctRunReduced(MpvBlockContext* context, uint32_t pattern) {
  for (int b = 0; b < 6; ++b)
    if ((pattern & (0x80000000u >> b)) != 0)
      IdctReducedBlock(context->coefficients[b], context->residual[b]);
}

}  // namespace

const double* mwMpv_IdctFactors() { return kIdctFactorTable.values; }

void mwMpv_BuildIdctTables(float out[64]) {
  for (int n = 0; n < 64; ++n)
    out[mwMpv_FloatPosition(n)] = static_cast<float>(kIdctFactorTable.values[n]);
}

void mwMpv_IdctMacroblockAll(MpvBlockContext* context) { IdctRunBlocks(context, 0xFFFFFFFFu); }
void mwMpv_IdctMacroblockCoded(MpvBlockContext* context) {
  IdctRunBlocks(context, context->pattern);
}
void mwMpv_IdctReducedAll(MpvBlockContext* context) { IdctRunReduced(context, 0xFFFFFFFFu); }
void mwMpv_IdctReducedCoded(MpvBlockContext* context) { IdctRunReduced(context, context->pattern); }
