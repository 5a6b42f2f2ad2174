// Pixel routines of the MPV decoder. The portable set is the reference:
// the vector set computes the same values for every input (half-pel pair
// averages round up; the four-sample average is corrected where both pair
// averages rounded up; additions wrap in 16 bits before the clamp).
#include "middleware/mware/mpv/mwmpv_pixel.h"

#include "middleware/mware/base/mw_mpvsys.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

template <int32_t kWidth, bool kHalfH, bool kHalfV, bool kAverage>
void PixelMotionScalar(const uint8_t* src, uint8_t* dst, ptrdiff_t partner, ptrdiff_t pitch,
                       int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      int32_t p;
      if (kHalfH && kHalfV)
        p = (src[x] + src[x + 1] + src[x + partner] + src[x + partner + 1] + 2) >> 2;
      else if (kHalfH)
        p = (src[x] + src[x + 1] + 1) >> 1;
      else if (kHalfV)
        p = (src[x] + src[x + partner] + 1) >> 1;
      else
        p = src[x];
      dst[x] = static_cast<uint8_t>(kAverage ? (dst[x] + p + 1) >> 1 : p);
    }
    src += pitch;
    dst += pitch;
  }
}

inline uint8_t PixelClamp(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void PixelStoreScalar(const MpvBlockEntry* list) {
  const MpvBlockEntry* e = list;
  do {
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) e->dest[y * e->pitch + x] = PixelClamp(e->block[y * 8 + x]);
    ++e;
  } while (e->block != nullptr);
}

void PixelAddScalar(const MpvBlockEntry* list) {
  const MpvBlockEntry* e = list;
  do {
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t& d = e->dest[y * e->pitch + x];
        // 16-bit wrapping sum, as the vector form adds.
        const auto sum = static_cast<int16_t>(static_cast<uint16_t>(d + e->block[y * 8 + x]));
        d = PixelClamp(sum);
      }
    }
    ++e;
  } while (e->block != nullptr);
}

#define MPV_PIXEL_SET(Fn)                                                                  \
  {                                                                                        \
    Fn<8, false, false, false>, Fn<8, false, true, false>, Fn<8, true, false, false>,      \
        Fn<8, true, true, false>, Fn<16, false, false, false>, Fn<16, false, true, false>, \
        Fn<16, true, false, false>, Fn<16, true, true, false>, Fn<8, false, false, true>,  \
        Fn<8, false, true, true>, Fn<8, true, false, true>, Fn<8, true, true, true>,       \
        Fn<16, false, false, true>, Fn<16, false, true, true>, Fn<16, true, false, true>,  \
        Fn<16, true, true, true>                                                           \
  }

const MpvPixelRoutines kPixelScalar = {MPV_PIXEL_SET(PixelMotionScalar),
                                       {PixelStoreScalar, PixelAddScalar}};

#if defined(__SSE2__)
template <int32_t kWidth>
inline __m128i PixelLoad(const uint8_t* p) {
  if constexpr (kWidth == 16)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int32_t kWidth>
inline void PixelStore(uint8_t* p, __m128i v) {
  if constexpr (kWidth == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Four-sample average of the pairs (a, b) over (c, e), exact.
inline __m128i PixelAverage4(__m128i a, __m128i b, __m128i c, __m128i e) {
  const __m128i ab = _mm_avg_epu8(a, b);
  const __m128i ce = _mm_avg_epu8(c, e);
  // Both pair averages rounded up: take the extra half back.
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, e));
  const __m128i fix = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(ab, ce)), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(ab, ce), fix);
}

template <int32_t kWidth, bool kAverage>
inline void PixelPut(uint8_t* dst, __m128i p) {
  if (kAverage) p = _mm_avg_epu8(PixelLoad<kWidth>(dst), p);
  PixelStore<kWidth>(dst, p);
}

template <int32_t kWidth, bool kHalfH, bool kHalfV, bool kAverage>
void PixelMotionSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t partner, ptrdiff_t pitch,
                     int32_t height) {
  if (kHalfV && partner == pitch) {
    // The lower row of each pair is the upper row of the next: one load
    // (two with horizontal half-pel) per row.
    __m128i a = PixelLoad<kWidth>(src);
    __m128i b = kHalfH ? PixelLoad<kWidth>(src + 1) : a;
    for (int32_t y = 0; y < height; ++y) {
      src += pitch;
      const __m128i c = PixelLoad<kWidth>(src);
      const __m128i e = kHalfH ? PixelLoad<kWidth>(src + 1) : c;
      PixelPut<kWidth, kAverage>(dst, kHalfH ? PixelAverage4(a, b, c, e) : _mm_avg_epu8(a, c));
      a = c;
      b = e;
      dst += pitch;
    }
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    const __m128i a = PixelLoad<kWidth>(src);
    __m128i p = a;
    if (kHalfH && kHalfV)
      p = PixelAverage4(a, PixelLoad<kWidth>(src + 1), PixelLoad<kWidth>(src + partner),
                        PixelLoad<kWidth>(src + partner + 1));
    else if (kHalfH)
      p = _mm_avg_epu8(a, PixelLoad<kWidth>(src + 1));
    else if (kHalfV)
      p = _mm_avg_epu8(a, PixelLoad<kWidth>(src + partner));
    PixelPut<kWidth, kAverage>(dst, p);
    src += pitch;
    dst += pitch;
  }
}

void PixelStoreSse2(const MpvBlockEntry* list) {
  const MpvBlockEntry* e = list;
  do {
    const auto* rows = reinterpret_cast<const __m128i*>(e->block);
    for (int32_t y = 0; y < 8; y += 2) {
      const __m128i packed =
          _mm_packus_epi16(_mm_load_si128(rows + y), _mm_load_si128(rows + y + 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(e->dest + y * e->pitch), packed);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(e->dest + (y + 1) * e->pitch),
                       _mm_srli_si128(packed, 8));
    }
    ++e;
  } while (e->block != nullptr);
}

void PixelAddSse2(const MpvBlockEntry* list) {
  const __m128i zero = _mm_setzero_si128();
  const MpvBlockEntry* e = list;
  do {
    const auto* rows = reinterpret_cast<const __m128i*>(e->block);
    for (int32_t y = 0; y < 8; ++y) {
      uint8_t* d = e->dest + y * e->pitch;
      const __m128i pixels = _mm_unpacklo_epi8(PixelLoad<8>(d), zero);
      const __m128i sum = _mm_add_epi16(pixels, _mm_load_si128(rows + y));
      PixelStore<8>(d, _mm_packus_epi16(sum, sum));
    }
    ++e;
  } while (e->block != nullptr);
}

const MpvPixelRoutines kPixelSse2 = {MPV_PIXEL_SET(PixelMotionSse2),
                                     {PixelStoreSse2, PixelAddSse2}};
#endif

#undef MPV_PIXEL_SET

const MpvPixelRoutines* g_pixel_routines = &kPixelScalar;

}  // namespace

const MpvPixelRoutines* mwMpv_ScalarPixelRoutines() { return &kPixelScalar; }

const MpvPixelRoutines* mwMpv_Sse2PixelRoutines() {
#if defined(__SSE2__)
  return &kPixelSse2;
#else
  return nullptr;
#endif
}

void mwMpv_InitPixelRoutines() {
  const MpvPixelRoutines* vector = mwMpv_Sse2PixelRoutines();
  g_pixel_routines = vector != nullptr && mwMpv_HasSse2() != 0 ? vector : &kPixelScalar;
}

const MpvPixelRoutines* mwMpv_PixelRoutines() { return g_pixel_routines; }
