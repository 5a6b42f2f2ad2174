#pragma once
// Internal records of the MPV decoder: the library state, the decoder
// context (one per handle and per worker copy) and the shared tables. The
// picture, slice and macroblock layers extend the context here.
#include <cstdint>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/mwmpv_conceal.h"
#include "middleware/mware/mpv/mwmpv_eighth.h"
#include "middleware/mware/mpv/mwmpv_idct.h"
#include "middleware/mware/mpv/mwmpv_recon.h"
#include "middleware/mware/mpv/mwmpv_slice.h"
#include "middleware/mware/mpv/mwmpv_vlc.h"

inline constexpr int32_t kMpvContextBytes = 8192;  // one context's share of the work area
inline constexpr int32_t kMpvSharedBytes = 8192;   // the shared tables' share
inline constexpr int32_t kMpvGroupSize = 8;        // a handle and its seven worker copies
inline constexpr int32_t kMpvConditionSlots = 19;

enum : int32_t {
  kMpvStateNever = 0,
  kMpvStateFree = 1,
  kMpvStateInUse = 2,
};

enum : int32_t {
  kMpvStreamUndecided = 0,
  kMpvStreamMpeg1 = 1,
  kMpvStreamMpeg2 = 2,
};

// Last header kind: selects where user data goes.
enum : int32_t {
  kMpvHeaderNone = 0,
  kMpvHeaderSequence = 1,
  kMpvHeaderGop = 2,
  kMpvHeaderPicture = 3,
};

// One motion-vector direction of a picture header.
struct MpvMotionCode {
  int32_t full_pel;
  int32_t r_size;      // f_code - 1
  int32_t wrap_shift;  // 28 - f_code
  int32_t f;           // 1 << r_size
};

struct MpvUserDataTarget {
  SjObj* sj;
  MpvUserDataFunc function;
  void* user;
};

struct MpvContext {
  int32_t state;
  int32_t conditions[kMpvConditionSlots];
  MPV_PICATR attributes;
  MpvErrorFunc error_function;
  void* error_user;
  int32_t last_error;
  int32_t errors_detected;
  int32_t errors_passed;
  MPV_DECFRM frame;  // the caller's record of the picture being decoded
  // Macroblock-layer state (set by the slice layer).
  int32_t quantiser_scale;
  int32_t mb_address;
  int32_t pending_mb_error;  // set by the block decoders, cleared by the next seek
  int32_t pending_mb_error_count;
  // Stream-level header state.
  int32_t stream_kind;
  int32_t stream_code[3];      // "STCCODE" numbers
  int32_t intra_dc_precision;  // 0, or 3 after a non-zero "IDCPREC"
  int32_t last_header;
  MpvUserDataTarget user_data[4];
  uint8_t* picture_user_buffer;
  int32_t picture_user_size;
  int32_t picture_user_length;
  int32_t stop;
  void* parallel;  // slice-parallel context; null decodes on the calling thread
  int32_t mpeg2_hook;
  // The macroblock callback; its interval is condition 16 (conditions 17
  // and 18, 32-bit slots, stay 0: the function and argument live here).
  MpvMacroblockCallback mb_callback;
  void* mb_callback_argument;
  // Header fields kept outside the attribute record.
  int32_t last_mb;  // width x height in macroblocks - 1
  int32_t closed_gop;
  int32_t broken_link;
  int32_t vbv_delay;
  MpvMotionCode forward;
  MpvMotionCode backward;
  int32_t reference_count;  // I and P pictures since the last sequence or group header
  int32_t b_count;          // other pictures since the last reference picture
  int32_t picture_count;
  const uint8_t* scan;  // zig-zag positions in the layout of the chosen transform
  uint8_t intra_matrix[64];
  uint8_t non_intra_matrix[64];
  // Shared tables.
  const MpvTables* tables;
  const uint8_t* clip;  // clip[v] for v in -384..639
  // Macroblock layer and reconstruction.
  MpvMacroblockState mb;
  // Slice layer.
  MpvSliceState slice;
};
static_assert(sizeof(MpvContext) <= kMpvContextBytes);

// The shared part of the work area.
struct MpvShared {
  uint8_t clip_table[1024];
  float idct_factors[64];  // in the floating-point coefficient layout
  alignas(16) uint8_t relocated_codes[kMpvRelocatedCodeBytes];
};
static_assert(sizeof(MpvShared) <= kMpvSharedBytes);

struct MpvLibrary {
  const char* version;
  int32_t default_conditions[16];
  MpvErrorFunc error_function;
  void* error_user;
  int32_t last_error;
  int32_t count;
  MpvContext* contexts;
  MpvShared* shared;
  const uint8_t* clip;
  int32_t sjmem_started;
};
MpvLibrary& mpv_Library();

// Stores code as the last error of handle (the library's for null) and
// calls the error function when code is not 0. Returns code.
int32_t mpv_SetErr(MpvContext* handle, int32_t code);
// A handle is in use when it is not null and its state is 2.
bool mpv_InUse(const MpvContext* handle);
// Checks a frame record's output planes: non-zero, 128-aligned, pairwise
// different addresses; pitches 1..16384 and multiples of 128.
bool mpv_CheckPlanes(const MPV_PLANES& planes);

// The reported copy of the attributes: the one-eighth sizes under the
// reduced condition.
void mpv_ReportedPicAtr(const MpvContext* handle, MPV_PICATR* out);
// The slice-parallel framework: started with the library (use-counted),
// a pool context per handle on machines with two or more processors.
void mpv_StartSliceWorkers();
void mpv_EndSliceWorkers();
void mpv_AttachParallel(MpvContext* handle);
void mpv_ReleaseParallel(MpvContext* handle);
// Processor index of each of the seven workers for a CPU mask (decoding
// condition 13): the set bits in order, to at most processors - 1 workers;
// 32 or more leaves a worker out.
void mpv_AssignWorkerCpus(uint32_t mask, int32_t processors, int32_t cpu_index[7]);
// No further run of the handle's picture is handed out.
void mpv_StopParallel(MpvContext* handle);
// Macroblocks met by routines the handles do not run (library-wide).
int32_t mpv_BadMacroblockTypeCount();
// Decodes the slices of the current picture from sj into handle->frame's
// output planes; the picture layer. Returns 0 or a negative code.
int32_t mpv_DecodePicture(MpvContext* handle, SjObj* sj);

// ---- Stream headers ----
// The class table kept by the library and the same table built by rule.
extern const uint8_t kMpvStartCodeClass[256];
void mpv_BuildStartCodeClasses(uint8_t out[256]);
// Class of the four bytes at data (0 unless 00 00 01 xx).
uint32_t mpv_Classify(const uint8_t* data);
// Discards bytes up to the next start code of non-zero class and returns
// its class; 0 when none is left (fewer than 4 bytes remain).
uint32_t mpv_NextDelim(SjObj* sj);
// The same, answering the code byte + 256 (0 when none is left).
uint32_t mpv_NextDelimCode(SjObj* sj);
// 0 when positioned at a start code whose class is in mask, else -2 / -3.
int32_t mpv_Seek(MpvContext* handle, uint32_t mask, SjObj* sj);
// Writes the creation values of the attribute record.
void mpv_InitPicAtr(MPV_PICATR* attributes);
