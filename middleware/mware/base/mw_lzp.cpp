#include "middleware/mware/base/mw_lzp.h"

#include <cstring>

#include "middleware/mware/base/mw_runtime.h"

namespace {

constexpr char kSignature[8] = {'M', 'W', 'L', 'Z', 'P', 'A', 'C', 'K'};
constexpr int64_t kBodySizeOffset = 8;

// Reads the stream from its end towards its start. Whenever 24 or fewer
// bits are pending, bytes are taken one at a time (each appended below the
// pending bits) until more than 24 are, so every field of up to 24 bits
// comes from one word.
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

// The copy-length extension of a back-reference.
bool ReadExtension(BitReader& in, uint64_t* out) {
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

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

int32_t mwLzp_IsSignature(const void* data, int64_t length) {
  return data != nullptr && length > 7 && memcmp(data, kSignature, sizeof kSignature) == 0 ? 1 : 0;
}

int64_t mwLzp_GetDecodedSize(const void* data, int64_t length) {
  // The size field lies inside the header, and data shorter than header and
  // stored prefix cannot be MWLZPACK data at all.
  if (length < MW_LZP_MIN_SIZE || !mwLzp_IsSignature(data, length)) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return MW_LZP_PREFIX_SIZE + static_cast<int64_t>(mwRt_ReadUint32LE(bytes + kBodySizeOffset));
}

int64_t mwLzp_Decode(uint8_t* save, const void* source, int64_t length, void* destination,
                     int64_t capacity) {
  const int64_t decoded = mwLzp_GetDecodedSize(source, length);
  // An empty body counts as a failure.
  if (decoded <= MW_LZP_PREFIX_SIZE || save == nullptr || destination == nullptr ||
      capacity < decoded)
    return 0;
  const uint8_t* const s = static_cast<const uint8_t*>(source);
  uint8_t* const d = static_cast<uint8_t*>(destination);
  // The stored prefix is saved before the body can overwrite it.
  memcpy(save, s + length - MW_LZP_PREFIX_SIZE, MW_LZP_PREFIX_SIZE);

  BitReader in{s + length - MW_LZP_PREFIX_SIZE, s + MW_LZP_HEADER_SIZE};
  uint8_t* const out_begin = d + MW_LZP_PREFIX_SIZE;
  uint8_t* const out_end = d + decoded;
  uint8_t* o = out_end;  // the next byte is written at o - 1
  // Input and output in one buffer: a write must land on consumed input.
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
    if (!in.Get(13, &distance) || !ReadExtension(in, &extension)) return 0;
    const uint64_t count = extension + 3;
    const uint64_t step = uint64_t{distance} + 3;  // source lies this far above the byte written
    // The copy must stay inside the output: it ends no lower than the
    // output's start and reads only bytes already written above it.
    if (count > static_cast<uint64_t>(o - out_begin) || step > static_cast<uint64_t>(out_end - o))
      return 0;
    uint8_t* const low = o - count;
    if (overlap && Addr(low) < Addr(in.pos)) return 0;
    if (step >= count) {
      memcpy(low, low + step, static_cast<size_t>(count));
      o = low;
    } else {
      // Overlapping copy: each byte may come from this copy itself.
      while (o > low) {
        --o;
        *o = o[step];
      }
    }
  }
  memcpy(d, save, MW_LZP_PREFIX_SIZE);
  return decoded;
}
