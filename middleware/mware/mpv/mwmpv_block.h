#pragma once
// Block coefficient decoders of the MPV decoder: one call reads one 8x8
// block from the bit reader (DC differential of intra blocks, run/level
// codes with escapes up to the end of block), expands the runs through the
// handle's scan and stores the inverse-quantised coefficients at their
// block positions. Two coefficient kinds: 16-bit integers, and single
// precision already multiplied by the floating-point transform's factor.
#include <cstdint>

struct MpvContext;

// What the macroblock layer hands a block decoder, and what the decoder
// leaves of its last code.
struct MpvBlockDecoder {
  int32_t run;              // run of the last code
  int32_t level;            // magnitude of the last level
  int32_t sign;             // 1 when that level was negative
  int32_t code_len;         // bits of the last code, sign included
  int32_t first_pos;        // block position of the first coefficient (0 for intra)
  int32_t last_pos;         // block position of the last coefficient; at return the result
  void* coefs;              // 64 int16_t or 64 float, indexed by block position
  const uint8_t* qmatrix;   // 64 weights in block-position order
  int32_t qscale;           // 1..31
  int32_t* dc_pred;         // intra: predictor of the block's component (11-bit scale)
  const uint8_t* dc_table;  // intra: DC size lookup, (size << 4) | code length
  int32_t non_intra;        // 0 intra, 1 non-intra
};

// A decoder answers last_pos when it equals first_pos, else -last_pos: 0
// tells the transform that the block holds its DC coefficient only. On an
// invalid code the handle's error flag (pending_mb_error) is set and the
// coefficients stored so far stay.
using MpvBlockDecodeFunc = int32_t (*)(MpvContext* handle, MpvBlockDecoder* block);

// Intra blocks expect a cleared block; non-intra decoders clear it. The
// 8-bit-precision intra decoders stop after the DC in D pictures.
int32_t mwMpv_DecodeIntraBlockS16(MpvContext* handle, MpvBlockDecoder* block);
int32_t mwMpv_DecodeIntraBlockDc11S16(MpvContext* handle, MpvBlockDecoder* block);
int32_t mwMpv_DecodeNonIntraBlockS16(MpvContext* handle, MpvBlockDecoder* block);
int32_t mwMpv_DecodeIntraBlockF32(MpvContext* handle, MpvBlockDecoder* block);
int32_t mwMpv_DecodeIntraBlockDc11F32(MpvContext* handle, MpvBlockDecoder* block);
int32_t mwMpv_DecodeNonIntraBlockF32(MpvContext* handle, MpvBlockDecoder* block);

// A decoder set: intra (8-bit DC), intra (11-bit DC), non-intra.
struct MpvBlockDecoderSet {
  MpvBlockDecodeFunc intra;
  MpvBlockDecodeFunc intra_dc11;
  MpvBlockDecodeFunc non_intra;
};
// Builds the 8-bit step table of the coefficient loop from the first-level
// code table; at library start, before any block is decoded.
void mwMpv_BuildBlockSteps(const uint32_t* dct_first);
// Set 1: floating-point kind; set 2: integer kind.
const MpvBlockDecoderSet* mwMpv_BlockDecoderSet(int32_t kind);

// The one-eighth-size step of the integer kind: residual[0] = coefs[0] / 8
// rounded half away from zero; result is ignored.
void mwMpv_StoreBlockDcOnlyS16(const int16_t coefs[64], int16_t residual[64], int32_t result);
