#pragma once
// Bit reader of the MPV macroblock and block layers. It reads big-endian
// bits from one chunk of stream data; bytes past the end of the chunk read
// as zero bits, so damaged or cut-off data never makes a decoder read
// outside its chunk (a run of zeros ends a slice and is no valid block
// code). The window always holds at least 32 unread bits.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct MpvBitStream {
  uint64_t window;  // unread bits, most significant first
  int32_t valid;    // bits of window loaded from the chunk (32..64)
  const uint8_t* data;
  size_t size;
  size_t loaded;  // bytes of the chunk (or past its end) moved into window
};

// The next four bytes at offset as a big-endian word; zeros past the end.
inline uint32_t mwMpvBits_LoadWord(const MpvBitStream* bs, size_t offset) {
  if (offset < bs->size && bs->size - offset >= 4) {
    uint32_t w;
    std::memcpy(&w, bs->data + offset, 4);
    return __builtin_bswap32(w);
  }
  uint32_t w = 0;
  for (size_t at = offset; at < offset + 4; ++at)
    w = (w << 8) | (at < bs->size ? bs->data[at] : 0u);
  return w;
}

// Positions the reader at bit bit_offset (0..7) of data[0].
inline void mwMpvBits_Init(MpvBitStream* bs, const uint8_t* data, size_t size, int32_t bit_offset) {
  bs->data = data;
  bs->size = size;
  bs->window = (static_cast<uint64_t>(mwMpvBits_LoadWord(bs, 0)) << 32) | mwMpvBits_LoadWord(bs, 4);
  bs->loaded = 8;
  bs->valid = 64;
  bs->window <<= bit_offset;
  bs->valid -= bit_offset;
}

// The next count bits (1..32) without taking them.
inline uint32_t mwMpvBits_Peek(const MpvBitStream* bs, int32_t count) {
  return static_cast<uint32_t>(bs->window >> (64 - count));
}
inline uint32_t mwMpvBits_Peek32(const MpvBitStream* bs) {
  return static_cast<uint32_t>(bs->window >> 32);
}

// Takes count bits (0..32).
inline void mwMpvBits_Take(MpvBitStream* bs, int32_t count) {
  bs->window <<= count;
  bs->valid -= count;
  if (bs->valid < 32) {
    bs->window |= static_cast<uint64_t>(mwMpvBits_LoadWord(bs, bs->loaded)) << (32 - bs->valid);
    bs->loaded += 4;
    bs->valid += 32;
  }
}

inline uint32_t mwMpvBits_Read(MpvBitStream* bs, int32_t count) {
  const uint32_t v = mwMpvBits_Peek(bs, count);
  mwMpvBits_Take(bs, count);
  return v;
}

// Bits taken since data[0] bit 0 (the initial bit offset included).
inline size_t mwMpvBits_Consumed(const MpvBitStream* bs) {
  return bs->loaded * 8 - static_cast<size_t>(bs->valid);
}
// True once the reader has taken bits past the end of the chunk.
inline bool mwMpvBits_Overrun(const MpvBitStream* bs) {
  return mwMpvBits_Consumed(bs) > bs->size * 8;
}
