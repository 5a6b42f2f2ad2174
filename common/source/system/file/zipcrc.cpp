#include "common/source/system/file/zipcrc.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZIP_CRC_FOLDING 1
#endif

namespace Zip {
namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, p, size));
}

#ifdef ZIP_CRC_FOLDING

// Folding with carry-less multiplication. The CRC register is linear over
// GF(2): a 128-bit chunk that stands D bits before the end of the message
// contributes the same as its two 64-bit halves multiplied by x^(D+32) and
// x^(D-32) modulo the polynomial (bit-reflected), placed at the end. Four
// 128-bit lanes are folded 512 bits forward per step, then into one lane,
// whose 16 bytes are finished by the table-driven code. The starting
// register is XORed into the first four bytes.
constexpr uint64_t kFold512Low = 0x154442BD4;   // x^(512+32) mod P, reflected
constexpr uint64_t kFold512High = 0x1C6E41596;  // x^(512-32) mod P, reflected
constexpr uint64_t kFold128Low = 0x1751997D0;   // x^(128+32) mod P, reflected
constexpr uint64_t kFold128High = 0x0CCAA009E;  // x^(128-32) mod P, reflected

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// size >= 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldingCrc(uint32_t crc, const uint8_t* p,
                                                             size_t size) {
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  size -= 64;

  const __m128i k512 =
      _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  while (size >= 64) {
    x0 = Fold(x0, k512, Load(p));
    x1 = Fold(x1, k512, Load(p + 16));
    x2 = Fold(x2, k512, Load(p + 32));
    x3 = Fold(x3, k512, Load(p + 48));
    p += 64;
    size -= 64;
  }

  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  while (size >= 16) {
    x = Fold(x, k128, Load(p));
    p += 16;
    size -= 16;
  }

  // The folded lane holds the register contribution of everything so far:
  // its checksum from a zero register finishes the job. zlib's register
  // is inverted on entry, so "zero register" is a starting crc of ~0.
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  uint32_t folded = ZlibCrc(0xFFFFFFFFu, lane, sizeof lane);
  return ZlibCrc(folded, p, size);
}

bool HasFolding() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
#ifdef ZIP_CRC_FOLDING
  if (size >= 64 && HasFolding()) return FoldingCrc(crc, p, size);
#endif
  return ZlibCrc(crc, p, size);
}

}  // namespace Zip
