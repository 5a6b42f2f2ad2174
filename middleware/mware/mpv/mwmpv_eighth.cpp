// One-eighth-size reconstruction: six samples per macroblock, stored from
// the DC-only residuals through the handle's clip table, predicted from the
// reduced reference planes with scaled vectors.
#include "middleware/mware/mpv/mwmpv_eighth.h"

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

// Block order of the residuals and of the samples: Y0, Y1, Y2, Y3, Cb, Cr;
// a block's flag in the pattern word is bit 29 - block.
constexpr int32_t kEighthBlocks = 6;

inline uint8_t* EighthPlane(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }

// The clip table covers -384..639; a residual added to a prediction may lie
// far outside (up to the 16-bit range of a damaged block), so the index is
// held inside the table first.
inline uint8_t EighthClip(const MpvContext* ctx, int32_t v) {
  return ctx->clip[v < -384 ? -384 : (v > 639 ? 639 : v)];
}

inline int32_t EighthClamp(int32_t value, int32_t low, int32_t high, int32_t* counter) {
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

// Where the six samples of the current macroblock lie in planes.
void EighthSamplePlaces(const MpvContext* ctx, const MPV_PLANES& planes, uint8_t* places[6]) {
  const MpvMacroblockState& mb = ctx->mb;
  const ptrdiff_t lp = planes.luma_pitch;
  const ptrdiff_t cp = planes.chroma_pitch;
  uint8_t* y = EighthPlane(planes.y) + lp * 2 * mb.row + 2 * mb.column;
  places[0] = y;
  places[1] = y + 1;
  places[2] = y + lp;
  places[3] = y + lp + 1;
  places[4] = EighthPlane(planes.cb) + cp * mb.row + mb.column;
  places[5] = EighthPlane(planes.cr) + cp * mb.row + mb.column;
}

uint8_t EighthSampleCopy(const uint8_t* s, ptrdiff_t /*pitch*/) { return s[0]; }
uint8_t EighthSampleHalfH(const uint8_t* s, ptrdiff_t /*pitch*/) {
  return static_cast<uint8_t>((s[0] + s[1] + 1) >> 1);
}
uint8_t EighthSampleHalfV(const uint8_t* s, ptrdiff_t pitch) {
  return static_cast<uint8_t>((s[0] + s[pitch] + 1) >> 1);
}
uint8_t EighthSampleHalfHV(const uint8_t* s, ptrdiff_t pitch) {
  return static_cast<uint8_t>((s[0] + s[1] + s[pitch] + s[pitch + 1] + 2) >> 2);
}
constexpr MpvSampleFunc kEighthSampleRoutines[4] = {EighthSampleCopy, EighthSampleHalfH,
                                                    EighthSampleHalfV, EighthSampleHalfHV};

// Stores prediction plus residual for the blocks flagged in pattern, the
// prediction alone for the others.
void EighthStorePredicted(MpvContext* ctx, const uint8_t prediction[6], uint32_t pattern) {
  uint8_t* places[6];
  EighthSamplePlaces(ctx, ctx->mb.destination, places);
  for (int32_t b = 0; b < kEighthBlocks; ++b) {
    const bool coded = (pattern & (1u << (29 - b))) != 0;
    *places[b] = coded ? EighthClip(ctx, prediction[b] + ctx->mb.residual[b][0]) : prediction[b];
  }
}

void EighthPredictOne(MpvContext* ctx, const MPV_PLANES* reference, int32_t direction) {
  uint8_t prediction[6];
  mwMpv_PredictSamples(ctx, prediction, reference, &ctx->mb.motion[direction]);
  EighthStorePredicted(ctx, prediction, ctx->mb.pattern);
}

}  // namespace

const MpvSampleFunc* mwMpv_SampleRoutines() { return kEighthSampleRoutines; }

void mwMpv_PredictSamples(MpvContext* ctx, uint8_t samples[6], const MPV_PLANES* reference,
                          const MpvMotionVector* motion) {
  MpvMacroblockState& mb = ctx->mb;
  if (reference->y == 0 || reference->cb == 0 || reference->cr == 0) {
    uint8_t* places[6];
    EighthSamplePlaces(ctx, mb.destination, places);
    for (int32_t b = 0; b < kEighthBlocks; ++b) samples[b] = *places[b];
    return;
  }
  const int32_t x = mb.column;
  const int32_t y = mb.row;
  const int32_t h =
      EighthClamp(motion->h, -32 * x, 32 * (mb.mb_width - 1 - x), &mb.clamped_vectors);
  const int32_t v =
      EighthClamp(motion->v, -32 * y, 32 * (mb.mb_height - 1 - y), &mb.clamped_vectors);
  const int32_t hs = mwMpv_ScaleEighthVector(h);
  const int32_t vs = mwMpv_ScaleEighthVector(v);

  const ptrdiff_t lp = reference->luma_pitch;
  const uint8_t* luma = EighthPlane(reference->y) + lp * (2 * y + (vs >> 1)) + 2 * x + (hs >> 1);
  const MpvSampleFunc luma_fn = kEighthSampleRoutines[2 * (vs & 1) + (hs & 1)];
  samples[0] = luma_fn(luma, lp);
  samples[1] = luma_fn(luma + 1, lp);
  samples[2] = luma_fn(luma + lp, lp);
  samples[3] = luma_fn(luma + lp + 1, lp);

  const int32_t hc = hs / 2;
  const int32_t vc = vs / 2;
  const ptrdiff_t cp = reference->chroma_pitch;
  const ptrdiff_t offset = cp * (y + (vc >> 1)) + x + (hc >> 1);
  const MpvSampleFunc chroma_fn = kEighthSampleRoutines[2 * (vc & 1) + (hc & 1)];
  samples[4] = chroma_fn(EighthPlane(reference->cb) + offset, cp);
  samples[5] = chroma_fn(EighthPlane(reference->cr) + offset, cp);
}

void mwMpv_ReconstructIntraEighth(MpvContext* ctx) {
  uint8_t* places[6];
  EighthSamplePlaces(ctx, ctx->mb.destination, places);
  // Condition 5 lowers the luminance by 16.
  const int32_t luma_offset = ctx->conditions[MPV_COND_REDUCED_LUMA_OFFSET] != 0 ? -16 : 0;
  for (int32_t b = 0; b < kEighthBlocks; ++b)
    *places[b] = EighthClip(ctx, ctx->mb.residual[b][0] + (b < 4 ? luma_offset : 0));
}

void mwMpv_PredictForwardEighth(MpvContext* ctx) {
  EighthPredictOne(ctx, &ctx->frame.forward, kMpvForward);
}

void mwMpv_PredictBackwardEighth(MpvContext* ctx) {
  EighthPredictOne(ctx, &ctx->frame.backward, kMpvBackward);
}

void mwMpv_PredictBidirectionalEighth(MpvContext* ctx) {
  uint8_t forward[6];
  uint8_t backward[6];
  mwMpv_PredictSamples(ctx, forward, &ctx->frame.forward, &ctx->mb.motion[kMpvForward]);
  mwMpv_PredictSamples(ctx, backward, &ctx->frame.backward, &ctx->mb.motion[kMpvBackward]);
  uint8_t averaged[6];
  for (int32_t b = 0; b < kEighthBlocks; ++b)
    averaged[b] = static_cast<uint8_t>((forward[b] + backward[b] + 1) >> 1);
  EighthStorePredicted(ctx, averaged, ctx->mb.pattern);
}

void mwMpv_SkipMacroblocksEighth(MpvContext* ctx, int32_t count) {
  MpvMacroblockState& mb = ctx->mb;
  const int32_t width = mb.mb_width > 0 ? mb.mb_width : 1;
  // Back to the first skipped macroblock.
  ctx->mb_address -= count - 1;
  mb.column -= count - 1;
  while (mb.column < 0) {
    mb.column += width;
    mb.row -= 1;
  }
  // The co-located samples of the forward reference, into the picture
  // being decoded.
  const MpvMotionVector zero{0, 0, 0, 0};
  for (int32_t i = 1; i < count; ++i) {
    uint8_t prediction[6];
    mwMpv_PredictSamples(ctx, prediction, &ctx->frame.forward, &zero);
    EighthStorePredicted(ctx, prediction, 0);
    ctx->mb_address += 1;
    mb.column += 1;
    if (mb.column >= width) {
      mb.column = 0;
      mb.row += 1;
    }
  }
}
