// Macroblock reconstruction of the MPV decoder: block decoding of intra and
// coded macroblocks, motion compensation from the reference pictures and
// the store or add of the residual blocks, all pixel work going through the
// routine tables picked at library start.
#include "middleware/mware/mpv/mwmpv_recon.h"

#include <cstring>

#include "middleware/mware/base/mw_mpvsys.h"
#include "middleware/mware/mpv/mwmpv_idctint.h"
#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

constexpr uint32_t kReconAllBlocks = 0x3Fu << 24;

const float* g_recon_factors = nullptr;  // single-precision factors of the shared area

inline uint8_t* ReconPlane(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }

void ReconReducedIntegerBlock(const int16_t* coefs, int16_t* residual, int32_t result) {
  mwMpv_StoreBlockDcOnlyS16(coefs, residual, result);
}

void ReconIdctAll(MpvMacroblockState* mb) { mwMpv_IdctMacroblockAll(&mb->blocks); }
void ReconIdctCoded(MpvMacroblockState* mb) { mwMpv_IdctMacroblockCoded(&mb->blocks); }
void ReconReducedAll(MpvMacroblockState* mb) { mwMpv_IdctReducedAll(&mb->blocks); }
void ReconReducedCoded(MpvMacroblockState* mb) { mwMpv_IdctReducedCoded(&mb->blocks); }

// The block decoder context of an intra macroblock: luminance first.
void ReconIntraContext(MpvContext* h) {
  MpvBlockDecoder& bd = h->mb.block;
  bd.qscale = h->quantiser_scale;
  bd.qmatrix = h->intra_matrix;
  bd.non_intra = 0;
  bd.dc_table = h->mb.dc_luma_table;
  bd.dc_pred = &h->mb.dc_pred[0];
}

// Points the context at the chrominance table and predictor of block b.
inline void ReconIntraChroma(MpvContext* h, int32_t b) {
  if (b < 4) return;
  h->mb.block.dc_table = h->mb.dc_chroma_table;
  h->mb.block.dc_pred = &h->mb.dc_pred[b - 3];
}

void ReconCodedContext(MpvContext* h) {
  MpvBlockDecoder& bd = h->mb.block;
  bd.qscale = h->quantiser_scale;
  bd.qmatrix = h->non_intra_matrix;
  bd.non_intra = 1;
}

inline int32_t ReconClamp(int32_t value, int32_t low, int32_t high, int32_t* counter) {
  if (value < low) {
    ++*counter;
    return low;
  }
  if (value > high) {
    ++*counter;
    return high;
  }
  return value;
}

// One prediction call; row by row when the two planes have different
// pitches (the routines step both planes by one pitch).
void ReconPredict(MpvMotionFunc fn, const uint8_t* src, ptrdiff_t src_pitch, uint8_t* dst,
                  ptrdiff_t dst_pitch, int32_t height) {
  if (src_pitch == dst_pitch) {
    fn(src, dst, src_pitch, src_pitch, height);
    return;
  }
  for (int32_t y = 0; y < height; ++y)
    fn(src + y * src_pitch, dst + y * dst_pitch, src_pitch, 0, 1);
}

}  // namespace

void mwMpv_DecodeIntraBlocksFloat(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  std::memset(mb.blocks.coefficients, 0, sizeof(mb.blocks.coefficients));
  ReconIntraContext(h);
  for (int32_t b = 0; b < 6; ++b) {
    ReconIntraChroma(h, b);
    mb.block.coefs = mb.blocks.coefficients[b];
    mb.results[b] = mb.intra_decoder(h, &mb.block);
    mb.blocks.has_ac[b] = mb.results[b] != 0 ? 1 : 0;
  }
  mb.transform_intra(&mb);
}

void mwMpv_DecodeCodedBlocksFloat(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  ReconCodedContext(h);
  for (int32_t b = 0; b < 6; ++b) {
    if ((mb.pattern & (1u << (29 - b))) == 0) continue;
    mb.block.coefs = mb.blocks.coefficients[b];
    mb.results[b] = mb.non_intra_decoder(h, &mb.block);
    mb.blocks.has_ac[b] = mb.results[b] != 0 ? 1 : 0;
  }
  mb.blocks.pattern = mb.pattern << 2;
  mb.transform_coded(&mb);
}

void mwMpv_DecodeIntraBlocks(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  std::memset(mb.coefficients16, 0, sizeof(mb.coefficients16));
  ReconIntraContext(h);
  for (int32_t b = 0; b < 6; ++b) {
    ReconIntraChroma(h, b);
    mb.block.coefs = mb.coefficients16[b];
    mb.results[b] = mb.intra_decoder(h, &mb.block);
  }
  for (int32_t b = 0; b < 6; ++b)
    mb.transform_block(mb.coefficients16[b], mb.residual[b], mb.results[b]);
}

void mwMpv_DecodeCodedBlocks(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  ReconCodedContext(h);
  for (int32_t b = 0; b < 6; ++b) {
    if ((mb.pattern & (1u << (29 - b))) == 0) continue;
    mb.block.coefs = mb.coefficients16[b];
    mb.results[b] = mb.non_intra_decoder(h, &mb.block);
  }
  for (int32_t b = 0; b < 6; ++b)
    if ((mb.pattern & (1u << (29 - b))) != 0)
      mb.transform_block(mb.coefficients16[b], mb.residual[b], mb.results[b]);
}

void mwMpv_ReconstructIntra(MpvContext* h) { mwMpv_PutBlocks(h, kReconAllBlocks, 0); }

void mwMpv_PredictForward(MpvContext* h) {
  mwMpv_MotionCompensate(h, &h->frame.forward, &h->mb.motion[kMpvForward], 0);
  mwMpv_PutBlocks(h, h->mb.pattern, 1);
}

void mwMpv_PredictBackward(MpvContext* h) {
  mwMpv_MotionCompensate(h, &h->frame.backward, &h->mb.motion[kMpvBackward], 0);
  mwMpv_PutBlocks(h, h->mb.pattern, 1);
}

void mwMpv_PredictBidirectional(MpvContext* h) {
  mwMpv_MotionCompensate(h, &h->frame.forward, &h->mb.motion[kMpvForward], 0);
  mwMpv_MotionCompensate(h, &h->frame.backward, &h->mb.motion[kMpvBackward], 1);
  mwMpv_PutBlocks(h, h->mb.pattern, 1);
}

void mwMpv_MotionCompensate(MpvContext* h, const MPV_PLANES* reference,
                            const MpvMotionVector* motion, int32_t average) {
  MpvMacroblockState& mb = h->mb;
  const MPV_PLANES& dst = mb.destination;
  // A missing reference picture is not read; the destination keeps what it
  // holds.
  if (reference->y == 0 || reference->cb == 0 || reference->cr == 0) return;
  const int32_t x = mb.column;
  const int32_t y = mb.row;
  const int32_t hv =
      ReconClamp(motion->h, -32 * x, 32 * (mb.mb_width - 1 - x), &mb.clamped_vectors);
  const int32_t vv =
      ReconClamp(motion->v, -32 * y, 32 * (mb.mb_height - 1 - y), &mb.clamped_vectors);
  const MpvPixelRoutines* px = mwMpv_PixelRoutines();
  const int32_t avg = average != 0 ? 8 : 0;

  const ptrdiff_t ref_pitch = reference->luma_pitch;
  const ptrdiff_t dst_pitch = dst.luma_pitch;
  const uint8_t* src =
      ReconPlane(reference->y) + ref_pitch * (16 * y + (vv >> 1)) + 16 * x + (hv >> 1);
  uint8_t* out = ReconPlane(dst.y) + dst_pitch * 16 * y + 16 * x;
  ReconPredict(px->motion[4 + 2 * (hv & 1) + (vv & 1) + avg], src, ref_pitch, out, dst_pitch, 16);

  const int32_t ch = hv / 2;
  const int32_t cv = vv / 2;
  const MpvMotionFunc chroma = px->motion[2 * (ch & 1) + (cv & 1) + avg];
  const ptrdiff_t ref_cpitch = reference->chroma_pitch;
  const ptrdiff_t dst_cpitch = dst.chroma_pitch;
  const ptrdiff_t src_offset = ref_cpitch * (8 * y + (cv >> 1)) + 8 * x + (ch >> 1);
  const ptrdiff_t dst_offset = dst_cpitch * 8 * y + 8 * x;
  ReconPredict(chroma, ReconPlane(reference->cb) + src_offset, ref_cpitch,
               ReconPlane(dst.cb) + dst_offset, dst_cpitch, 8);
  ReconPredict(chroma, ReconPlane(reference->cr) + src_offset, ref_cpitch,
               ReconPlane(dst.cr) + dst_offset, dst_cpitch, 8);
}

void mwMpv_PutBlocks(MpvContext* h, uint32_t pattern, int32_t routine) {
  MpvMacroblockState& mb = h->mb;
  if ((pattern & kReconAllBlocks) == 0) return;
  const MPV_PLANES& dst = mb.destination;
  const ptrdiff_t pitch = dst.luma_pitch;
  const ptrdiff_t cpitch = dst.chroma_pitch;
  uint8_t* y = ReconPlane(dst.y) + pitch * 16 * mb.row + 16 * mb.column;
  const ptrdiff_t chroma = cpitch * 8 * mb.row + 8 * mb.column;
  const MpvBlockEntry places[6] = {
      {mb.residual[0], y, pitch},
      {mb.residual[1], y + 8, pitch},
      {mb.residual[2], y + 8 * pitch, pitch},
      {mb.residual[3], y + 8 * pitch + 8, pitch},
      {mb.residual[4], ReconPlane(dst.cb) + chroma, cpitch},
      {mb.residual[5], ReconPlane(dst.cr) + chroma, cpitch},
  };
  MpvBlockEntry list[7];
  int32_t n = 0;
  for (int32_t b = 0; b < 6; ++b)
    if ((pattern & (1u << (29 - b))) != 0) list[n++] = places[b];
  list[n] = {nullptr, nullptr, 0};
  mwMpv_PixelRoutines()->block[routine](list);
}

void mwMpv_SetupBlockDecoders(void* shared) {
  (void)shared;
  mwMpv_BuildBlockSteps(mwMpv_CodeTables()->dct_first);
}

int32_t mwMpv_SetupReconstruction(void* shared) {
  g_recon_factors = static_cast<MpvShared*>(shared)->idct_factors;
  mwMpv_InitTransform();
  return mwMpv_HasSse2() != 0 ? 1 : 0;
}

void mwMpv_SelectReconstruction(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  const bool reduced = h->conditions[MPV_COND_REDUCED] != 0;
  mb.path = h->conditions[MPV_COND_IDCT_KIND] == kMpvPathInteger ? kMpvPathInteger : kMpvPathFloat;
  mb.coef_factor = g_recon_factors;
  for (int32_t b = 0; b < 6; ++b) mb.blocks.residual[b] = mb.residual[b];
  if (mb.path == kMpvPathInteger) {
    mb.decode_intra = mwMpv_DecodeIntraBlocks;
    mb.decode_coded = mwMpv_DecodeCodedBlocks;
    mb.transform_block = reduced ? ReconReducedIntegerBlock : mwMpv_IntegerTransform();
    mb.transform_intra = nullptr;
    mb.transform_coded = nullptr;
  } else {
    mb.decode_intra = mwMpv_DecodeIntraBlocksFloat;
    mb.decode_coded = mwMpv_DecodeCodedBlocksFloat;
    mb.transform_block = nullptr;
    mb.transform_intra = reduced ? ReconReducedAll : ReconIdctAll;
    mb.transform_coded = reduced ? ReconReducedCoded : ReconIdctCoded;
  }
}

void mwMpv_SelectBlockDecoders(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  // Stream code 8 keeps the decoders of an earlier picture (once there are
  // any).
  if (h->stream_code[0] == 8 && mb.intra_decoder != nullptr && mb.non_intra_decoder != nullptr)
    return;
  const MpvBlockDecoderSet* set = mwMpv_BlockDecoderSet(mb.path);
  const bool extended = h->intra_dc_precision != 0;
  mb.intra_decoder = extended ? set->intra_dc11 : set->intra;
  mb.non_intra_decoder = set->non_intra;
  mb.dc_luma_table = extended ? h->tables->dc_luma_ext : h->tables->dc_luma;
  mb.dc_chroma_table = extended ? h->tables->dc_chroma_ext : h->tables->dc_chroma;
}

void mwMpv_SetCurrentPicture(MpvContext* h) {
  MpvMacroblockState& mb = h->mb;
  mwMpv_SelectReconstruction(h);
  mwMpv_SelectBlockDecoders(h);
  mb.destination = h->frame.output;
  mb.mb_width = h->attributes.mb_width;
  mb.mb_height = h->attributes.mb_height;
}
