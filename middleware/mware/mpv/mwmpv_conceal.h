#pragma once
// Concealment of damaged macroblocks in the MPV decoder. A slice that ends
// early leaves the macroblocks up to the next decodable slice undecoded;
// a per-macroblock hook finds such gaps while the picture decodes and, by
// the handle's concealment mode (decoding condition 12), rebuilds them from
// the reference pictures or their neighbours and/or tints them so that the
// damage shows.
#include <cstdint>

struct MpvContext;

// Concealment modes (decoding condition 12); other values conceal nothing.
enum : int32_t {
  kMpvConcealNone = 0,
  kMpvConcealPredict = 1,
  kMpvConcealTint = 2,
  kMpvConcealPredictTint = 3,
};

// At the start of each picture: counts the picture, forgets the seen
// addresses and installs the hook of the handle's mode.
void mwMpv_BeginConcealment(MpvContext* handle);
// Forgets the seen addresses (a worker context at the start of a run).
void mwMpv_ResetConcealment(MpvContext* handle);
void mwMpv_ResetPictureCount(MpvContext* handle);
// First and last macroblock address the hook saw (-1 when none).
void mwMpv_GetSeenRange(const MpvContext* handle, int32_t* first, int32_t* last);
// After a run of skipped macroblocks ending before the current one.
void mwMpv_NoteSkippedRun(MpvContext* handle);

// The hooks of modes 1, 2 and 3, called with the handle positioned at a
// macroblock (address, column, row) before its blocks are decoded, or just
// past the picture's last macroblock at its end. A gap since the last
// macroblock seen is handled from that macroblock (the slice that broke
// off usually broke off inside it) up to the one before the current.
void mwMpv_ConcealHook(MpvContext* handle);
void mwMpv_MarkHook(MpvContext* handle);
void mwMpv_ConcealMarkHook(MpvContext* handle);

// The range steps, from address start up to the current macroblock
// (excluded). Prediction copies the co-located macroblocks of the forward
// reference (zero vectors through the picture's skip handler); a picture
// that has no reference to copy from is concealed from its neighbours.
void mwMpv_ConcealByPrediction(MpvContext* handle, int32_t start);
void mwMpv_ConcealSpatially(MpvContext* handle, int32_t start);
// Cb bytes b become (b & 0xDC) + (((b >> 1) ^ 0xEE) & 0x7F), 110..237.
void mwMpv_TintMacroblocks(MpvContext* handle, int32_t start);

// Whether concealing the current picture may read neighbouring macroblocks
// of the picture itself (spatial concealment), which slice workers must not
// do while other threads still write those rows.
bool mwMpv_ConcealmentReadsPicture(const MpvContext* handle);
