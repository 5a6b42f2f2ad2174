// Integer inverse DCT of the MPV decoder. The portable form states the
// arithmetic; the SSE2 form performs exactly the same operations (32-bit
// wrapping multiply-adds in the rows, 16-bit saturating steps in the
// columns), so both give the same bits for every input, saturating
// extremes included.
#include "middleware/mware/mpv/mwmpv_idctint.h"

#include <atomic>

#include "middleware/mware/base/mw_mpvsys.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__MMX__) && defined(__SSE__)
#include <mmintrin.h>
#include <xmmintrin.h>
#endif

namespace {

// Row coefficient sets c4, c2, c6, c1, c3, c5, c7: 16384 * sqrt(2) *
// cos(k pi / 16) (c4 = 16384), scaled for the row pair.
constexpr int32_t kIdctIntRowSets[4][7] = {
    {16384, 21407, 8867, 22725, 19266, 12873, 4520},   // rows 0 and 4
    {22725, 29692, 12299, 31521, 26722, 17855, 6270},  // rows 1 and 7
    {21407, 27969, 11585, 29692, 25172, 16819, 5906},  // rows 2 and 6
    {19266, 25172, 10426, 26722, 22654, 15137, 5315},  // rows 3 and 5
};
constexpr int32_t kIdctIntRowSetOf[8] = {0, 1, 2, 3, 0, 3, 2, 1};
constexpr int32_t kIdctIntRowRound = 2048;

// Column constants for the multiply-high (product >> 16).
constexpr int16_t kIdctIntT1 = 13036;   // tan(pi / 16)
constexpr int16_t kIdctIntT2 = 27146;   // tan(2 pi / 16)
constexpr int16_t kIdctIntT3 = -21746;  // tan(3 pi / 16) - 1
constexpr int16_t kIdctIntC4 = -19195;  // cos(pi / 4) - 1

inline int16_t IdctIntDc(int32_t d) {
  return static_cast<int16_t>(d >= 0 ? (d + 4) >> 3 : -((4 - d) >> 3));
}

inline int16_t IdctIntSat(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline int16_t IdctIntAdd(int32_t a, int32_t b) { return IdctIntSat(a + b); }
inline int16_t IdctIntSub(int32_t a, int32_t b) { return IdctIntSat(a - b); }
inline int16_t IdctIntMulHigh(int32_t a, int16_t c) { return static_cast<int16_t>((a * c) >> 16); }
// A 32-bit sum as the vector adds leave it: wrapped.
inline int32_t IdctIntWrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::atomic<MpvIntegerIdctFunc> g_idctint_selected{mwMpv_IdctPortable};

#if defined(__SSE2__)
// Multiply-add tables per row set: pairs (x0, x4), (x2, x6), (x1, x5),
// (x3, x7), each giving the four a or b sums of that pair.
struct IdctIntRowTable {
  alignas(16) int16_t a04[8];
  alignas(16) int16_t a26[8];
  alignas(16) int16_t b15[8];
  alignas(16) int16_t b37[8];
};

struct IdctIntRowTables {
  IdctIntRowTable sets[4];
  IdctIntRowTables() : sets{} {
    for (int s = 0; s < 4; ++s) {
      const auto c = [&](int k) { return static_cast<int16_t>(kIdctIntRowSets[s][k]); };
      const auto n = [&](int k) { return static_cast<int16_t>(-kIdctIntRowSets[s][k]); };
      const int16_t c4 = c(0), c2 = c(1), c6 = c(2), c1 = c(3), c3 = c(4), c5 = c(5), c7 = c(6);
      const int16_t m4 = n(0), m2 = n(1), m6 = n(2), m1 = n(3), m5 = n(5), m7 = n(6);
      const int16_t a04[8] = {c4, c4, c4, m4, c4, m4, c4, c4};
      const int16_t a26[8] = {c2, c6, c6, m2, m6, c2, m2, m6};
      const int16_t b15[8] = {c1, c5, c3, m1, c5, c7, c7, c3};
      const int16_t b37[8] = {c3, c7, m7, m5, m1, c3, m5, m1};
      for (int i = 0; i < 8; ++i) {
        sets[s].a04[i] = a04[i];
        sets[s].a26[i] = a26[i];
        sets[s].b15[i] = b15[i];
        sets[s].b37[i] = b37[i];
      }
    }
  }
};
const IdctIntRowTables kIdctIntRowTables;

inline __m128i IdctIntRowSse2(__m128i x, const IdctIntRowTable& t) {
  // Words x0 x4 x1 x5 x2 x6 x3 x7: one pair per 32-bit lane.
  const __m128i pairs = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
  const __m128i p04 = _mm_shuffle_epi32(pairs, 0x00);
  const __m128i p15 = _mm_shuffle_epi32(pairs, 0x55);
  const __m128i p26 = _mm_shuffle_epi32(pairs, 0xAA);
  const __m128i p37 = _mm_shuffle_epi32(pairs, 0xFF);
  const auto load = [](const int16_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i a = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(p04, load(t.a04)), _mm_madd_epi16(p26, load(t.a26))),
      _mm_set1_epi32(kIdctIntRowRound));
  const __m128i b =
      _mm_add_epi32(_mm_madd_epi16(p15, load(t.b15)), _mm_madd_epi16(p37, load(t.b37)));
  const __m128i front = _mm_srai_epi32(_mm_add_epi32(a, b), 12);  // y0 y1 y2 y3
  const __m128i back = _mm_srai_epi32(_mm_sub_epi32(a, b), 12);   // y7 y6 y5 y4
  return _mm_packs_epi32(front, _mm_shuffle_epi32(back, 0x1B));
}
#endif

}  // namespace

void mwMpv_IdctPortable(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac) {
  if (has_ac == 0) {
    const int16_t v = IdctIntDc(coefficients[0]);
    for (int i = 0; i < 64; ++i) residual[i] = v;
    return;
  }
  int16_t rows[64];
  for (int r = 0; r < 8; ++r) {
    const int32_t* set = kIdctIntRowSets[kIdctIntRowSetOf[r]];
    const int64_t c4 = set[0], c2 = set[1], c6 = set[2], c1 = set[3], c3 = set[4], c5 = set[5],
                  c7 = set[6];
    const int16_t* x = coefficients + 8 * r;
    const int64_t a[4] = {
        c4 * x[0] + c2 * x[2] + c4 * x[4] + c6 * x[6] + kIdctIntRowRound,
        c4 * x[0] + c6 * x[2] - c4 * x[4] - c2 * x[6] + kIdctIntRowRound,
        c4 * x[0] - c6 * x[2] - c4 * x[4] + c2 * x[6] + kIdctIntRowRound,
        c4 * x[0] - c2 * x[2] + c4 * x[4] - c6 * x[6] + kIdctIntRowRound,
    };
    const int64_t b[4] = {
        c1 * x[1] + c3 * x[3] + c5 * x[5] + c7 * x[7],
        c3 * x[1] - c7 * x[3] - c1 * x[5] - c5 * x[7],
        c5 * x[1] - c1 * x[3] + c7 * x[5] + c3 * x[7],
        c7 * x[1] - c5 * x[3] + c3 * x[5] - c1 * x[7],
    };
    for (int k = 0; k < 4; ++k) {
      rows[8 * r + k] = IdctIntSat(IdctIntWrap(a[k] + b[k]) >> 12);
      rows[8 * r + 7 - k] = IdctIntSat(IdctIntWrap(a[k] - b[k]) >> 12);
    }
  }
  for (int col = 0; col < 8; ++col) {
    int32_t y[8];
    for (int r = 0; r < 8; ++r) y[r] = rows[8 * r + col];
    const int16_t u = IdctIntAdd(y[3], IdctIntAdd(y[5], IdctIntMulHigh(y[5], kIdctIntT3)));
    const int16_t v = IdctIntSub(y[5], IdctIntAdd(y[3], IdctIntMulHigh(y[3], kIdctIntT3)));
    const int16_t w = IdctIntAdd(y[1], IdctIntMulHigh(y[7], kIdctIntT1));
    const int16_t z = IdctIntSub(IdctIntMulHigh(y[1], kIdctIntT1), y[7]);
    const int16_t b0 = IdctIntAdd(IdctIntAdd(w, u), 1);
    const int16_t s = IdctIntSub(w, u);
    const int16_t b3 = IdctIntAdd(z, v);
    const int16_t d = IdctIntAdd(IdctIntSub(z, v), 1);
    const int16_t sd = IdctIntAdd(s, d);
    const int16_t dd = IdctIntSub(s, d);
    const auto b1 = static_cast<int16_t>(IdctIntAdd(sd, IdctIntMulHigh(sd, kIdctIntC4)) | 1);
    const auto b2 = static_cast<int16_t>(IdctIntAdd(dd, IdctIntMulHigh(dd, kIdctIntC4)) | 1);
    const int16_t e0 = IdctIntAdd(y[0], y[4]);
    const int16_t e1 = IdctIntSub(y[0], y[4]);
    const int16_t f0 = IdctIntAdd(y[2], IdctIntMulHigh(y[6], kIdctIntT2));
    const int16_t f1 = IdctIntSub(IdctIntMulHigh(y[2], kIdctIntT2), y[6]);
    const int16_t a0 = IdctIntAdd(IdctIntAdd(e0, f0), 16);
    const int16_t a1 = IdctIntAdd(IdctIntAdd(e1, f1), 16);
    const int16_t a2 = IdctIntAdd(IdctIntSub(e1, f1), 15);
    const int16_t a3 = IdctIntAdd(IdctIntSub(e0, f0), 15);
    const int16_t out[8] = {
        static_cast<int16_t>(IdctIntAdd(a0, b0) >> 5),
        static_cast<int16_t>(IdctIntAdd(a1, b1) >> 5),
        static_cast<int16_t>(IdctIntAdd(a2, b2) >> 5),
        static_cast<int16_t>(IdctIntAdd(a3, b3) >> 5),
        static_cast<int16_t>(IdctIntSub(a3, b3) >> 5),
        static_cast<int16_t>(IdctIntSub(a2, b2) >> 5),
        static_cast<int16_t>(IdctIntSub(a1, b1) >> 5),
        static_cast<int16_t>(IdctIntSub(a0, b0) >> 5),
    };
    for (int r = 0; r < 8; ++r) residual[8 * r + col] = out[r];
  }
}

#if defined(__SSE2__)
void mwMpv_IdctSse2(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac) {
  auto* out = reinterpret_cast<__m128i*>(residual);
  if (has_ac == 0) {
    const __m128i v = _mm_set1_epi16(IdctIntDc(coefficients[0]));
    for (int r = 0; r < 8; ++r) _mm_store_si128(out + r, v);
    return;
  }
  const auto* in = reinterpret_cast<const __m128i*>(coefficients);
  __m128i y[8];
  for (int r = 0; r < 8; ++r)
    y[r] = IdctIntRowSse2(_mm_load_si128(in + r), kIdctIntRowTables.sets[kIdctIntRowSetOf[r]]);

  const __m128i t1 = _mm_set1_epi16(kIdctIntT1);
  const __m128i t2 = _mm_set1_epi16(kIdctIntT2);
  const __m128i t3 = _mm_set1_epi16(kIdctIntT3);
  const __m128i c4 = _mm_set1_epi16(kIdctIntC4);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i r16 = _mm_set1_epi16(16);
  const __m128i r15 = _mm_set1_epi16(15);
  const __m128i u = _mm_adds_epi16(y[3], _mm_adds_epi16(y[5], _mm_mulhi_epi16(y[5], t3)));
  const __m128i v = _mm_subs_epi16(y[5], _mm_adds_epi16(y[3], _mm_mulhi_epi16(y[3], t3)));
  const __m128i w = _mm_adds_epi16(y[1], _mm_mulhi_epi16(y[7], t1));
  const __m128i z = _mm_subs_epi16(_mm_mulhi_epi16(y[1], t1), y[7]);
  const __m128i b0 = _mm_adds_epi16(_mm_adds_epi16(w, u), one);
  const __m128i s = _mm_subs_epi16(w, u);
  const __m128i b3 = _mm_adds_epi16(z, v);
  const __m128i d = _mm_adds_epi16(_mm_subs_epi16(z, v), one);
  const __m128i sd = _mm_adds_epi16(s, d);
  const __m128i dd = _mm_subs_epi16(s, d);
  const __m128i b1 = _mm_or_si128(_mm_adds_epi16(sd, _mm_mulhi_epi16(sd, c4)), one);
  const __m128i b2 = _mm_or_si128(_mm_adds_epi16(dd, _mm_mulhi_epi16(dd, c4)), one);
  const __m128i e0 = _mm_adds_epi16(y[0], y[4]);
  const __m128i e1 = _mm_subs_epi16(y[0], y[4]);
  const __m128i f0 = _mm_adds_epi16(y[2], _mm_mulhi_epi16(y[6], t2));
  const __m128i f1 = _mm_subs_epi16(_mm_mulhi_epi16(y[2], t2), y[6]);
  const __m128i a0 = _mm_adds_epi16(_mm_adds_epi16(e0, f0), r16);
  const __m128i a1 = _mm_adds_epi16(_mm_adds_epi16(e1, f1), r16);
  const __m128i a2 = _mm_adds_epi16(_mm_subs_epi16(e1, f1), r15);
  const __m128i a3 = _mm_adds_epi16(_mm_subs_epi16(e0, f0), r15);
  _mm_store_si128(out + 0, _mm_srai_epi16(_mm_adds_epi16(a0, b0), 5));
  _mm_store_si128(out + 1, _mm_srai_epi16(_mm_adds_epi16(a1, b1), 5));
  _mm_store_si128(out + 2, _mm_srai_epi16(_mm_adds_epi16(a2, b2), 5));
  _mm_store_si128(out + 3, _mm_srai_epi16(_mm_adds_epi16(a3, b3), 5));
  _mm_store_si128(out + 4, _mm_srai_epi16(_mm_subs_epi16(a3, b3), 5));
  _mm_store_si128(out + 5, _mm_srai_epi16(_mm_subs_epi16(a2, b2), 5));
  _mm_store_si128(out + 6, _mm_srai_epi16(_mm_subs_epi16(a1, b1), 5));
  _mm_store_si128(out + 7, _mm_srai_epi16(_mm_subs_epi16(a0, b0), 5));
}

MpvIntegerIdctFunc mwMpv_IdctSse2Routine() { return mwMpv_IdctSse2; }
#else
void mwMpv_IdctSse2(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac) {
  mwMpv_IdctPortable(coefficients, residual, has_ac);
}
MpvIntegerIdctFunc mwMpv_IdctSse2Routine() { return nullptr; }
#endif

#if defined(__MMX__) && defined(__SSE__) && defined(__SSE2__)
namespace {

// The row transform on the MMX registers: lanes (a0, a1) and (a2, a3) of
// the same multiply-add tables, in two halves.
inline void IdctIntRowMmx(const __m64* x, const IdctIntRowTable& t, __m64* out) {
  const __m64 t0 = _mm_unpacklo_pi16(x[0], x[1]);  // x0 x4 x1 x5
  const __m64 t1 = _mm_unpackhi_pi16(x[0], x[1]);  // x2 x6 x3 x7
  const __m64 p04 = _mm_unpacklo_pi32(t0, t0);
  const __m64 p15 = _mm_unpackhi_pi32(t0, t0);
  const __m64 p26 = _mm_unpacklo_pi32(t1, t1);
  const __m64 p37 = _mm_unpackhi_pi32(t1, t1);
  const auto half = [](const int16_t* table, int h) {
    return reinterpret_cast<const __m64*>(table)[h];
  };
  const __m64 round = _mm_set1_pi32(kIdctIntRowRound);
  __m64 sum[2];
  __m64 dif[2];
  for (int h = 0; h < 2; ++h) {
    const __m64 a = _mm_add_pi32(
        _mm_add_pi32(_mm_madd_pi16(p04, half(t.a04, h)), _mm_madd_pi16(p26, half(t.a26, h))),
        round);
    const __m64 b =
        _mm_add_pi32(_mm_madd_pi16(p15, half(t.b15, h)), _mm_madd_pi16(p37, half(t.b37, h)));
    sum[h] = _mm_srai_pi32(_mm_add_pi32(a, b), 12);  // y0 y1 | y2 y3
    dif[h] = _mm_srai_pi32(_mm_sub_pi32(a, b), 12);  // y7 y6 | y5 y4
  }
  out[0] = _mm_packs_pi32(sum[0], sum[1]);
  // y5 y4 y7 y6 -> y4 y5 y6 y7
  out[1] = _mm_shuffle_pi16(_mm_packs_pi32(dif[1], dif[0]), 0xB1);
}

}  // namespace

void mwMpv_IdctMmx(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac) {
  auto* out = reinterpret_cast<__m64*>(residual);
  if (has_ac == 0) {
    const __m64 v = _mm_set1_pi16(IdctIntDc(coefficients[0]));
    for (int i = 0; i < 16; ++i) out[i] = v;
    _mm_empty();
    return;
  }
  const auto* in = reinterpret_cast<const __m64*>(coefficients);
  // Row results stay in the output between the passes.
  for (int r = 0; r < 8; ++r)
    IdctIntRowMmx(in + 2 * r, kIdctIntRowTables.sets[kIdctIntRowSetOf[r]], out + 2 * r);
  const __m64 t1 = _mm_set1_pi16(kIdctIntT1);
  const __m64 t2 = _mm_set1_pi16(kIdctIntT2);
  const __m64 t3 = _mm_set1_pi16(kIdctIntT3);
  const __m64 c4 = _mm_set1_pi16(kIdctIntC4);
  const __m64 one = _mm_set1_pi16(1);
  const __m64 r16 = _mm_set1_pi16(16);
  const __m64 r15 = _mm_set1_pi16(15);
  // Four columns per pass.
  for (int h = 0; h < 2; ++h) {
    __m64 y[8];
    for (int r = 0; r < 8; ++r) y[r] = out[2 * r + h];
    const __m64 u = _mm_adds_pi16(y[3], _mm_adds_pi16(y[5], _mm_mulhi_pi16(y[5], t3)));
    const __m64 v = _mm_subs_pi16(y[5], _mm_adds_pi16(y[3], _mm_mulhi_pi16(y[3], t3)));
    const __m64 w = _mm_adds_pi16(y[1], _mm_mulhi_pi16(y[7], t1));
    const __m64 z = _mm_subs_pi16(_mm_mulhi_pi16(y[1], t1), y[7]);
    const __m64 b0 = _mm_adds_pi16(_mm_adds_pi16(w, u), one);
    const __m64 s = _mm_subs_pi16(w, u);
    const __m64 b3 = _mm_adds_pi16(z, v);
    const __m64 d = _mm_adds_pi16(_mm_subs_pi16(z, v), one);
    const __m64 sd = _mm_adds_pi16(s, d);
    const __m64 dd = _mm_subs_pi16(s, d);
    const __m64 b1 = _mm_or_si64(_mm_adds_pi16(sd, _mm_mulhi_pi16(sd, c4)), one);
    const __m64 b2 = _mm_or_si64(_mm_adds_pi16(dd, _mm_mulhi_pi16(dd, c4)), one);
    const __m64 e0 = _mm_adds_pi16(y[0], y[4]);
    const __m64 e1 = _mm_subs_pi16(y[0], y[4]);
    const __m64 f0 = _mm_adds_pi16(y[2], _mm_mulhi_pi16(y[6], t2));
    const __m64 f1 = _mm_subs_pi16(_mm_mulhi_pi16(y[2], t2), y[6]);
    const __m64 a0 = _mm_adds_pi16(_mm_adds_pi16(e0, f0), r16);
    const __m64 a1 = _mm_adds_pi16(_mm_adds_pi16(e1, f1), r16);
    const __m64 a2 = _mm_adds_pi16(_mm_subs_pi16(e1, f1), r15);
    const __m64 a3 = _mm_adds_pi16(_mm_subs_pi16(e0, f0), r15);
    out[0 + h] = _mm_srai_pi16(_mm_adds_pi16(a0, b0), 5);
    out[2 + h] = _mm_srai_pi16(_mm_adds_pi16(a1, b1), 5);
    out[4 + h] = _mm_srai_pi16(_mm_adds_pi16(a2, b2), 5);
    out[6 + h] = _mm_srai_pi16(_mm_adds_pi16(a3, b3), 5);
    out[8 + h] = _mm_srai_pi16(_mm_subs_pi16(a3, b3), 5);
    out[10 + h] = _mm_srai_pi16(_mm_subs_pi16(a2, b2), 5);
    out[12 + h] = _mm_srai_pi16(_mm_subs_pi16(a1, b1), 5);
    out[14 + h] = _mm_srai_pi16(_mm_subs_pi16(a0, b0), 5);
  }
  _mm_empty();
}

MpvIntegerIdctFunc mwMpv_IdctMmxRoutine() { return mwMpv_IdctMmx; }
#else
void mwMpv_IdctMmx(const int16_t coefficients[64], int16_t residual[64], int32_t has_ac) {
  mwMpv_IdctPortable(coefficients, residual, has_ac);
}
MpvIntegerIdctFunc mwMpv_IdctMmxRoutine() { return nullptr; }
#endif

void mwMpv_InitTransform() {
  // The later test wins: SSE2 over the MMX form with the SSE extensions.
  MpvIntegerIdctFunc chosen = mwMpv_IdctPortable;
  if (mwMpv_HasSse() != 0 && mwMpv_IdctMmxRoutine() != nullptr) chosen = mwMpv_IdctMmxRoutine();
  if (mwMpv_HasSse2() != 0 && mwMpv_IdctSse2Routine() != nullptr) chosen = mwMpv_IdctSse2Routine();
  g_idctint_selected.store(chosen, std::memory_order_relaxed);
}

MpvIntegerIdctFunc mwMpv_IntegerTransform() {
  return g_idctint_selected.load(std::memory_order_relaxed);
}
