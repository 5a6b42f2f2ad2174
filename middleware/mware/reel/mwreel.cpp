#include "middleware/mware/reel/mwreel.h"

#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwreel_decode.h"
#include "middleware/mware/reel/mwreel_internal.h"
#include "middleware/mware/reel/mwreel_player.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "middleware/mware/reel/mwvdec.h"
#include "middleware/mware/reel/mwvmpv.h"

namespace {

const char* const kReelVersion = "\nMW Reel/PCx86 Ver.2.18.00 Build:Feb 22 2019 16:16:38\n";
constexpr MwReelLibConfig kReelDefaults{4, 0, MW_REEL_VERSION, 0, nullptr, -1};

struct ReelState {
  MwAllocator allocator{};
  bool initialized = false;
  MwReelLibConfig config{};
  const char* version = nullptr;
  void* work = nullptr;
  bool ownsWork = false;
  void* mpvWork = nullptr;
  int32_t mpvWorkSize = 0;
  MwReelDecodeThread* thread = nullptr;
  bool decodeList = false;
  bool videoDecoders = false;
  bool movieLibrary = false;
  bool soundLayer = false;
  bool ownServer = false;
  bool ownSbuf = false;
  // The player list, guarded by its lock.
  MwCs* listLock = nullptr;
  MwReelListLink* head = nullptr;
  MwReelListLink* tail = nullptr;
  int32_t count = 0;
  alignas(8) uint8_t listLockWork[MW_CS_WORK_SIZE]{};
};

ReelState& R() {
  static ReelState state;
  return state;
}

const MwReelLibConfig& ReelConfigOf(const MwReelLibConfig* config) {
  return config != nullptr ? *config : kReelDefaults;
}

size_t ReelAlign8(size_t n) { return (n + 7) & ~size_t{7}; }

}  // namespace

int32_t mwReel_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  ReelState& r = R();
  if (mwAllocator_SetAllocate(&r.allocator, allocate, user) != MW_RESULT_OK) return MW_RESULT_NG;
  return mwAllocator_SetFree(&r.allocator, free, user);
}

void* mwReel_Allocate(int32_t size, int32_t alignment) {
  if (size < 0) return nullptr;
  if (alignment < 4) alignment = 4;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  auto* block = static_cast<uint8_t*>(
      mwAllocator_Allocate(&R().allocator, int64_t{size} + alignment + 8));
  if (block == nullptr) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block) + 7;
  const uintptr_t at = (base + static_cast<uintptr_t>(alignment) - 1) &
                       ~(static_cast<uintptr_t>(alignment) - 1);
  // The distance to the block sits in the word just below the answer.
  const auto distance = static_cast<uint32_t>(at - reinterpret_cast<uintptr_t>(block));
  std::memcpy(reinterpret_cast<void*>((at - 4) & ~uintptr_t{3}), &distance, sizeof distance);
  return reinterpret_cast<void*>(at);
}

void mwReel_Free(void* address) {
  if (address == nullptr) return;
  const auto at = reinterpret_cast<uintptr_t>(address);
  uint32_t distance = 0;
  std::memcpy(&distance, reinterpret_cast<const void*>((at - 4) & ~uintptr_t{3}), sizeof distance);
  mwAllocator_Free(&R().allocator, reinterpret_cast<void*>(at - distance));
}

int32_t mwReel_CalculateLibWorkSize(const MwReelLibConfig* config) {
  const MwReelLibConfig& c = ReelConfigOf(config);
  if (c.version != MW_REEL_VERSION) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2013031301M:Mismatch between header version and linked library "
                        "version. (Library version is 0x%08X, but the specified version is "
                        "0x%08X.)",
                        MW_REEL_VERSION, c.version);
    return 0;
  }
  if (c.max_decoder_handles < 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011030901M:MwReelLibConfig.max_decoder_handles must be at least 1.");
    return 0;
  }
  if (c.max_decoder_handles > MW_REEL_MAX_DECODER_HANDLES) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121552M:MwReelLibConfig.max_decoder_handles must be at most 64.");
    return 0;
  }
  size_t total = ReelAlign8(static_cast<size_t>(mwvmpv_GetHandleWorkSize(c.max_decoder_handles)) + 8);
  if (c.thread_model == 0) total += ReelAlign8(mwReel_GetDecodeThreadWorkSize());
  if (!mwSbuf_IsInitialized()) total += ReelAlign8(static_cast<size_t>(mwSbuf_CalculateWorkSize()));
  return static_cast<int32_t>(total + 8);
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
  if (r.movieLibrary) MwMv::Finalize();
  r.movieLibrary = false;
  if (r.videoDecoders) {
    mwReel_CleanupVideoDecoders();
    SetupMovieHandleWork(0, nullptr, 0);
  }
  r.videoDecoders = false;
  if (r.ownSbuf) mwSbuf_Finalize();
  r.ownSbuf = false;
  r.soundLayer = false;
  if (r.ownServer) mwSvm_Finalize();
  r.ownServer = false;
  if (r.listLock != nullptr) mwCs_Destroy(r.listLock);
  r.listLock = nullptr;
  if (r.decodeList) {
    mwReelDecode_Finalize();
    mwHeap_Finalize();
  }
  r.decodeList = false;
  if (r.ownsWork) mwReel_Free(r.work);
  r.work = nullptr;
  r.ownsWork = false;
  r.head = r.tail = nullptr;
  r.count = 0;
}

}  // namespace

int32_t mwReel_Initialize(const MwReelLibConfig* config, void* work, int32_t work_size) {
  ReelState& r = R();
  const MwReelLibConfig& c = ReelConfigOf(config);
  if (r.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010052501M:MW Reel library has been initialized twice.");
    return MW_RESULT_NG;
  }
  const int32_t need = mwReel_CalculateLibWorkSize(&c);
  if (need <= 0) return MW_RESULT_INVALID_PARAMETER;
  bool owns = false;
  if (work != nullptr || work_size != 0) {
    if (work == nullptr || work_size < need) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052503M", MW_RESULT_INVALID_PARAMETER);
      return MW_RESULT_INVALID_PARAMETER;
    }
  } else {
    work = mwReel_Allocate(need, 8);
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052502M", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    owns = true;
  }
  std::memset(work, 0, static_cast<size_t>(need));
  r.version = kReelVersion;
  if (!mwAura_IsInitialized())
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2016093001:MW Aura is not initialized before initializing MW Reel.");
  r.config = c;
  r.work = work;
  r.ownsWork = owns;
  auto* at = static_cast<uint8_t*>(work);
  at += (8 - reinterpret_cast<uintptr_t>(at) % 8) % 8;
  r.mpvWork = at;
  r.mpvWorkSize = mwvmpv_GetHandleWorkSize(c.max_decoder_handles);
  at += ReelAlign8(static_cast<size_t>(r.mpvWorkSize) + 8);

  auto fail = [&r]() {
    ReelEndParts(r);
    return MW_RESULT_NG;
  };
  mwHeap_Initialize();
  if (mwReelDecode_Initialize() != MW_RESULT_OK) {
    mwHeap_Finalize();
    if (r.ownsWork) mwReel_Free(r.work);
    r.work = nullptr;
    r.ownsWork = false;
    return MW_RESULT_NG;
  }
  r.decodeList = true;
  r.listLock = mwCs_Create(r.listLockWork, sizeof r.listLockWork);
  if (r.listLock == nullptr)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010052600M:MW Reel Initialization Failed.");
  r.head = r.tail = nullptr;
  r.count = 0;
  if (!mwSvm_IsInitialized()) {
    if (mwSvm_Initialize(c.thread_model != 0 ? 2 : 0, 1) == 0) {
      r.ownServer = true;
      if (!mwSvm_IsFrequencySet()) mwSvm_SetServerFrequency(60.0f);
    }
  }
  mwReelSound_InitializeLayer();
  r.soundLayer = true;
  if (!mwSbuf_IsInitialized()) {
    if (mwSbuf_Initialize(at) == 1) r.ownSbuf = true;
    at += ReelAlign8(static_cast<size_t>(mwSbuf_CalculateWorkSize()));
  }
  if (c.thread_model == 0) {
    r.thread = mwReel_CreateDecodeThread(nullptr, at, mwReel_GetDecodeThreadWorkSize());
    if (r.thread == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015040220M:Failed to create a thread.");
      return fail();
    }
  }
  if (SetupMovieHandleWork(c.max_decoder_handles, r.mpvWork, r.mpvWorkSize) != 1) return fail();
  int32_t video_error = 0;
  mwReel_SetupVideoDecoders(&video_error);
  r.videoDecoders = true;
  // Each movie releases its playback set-up when it stops or ends, so that
  // a following movie of another size or sound gets its own.
  MwMv::SetReleaseEachMovie(1);
  if (MwMv::Initialize() != 1) return fail();
  r.movieLibrary = true;
  r.initialized = true;
  return MW_RESULT_OK;
}

int32_t mwReel_Finalize() {
  ReelState& r = R();
  if (!r.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010052504M:MW Reel library has been finalized before initialization.");
    return MW_RESULT_NOT_INITIALIZED;
  }
  while (r.head != nullptr) {
    MwReelPlayer* player = r.head->owner;
    mwReelPlayer_StopAndWait(player);
    mwReelPlayer_Destroy(player);  // takes it out of the list
  }
  r.initialized = false;
  ReelEndParts(r);
  r.config = MwReelLibConfig{};
  r.config.delegate_value = -1;
  return MW_RESULT_OK;
}

int32_t mwReel_IsInitialized() { return R().initialized ? 1 : 0; }

int32_t mwReel_HasDecodeThread() { return R().thread != nullptr ? 1 : 0; }

int32_t mwReel_OwnsSbuf() { return R().ownSbuf ? 1 : 0; }
int32_t mwReel_OwnsServer() { return R().ownServer ? 1 : 0; }

void mwReel_GetDelegates(int32_t* count, const int32_t** table, int32_t* value) {
  const ReelState& r = R();
  if (count != nullptr) *count = r.config.delegate_count;
  if (table != nullptr) *table = r.config.delegate_table;
  if (value != nullptr) *value = r.config.delegate_value;
}

void mwReel_AddPlayer(MwReelListLink* link) {
  ReelState& r = R();
  MwCsLock lock(r.listLock);
  link->next = nullptr;
  if (r.tail != nullptr)
    r.tail->next = link;
  else
    r.head = link;
  r.tail = link;
  ++r.count;
}

void mwReel_RemovePlayer(MwReelListLink* link) {
  ReelState& r = R();
  MwCsLock lock(r.listLock);
  MwReelListLink* previous = nullptr;
  for (MwReelListLink* at = r.head; at != nullptr; previous = at, at = at->next) {
    if (at != link) continue;
    if (previous != nullptr)
      previous->next = at->next;
    else
      r.head = at->next;
    if (r.tail == at) r.tail = previous;
    at->next = nullptr;
    --r.count;
    return;
  }
}

void mwReelPlayer_SyncAll() {
  ReelState& r = R();
  if (!r.initialized) return;
  MwCsLock lock(r.listLock);
  for (MwReelListLink* at = r.head; at != nullptr; at = at->next)
    mwReelPlayer_SyncMasterTimer(at->owner);
}

void mwReelPlayer_ExecuteAll() {
  ReelState& r = R();
  if (!r.initialized) return;
  MwCsLock lock(r.listLock);
  for (MwReelListLink* at = r.head; at != nullptr; at = at->next)
    mwReelPlayer_Execute(at->owner);
}
