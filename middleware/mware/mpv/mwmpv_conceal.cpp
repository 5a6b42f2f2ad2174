// Concealment of damaged macroblocks: gap detection in the macroblock hook
// and the three ways of handling a gap (prediction from the reference,
// neighbours' edge pixels, a visible tint of the blue difference plane).
#include "middleware/mware/mpv/mwmpv_conceal.h"

#include <cstring>

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

void ConcealNothing(MpvContext* /*handle*/) {}

inline bool ConcealReduced(const MpvContext* ctx) { return ctx->conditions[MPV_COND_REDUCED] != 0; }

inline uint8_t* ConcealPlane(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }

// The gap check of every hook: answers the first address of the range to
// handle, or -1 when there is no gap.
int32_t ConcealGap(MpvContext* ctx) {
  MpvSliceState& ss = ctx->slice;
  const int32_t address = ctx->mb_address;
  if (ss.first_seen == -1) ss.first_seen = address;
  const int32_t start = ss.last_seen != -1 && address > ss.last_seen + 1 ? ss.last_seen : -1;
  if (ss.last_seen < address) ss.last_seen = address;
  return start;
}

// A picture without a picture to copy from: the first I picture of the
// handle, an I picture handed no reference, and D pictures (which have no
// skip handler).
bool ConcealHasNoReference(const MpvContext* ctx) {
  const int32_t type = ctx->attributes.picture_coding_type;
  if (type == 4) return true;
  if (type != 1) return false;
  return ctx->slice.concealed_picture_count <= 1 || ctx->frame.forward.y == 0 ||
         ctx->frame.forward.cb == 0 || ctx->frame.forward.cr == 0;
}

// Fills one macroblock at column x, row y from its neighbours.
void ConcealOneSpatially(const MPV_PLANES& p, int32_t x, int32_t y) {
  const ptrdiff_t lp = p.luma_pitch;
  const ptrdiff_t cp = p.chroma_pitch;
  uint8_t* luma = ConcealPlane(p.y) + lp * 16 * y + 16 * x;
  uint8_t* chroma[2] = {ConcealPlane(p.cb) + cp * 8 * y + 8 * x,
                        ConcealPlane(p.cr) + cp * 8 * y + 8 * x};
  if (y > 0) {
    for (int32_t line = 0; line < 16; ++line) std::memcpy(luma + lp * line, luma - lp, 16);
    for (uint8_t* c : chroma)
      for (int32_t line = 0; line < 8; ++line) std::memcpy(c + cp * line, c - cp, 8);
  } else if (x > 0) {
    for (int32_t line = 0; line < 16; ++line)
      std::memset(luma + lp * line, luma[lp * line - 1], 16);
    for (uint8_t* c : chroma)
      for (int32_t line = 0; line < 8; ++line) std::memset(c + cp * line, c[cp * line - 1], 8);
  } else {
    for (int32_t line = 0; line < 16; ++line) std::memset(luma + lp * line, 16, 16);
    for (uint8_t* c : chroma)
      for (int32_t line = 0; line < 8; ++line) std::memset(c + cp * line, 128, 8);
  }
}

void ConcealRunHook(MpvContext* ctx, bool predict, bool tint) {
  const int32_t start = ConcealGap(ctx);
  if (start < 0) return;
  if (predict) mwMpv_ConcealByPrediction(ctx, start);
  if (tint) mwMpv_TintMacroblocks(ctx, start);
}

}  // namespace

void mwMpv_BeginConcealment(MpvContext* ctx) {
  MpvSliceState& ss = ctx->slice;
  ss.concealed_picture_count += 1;
  ss.first_seen = -1;
  ss.last_seen = -1;
  switch (ctx->conditions[MPV_COND_CONCEAL]) {
    case kMpvConcealPredict:
      ss.handlers.hook = mwMpv_ConcealHook;
      break;
    case kMpvConcealTint:
      ss.handlers.hook = mwMpv_MarkHook;
      break;
    case kMpvConcealPredictTint:
      ss.handlers.hook = mwMpv_ConcealMarkHook;
      break;
    default:
      ss.handlers.hook = ConcealNothing;
      break;
  }
}

void mwMpv_ResetConcealment(MpvContext* ctx) {
  ctx->slice.first_seen = -1;
  ctx->slice.last_seen = -1;
}

void mwMpv_ResetPictureCount(MpvContext* ctx) { ctx->slice.concealed_picture_count = 0; }

void mwMpv_GetSeenRange(const MpvContext* ctx, int32_t* first, int32_t* last) {
  if (first != nullptr) *first = ctx->slice.first_seen;
  if (last != nullptr) *last = ctx->slice.last_seen;
}

void mwMpv_NoteSkippedRun(MpvContext* ctx) { ctx->slice.last_seen = ctx->mb_address - 1; }

void mwMpv_ConcealHook(MpvContext* ctx) { ConcealRunHook(ctx, true, false); }
void mwMpv_MarkHook(MpvContext* ctx) { ConcealRunHook(ctx, false, true); }
void mwMpv_ConcealMarkHook(MpvContext* ctx) { ConcealRunHook(ctx, true, true); }

void mwMpv_ConcealByPrediction(MpvContext* ctx, int32_t start) {
  if (ConcealHasNoReference(ctx)) {
    mwMpv_ConcealSpatially(ctx, start);
    return;
  }
  MpvMacroblockState& mb = ctx->mb;
  MpvHandlerSet& h = ctx->slice.handlers;
  const MpvMotionVector saved[2] = {mb.motion[kMpvForward], mb.motion[kMpvBackward]};
  for (MpvMotionVector& m : mb.motion) {
    m.h = 0;
    m.v = 0;
  }
  // B pictures repeat the forward prediction, as after a slice header: the
  // same choice whichever thread decoded the macroblocks before the gap.
  h.predict[0] = h.predict[2];
  h.skip(ctx, ctx->mb_address - start + 1);
  mb.motion[kMpvForward] = saved[0];
  mb.motion[kMpvBackward] = saved[1];
}

void mwMpv_ConcealSpatially(MpvContext* ctx, int32_t start) {
  if (ConcealReduced(ctx)) return;
  const MpvMacroblockState& mb = ctx->mb;
  if (mb.mb_width <= 0) return;
  for (int32_t a = start; a < ctx->mb_address && a <= ctx->last_mb; ++a)
    ConcealOneSpatially(mb.destination, a % mb.mb_width, a / mb.mb_width);
}

void mwMpv_TintMacroblocks(MpvContext* ctx, int32_t start) {
  if (ConcealReduced(ctx)) return;
  const MpvMacroblockState& mb = ctx->mb;
  if (mb.mb_width <= 0) return;
  const ptrdiff_t cp = mb.destination.chroma_pitch;
  for (int32_t a = start; a < ctx->mb_address && a <= ctx->last_mb; ++a) {
    uint8_t* cb =
        ConcealPlane(mb.destination.cb) + cp * 8 * (a / mb.mb_width) + 8 * (a % mb.mb_width);
    for (int32_t line = 0; line < 8; ++line)
      for (int32_t i = 0; i < 8; ++i) {
        uint8_t& b = cb[cp * line + i];
        b = static_cast<uint8_t>((b & 0xDC) + (((b >> 1) ^ 0xEE) & 0x7F));
      }
  }
}

bool mwMpv_ConcealmentReadsPicture(const MpvContext* ctx) {
  const int32_t mode = ctx->conditions[MPV_COND_CONCEAL];
  if (mode != kMpvConcealPredict && mode != kMpvConcealPredictTint) return false;
  return !ConcealReduced(ctx) && ConcealHasNoReference(ctx);
}
