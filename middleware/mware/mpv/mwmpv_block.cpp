// Block coefficient decoders of the MPV decoder. One pass over the bits of
// a block: the DC of intra blocks, the run/level codes up to the end of
// block, the scan and the inverse quantisation (and, for the floating-point
// kind, the transform's prescale) without an intermediate zig-zag buffer.
//
// The coefficient loop looks at 8 bits at a time: every code of at most 8
// bits with its sign that lies completely in those 8 bits is decoded in one
// step from a table built at library start (up to two coefficients and an
// end of block), and the bits of the step are taken at its end. Longer
// codes (first bytes 0x00..0x07 and 0x20..0x27) are decoded one at a time.
#include "middleware/mware/mpv/mwmpv_block.h"

#include <cstring>

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

// One 8-bit step of the coefficient loop.
struct BlockStep {
  uint8_t count;  // coefficients in the step (0..2)
  uint8_t eob;    // 1 when the step ends with the end of block
  uint8_t bits;   // bits of the whole step
  uint8_t run[2];
  uint8_t level[2];
  uint8_t sign[2];
  uint8_t length[2];  // of each code, sign included
};

BlockStep g_block_steps[256];

// Fills the step of first byte b from the first-level code table: codes
// are taken in order while each (sign included) ends inside the 8 bits.
void BlockBuildStep(const uint32_t* dct_first, uint32_t b, BlockStep* step) {
  *step = BlockStep{};
  int32_t used = 0;
  while (used < 8) {
    const int32_t left = 8 - used;
    const uint32_t w = (b << used) & 0xFFu;  // zero-padded window at the code
    if ((w & 0x80u) != 0) {
      if ((w & 0x40u) == 0) {
        if (left < 2) break;
        step->eob = 1;
        used += 2;
        break;
      }
      if (left < 3) break;
      step->run[step->count] = 0;
      step->level[step->count] = 1;
      step->sign[step->count] = static_cast<uint8_t>((w >> 5) & 1u);
      step->length[step->count] = 3;
      ++step->count;
      used += 3;
      continue;
    }
    const uint32_t e = dct_first[w];
    const auto run = static_cast<int32_t>(e & 0xFFu);
    const auto length = static_cast<int32_t>((e >> 16) & 0xFFu);
    if (e == 0 || run == 64 || length > left) break;
    step->run[step->count] = static_cast<uint8_t>(run);
    step->level[step->count] = static_cast<uint8_t>((e >> 8) & 0xFFu);
    step->sign[step->count] = static_cast<uint8_t>((w >> (8 - length)) & 1u);
    step->length[step->count] = static_cast<uint8_t>(length);
    ++step->count;
    used += length;
  }
  step->bits = static_cast<uint8_t>(used);
}

// Dequantisation of one coefficient magnitude with oddification.
template <bool kIntra>
inline int32_t BlockDequant(int32_t level, int32_t sign, int32_t weight, int32_t qscale) {
  int32_t r =
      kIntra ? (2 * level * qscale * weight) >> 4 : ((2 * level + 1) * qscale * weight) >> 4;
  if (r != 0) r = (r - 1) | 1;
  return sign != 0 ? -r : r;
}

template <bool kFloat>
inline void BlockStore(void* coefs, const float* factor, int32_t pos, int32_t value) {
  if constexpr (kFloat) {
    static_cast<float*>(coefs)[pos] = static_cast<float>(value) * factor[pos];
  } else {
    static_cast<int16_t*>(coefs)[pos] = static_cast<int16_t>(static_cast<uint16_t>(value));
  }
}

// The pieces of a code read through a table or an escape.
struct BlockCode {
  int32_t run;
  int32_t level;
  int32_t sign;
  int32_t length;
  bool table_read;  // the bits are taken before the code is tested
  bool valid;
};

// Decodes the code at peek whose first byte is below 0x08 or in
// 0x20..0x27 (escape, 9-bit and long codes).
inline BlockCode BlockLongCode(const MpvTables* tables, uint32_t peek) {
  const uint32_t b = peek >> 24;
  BlockCode c{};
  if (b >= 0x20) {
    const uint32_t e = tables->dct_first[b];
    c.run = static_cast<int32_t>(e & 0xFFu);
    c.level = static_cast<int32_t>((e >> 8) & 0xFFu);
    c.length = 9;
    c.sign = static_cast<int32_t>((peek >> 23) & 1u);
    c.table_read = true;
    c.valid = true;
    return c;
  }
  if (b >= 0x04) {
    // Escape: 6-bit run, 8-bit signed level, 8 more bits for 0 and -128.
    c.run = static_cast<int32_t>((peek >> 20) & 0x3Fu);
    const auto first = static_cast<int8_t>(static_cast<uint8_t>(peek >> 12));
    int32_t value = first;
    c.length = 20;
    if (first == 0 || first == -128) {
      const auto extension = static_cast<int32_t>((peek >> 4) & 0xFFu);
      value = first == 0 ? extension : extension - 256;
      c.length = 28;
    }
    c.sign = value < 0 ? 1 : 0;
    c.level = value < 0 ? -value : value;
    c.valid = true;
    return c;
  }
  // Second-level codes: 6 to 11 leading zeros, then a 1 and the code bits.
  const int32_t zeros = __builtin_clz(peek | 1u);
  c.table_read = true;
  if (zeros > 11) return c;  // no code has twelve leading zeros
  const int32_t table = zeros - 6;
  const int32_t code_bits = table == 0 ? 3 : 4;  // bits after the leading 1
  const uint32_t index = (peek << (zeros + 1)) >> (32 - code_bits);
  const uint16_t e = tables->dct_second[table][index];
  c.run = e & 0xFF;
  c.level = e >> 8;
  c.length = zeros + 1 + code_bits + 1;
  c.sign = static_cast<int32_t>((peek >> (32 - c.length)) & 1u);
  c.valid = true;
  return c;
}

// Everything a block decoder carries through its loop.
template <bool kFloat, bool kIntra>
struct BlockRun {
  MpvContext* handle;
  MpvBlockDecoder* block;
  MpvBitStream bits;
  const uint8_t* scan;
  const uint8_t* qmatrix;
  const float* factor;
  void* coefs;
  int32_t qscale;
  int32_t last_pos;
  int32_t run, level, sign, code_len;

  // Stores the coefficient at scan index; false (error flag set) when the
  // index passes 63 or the level is 0.
  inline bool Put(int32_t index, int32_t lvl, int32_t sgn) {
    if (index > 63 || lvl == 0) {
      handle->pending_mb_error = 1;
      return false;
    }
    const int32_t pos = scan[index];
    BlockStore<kFloat>(coefs, factor, pos, BlockDequant<kIntra>(lvl, sgn, qmatrix[pos], qscale));
    last_pos = pos;
    return true;
  }

  // The coefficient loop from scan index. Returns when the end of block is
  // read or an invalid code met.
  void Loop(int32_t index) {
    const MpvTables* tables = handle->tables;
    const BlockStep* steps = g_block_steps;
    for (;;) {
      const uint32_t peek = mwMpvBits_Peek32(&bits);
      const uint32_t b = peek >> 24;
      if (b >= 0x28 || (b >= 0x08 && b < 0x20)) {
        const BlockStep& s = steps[b];
        for (int32_t k = 0; k < s.count; ++k) {
          index += s.run[k] + 1;
          if (!Put(index, s.level[k], s.sign[k])) return;
          run = s.run[k];
          level = s.level[k];
          sign = s.sign[k];
          code_len = s.length[k];
        }
        mwMpvBits_Take(&bits, s.bits);
        if (s.eob != 0) return;
        continue;
      }
      const BlockCode c = BlockLongCode(tables, peek);
      if (c.table_read && c.valid) mwMpvBits_Take(&bits, c.length);
      if (!c.valid) {
        handle->pending_mb_error = 1;
        return;
      }
      index += c.run + 1;
      if (!Put(index, c.level, c.sign)) return;
      run = c.run;
      level = c.level;
      sign = c.sign;
      code_len = c.length;
      if (!c.table_read) mwMpvBits_Take(&bits, c.length);
    }
  }

  int32_t Finish(int32_t first_pos) {
    handle->mb.bits = bits;
    block->run = run;
    block->level = level;
    block->sign = sign;
    block->code_len = code_len;
    block->first_pos = first_pos;
    block->last_pos = last_pos == first_pos ? last_pos : -last_pos;
    return block->last_pos;
  }
};

template <bool kFloat>
BlockRun<kFloat, true> BlockStart(MpvContext* handle, MpvBlockDecoder* block) {
  BlockRun<kFloat, true> r{};
  r.handle = handle;
  r.block = block;
  r.bits = handle->mb.bits;
  r.scan = handle->scan;
  r.qmatrix = block->qmatrix;
  r.factor = handle->mb.coef_factor;
  r.coefs = block->coefs;
  r.qscale = block->qscale;
  return r;
}

// The predictor becomes the DC coefficient (not dequantised).
template <bool kFloat>
inline void BlockStoreDc(void* coefs, int32_t predictor) {
  if constexpr (kFloat)
    static_cast<float*>(coefs)[0] = static_cast<float>(predictor) * 0.125f;
  else
    static_cast<int16_t*>(coefs)[0] = static_cast<int16_t>(static_cast<uint16_t>(predictor));
}

// A slice of hostile data can push the predictor far out of range; it
// wraps instead of overflowing.
inline void BlockAddDc(int32_t* predictor, int32_t step) {
  *predictor =
      static_cast<int32_t>(static_cast<uint32_t>(*predictor) + static_cast<uint32_t>(step));
}

// The differential of size bits (size > 0): a clear top bit means negative.
inline int32_t BlockDcDifferential(uint32_t bits, int32_t size) {
  if ((bits >> (size - 1)) == 0) return static_cast<int32_t>(bits) - ((1 << size) - 1);
  return static_cast<int32_t>(bits);
}

template <bool kFloat>
int32_t BlockDecodeIntra8(MpvContext* handle, MpvBlockDecoder* block) {
  BlockRun<kFloat, true> r = BlockStart<kFloat>(handle, block);
  const uint32_t peek = mwMpvBits_Peek(&r.bits, 16);
  const uint8_t entry = block->dc_table[peek >> 9];
  const int32_t size = entry >> 4;
  const int32_t length = entry & 15;
  int32_t step = 0;
  if (size > 0) {
    const uint32_t mask = 0xFFFFu >> length;
    step = BlockDcDifferential((peek & mask) >> (16 - length - size), size) * 8;
  }
  mwMpvBits_Take(&r.bits, length + size);
  BlockAddDc(block->dc_pred, step);
  BlockStoreDc<kFloat>(r.coefs, *block->dc_pred);
  if (handle->attributes.picture_coding_type == 4) return r.Finish(0);
  r.Loop(0);
  return r.Finish(0);
}

template <bool kFloat>
int32_t BlockDecodeIntra11(MpvContext* handle, MpvBlockDecoder* block) {
  BlockRun<kFloat, true> r = BlockStart<kFloat>(handle, block);
  const uint32_t peek = mwMpvBits_Peek32(&r.bits);
  const uint8_t entry = block->dc_table[peek >> 22];
  const int32_t size = entry >> 4;
  const int32_t length = entry & 15;
  int32_t step = 0;
  if (size > 0) step = BlockDcDifferential((peek << length) >> (32 - size), size);
  mwMpvBits_Take(&r.bits, length + size);
  BlockAddDc(block->dc_pred, step);
  BlockStoreDc<kFloat>(r.coefs, *block->dc_pred);
  r.Loop(0);
  return r.Finish(0);
}

template <bool kFloat>
int32_t BlockDecodeNonIntra(MpvContext* handle, MpvBlockDecoder* block) {
  std::memset(block->coefs, 0, kFloat ? 64 * sizeof(float) : 64 * sizeof(int16_t));
  BlockRun<kFloat, false> r{};
  r.handle = handle;
  r.block = block;
  r.bits = handle->mb.bits;
  r.scan = handle->scan;
  r.qmatrix = block->qmatrix;
  r.factor = handle->mb.coef_factor;
  r.coefs = block->coefs;
  r.qscale = block->qscale;
  // The first code: 1s is run 0, level 1; the rest as in the loop, with no
  // range or zero-level test (its run cannot pass index 63).
  const uint32_t peek = mwMpvBits_Peek32(&r.bits);
  const uint32_t b = peek >> 24;
  BlockCode c{};
  c.valid = true;
  if (b >= 0x80) {
    c.run = 0;
    c.level = 1;
    c.sign = static_cast<int32_t>((peek >> 30) & 1u);
    c.length = 2;
  } else if (b >= 0x08 && (b < 0x20 || b >= 0x28)) {
    const uint32_t e = handle->tables->dct_first[b];
    c.run = static_cast<int32_t>(e & 0xFFu);
    c.level = static_cast<int32_t>((e >> 8) & 0xFFu);
    c.length = static_cast<int32_t>((e >> 16) & 0xFFu);
    c.sign = static_cast<int32_t>((peek >> (32 - c.length)) & 1u);
  } else {
    c = BlockLongCode(handle->tables, peek);
  }
  if (!c.valid) {
    handle->pending_mb_error = 1;
    r.last_pos = 0;
    return r.Finish(0);
  }
  mwMpvBits_Take(&r.bits, c.length);
  const int32_t pos = r.scan[c.run];
  BlockStore<kFloat>(r.coefs, r.factor, pos,
                     BlockDequant<false>(c.level, c.sign, r.qmatrix[pos], r.qscale));
  r.last_pos = pos;
  r.run = c.run;
  r.level = c.level;
  r.sign = c.sign;
  r.code_len = c.length;
  r.Loop(c.run);
  return r.Finish(pos);
}

constexpr MpvBlockDecoderSet kBlockSetFloat = {
    mwMpv_DecodeIntraBlockF32, mwMpv_DecodeIntraBlockDc11F32, mwMpv_DecodeNonIntraBlockF32};
constexpr MpvBlockDecoderSet kBlockSetInteger = {
    mwMpv_DecodeIntraBlockS16, mwMpv_DecodeIntraBlockDc11S16, mwMpv_DecodeNonIntraBlockS16};

}  // namespace

void mwMpv_BuildBlockSteps(const uint32_t* dct_first) {
  for (uint32_t b = 0; b < 256; ++b) BlockBuildStep(dct_first, b, &g_block_steps[b]);
}

int32_t mwMpv_DecodeIntraBlockS16(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeIntra8<false>(handle, block);
}
int32_t mwMpv_DecodeIntraBlockDc11S16(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeIntra11<false>(handle, block);
}
int32_t mwMpv_DecodeNonIntraBlockS16(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeNonIntra<false>(handle, block);
}
int32_t mwMpv_DecodeIntraBlockF32(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeIntra8<true>(handle, block);
}
int32_t mwMpv_DecodeIntraBlockDc11F32(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeIntra11<true>(handle, block);
}
int32_t mwMpv_DecodeNonIntraBlockF32(MpvContext* handle, MpvBlockDecoder* block) {
  return BlockDecodeNonIntra<true>(handle, block);
}

const MpvBlockDecoderSet* mwMpv_BlockDecoderSet(int32_t kind) {
  return kind == kMpvPathInteger ? &kBlockSetInteger : &kBlockSetFloat;
}

void mwMpv_StoreBlockDcOnlyS16(const int16_t coefs[64], int16_t residual[64], int32_t result) {
  (void)result;
  const int32_t d = coefs[0];
  residual[0] = static_cast<int16_t>(d >= 0 ? (d + 4) >> 3 : -((4 - d) >> 3));
}
