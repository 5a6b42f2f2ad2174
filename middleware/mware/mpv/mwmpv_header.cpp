// Start codes and the headers of an MPEG-1 video stream (sequence, group of
// pictures, picture, extension, user data with the two vendor keywords).
// Header fields are read only from the bytes on the stream joint's data
// line: a header cut off by the end of those bytes is not applied.
#include <climits>
#include <cstring>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/mwmpv_internal.h"

// Class of each code byte after 00 00 01.
const uint8_t kMpvStartCodeClass[256] = {
    4, 3, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 00
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 10
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 20
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 30
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 40
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 50
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 60
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 70
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 80
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // 90
    1, 1, 1,  1,  1, 1,  1, 1,   1, 1, 1, 1, 1, 1, 1, 1,  // A0
    0, 0, 32, 64, 0, 16, 0, 128, 8, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0, 0,  0,  0, 0,  0, 0,   0, 0, 0, 0, 0, 0, 0, 0,  // C0
    0, 0, 0,  0,  0, 0,  0, 0,   0, 0, 0, 0, 0, 0, 0, 0,  // D0
    0, 0, 0,  0,  0, 0,  0, 0,   0, 0, 0, 0, 0, 0, 0, 0,  // E0
    0, 0, 0,  0,  0, 0,  0, 0,   0, 0, 0, 0, 0, 0, 0, 0,  // F0
};

void mpv_BuildStartCodeClasses(uint8_t out[256]) {
  for (int code = 0; code < 256; ++code) {
    uint8_t c = 0;
    if (code == 0x00) c = MPV_CLASS_PICTURE;
    if (code == 0x01) c = MPV_CLASS_SLICE | MPV_CLASS_SLICE_FIRST_ROW;
    if (code >= 0x02 && code <= 0xAF) c = MPV_CLASS_SLICE;
    if (code == 0xB2) c = MPV_CLASS_USER_DATA;
    if (code == 0xB3) c = MPV_CLASS_SEQUENCE;
    if (code == 0xB5) c = MPV_CLASS_EXTENSION;
    if (code == 0xB7) c = MPV_CLASS_SEQUENCE_END;
    if (code == 0xB8) c = MPV_CLASS_GOP;
    out[code] = c;
  }
}

uint32_t mpv_Classify(const uint8_t* data) {
  if (data[0] != 0 || data[1] != 0 || data[2] != 1) return 0;
  return kMpvStartCodeClass[data[3]];
}

const uint8_t* MPV_SearchDelim(const uint8_t* data, int32_t length, uint32_t mask) {
  if (data == nullptr || length <= 0) return nullptr;
  uint32_t shift = 0xFFFFFF00u;
  for (int32_t i = 0; i < length; ++i) {
    if (shift == 0x00000100u && (kMpvStartCodeClass[data[i]] & mask) != 0) return data + i - 3;
    shift = (shift | data[i]) << 8;
  }
  return nullptr;
}

namespace {

constexpr uint32_t kMpvAllClasses = 0xFF;

// Reads big-endian bit fields from a byte range; past its end it reads
// zeros and remembers that the range was too short.
struct MpvBitReader {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;
  bool overrun = false;

  uint32_t Read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      uint32_t b = 0;
      if (bit / 8 < size)
        b = (data[bit / 8] >> (7 - bit % 8)) & 1u;
      else
        overrun = true;
      ++bit;
      value = (value << 1) | b;
    }
    return value;
  }
  size_t WholeBytes() const { return (bit + 7) / 8; }
};

// The bytes on the data line, left there.
SjOldChunk MpvPeek(SjObj* sj) {
  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
  SjOldChunk back = chunk;
  SJ_UngetChunk(sj, 1, &back);
  return chunk;
}

// Moves the first count bytes of the data line to the free line; false
// when fewer are there.
bool MpvConsume(SjObj* sj, int32_t count) {
  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, count, &chunk);
  if (chunk.size < count) {
    SJ_UngetChunk(sj, 1, &chunk);
    return false;
  }
  SJ_PutChunk(sj, 0, &chunk);
  return true;
}

int32_t MpvFailureResult(const MpvContext* ctx) {
  return ctx->conditions[MPV_COND_ERROR_CONTINUE] == 1 ? MPV_ERR_NO_DELIM_CONTINUE
                                                       : MPV_ERR_NO_DELIM_STOP;
}

// A header that does not fit the available bytes, or that carries values
// the decoder cannot use, is dropped: its start code is consumed so that
// the loop does not meet it again, and the call fails as when no further
// start code is found.
int32_t MpvRefuseHeader(MpvContext* ctx, SjObj* sj) {
  MpvConsume(sj, 4);
  return mpv_SetErr(ctx, MpvFailureResult(ctx));
}

void MpvDecideStreamKind(MpvContext* ctx, const SjOldChunk& bytes) {
  if (ctx->stream_kind != kMpvStreamUndecided || bytes.size < 4) return;
  const uint8_t* seq = MPV_SearchDelim(bytes.data, bytes.size, MPV_CLASS_SEQUENCE);
  if (seq == nullptr) return;
  const uint8_t* after = seq + 4;
  const auto left = static_cast<int32_t>(bytes.data + bytes.size - after);
  const uint8_t* next = MPV_SearchDelim(after, left, kMpvAllClasses);
  if (next == nullptr) return;
  ctx->stream_kind = mpv_Classify(next) == MPV_CLASS_EXTENSION ? kMpvStreamMpeg2 : kMpvStreamMpeg1;
}

int32_t MpvSequenceHeader(MpvContext* ctx, SjObj* sj, const SjOldChunk& bytes) {
  MpvBitReader r{bytes.data + 4, static_cast<size_t>(bytes.size - 4)};
  const uint32_t width = r.Read(12);
  const uint32_t height = r.Read(12);
  const uint32_t aspect = r.Read(4);
  const uint32_t rate = r.Read(4);
  const uint32_t bit_rate = r.Read(18);
  r.Read(1);  // marker
  const uint32_t vbv = r.Read(10);
  const uint32_t constrained = r.Read(1);
  const bool idct_integer = ctx->conditions[MPV_COND_IDCT_KIND] == 2;
  const uint8_t* scan = idct_integer ? ctx->tables->zigzag : ctx->tables->zigzag_float;
  uint8_t intra[64];
  uint8_t non_intra[64];
  if (r.Read(1) != 0) {
    for (int i = 0; i < 64; ++i) intra[scan[i]] = static_cast<uint8_t>(r.Read(8));
  } else {
    std::memcpy(intra, idct_integer ? ctx->tables->default_intra : ctx->tables->default_intra_float,
                64);
  }
  if (r.Read(1) != 0) {
    for (int i = 0; i < 64; ++i) non_intra[scan[i]] = static_cast<uint8_t>(r.Read(8));
  } else {
    std::memset(non_intra, 16, 64);
  }
  // A picture without pixels or without a frame rate cannot be shown.
  if (r.overrun || width == 0 || height == 0 || rate == 0) return MpvRefuseHeader(ctx, sj);

  ctx->last_header = kMpvHeaderSequence;
  ctx->stream_code[0] = 0;
  ctx->intra_dc_precision = 0;
  ctx->scan = scan;
  ctx->attributes.sequence_count += 1;
  ctx->reference_count = 0;
  ctx->b_count = 0;
  ctx->attributes.display_key = 0;
  MPV_PICATR& a = ctx->attributes;
  a.width = static_cast<int32_t>(width);
  a.height = static_cast<int32_t>(height);
  a.mb_width = (a.width + 15) / 16;
  a.mb_height = (a.height + 15) / 16;
  ctx->last_mb = a.mb_width * a.mb_height - 1;
  a.pel_aspect_ratio = static_cast<uint8_t>(aspect);
  a.picture_rate = static_cast<int32_t>(rate);
  a.bit_rate = static_cast<int32_t>(bit_rate);
  a.vbv_buffer_size = static_cast<int32_t>(vbv);
  a.constrained_parameters_flag = static_cast<uint8_t>(constrained);
  std::memcpy(ctx->intra_matrix, intra, 64);
  std::memcpy(ctx->non_intra_matrix, non_intra, 64);
  MpvConsume(sj, static_cast<int32_t>(4 + r.WholeBytes()));
  return 0;
}

int32_t MpvGopHeader(MpvContext* ctx, SjObj* sj, const SjOldChunk& bytes) {
  MpvBitReader r{bytes.data + 4, static_cast<size_t>(bytes.size - 4)};
  const uint32_t drop = r.Read(1);
  const uint32_t hours = r.Read(5);
  const uint32_t minutes = r.Read(6);
  r.Read(1);  // marker
  const uint32_t seconds = r.Read(6);
  const uint32_t pictures = r.Read(6);
  const uint32_t closed = r.Read(1);
  const uint32_t broken = r.Read(1);
  if (r.overrun) return MpvRefuseHeader(ctx, sj);
  ctx->last_header = kMpvHeaderGop;
  MPV_PICATR& a = ctx->attributes;
  a.gop_count += 1;
  ctx->reference_count = 0;
  ctx->b_count = 0;
  a.display_key = 0;
  a.drop_frame_flag = static_cast<int32_t>(drop);
  a.time_hours = static_cast<int32_t>(hours);
  a.time_minutes = static_cast<int32_t>(minutes);
  a.time_seconds = static_cast<int32_t>(seconds);
  a.time_pictures = static_cast<int32_t>(pictures);
  ctx->closed_gop = static_cast<int32_t>(closed);
  ctx->broken_link = static_cast<int32_t>(broken);
  MpvConsume(sj, static_cast<int32_t>(4 + r.WholeBytes()));
  return 0;
}

MpvMotionCode MpvMotion(uint32_t full_pel, uint32_t f_code) {
  const auto f = static_cast<int32_t>(f_code);
  return {static_cast<int32_t>(full_pel), f - 1, 28 - f, 1 << (f - 1)};
}

int32_t MpvPictureHeader(MpvContext* ctx, SjObj* sj, const SjOldChunk& bytes) {
  MpvBitReader r{bytes.data + 4, static_cast<size_t>(bytes.size - 4)};
  const uint32_t temporal = r.Read(10);
  const uint32_t type = r.Read(3);
  const uint32_t vbv_delay = r.Read(16);
  uint32_t fwd_full = 0, fwd_code = 1, bwd_full = 0, bwd_code = 1;
  if (type == 2 || type == 3) {
    fwd_full = r.Read(1);
    fwd_code = r.Read(3);
  }
  if (type == 3) {
    bwd_full = r.Read(1);
    bwd_code = r.Read(3);
  }
  while (!r.overrun && r.Read(1) != 0) r.Read(8);  // extra_information_picture
  // Coding types 0 and 5 to 7 have no decoder, and an f_code of 0 no
  // vector range.
  const bool bad_type = type < 1 || type > 4;
  if (r.overrun || bad_type || fwd_code == 0 || bwd_code == 0) return MpvRefuseHeader(ctx, sj);

  ctx->last_header = kMpvHeaderPicture;
  MPV_PICATR& a = ctx->attributes;
  a.temporal_reference = static_cast<int32_t>(temporal);
  a.picture_coding_type = static_cast<int32_t>(type);
  ctx->vbv_delay = static_cast<int32_t>(vbv_delay);
  if (type == 1 || type == 2) {
    ctx->reference_count += 1;
    ctx->b_count = 0;
    a.display_key = ctx->reference_count * 65536;
  } else {
    ctx->b_count += 1;
    a.display_key = (ctx->reference_count - 1) * 65536 + ctx->b_count;
  }
  if (type == 2 || type == 3) ctx->forward = MpvMotion(fwd_full, fwd_code);
  if (type == 3) ctx->backward = MpvMotion(bwd_full, bwd_code);
  ctx->picture_count += 1;
  MpvConsume(sj, static_cast<int32_t>(4 + r.WholeBytes()));
  return 0;
}

// Reads a decimal number like a C conversion (leading white space, an
// optional sign, digits) from [p, end); 0 without digits, saturated.
int32_t MpvReadDecimal(const uint8_t* p, const uint8_t* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The number at offset of a keyword at p; fields beyond the block read as 0.
int32_t MpvKeywordNumber(const uint8_t* p, int32_t offset, const uint8_t* end) {
  if (end - p <= offset) return 0;
  return MpvReadDecimal(p + offset, end);
}

void MpvScanKeywords(MpvContext* ctx, const uint8_t* block, int32_t length) {
  const uint8_t* end = block + length;
  for (int32_t pos = 4; pos - 4 < length - 4; ++pos) {
    const uint8_t* p = block + pos;
    if (end - p >= 4 && mpv_Classify(p) != 0) break;
    if (end - p < 7) continue;
    if (std::memcmp(p, "IDCPREC", 7) == 0) {
      ctx->intra_dc_precision = MpvKeywordNumber(p, 16, end) != 0 ? 3 : 0;
    } else if (std::memcmp(p, "STCCODE", 7) == 0) {
      ctx->stream_code[0] = MpvKeywordNumber(p, 16, end);
      ctx->stream_code[1] = MpvKeywordNumber(p, 24, end);
      ctx->stream_code[2] = MpvKeywordNumber(p, 32, end);
    }
  }
}

// Copies the block onto the joint's data line, as much as its free space
// holds (in two pieces when the free space wraps).
void MpvCopyToJoint(SjObj* out, const uint8_t* block, int32_t length) {
  int32_t done = 0;
  for (int piece = 0; piece < 2 && done < length; ++piece) {
    SjOldChunk free_chunk{};
    SJ_GetChunk(out, 0, length - done, &free_chunk);
    if (free_chunk.data == nullptr || free_chunk.size <= 0) break;
    std::memcpy(free_chunk.data, block + done, static_cast<size_t>(free_chunk.size));
    done += free_chunk.size;
    SJ_PutChunk(out, 1, &free_chunk);
  }
}

void MpvUserData(MpvContext* ctx, SjObj* sj, const SjOldChunk& bytes) {
  const uint8_t* next = MPV_SearchDelim(bytes.data + 4, bytes.size - 4, kMpvAllClasses);
  // Without a following start code the last three bytes may begin one; the
  // block always holds its own start code.
  int32_t length = next != nullptr ? static_cast<int32_t>(next - bytes.data) : bytes.size - 3;
  if (length < 4) length = 4;
  if (ctx->last_header == kMpvHeaderSequence) MpvScanKeywords(ctx, bytes.data, length);
  MpvUserDataTarget& target = ctx->user_data[ctx->last_header];
  if (target.sj != nullptr) {
    MpvCopyToJoint(target.sj, bytes.data, length);
    if (target.function != nullptr) target.function(target.user, ctx->last_header);
  }
  if (ctx->last_header == kMpvHeaderPicture && ctx->picture_user_buffer != nullptr) {
    const int32_t n = length < ctx->picture_user_size ? length : ctx->picture_user_size;
    std::memcpy(ctx->picture_user_buffer, bytes.data, static_cast<size_t>(n));
    ctx->picture_user_length = n;
  }
  MpvConsume(sj, 4);
}

}  // namespace

namespace {

// Discards bytes up to the next start code of non-zero class; its code
// byte + 256, or 0 when none is left.
uint32_t MpvNextDelimCode(SjObj* sj) {
  for (;;) {
    SjOldChunk chunk{};
    SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
    if (chunk.size < 4) {
      SJ_UngetChunk(sj, 1, &chunk);
      return 0;
    }
    const uint8_t* found = MPV_SearchDelim(chunk.data, chunk.size, kMpvAllClasses);
    // The last three bytes may begin a start code that continues later.
    const int32_t skip =
        found != nullptr ? static_cast<int32_t>(found - chunk.data) : chunk.size - 3;
    const uint32_t code = found != nullptr ? found[3] + 256u : 0u;
    // The whole take goes back, then the bytes in front are taken again: a
    // ring buffer joint takes back only a tail that begins inside its
    // buffer, not one in the area mirrored past its end.
    SJ_UngetChunk(sj, 1, &chunk);
    SjOldChunk before{};
    SJ_GetChunk(sj, 1, skip, &before);
    SJ_PutChunk(sj, 0, &before);
    if (found != nullptr) return code;
    if (SJ_GetDataSize(sj, 1) <= 3) return 0;
  }
}

}  // namespace

uint32_t mpv_NextDelim(SjObj* sj) {
  const uint32_t code = MpvNextDelimCode(sj);
  return code == 0 ? 0 : kMpvStartCodeClass[code - 256];
}

uint32_t mpv_NextDelimCode(SjObj* sj) { return MpvNextDelimCode(sj); }

int32_t mpv_Seek(MpvContext* ctx, uint32_t mask, SjObj* sj) {
  if (ctx->pending_mb_error != 0) {
    ctx->pending_mb_error = 0;
    ctx->pending_mb_error_count += 1;
    ctx->errors_detected += 1;
    if (ctx->conditions[MPV_COND_ERROR_CONTINUE] == 0) return MPV_ERR_NO_DELIM_STOP;
    ctx->errors_passed += 1;
  }
  const int32_t failure = MpvFailureResult(ctx);
  uint32_t cls = mpv_NextDelim(sj);
  while (cls != 0 && (cls & mask) == 0) {
    if (!MpvConsume(sj, 4)) return failure;
    cls = mpv_NextDelim(sj);
  }
  return cls != 0 ? 0 : failure;
}

int32_t MPV_DecodePicAtrSj(MPV_HANDLE handle, SjObj* sj) {
  if (!mpv_InUse(handle) || sj == nullptr) return mpv_SetErr(nullptr, MPV_ERR_PICATR_HANDLE);
  MpvContext* ctx = handle;
  ctx->picture_user_length = 0;
  MpvDecideStreamKind(ctx, MpvPeek(sj));
  if (ctx->stream_kind == kMpvStreamMpeg2) return -1;
  int32_t result = mpv_Seek(ctx, kMpvAllClasses, sj);
  if (result != 0) return mpv_SetErr(ctx, result);
  for (;;) {
    const SjOldChunk bytes = MpvPeek(sj);
    if (bytes.size < 4) return 0;
    const uint32_t cls = mpv_Classify(bytes.data);
    if (cls == 0 || (cls & (MPV_CLASS_SLICE | MPV_CLASS_SLICE_FIRST_ROW)) != 0) return 0;
    switch (cls) {
      case MPV_CLASS_SEQUENCE_END:
        return MPV_ERR_NO_DELIM_STOP;
      case MPV_CLASS_SEQUENCE:
        result = MpvSequenceHeader(ctx, sj, bytes);
        break;
      case MPV_CLASS_GOP:
        result = MpvGopHeader(ctx, sj, bytes);
        break;
      case MPV_CLASS_PICTURE:
        result = MpvPictureHeader(ctx, sj, bytes);
        break;
      case MPV_CLASS_USER_DATA:
        MpvUserData(ctx, sj, bytes);
        break;
      default:  // extension: skipped unread by the next seek
        MpvConsume(sj, 4);
        break;
    }
    if (result != 0) return result;
    result = mpv_Seek(ctx, kMpvAllClasses, sj);
    if (result != 0) return mpv_SetErr(ctx, result);
  }
}

int32_t MPV_DecodePicAtr(MPV_HANDLE handle, const MpvBlock* block, int32_t* consumed) {
  if (consumed != nullptr) *consumed = 0;
  if (block == nullptr || block->length < 0) return -1;
  SjObj* sj = SJMEM_Create(const_cast<uint8_t*>(block->data), block->length);
  if (sj == nullptr) return -1;
  const int32_t result = MPV_DecodePicAtrSj(handle, sj);
  if (consumed != nullptr) *consumed = block->length - SJ_GetDataSize(sj, 1);
  SJ_Destroy(sj);
  return result;
}
