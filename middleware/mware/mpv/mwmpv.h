#pragma once
// MPV: the MPEG-1 video decoder of the movie engine. The library lives in
// one caller work area that holds every decoder context and the tables all
// handles share; handles are contexts inside it. Every call answers an
// int32 result (0 success, negative failure) and hands each failure to the
// handle's error function, or to the library's for a bad handle.
#include <cstdint>

#include "middleware/mware/base/mw_sjold.h"

// Error codes (returned and passed to the error functions).
inline constexpr int32_t MPV_ERR_VERSION = static_cast<int32_t>(0xff03ff07u);
inline constexpr int32_t MPV_ERR_CLASS_TABLE = static_cast<int32_t>(0xff03ff09u);
inline constexpr int32_t MPV_ERR_DESTROY_HANDLE = static_cast<int32_t>(0xff030201u);
inline constexpr int32_t MPV_ERR_SETCOND_HANDLE = static_cast<int32_t>(0xff030202u);
inline constexpr int32_t MPV_ERR_ERRFUNC_HANDLE = static_cast<int32_t>(0xff030203u);
inline constexpr int32_t MPV_ERR_DECFRM_HANDLE = static_cast<int32_t>(0xff030209u);
inline constexpr int32_t MPV_ERR_PICATR_HANDLE = static_cast<int32_t>(0xff03020cu);
inline constexpr int32_t MPV_ERR_STOP_HANDLE = static_cast<int32_t>(0xff030211u);
inline constexpr int32_t MPV_ERR_PLANES = static_cast<int32_t>(0xff030306u);
inline constexpr int32_t MPV_ERR_NO_PARALLEL_CONTEXT = static_cast<int32_t>(0xff030601u);
inline constexpr int32_t MPV_ERR_WORKER_THREAD = static_cast<int32_t>(0xff030602u);
// No further start code: with error continuation off (-2) or on (-3).
inline constexpr int32_t MPV_ERR_NO_DELIM_STOP = -2;
inline constexpr int32_t MPV_ERR_NO_DELIM_CONTINUE = -3;

// Start-code classes (bit sets) for MPV_SearchDelim.
enum : uint32_t {
  MPV_CLASS_SLICE = 1,
  MPV_CLASS_SLICE_FIRST_ROW = 2,
  MPV_CLASS_PICTURE = 4,
  MPV_CLASS_GOP = 8,
  MPV_CLASS_EXTENSION = 16,
  MPV_CLASS_USER_DATA = 32,
  MPV_CLASS_SEQUENCE = 64,
  MPV_CLASS_SEQUENCE_END = 128,
};

// Decoding conditions (MPV_SetCond index); see MPV_SetCond.
enum : int32_t {
  MPV_COND_ERROR_CONTINUE = 1,  // 1 (default): go on after a decoding error
  MPV_COND_INTRA_GROUP = 4,
  MPV_COND_REDUCED_LUMA_OFFSET = 5,  // one-eighth size: intra luminance lowered by 16
  MPV_COND_DECODE_MODE = 6,          // 3 (default): real macroblock routines
  MPV_COND_REDUCED = 10,             // non-zero: one-eighth-size pictures
  MPV_COND_IDCT_KIND = 11,           // 0/1: floating-point transform, 2: integer
  MPV_COND_CONCEAL = 12,             // damaged macroblocks: 0 left, 1 concealed, 2 tinted, 3 both
  MPV_COND_WORKER_CPU_MASK = 13,
  MPV_COND_COUNT = 16,
};

// Picture attributes, 128 bytes, the layout MPV_GetPicAtr copies out.
struct MPV_PICATR {
  int32_t width;                // horizontal_size
  int32_t height;               // vertical_size
  int32_t mb_width;             // (width + 15) / 16
  int32_t mb_height;            // (height + 15) / 16
  int32_t picture_rate;         // 4-bit code
  int32_t temporal_reference;   //
  int32_t picture_coding_type;  // 1 I, 2 P, 3 B, 4 D
  int32_t drop_frame_flag;
  int32_t time_hours;
  int32_t time_minutes;
  int32_t time_seconds;
  int32_t time_pictures;
  int32_t gop_count;       // group-of-pictures headers decoded
  int32_t sequence_count;  // sequence headers decoded
  int32_t reserved_mpeg2[4];
  int32_t bit_rate;         // 18-bit field value
  int32_t vbv_buffer_size;  // 10-bit field value
  int16_t reserved16[2];
  uint8_t reserved84[4];
  uint8_t reserved88;
  uint8_t pel_aspect_ratio;
  uint8_t constrained_parameters_flag;
  uint8_t reserved91;
  uint8_t reserved92[12];
  int32_t display_key;  // sorts pictures of a group into display order
  uint8_t reserved108[20];
};
static_assert(sizeof(MPV_PICATR) == 128);

// One picture's planes: addresses and line pitches in bytes.
struct MPV_PLANES {
  uintptr_t cb;
  uintptr_t cr;
  uintptr_t y;
  int16_t chroma_pitch;
  int16_t luma_pitch;
};

// A decode request: reference and output planes, the buffer that receives
// the attributes, and the results of the call.
struct MPV_DECFRM {
  MPV_PLANES forward;
  MPV_PLANES backward;
  MPV_PLANES output;
  MPV_PICATR* attributes;
  int32_t errors_detected;
  int32_t errors_passed;
  int16_t slices;
  int16_t pad;
};

struct MpvContext;
using MPV_HANDLE = MpvContext*;
using MpvErrorFunc = void (*)(void* user, int32_t code);
using MpvUserDataFunc = void (*)(void* user, int32_t kind);

// Work bytes for count contexts (count a multiple of 8: one handle and its
// seven worker copies per group), alignment slack included.
size_t MPV_CalcWorkSize(int32_t count);
// Lays out and clears the work area (from its first 128-byte boundary),
// builds the shared tables and marks every group free. The work area must
// hold MPV_CalcWorkSize(count) bytes.
int32_t MPV_Init(int32_t count, void* work);
void MPV_Finish();
// Affinity masks and priorities of the first count (at most 7) slice
// workers, applied at every picture decoded in parallel; 0x5a5a5a5a in a
// field keeps the worker's default. Call before MPV_Init.
int32_t MPV_SetWorkerParams(int32_t count, const uint64_t* masks, const int32_t* priorities);

// The first free handle, set up with the default conditions; null when
// every group is in use (not reported).
MPV_HANDLE MPV_Create();
int32_t MPV_Destroy(MPV_HANDLE handle);
// Sets condition index of handle; with a null handle, the default for
// later handles and the condition of every handle in use.
int32_t MPV_SetCond(MPV_HANDLE handle, int32_t index, int32_t value);
// The handle's error function, or the library's with a null handle.
int32_t MPV_EntryErrFunc(MPV_HANDLE handle, MpvErrorFunc function, void* user);
// A function the slice layer calls with argument after every interval
// macroblocks decoded (counted from each slice's start; interval 0 or less:
// after every macroblock); null removes it. With slice workers it is also
// called on their threads, concurrently.
using MpvMacroblockCallback = void (*)(void* argument);
int32_t MPV_SetMbCallback(MPV_HANDLE handle, int32_t interval, MpvMacroblockCallback function,
                          void* argument);
// Sets the stop flag; picture decoding of the handle ends at the next
// slice boundary and later frame decodes do nothing until set up again.
void MPV_Stop(MPV_HANDLE handle);

// Picture user data: a header decoding copies the user data that follows a
// picture header into buffer (at most size bytes, start code included).
void MPV_SetPicUsrBuf(MPV_HANDLE handle, uint8_t* buffer, int32_t size);
void MPV_GetPicUsr(MPV_HANDLE handle, uint8_t** buffer, int32_t* length);
// User data after a header of kind (1 sequence, 2 group, 3 picture; 0
// before any header) is written to sj, then function(user, kind) runs.
void MPV_SetUsrSj(MPV_HANDLE handle, int32_t kind, SjObj* sj, MpvUserDataFunc function, void* user);

// Address of the first start code in data whose class shares a bit with
// mask, or null.
const uint8_t* MPV_SearchDelim(const uint8_t* data, int32_t length, uint32_t mask);

struct MpvBlock {
  const uint8_t* data;
  int32_t length;
};
// Decodes every header up to the picture data of the next picture. 0 when
// positioned in front of picture data or when data ran short, -2 at a
// sequence end code, -1 for an MPEG-2 stream, -2/-3 when no further start
// code was found.
int32_t MPV_DecodePicAtr(MPV_HANDLE handle, const MpvBlock* block, int32_t* consumed);
int32_t MPV_DecodePicAtrSj(MPV_HANDLE handle, SjObj* sj);
// Decodes the picture data that follows the headers decoded last into the
// frame record's output planes (Y, Cb and Cr addresses non-zero, distinct
// and 128-aligned; pitches 1..16384 in multiples of 128). Writes the
// attributes into the record's buffer and the call's error counts and slice
// count into the record. -1 for an MPEG-2 stream; 0 without decoding after
// MPV_Stop.
int32_t MPV_DecodeFrm(MPV_HANDLE handle, SjObj* sj, MPV_DECFRM* frame);
// Copies the attributes; with the reduced condition the sizes are those of
// the one-eighth-size pictures.
int32_t MPV_GetPicAtr(MPV_HANDLE handle, MPV_PICATR* attributes);
