#include "middleware/mware/reel/mwreel.h"

#include <cstring>
#include <vector>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/reel/mwmvply.h"
#include "middleware/mware/reel/mwreel_decode.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "middleware/mware/reel/mwvdec.h"
#include "middleware/mware/reel/mwvmpv.h"

namespace {

struct DecoderRecord {
  MwReelPlayerHooks hooks;
  uint32_t used;
};

struct ReelState {
  MwAllocator allocator{};
  bool initialized = false;
  MwReelConfig config{};
  DecoderRecord* decoders = nullptr;  // in the work buffer
  void* work = nullptr;
  bool ownsWork = false;
  // Parts of the work: the MPV decoder's handle work and the decode thread.
  void* mpvWork = nullptr;
  int32_t mpvWorkSize = 0;
  MwReelDecodeThread* thread = nullptr;
  bool decodeList = false;
  bool videoDecoders = false;
  bool corePlayer = false;
};

ReelState& R() {
  static ReelState state;
  return state;
}

bool ValidConfig(const MwReelConfig* config) {
  return config != nullptr && config->max_decoder_handles > 0 &&
         config->max_decoder_handles <= MW_REEL_MAX_DECODER_HANDLES;
}

}  // namespace

int32_t mwReel_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  ReelState& r = R();
  if (mwAllocator_SetAllocate(&r.allocator, allocate, user) != MW_RESULT_OK) return MW_RESULT_NG;
  return mwAllocator_SetFree(&r.allocator, free, user);
}

int32_t mwReel_CalculateLibWorkSize(const MwReelConfig* config) {
  if (!ValidConfig(config)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121220:Invalid movie library configuration.");
    return MW_RESULT_NG;
  }
  size_t total = static_cast<size_t>(config->max_decoder_handles) * sizeof(DecoderRecord);
  total = mwAlignUp(total, 8) +
          static_cast<size_t>(mwvmpv_GetHandleWorkSize(config->max_decoder_handles)) + 8;
  if (config->thread_model == 0) total = mwAlignUp(total, 8) + mwReel_GetDecodeThreadWorkSize();
  return static_cast<int32_t>(total);
}

namespace {

// Ends what the start brought up, in the reverse order (also after a
// start that failed half-way).
void ReelEndParts(ReelState& r) {
  if (r.thread != nullptr) {
    // A thread that does not end in time keeps its work: the library's work
    // is then left allocated rather than freed under a running thread.
    if (mwReel_DestroyDecodeThread(r.thread) != MW_RESULT_OK) r.ownsWork = false;
    r.thread = nullptr;
  }
  if (r.corePlayer) mwMvPly_Finalize();
  r.corePlayer = false;
  if (r.videoDecoders) {
    mwReel_CleanupVideoDecoders();
    SetupMovieHandleWork(0, nullptr, 0);
  }
  r.videoDecoders = false;
  if (r.decodeList) {
    mwReelDecode_Finalize();
    mwHeap_Finalize();
  }
  r.decodeList = false;
}

}  // namespace

int32_t mwReel_Initialize(const MwReelConfig* config, void* work, int32_t work_size) {
  ReelState& r = R();
  if (r.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121221:The movie library is already initialized.");
    return MW_RESULT_NG;
  }
  const int32_t need = mwReel_CalculateLibWorkSize(config);
  if (need < 0) return MW_RESULT_INVALID_PARAMETER;
  if (config->version != MW_REEL_VERSION) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2024121222:Movie library version mismatch (0x%08X).",
                       config->version);
    return MW_RESULT_INVALID_PARAMETER;
  }
  bool owns = false;
  if (work == nullptr) {
    work = mwAllocator_Allocate(&r.allocator, need);
    if (work == nullptr) return MW_RESULT_NO_MEMORY;
    owns = true;
  } else if (work_size < need) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121223:Work size is too small.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  std::memset(work, 0, static_cast<size_t>(need));
  r.config = *config;
  r.work = work;
  r.ownsWork = owns;
  r.decoders = static_cast<DecoderRecord*>(work);
  uint8_t* at =
      static_cast<uint8_t*>(work) +
      mwAlignUp(static_cast<size_t>(config->max_decoder_handles) * sizeof(DecoderRecord), 8);
  r.mpvWork = at;
  r.mpvWorkSize = mwvmpv_GetHandleWorkSize(config->max_decoder_handles);
  at += static_cast<size_t>(r.mpvWorkSize) + 8;

  auto fail = [&r]() {
    ReelEndParts(r);
    if (r.ownsWork) mwAllocator_Free(&r.allocator, r.work);
    r.work = nullptr;
    r.decoders = nullptr;
    r.ownsWork = false;
    return MW_RESULT_NG;
  };
  mwHeap_Initialize();
  if (mwReelDecode_Initialize() != MW_RESULT_OK) {
    mwHeap_Finalize();
    return fail();
  }
  r.decodeList = true;
  if (SetupMovieHandleWork(config->max_decoder_handles, r.mpvWork, r.mpvWorkSize) != 1)
    return fail();
  int32_t video_error = 0;
  mwReel_SetupVideoDecoders(&video_error);
  r.videoDecoders = true;
  r.corePlayer = true;
  if (mwMvPly_Initialize() != 1) return fail();
  mwReelSound_InitializeLayer();
  if (config->thread_model == 0) {
    at = static_cast<uint8_t*>(work) +
         mwAlignUp(static_cast<size_t>(at - static_cast<uint8_t*>(work)), 8);
    MwThreadSettings settings{0, -1};
    if (config->processor >= 0 && config->processor < 64)
      settings.affinity_mask = uint64_t{1} << config->processor;
    r.thread = mwReel_CreateDecodeThread(config->processor >= 0 ? &settings : nullptr, at,
                                         mwReel_GetDecodeThreadWorkSize());
    if (r.thread == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015040220M:Failed to create a thread.");
      return fail();
    }
  }
  r.initialized = true;
  return MW_RESULT_OK;
}

int32_t mwReel_Finalize() {
  ReelState& r = R();
  if (!r.initialized) return MW_RESULT_NOT_INITIALIZED;
  ReelEndParts(r);
  if (r.ownsWork) mwAllocator_Free(&r.allocator, r.work);
  r.work = nullptr;
  r.decoders = nullptr;
  r.ownsWork = false;
  r.initialized = false;
  return MW_RESULT_OK;
}

int32_t mwReel_IsInitialized() { return R().initialized ? 1 : 0; }

int32_t mwReel_HasDecodeThread() { return R().thread != nullptr ? 1 : 0; }

int32_t mwReelPlayer_Register(const MwReelPlayerHooks* hooks) {
  ReelState& r = R();
  if (!r.initialized || hooks == nullptr) return MW_RESULT_NG;
  for (int32_t i = 0; i < r.config.max_decoder_handles; ++i) {
    if (!r.decoders[i].used) {
      r.decoders[i].hooks = *hooks;
      r.decoders[i].used = 1;
      return i;
    }
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121224:No free decoder handle.");
  return MW_RESULT_NG;
}

int32_t mwReelPlayer_Unregister(int32_t slot) {
  ReelState& r = R();
  if (!r.initialized || slot < 0 || slot >= r.config.max_decoder_handles || !r.decoders[slot].used)
    return MW_RESULT_INVALID_PARAMETER;
  r.decoders[slot] = DecoderRecord{};
  return MW_RESULT_OK;
}

void mwReelPlayer_SyncAll() {
  ReelState& r = R();
  if (!r.initialized) return;
  for (int32_t i = 0; i < r.config.max_decoder_handles; ++i)
    if (r.decoders[i].used && r.decoders[i].hooks.sync)
      r.decoders[i].hooks.sync(r.decoders[i].hooks.player);
}

void mwReelPlayer_ExecuteAll() {
  ReelState& r = R();
  if (!r.initialized) return;
  for (int32_t i = 0; i < r.config.max_decoder_handles; ++i)
    if (r.decoders[i].used && r.decoders[i].hooks.execute)
      r.decoders[i].hooks.execute(r.decoders[i].hooks.player);
}
