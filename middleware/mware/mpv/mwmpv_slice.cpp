// The slice and macroblock layer of the MPV decoder. One loop per picture
// coding type parses the macroblocks of a slice (address increments,
// types, quantiser scale, motion vectors, coded block pattern) with one
// table lookup per code and hands each macroblock to the handler set of the
// picture. The bit window lives in a local copy that goes back into the
// handle around every handler call, so that the block decoders continue at
// the same bit.
#include "middleware/mware/mpv/mwmpv_slice.h"

#include <atomic>

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

enum : int32_t {
  kMpvSliceI = 1,
  kMpvSliceP = 2,
  kMpvSliceB = 3,
  kMpvSliceD = 4,
};

// Bytes left in a chunk after a macroblock at or below which the chunk is
// taken again from the joint (only when the joint holds more data behind
// it, as a ring buffer that wraps does).
constexpr int32_t kMpvRefillMargin = 2048;

inline void MpvSliceZeroMotion(MpvMotionVector* m) { *m = MpvMotionVector{0, 0, 0, 0}; }

inline void MpvSliceResetDc(MpvMacroblockState& mb) {
  mb.dc_pred[0] = 1024;
  mb.dc_pred[1] = 1024;
  mb.dc_pred[2] = 1024;
}

// One motion-vector component from bs; false on an invalid code (nothing
// taken).
inline bool MpvSliceMotionComponent(MpvBitStream* bs, const MpvTables* t, const MpvMotionCode& code,
                                    int32_t* vector, int32_t* predictor) {
  const uint32_t peek = mwMpvBits_Peek(bs, 11);
  const uint16_t e = peek > 127 ? t->motion_short[peek >> 6] : t->motion_long[peek];
  if ((e & 0xFFu) == 127u) return false;
  mwMpvBits_Take(bs, static_cast<int32_t>(e >> 8));
  const int32_t m = static_cast<int8_t>(e & 0xFFu);
  int32_t value = *predictor;
  if (m != 0) {
    int32_t delta = m;
    if (code.r_size != 0) {
      const auto r = static_cast<int32_t>(mwMpvBits_Read(bs, code.r_size));
      const int32_t scaled = m * code.f;
      delta = m > 0 ? scaled - (code.f - 1 - r) : scaled + (code.f - 1 - r);
    }
    // Wrap into the range of r_size + 5 bits.
    const auto wide = static_cast<uint32_t>(*predictor + delta);
    value = static_cast<int32_t>(wide << code.wrap_shift) >> code.wrap_shift;
    *predictor = value;
  }
  *vector = code.full_pel != 0 ? value * 2 : value;
  return true;
}

// Both components of one direction; false on an invalid code.
inline bool MpvSliceMotion(MpvBitStream* bs, const MpvTables* t, const MpvMotionCode& code,
                           MpvMotionVector* m) {
  return MpvSliceMotionComponent(bs, t, code, &m->h, &m->predictor_h) &&
         MpvSliceMotionComponent(bs, t, code, &m->v, &m->predictor_v);
}

// Steps the position back by n macroblocks.
inline void MpvSliceStepBack(MpvContext* ctx, int32_t n) {
  MpvMacroblockState& mb = ctx->mb;
  ctx->mb_address -= n;
  mb.column -= n;
  while (mb.column < 0) {
    mb.column += mb.mb_width;
    mb.row -= 1;
  }
}

inline void MpvSliceStepForward(MpvContext* ctx) {
  MpvMacroblockState& mb = ctx->mb;
  ctx->mb_address += 1;
  mb.column += 1;
  if (mb.column >= mb.mb_width) {
    mb.column = 0;
    mb.row += 1;
  }
}

// Moves the first consumed bytes of chunk (the last take from the data
// line) to the free line and leaves the rest on the data line. The whole
// take goes back first: a ring buffer joint takes back only what it handed
// out, and a tail that begins in the area mirrored past its end is not.
void MpvSliceReturnChunk(SjObj* sj, SjOldChunk chunk, int32_t consumed) {
  if (consumed > chunk.size) consumed = chunk.size;
  SJ_UngetChunk(sj, 1, &chunk);
  if (consumed <= 0) return;
  SjOldChunk used{};
  SJ_GetChunk(sj, 1, consumed, &used);
  SJ_PutChunk(sj, 0, &used);
}

template <int32_t kType>
uint32_t MpvSliceLoop(MpvContext* ctx, SjObj* sj) {
  constexpr bool kIntraTable = kType == kMpvSliceI || kType == kMpvSliceD;
  const MpvTables* t = ctx->tables;
  MpvMacroblockState& mb = ctx->mb;
  MpvSliceState& ss = ctx->slice;
  const MpvHandlerSet& h = ss.handlers;

  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
  bool more = SJ_GetDataSize(sj, 1) > 0;
  MpvBitStream bs;
  mwMpvBits_Init(&bs, chunk.data, static_cast<size_t>(chunk.size > 0 ? chunk.size : 0),
                 ss.bit_offset);
  bool first = true;
  bool clean_end = false;

  for (;;) {
    // A start code follows: the slice is complete.
    if (mwMpvBits_Peek(&bs, 23) == 0) {
      clean_end = true;
      break;
    }

    int32_t increment = 0;
    uint32_t flags = 0;
    bool valid = true;
    for (;;) {
      uint16_t e;
      if constexpr (kIntraTable) {
        const uint32_t peek = mwMpvBits_Peek(&bs, 12);
        e = peek > 255 ? t->mba_i_short[peek >> 6] : t->mba_i_long[peek];
      } else if constexpr (kType == kMpvSliceP) {
        const uint32_t peek = mwMpvBits_Peek(&bs, 11);
        e = peek > 127 ? t->mba_p_short[peek >> 6] : t->mba_p_long[peek];
      } else {
        const uint32_t peek = mwMpvBits_Peek(&bs, 11);
        e = peek > 127 ? t->mba_b_short[peek >> 6] : t->mba_b_long[peek];
      }
      const uint32_t value = mwMpv_MbaValue(e);
      if (value == kMpvMbaInvalid) {
        valid = false;
        break;
      }
      mwMpvBits_Take(&bs, static_cast<int32_t>(mwMpv_MbaLength(e)));
      if (value == kMpvMbaStuffing) continue;
      if (value == kMpvMbaEscape) {
        increment += 33;
        // Past the run's last macroblock already: no need to read on.
        if (ctx->mb_address + increment > ss.address_limit) break;
        continue;
      }
      increment += static_cast<int32_t>(value);
      flags = mwMpv_MbaFlags(e);
      break;
    }
    if (!valid) break;
    const int32_t address = ctx->mb_address + increment;
    if (address > ss.address_limit) break;
    ctx->mb_address = address;
    mb.column += increment;
    while (mb.column >= mb.mb_width) {
      mb.column -= mb.mb_width;
      mb.row += 1;
    }

    if constexpr (kType == kMpvSliceP || kType == kMpvSliceB) {
      if (!first && increment > 1) {
        mb.bits = bs;
        h.skip(ctx, increment);
        MpvSliceResetDc(mb);
        if constexpr (kType == kMpvSliceP) MpvSliceZeroMotion(&mb.motion[kMpvForward]);
        mwMpv_NoteSkippedRun(ctx);
      }
    }
    if constexpr (kType != kMpvSliceD) h.hook(ctx);

    uint32_t type;
    if constexpr (kIntraTable) {
      if (flags == 0) {
        // The type code did not fit the window: 1 intra, 01 intra with quant.
        const uint32_t two = mwMpvBits_Peek(&bs, 2);
        if (two == 0) break;
        mwMpvBits_Take(&bs, two >= 2 ? 1 : 2);
        flags = two >= 2 ? kMpvMbIntra : kMpvMbIntra | kMpvMbQuant;
      }
      type = flags & 0x1Fu;
    } else {
      if ((flags & kMpvMbTypeIncluded) != 0) {
        type = flags & 0x1Fu;
      } else if constexpr (kType == kMpvSliceP) {
        const uint16_t e = t->mbtype_p[mwMpvBits_Peek(&bs, 5)];
        mwMpvBits_Take(&bs, e & 0xFF);
        type = e >> 8;
      } else {
        const uint16_t e = t->mbtype_b[mwMpvBits_Peek(&bs, 6)];
        mwMpvBits_Take(&bs, e & 0xFF);
        type = e >> 8;
      }
    }
    mb.type = type;

    if constexpr (kType != kMpvSliceD) {
      if ((type & kMpvMbQuant) != 0)
        ctx->quantiser_scale = static_cast<int32_t>(mwMpvBits_Read(&bs, 5));
    }
    if constexpr (kType == kMpvSliceP || kType == kMpvSliceB) {
      if ((type & kMpvMbForward) != 0) {
        if (!MpvSliceMotion(&bs, t, ctx->forward, &mb.motion[kMpvForward])) break;
      } else if constexpr (kType == kMpvSliceP) {
        MpvSliceZeroMotion(&mb.motion[kMpvForward]);
      }
    }
    if constexpr (kType == kMpvSliceB) {
      if ((type & kMpvMbBackward) != 0 &&
          !MpvSliceMotion(&bs, t, ctx->backward, &mb.motion[kMpvBackward]))
        break;
    }
    mb.pattern = 0;
    if constexpr (kType == kMpvSliceP || kType == kMpvSliceB) {
      if ((type & kMpvMbPattern) != 0) {
        const uint16_t e = t->cbp[mwMpvBits_Peek(&bs, 9)];
        mwMpvBits_Take(&bs, e & 0xFF);
        mb.pattern = static_cast<uint32_t>(e & 0xFF00u) << 16;
      }
    }

    mb.bits = bs;
    if ((type & kMpvMbIntra) != 0) {
      h.intra_decode(ctx);
      h.intra_reconstruct(ctx);
      if constexpr (kType == kMpvSliceB) {
        MpvSliceZeroMotion(&mb.motion[kMpvForward]);
        MpvSliceZeroMotion(&mb.motion[kMpvBackward]);
      }
    } else {
      MpvHandlerFunc predict = h.predict[2];
      if constexpr (kType == kMpvSliceB) {
        predict = h.predict[(type >> 2) & 3u];
        ss.handlers.predict[0] = predict;
      }
      if (mb.pattern != 0) h.residual_decode(ctx);
      predict(ctx);
      MpvSliceResetDc(mb);
    }
    bs = mb.bits;
    if (ss.first_decoded < 0) ss.first_decoded = address;
    ss.last_decoded = address;
    first = false;

    if (std::atomic_ref<int32_t>(ctx->stop).load(std::memory_order_relaxed) != 0) break;
    if constexpr (kType != kMpvSliceD) {
      if (ctx->pending_mb_error != 0) break;
    }
    if (ss.slice_condition <= 1) {
      ss.slice_condition = ctx->conditions[16];
      if (ctx->mb_callback != nullptr) ctx->mb_callback(ctx->mb_callback_argument);
    } else {
      ss.slice_condition -= 1;
    }
    if constexpr (kType == kMpvSliceD) {
      if (mwMpvBits_Read(&bs, 1) == 0) break;  // end_of_macroblock
    }

    if (more) {
      const auto consumed = static_cast<int32_t>(mwMpvBits_Consumed(&bs) / 8);
      if (chunk.size - consumed <= kMpvRefillMargin) {
        const auto bit = static_cast<int32_t>(mwMpvBits_Consumed(&bs) % 8);
        MpvSliceReturnChunk(sj, chunk, consumed);
        SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
        more = SJ_GetDataSize(sj, 1) > 0;
        mwMpvBits_Init(&bs, chunk.data, static_cast<size_t>(chunk.size > 0 ? chunk.size : 0), bit);
      }
    }
  }

  // Up to and including a partly read byte. A slice that broke off may have
  // read on through the next start code: that start code stays, so that
  // the next slice is found (and decoded as a worker thread would).
  auto consumed = static_cast<int32_t>((mwMpvBits_Consumed(&bs) + 7) / 8);
  if (!clean_end && chunk.size > 0) {
    const int32_t span = consumed + 3 < chunk.size ? consumed + 3 : chunk.size;
    const uint8_t* next = MPV_SearchDelim(chunk.data, span, 0xFF);
    if (next != nullptr && next - chunk.data < consumed)
      consumed = static_cast<int32_t>(next - chunk.data);
  }
  MpvSliceReturnChunk(sj, chunk, consumed);
  mb.bits = bs;
  if (ctx->pending_mb_error != 0) {
    ctx->pending_mb_error = 0;
    ss.mb_errors += 1;
  }
  return mpv_NextDelim(sj);
}

}  // namespace

uint32_t mwMpv_DecodeSliceI(MpvContext* handle, SjObj* sj) {
  return MpvSliceLoop<kMpvSliceI>(handle, sj);
}
uint32_t mwMpv_DecodeSliceP(MpvContext* handle, SjObj* sj) {
  return MpvSliceLoop<kMpvSliceP>(handle, sj);
}
uint32_t mwMpv_DecodeSliceB(MpvContext* handle, SjObj* sj) {
  return MpvSliceLoop<kMpvSliceB>(handle, sj);
}
uint32_t mwMpv_DecodeSliceD(MpvContext* handle, SjObj* sj) {
  return MpvSliceLoop<kMpvSliceD>(handle, sj);
}

int32_t mwMpv_DecodeMotionVector(MpvContext* handle, const MpvMotionCode* code, int32_t* vector,
                                 int32_t* predictor) {
  return MpvSliceMotionComponent(&handle->mb.bits, handle->tables, *code, vector, predictor) ? 0
                                                                                             : -1;
}

void mwMpv_SkipMacroblocksP(MpvContext* handle, int32_t count) {
  MpvSliceStepBack(handle, count - 1);
  const MpvMotionVector zero{0, 0, 0, 0};
  for (int32_t i = 1; i < count; ++i) {
    mwMpv_MotionCompensate(handle, &handle->frame.forward, &zero, 0);
    MpvSliceStepForward(handle);
  }
}

void mwMpv_SkipMacroblocksB(MpvContext* handle, int32_t count) {
  handle->mb.pattern = 0;
  MpvSliceStepBack(handle, count - 1);
  const MpvHandlerFunc predict = handle->slice.handlers.predict[0];
  for (int32_t i = 1; i < count; ++i) {
    predict(handle);
    MpvSliceStepForward(handle);
  }
}

void mwMpv_ResetDcPredictors(MpvContext* handle) { MpvSliceResetDc(handle->mb); }

void mwMpv_ResetMotionPredictors(MpvMotionVector* motion) { MpvSliceZeroMotion(motion); }

void mpv_DecodeSlice(MpvContext* ctx, SjObj* sj, MpvSliceResult* result) {
  *result = MpvSliceResult{0, 0, 0, -1, -1, 0};
  MpvSliceState& ss = ctx->slice;
  const int32_t detected = ctx->errors_detected;
  const int32_t passed = ctx->errors_passed;
  ss.mb_errors = 0;
  ss.slice_condition = ctx->conditions[16];

  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
  if (chunk.size < 5 || mpv_Classify(chunk.data) == 0) {
    SJ_UngetChunk(sj, 1, &chunk);
    return;
  }
  const int32_t vertical = chunk.data[3];
  MpvBitStream bs;
  mwMpvBits_Init(&bs, chunk.data + 4, static_cast<size_t>(chunk.size - 4), 0);
  const auto quantiser = static_cast<int32_t>(mwMpvBits_Read(&bs, 5));
  while (!mwMpvBits_Overrun(&bs) && mwMpvBits_Read(&bs, 1) != 0) mwMpvBits_Take(&bs, 8);
  if (mwMpvBits_Overrun(&bs)) {
    // The header runs past the data: drop its start code so that the same
    // slice is not met again.
    MpvSliceReturnChunk(sj, chunk, 4);
    return;
  }

  MpvMacroblockState& mb = ctx->mb;
  ctx->quantiser_scale = quantiser;
  ctx->mb_address = (vertical - 1) * mb.mb_width - 1;
  mb.row = vertical - 1;
  mb.column = -1;
  mb.clamped_vectors = 0;
  mwMpv_ResetDcPredictors(ctx);
  mwMpv_ResetMotionPredictors(&mb.motion[kMpvForward]);
  mwMpv_ResetMotionPredictors(&mb.motion[kMpvBackward]);
  // The prediction a skipped run repeats comes from this slice only, as it
  // does on a worker thread that begins with this slice.
  ss.handlers.predict[0] = ss.handlers.predict[2];
  const size_t bits = mwMpvBits_Consumed(&bs);
  ss.bit_offset = static_cast<int32_t>(bits % 8);
  MpvSliceReturnChunk(sj, chunk, 4 + static_cast<int32_t>(bits / 8));

  ss.first_decoded = -1;
  ss.last_decoded = -1;
  ss.picture_routine(ctx, sj);

  result->errors_detected = ctx->errors_detected - detected;
  result->errors_passed = ctx->errors_passed - passed;
  result->mb_errors = ss.mb_errors;
  result->first_decoded = ss.first_decoded;
  result->last_decoded = ss.last_decoded;
  result->complete = ss.last_decoded >= ctx->last_mb ? 1 : 0;
}
