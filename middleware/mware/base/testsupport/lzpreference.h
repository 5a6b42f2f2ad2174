#pragma once
// A plain MWLZPACK decoder that the tests hold the real one to: it reads
// each field through a bit reader that takes one byte at a time, with a
// bounds check per byte, whenever 24 or fewer bits are pending, and checks
// every write of an in-place decode against that reader's position. Same
// contract and results as mwLzp_Decode (base/mw_lzp.h), written for
// clarity rather than speed. Header-only so that the benchmarks, which do
// not link the test support, can measure it too.
#include <cstdint>
#include <cstring>

#include "middleware/mware/base/mw_lzp.h"

namespace mwtest {

namespace lzpref {

struct BitReader {
  const uint8_t* pos;    // the next byte taken is pos[-1]; bytes from pos on are consumed
  const uint8_t* begin;  // first byte of the stream
  uint64_t bits = 0;
  int32_t count = 0;

  // The next n bits (n <= 24); false when the stream has run out.
  bool Get(int32_t n, uint32_t* out) {
    if (count <= 24) {
      while (count <= 24 && pos > begin) {
        bits = (bits << 8) | *--pos;
        count += 8;
      }
      if (count < n) return false;
    }
    count -= n;
    *out = static_cast<uint32_t>(bits >> count) & ((1u << n) - 1u);
    return true;
  }
};

inline bool ReadExtension(BitReader& in, uint64_t* out) {
  uint32_t v = 0;
  if (!in.Get(2, &v)) return false;
  if (v < 3) {
    *out = v;
    return true;
  }
  if (!in.Get(3, &v)) return false;
  if (v < 7) {
    *out = 3 + v;
    return true;
  }
  if (!in.Get(5, &v)) return false;
  if (v < 31) {
    *out = 10 + v;
    return true;
  }
  uint64_t e = 41;
  do {
    if (!in.Get(8, &v)) return false;
    e += v;
  } while (v == 255);
  *out = e;
  return true;
}

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace lzpref

inline int64_t LzpReferenceDecode(uint8_t* save, const void* source, int64_t length,
                                  void* destination, int64_t capacity) {
  using lzpref::Addr;
  const int64_t decoded = mwLzp_GetDecodedSize(source, length);
  if (decoded <= MW_LZP_PREFIX_SIZE || save == nullptr || destination == nullptr ||
      capacity < decoded)
    return 0;
  const uint8_t* const s = static_cast<const uint8_t*>(source);
  uint8_t* const d = static_cast<uint8_t*>(destination);
  memcpy(save, s + length - MW_LZP_PREFIX_SIZE, MW_LZP_PREFIX_SIZE);

  lzpref::BitReader in{s + length - MW_LZP_PREFIX_SIZE, s + MW_LZP_HEADER_SIZE};
  uint8_t* const out_begin = d + MW_LZP_PREFIX_SIZE;
  uint8_t* const out_end = d + decoded;
  uint8_t* o = out_end;
  const bool overlap = Addr(s) < Addr(out_end) && Addr(d) < Addr(s + length);

  while (o > out_begin) {
    uint32_t flag = 0;
    if (!in.Get(1, &flag)) return 0;
    if (flag == 0) {
      uint32_t byte = 0;
      if (!in.Get(8, &byte)) return 0;
      --o;
      if (overlap && Addr(o) < Addr(in.pos)) return 0;
      *o = static_cast<uint8_t>(byte);
      continue;
    }
    uint32_t distance = 0;
    uint64_t extension = 0;
    if (!in.Get(13, &distance) || !lzpref::ReadExtension(in, &extension)) return 0;
    const uint64_t count = extension + 3;
    const uint64_t step = uint64_t{distance} + 3;
    if (count > static_cast<uint64_t>(o - out_begin) || step > static_cast<uint64_t>(out_end - o))
      return 0;
    uint8_t* const low = o - count;
    if (overlap && Addr(low) < Addr(in.pos)) return 0;
    while (o > low) {
      --o;
      *o = o[step];
    }
  }
  memcpy(d, save, MW_LZP_PREFIX_SIZE);
  return decoded;
}

}  // namespace mwtest
