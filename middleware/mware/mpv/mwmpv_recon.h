#pragma once
// Macroblock reconstruction of the MPV decoder: decodes the blocks of a
// parsed macroblock, transforms them, predicts the macroblock from its
// reference pictures and stores or adds the residuals into the picture.
// The slice layer fills the macroblock state and calls these routines
// through the handler set of the picture.
#include <cstdint>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/mwmpv_bits.h"
#include "middleware/mware/mpv/mwmpv_block.h"
#include "middleware/mware/mpv/mwmpv_idct.h"
#include "middleware/mware/mpv/mwmpv_pixel.h"

struct MpvContext;

// One direction's motion: predictors in the stream's units, vectors in
// half-pel units (after the full-pel doubling).
struct MpvMotionVector {
  int32_t predictor_h;
  int32_t predictor_v;
  int32_t h;
  int32_t v;
};

enum : int32_t {
  kMpvForward = 0,
  kMpvBackward = 1,
};

// Reconstruction paths (decoding condition 11; 0 counts as floating-point).
enum : int32_t {
  kMpvPathFloat = 1,
  kMpvPathInteger = 2,
};

using MpvMacroblockFunc = void (*)(MpvContext* handle);

// Per-context state of the macroblock layer and its reconstruction. The
// slice layer owns the bit reader, the position, the type, the pattern,
// the predictors and the vectors; the rest belongs to reconstruction.
struct MpvMacroblockState {
  MpvBitStream bits;
  int32_t column;  // of the current macroblock
  int32_t row;
  int32_t mb_width;   // macroblocks per row (set per picture)
  int32_t mb_height;  // macroblock rows
  uint32_t type;      // kMpvMb* flags
  // Coded blocks: bits 29 (Y0) .. 24 (Cr); bits 31, 30 repeat Cb, Cr.
  uint32_t pattern;
  int32_t dc_pred[3];  // Y, Cb, Cr on the 11-bit scale; reset 1024
  MpvMotionVector motion[2];
  int32_t clamped_vectors;  // motion components clamped into the picture
  MPV_PLANES destination;   // the output planes of the current picture

  // Chosen per handle.
  int32_t path;
  MpvBlockDecodeFunc intra_decoder;
  MpvBlockDecodeFunc non_intra_decoder;
  const uint8_t* dc_luma_table;
  const uint8_t* dc_chroma_table;
  const float* coef_factor;  // floating-point kind: factors by block position
  MpvMacroblockFunc decode_intra;
  MpvMacroblockFunc decode_coded;
  void (*transform_intra)(MpvMacroblockState* mb);  // floating-point path
  void (*transform_coded)(MpvMacroblockState* mb);
  void (*transform_block)(const int16_t* coefs, int16_t* residual, int32_t result);  // integer

  MpvBlockDecoder block;
  int32_t results[6];
  alignas(16) int16_t coefficients16[6][64];  // integer path
  alignas(16) int16_t residual[6][64];
  MpvBlockContext blocks;  // floating-point path: coefficients and DC-only flags
};

// Handler routines (installed in the picture's handler set).
void mwMpv_DecodeIntraBlocks(MpvContext* handle);
void mwMpv_DecodeIntraBlocksFloat(MpvContext* handle);
void mwMpv_DecodeCodedBlocks(MpvContext* handle);
void mwMpv_DecodeCodedBlocksFloat(MpvContext* handle);
void mwMpv_ReconstructIntra(MpvContext* handle);
void mwMpv_PredictForward(MpvContext* handle);
void mwMpv_PredictBackward(MpvContext* handle);
void mwMpv_PredictBidirectional(MpvContext* handle);
// Predicts the current macroblock from reference with motion (copying, or
// averaging into the destination when average is non-zero).
void mwMpv_MotionCompensate(MpvContext* handle, const MPV_PLANES* reference,
                            const MpvMotionVector* motion, int32_t average);
// Stores (routine 0) or adds (routine 1) the residual blocks flagged in
// bits 29..24 of pattern at the current macroblock.
void mwMpv_PutBlocks(MpvContext* handle, uint32_t pattern, int32_t routine);

// Library start (in this order, after the code tables are built).
void mwMpv_SetupBlockDecoders(void* shared);
// (mwMpv_InitPixelRoutines: mwmpv_pixel.h)
// Answers 1 when the processor runs SSE2 instructions, else 0.
int32_t mwMpv_SetupReconstruction(void* shared);
// Per handle, when its configuration is applied; and per picture.
void mwMpv_SelectReconstruction(MpvContext* handle);
void mwMpv_SelectBlockDecoders(MpvContext* handle);
// Per picture, before its slices: applies the two selections above, takes
// the destination planes from the frame record and the picture size in
// macroblocks from the attributes.
void mwMpv_SetCurrentPicture(MpvContext* handle);
