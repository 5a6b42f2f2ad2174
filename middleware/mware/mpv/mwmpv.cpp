#include "middleware/mware/mpv/mwmpv.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

const char* const kMpvVersionText = "\nMW MPV/PCx86 Ver.2.109 Build:Feb 22 2019 16:14:58\n";

MpvLibrary g_mpv_library;
int32_t g_mpv_workers_started = 0;  // the slice workers belong to the started library

// The version number of a version text ("...Ver.<number> Build...").
bool MpvVersionMatches(const char* text) {
  const char* ver = std::strstr(text, "Ver.");
  if (ver == nullptr) return false;
  return std::strncmp(ver + 4, "2.109 ", 6) == 0;
}

void MpvBuildClipTable(uint8_t out[1024]) {
  static uint8_t built[1024];
  for (int i = 0; i < 1024; ++i) {
    const int v = i - 384;
    built[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  std::memcpy(out, built, sizeof(built));
}

void MpvSetupHandle(MpvContext* ctx) {
  MpvLibrary& lib = g_mpv_library;
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->tables = mwMpv_CodeTables();
  ctx->clip = lib.clip;
  std::memcpy(ctx->conditions, lib.default_conditions, sizeof(lib.default_conditions));
  ctx->conditions[16] = INT32_MAX;
  mwMpv_ResetPictureCount(ctx);
  mpv_InitPicAtr(&ctx->attributes);
  // Matrices until the first sequence header: the defaults, floating layout.
  ctx->scan = ctx->tables->zigzag_float;
  std::memcpy(ctx->intra_matrix, ctx->tables->default_intra_float, 64);
  std::memset(ctx->non_intra_matrix, 16, 64);
  mwMpv_SelectReconstruction(ctx);
  mwMpv_SelectBlockDecoders(ctx);
  ctx->state = kMpvStateInUse;
}

MpvContext* MpvGroupHead(int32_t group) {
  return reinterpret_cast<MpvContext*>(reinterpret_cast<uint8_t*>(g_mpv_library.contexts) +
                                       static_cast<size_t>(group) * kMpvGroupSize *
                                           kMpvContextBytes);
}

}  // namespace

MpvLibrary& mpv_Library() { return g_mpv_library; }

bool mpv_InUse(const MpvContext* handle) {
  return handle != nullptr && handle->state == kMpvStateInUse;
}

int32_t mpv_SetErr(MpvContext* handle, int32_t code) {
  MpvErrorFunc function;
  void* user;
  if (handle != nullptr) {
    handle->last_error = code;
    function = handle->error_function;
    user = handle->error_user;
  } else {
    g_mpv_library.last_error = code;
    function = g_mpv_library.error_function;
    user = g_mpv_library.error_user;
  }
  if (code != 0 && function != nullptr) function(user, code);
  return code;
}

bool mpv_CheckPlanes(const MPV_PLANES& planes) {
  const uintptr_t addresses[3] = {planes.y, planes.cb, planes.cr};
  for (uintptr_t a : addresses)
    if (a == 0 || a % 128 != 0) return false;
  if (planes.y == planes.cb || planes.y == planes.cr || planes.cb == planes.cr) return false;
  for (int32_t pitch : {int32_t{planes.luma_pitch}, int32_t{planes.chroma_pitch}})
    if (pitch < 1 || pitch > 16384 || pitch % 128 != 0) return false;
  return true;
}

void mpv_InitPicAtr(MPV_PICATR* a) {
  std::memset(a, 0, sizeof(*a));
  a->reserved_mpeg2[0] = 3;
  a->reserved_mpeg2[1] = 1;
  a->reserved_mpeg2[2] = 1;
  a->reserved_mpeg2[3] = 1;
  a->reserved16[0] = -1;
  a->reserved16[1] = -1;
  const uint8_t r84[4] = {0x00, 0xFF, 0xFF, 0xFF};
  std::memcpy(a->reserved84, r84, 4);
  a->pel_aspect_ratio = 1;
  const uint8_t r92[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  std::memcpy(a->reserved92, r92, 12);
}

size_t MPV_CalcWorkSize(int32_t count) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) * kMpvContextBytes + kMpvSharedBytes + 127;
}

int32_t MPV_Init(int32_t count, void* work) {
  MpvLibrary& lib = g_mpv_library;
  lib.version = kMpvVersionText;
  if (!MpvVersionMatches(lib.version) || sizeof(MPV_PICATR) != 128 ||
      sizeof(MpvContext) > static_cast<size_t>(kMpvContextBytes))
    return mpv_SetErr(nullptr, MPV_ERR_VERSION);
  uint8_t classes[256];
  mpv_BuildStartCodeClasses(classes);
  if (std::memcmp(classes, kMpvStartCodeClass, sizeof(classes)) != 0)
    return mpv_SetErr(nullptr, MPV_ERR_CLASS_TABLE);
  // Contexts come in whole groups; a work area is needed for any.
  if (count < 0 || count % kMpvGroupSize != 0 || work == nullptr)
    return mpv_SetErr(nullptr, MW_RESULT_INVALID_PARAMETER);

  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 128));
  const size_t bytes = static_cast<size_t>(count) * kMpvContextBytes + kMpvSharedBytes;
  std::memset(base, 0, bytes);
  static constexpr int32_t kDefaults[16] = {0, 1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(lib.default_conditions, kDefaults, sizeof(kDefaults));
  lib.count = count;
  lib.contexts = reinterpret_cast<MpvContext*>(base);
  lib.shared = reinterpret_cast<MpvShared*>(base + static_cast<size_t>(count) * kMpvContextBytes);

  mwMpv_BuildCodeTables(lib.shared->relocated_codes);
  mwMpv_BuildIdctTables(lib.shared->idct_factors);
  mwMpv_SetupBlockDecoders(lib.shared);
  mwMpv_InitPixelRoutines();
  mwMpv_SetupReconstruction(lib.shared);
  MpvBuildClipTable(lib.shared->clip_table);
  lib.clip = lib.shared->clip_table + 384;
  if (lib.sjmem_started == 0) {
    SJMEM_Initialize();
    lib.sjmem_started = 1;
  }
  for (int32_t g = 0; g < count / kMpvGroupSize; ++g) MpvGroupHead(g)->state = kMpvStateFree;
  if (g_mpv_workers_started == 0) {
    mpv_StartSliceWorkers();
    g_mpv_workers_started = 1;
  }
  return 0;
}

void MPV_Finish() {
  MpvLibrary& lib = g_mpv_library;
  // The caller may release the work area now: nothing may point into it.
  mwMpv_UnrelocateCodeTables();
  if (g_mpv_workers_started != 0) {
    mpv_EndSliceWorkers();
    g_mpv_workers_started = 0;
  }
  lib.count = 0;
  lib.contexts = nullptr;
  lib.shared = nullptr;
  lib.clip = nullptr;
  if (lib.sjmem_started != 0) {
    SJMEM_Finalize();
    lib.sjmem_started = 0;
  }
}

MPV_HANDLE MPV_Create() {
  MpvLibrary& lib = g_mpv_library;
  if (lib.contexts == nullptr) return nullptr;
  for (int32_t g = 0; g < lib.count / kMpvGroupSize; ++g) {
    MpvContext* ctx = MpvGroupHead(g);
    if (ctx->state != kMpvStateFree) continue;
    MpvSetupHandle(ctx);
    mpv_AttachParallel(ctx);
    return ctx;
  }
  return nullptr;
}

int32_t MPV_Destroy(MPV_HANDLE handle) {
  if (!mpv_InUse(handle)) return mpv_SetErr(nullptr, MPV_ERR_DESTROY_HANDLE);
  mpv_ReleaseParallel(handle);
  handle->state = kMpvStateFree;
  return 0;
}

int32_t MPV_SetCond(MPV_HANDLE handle, int32_t index, int32_t value) {
  if (index < 0 || index >= MPV_COND_COUNT)
    return mpv_SetErr(mpv_InUse(handle) ? handle : nullptr, MW_RESULT_INVALID_PARAMETER);
  if (handle == nullptr) {
    MpvLibrary& lib = g_mpv_library;
    lib.default_conditions[index] = value;
    for (int32_t g = 0; g < lib.count / kMpvGroupSize; ++g) {
      MpvContext* ctx = MpvGroupHead(g);
      if (ctx->state == kMpvStateInUse) ctx->conditions[index] = value;
    }
    return 0;
  }
  if (!mpv_InUse(handle)) return mpv_SetErr(nullptr, MPV_ERR_SETCOND_HANDLE);
  handle->conditions[index] = value;
  return 0;
}

int32_t MPV_SetMbCallback(MPV_HANDLE handle, int32_t interval, MpvMacroblockCallback function,
                          void* argument) {
  if (!mpv_InUse(handle)) return mpv_SetErr(nullptr, MPV_ERR_SETCOND_HANDLE);
  handle->conditions[16] = interval;
  handle->mb_callback = function;
  handle->mb_callback_argument = argument;
  return 0;
}

int32_t MPV_EntryErrFunc(MPV_HANDLE handle, MpvErrorFunc function, void* user) {
  if (handle == nullptr) {
    g_mpv_library.error_function = function;
    g_mpv_library.error_user = user;
    return 0;
  }
  if (!mpv_InUse(handle)) return mpv_SetErr(nullptr, MPV_ERR_ERRFUNC_HANDLE);
  handle->error_function = function;
  handle->error_user = user;
  return 0;
}

void MPV_Stop(MPV_HANDLE handle) {
  if (!mpv_InUse(handle)) {
    mpv_SetErr(nullptr, MPV_ERR_STOP_HANDLE);
    return;
  }
  std::atomic_ref<int32_t>(handle->stop).store(1);
  mpv_StopParallel(handle);
}

void MPV_SetPicUsrBuf(MPV_HANDLE handle, uint8_t* buffer, int32_t size) {
  if (!mpv_InUse(handle)) return;
  handle->picture_user_buffer = buffer;
  handle->picture_user_size = buffer != nullptr && size > 0 ? size : 0;
  handle->picture_user_length = 0;
}

void MPV_GetPicUsr(MPV_HANDLE handle, uint8_t** buffer, int32_t* length) {
  const bool ok = mpv_InUse(handle);
  if (buffer != nullptr) *buffer = ok ? handle->picture_user_buffer : nullptr;
  if (length != nullptr) *length = ok ? handle->picture_user_length : 0;
}

void MPV_SetUsrSj(MPV_HANDLE handle, int32_t kind, SjObj* sj, MpvUserDataFunc function,
                  void* user) {
  if (!mpv_InUse(handle) || kind < 0 || kind > 3) return;
  handle->user_data[kind] = {sj, function, user};
}

void mpv_ReportedPicAtr(const MpvContext* handle, MPV_PICATR* attributes) {
  *attributes = handle->attributes;
  if (handle->conditions[MPV_COND_REDUCED] != 0) {
    attributes->width = (attributes->width + 7) / 8;
    attributes->height = (attributes->height + 7) / 8;
    attributes->mb_width = (attributes->width + 15) / 16;
    attributes->mb_height = (attributes->height + 15) / 16;
  }
}

int32_t MPV_GetPicAtr(MPV_HANDLE handle, MPV_PICATR* attributes) {
  if (!mpv_InUse(handle) || attributes == nullptr)
    return mpv_SetErr(nullptr, MPV_ERR_PICATR_HANDLE);
  mpv_ReportedPicAtr(handle, attributes);
  return 0;
}

int32_t MPV_DecodeFrm(MPV_HANDLE handle, SjObj* sj, MPV_DECFRM* frame) {
  if (!mpv_InUse(handle)) return mpv_SetErr(nullptr, MPV_ERR_DECFRM_HANDLE);
  if (frame == nullptr || sj == nullptr || !mpv_CheckPlanes(frame->output))
    return mpv_SetErr(handle, MPV_ERR_PLANES);
  if (handle->stream_kind == kMpvStreamMpeg2) return -1;
  const int32_t detected = handle->errors_detected;
  const int32_t passed = handle->errors_passed;
  handle->frame = *frame;
  handle->frame.slices = 0;
  // A stopped handle decodes nothing until it is set up again.
  const bool stopped = std::atomic_ref<int32_t>(handle->stop).load() != 0;
  const int32_t result = stopped ? 0 : mpv_DecodePicture(handle, sj);
  if (frame->attributes != nullptr) mpv_ReportedPicAtr(handle, frame->attributes);
  frame->errors_detected = handle->errors_detected - detected;
  frame->errors_passed = handle->errors_passed - passed;
  frame->slices = handle->frame.slices;
  return result;
}
