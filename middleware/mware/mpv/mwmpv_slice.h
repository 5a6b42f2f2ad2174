#pragma once
// Slice and macroblock layer of the MPV decoder: the slice header reader,
// the four slice loops (I, P, B, D pictures), motion-vector decoding and the
// skipped-macroblock handlers. Pixels are made by the handler set that the
// picture layer installs per picture; this layer only parses and calls.
#include <cstdint>

#include "middleware/mware/base/mw_sjold.h"

struct MpvContext;
struct MpvMotionCode;
struct MpvMotionVector;

using MpvSliceFunc = uint32_t (*)(MpvContext* handle, SjObj* sj);
using MpvHandlerFunc = void (*)(MpvContext* handle);
using MpvSkipFunc = void (*)(MpvContext* handle, int32_t count);

// The routines one picture's macroblocks run. Prediction slots: 1 backward,
// 2 forward, 3 bidirectional, 0 the one the last non-intra macroblock used
// (B pictures repeat it for skipped macroblocks).
struct MpvHandlerSet {
  MpvSkipFunc skip;
  MpvHandlerFunc intra_decode;
  MpvHandlerFunc intra_reconstruct;
  MpvHandlerFunc residual_decode;
  MpvHandlerFunc predict[4];
  MpvHandlerFunc hook;  // before each macroblock's blocks (I, P, B)
};

// Slice-layer state of one context (a handle or a worker copy).
struct MpvSliceState {
  MpvSliceFunc picture_routine;  // the slice loop of the picture's coding type
  MpvHandlerSet handlers;
  int32_t address_limit;  // a macroblock beyond it ends the slice
  int32_t bit_offset;     // of the first macroblock bit within its byte
  int32_t mb_errors;      // bad block codes met in the current slice
  int32_t first_decoded;  // of the current slice or run; -1 when none
  int32_t last_decoded;
  int32_t first_seen;  // of the picture, for gap concealment
  int32_t last_seen;
  int32_t concealed_picture_count;
  int32_t slice_condition;  // macroblock callback countdown, reloaded per slice from condition 16
  int32_t bad_type_count;   // macroblocks of a type the handle does not decode
};

// Slice loops: decode the macroblocks of one slice after its header and
// answer the class of the next start code (0 when none is left).
uint32_t mwMpv_DecodeSliceI(MpvContext* handle, SjObj* sj);
uint32_t mwMpv_DecodeSliceP(MpvContext* handle, SjObj* sj);
uint32_t mwMpv_DecodeSliceB(MpvContext* handle, SjObj* sj);
uint32_t mwMpv_DecodeSliceD(MpvContext* handle, SjObj* sj);

// One motion-vector component at the reader position: 0, or -1 on an
// invalid motion code (the reader is then unchanged).
int32_t mwMpv_DecodeMotionVector(MpvContext* handle, const MpvMotionCode* code, int32_t* vector,
                                 int32_t* predictor);
// Skipped macroblocks: count macroblocks ending before the current one.
void mwMpv_SkipMacroblocksP(MpvContext* handle, int32_t count);
void mwMpv_SkipMacroblocksB(MpvContext* handle, int32_t count);
void mwMpv_ResetDcPredictors(MpvContext* handle);
void mwMpv_ResetMotionPredictors(MpvMotionVector* motion);

// What one slice did.
struct MpvSliceResult {
  int32_t errors_detected;
  int32_t errors_passed;
  int32_t mb_errors;
  int32_t first_decoded;  // -1 when no macroblock was decoded
  int32_t last_decoded;
  int32_t complete;  // the picture's last macroblock was decoded
};
// Reads the slice header at the start code on the data line and decodes the
// slice with the picture routine.
void mpv_DecodeSlice(MpvContext* handle, SjObj* sj, MpvSliceResult* result);
