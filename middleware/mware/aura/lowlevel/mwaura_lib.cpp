#include "middleware/mware/aura/lowlevel/mwaura_lib.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "middleware/mware/aura/lowlevel/mwaura_list.h"
#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_timer.h"
#include "middleware/mware/base/mw_workarea.h"
#include "middleware/mware/fs/mwfs.h"

const char* const MW_AURA_LIB_VERSION_LINE =
    "\nMW Aura/PCx86 Ver.2.19.00 Build:Feb 26 2019 16:49:04\n";

namespace {

// Server manager slots: the library's pass at priority 3; the movie library
// holds slot 6 while it is up.
constexpr int32_t kAuraServerSlot = 3;
constexpr int32_t kReelServerSlot = 6;
constexpr int32_t kSpeakerFlagEntries = 8;

enum : int32_t { kDown = 0, kTransition = 1, kUp = 2 };

struct LibHook {
  MwAuraServerHookFunc function = nullptr;
  void* user = nullptr;
};
// What is set becomes live at the end of a completed pass.
struct LibHookPair {
  LibHook set;
  LibHook live;
};

struct LibState {
  std::mutex init_mutex;  // serialises initialisation and finalisation
  std::atomic<int32_t> phase{kDown};
  std::atomic<const char*> version_line{nullptr};
  std::atomic<float> server_frequency{0.0f};
  // Owned by initialisation and finalisation (init_mutex).
  bool owns_fs = false;
  void* fs_work = nullptr;  // allocated for the file system (null when carved)
  void* own_work = nullptr;
  bool svm = false;
  bool server_registered = false;
  bool timer = false;
  // The stream I/O scheduler's device records, while this library holds a
  // reference to it.
  bool stm = false;
  alignas(8) uint8_t stm_work[MW_SBUF_WORK_SIZE] = {};
  // Under the library lock.
  MwAuraPtrList* players = nullptr;
  int32_t pass_state = MW_AURA_PASS_IDLE;
  LibHookPair before;
  LibHookPair after;
  LibHookPair extra;
  MwAuraStageFunc stages[MW_AURA_STAGE_COUNT] = {};
  MwAuraPlayerPassFunc first_pass = nullptr;
  MwAuraPlayerPassFunc second_pass = nullptr;
  MwAuraPlayerDestroyFunc destroyer = nullptr;
  int32_t speaker_flags[kSpeakerFlagEntries] = {};
};

LibState& L() {
  static LibState state;
  return state;
}

// Set while this thread runs a pass, so that a pass started from inside one
// does nothing instead of running the modules re-entrantly.
thread_local bool t_in_aura_pass = false;

class AuraPassScope {
 public:
  AuraPassScope() { t_in_aura_pass = true; }
  ~AuraPassScope() { t_in_aura_pass = false; }
  AuraPassScope(const AuraPassScope&) = delete;
  AuraPassScope& operator=(const AuraPassScope&) = delete;
};

int32_t FsThreadModel(int32_t aura_model) {
  return aura_model >= MWFS_THREAD_MODEL_MULTI && aura_model <= MWFS_THREAD_MODEL_MULTI_EVENT
             ? aura_model
             : MWFS_THREAD_MODEL_SINGLE;
}

MwFsConfig FsConfigFor(const MwAuraLibConfig& config) {
  MwFsConfig fs{};
  if (config.fs_config != nullptr)
    fs = *config.fs_config;
  else
    mwFs_SetDefaultConfig(&fs);
  fs.thread_model = FsThreadModel(config.thread_model);
  return fs;
}

// Checks of initialisation that need no state; reports the first failure.
int32_t CheckConfig(const MwAuraLibConfig& config) {
  if (config.version != MW_AURA_LIB_VERSION) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2013031301:Mismatch between MW Aura header version and linked library "
                        "version. (Library version is 0x%08X, but the specified version is "
                        "0x%08X.)",
                        MW_AURA_LIB_VERSION, config.version);
    return MW_RESULT_NG;
  }
  if (!(config.server_frequency >= MW_AURA_LIB_MIN_SERVER_FREQUENCY)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009051941:Server frequency needs to be more than %d.",
                       static_cast<uintptr_t>(MW_AURA_LIB_MIN_SERVER_FREQUENCY));
    return MW_RESULT_NG;
  }
  if (config.max_players < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009051942", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return MW_RESULT_OK;
}

void ServerEntry() { mwAura_ExecuteMain(); }

void RunStage(const LibState& l, int32_t stage) {
  if (l.stages[stage] != nullptr) l.stages[stage]();
}

void RunPlayerPass(void* pass, void* player) {
  (*static_cast<MwAuraPlayerPassFunc*>(pass))(player);
}

void RunPlayerPasses(LibState& l, MwAuraPlayerPassFunc pass) {
  if (pass != nullptr && l.players != nullptr)
    mwAuraPtrList_ForEach(l.players, RunPlayerPass, &pass);
}

// The work of a pass up to and including the second player pass.
void RunFirstHalf(LibState& l) {
  RunStage(l, MW_AURA_STAGE_SBUF);
  RunStage(l, MW_AURA_STAGE_STREAM_IO);
  RunPlayerPasses(l, l.first_pass);
  RunStage(l, MW_AURA_STAGE_DECODERS);
  RunPlayerPasses(l, l.second_pass);
}

// The rest of a pass; it ends the pass: the set hooks become live and the
// state idle.
void RunSecondHalf(LibState& l) {
  RunStage(l, MW_AURA_STAGE_VOICES);
  mwAura_RunEngineServices();
  l.before.live = l.before.set;
  l.after.live = l.after.set;
  l.extra.live = l.extra.set;
  l.pass_state = MW_AURA_PASS_IDLE;
}

bool Up() { return L().phase.load() == kUp; }

// The live before-pass and extra hooks, run outside the lock; false when the
// library is down.
bool CallOpeningHooks() {
  LibHook before;
  LibHook extra;
  {
    MwAuraLockGuard guard;
    if (!Up()) return false;
    before = L().before.live;
    extra = L().extra.live;
  }
  if (before.function != nullptr) before.function(before.user);
  if (extra.function != nullptr) extra.function(extra.user);
  return true;
}

void CallHook(const LibHook& hook) {
  if (hook.function != nullptr) hook.function(hook.user);
}

// The hooks belong to one initialisation; the stages, player passes and
// destroyer are the modules' and stay.
void ClearPassSettings(LibState& l) {
  l.before = LibHookPair{};
  l.after = LibHookPair{};
  l.extra = LibHookPair{};
  l.pass_state = MW_AURA_PASS_IDLE;
}

// Undoes what initialisation built, in reverse order; runs for a failed
// initialisation and for finalisation.
void Teardown(LibState& l) {
  if (l.server_registered) {
    mwSvm_RegisterServerFunction(nullptr, kAuraServerSlot);
    l.server_registered = false;
  }
  {
    MwAuraLockGuard guard;
    if (l.players != nullptr) {
      while (mwAuraPtrList_GetCount(l.players) > 0) {
        void* player = mwAuraPtrList_GetItem(l.players, 0);
        if (l.destroyer != nullptr) l.destroyer(player);
        mwAuraPtrList_Remove(l.players, player);  // when the destroyer left it
      }
      mwAuraPtrList_Destroy(l.players, nullptr, nullptr);
      l.players = nullptr;
    }
    ClearPassSettings(l);
  }
  if (l.stm) {
    {
      MwAuraLockGuard guard;
      if (l.stages[MW_AURA_STAGE_STREAM_IO] == mwSbuf_ExecuteAll)
        l.stages[MW_AURA_STAGE_STREAM_IO] = nullptr;
    }
    mwSbuf_Finalize();
    l.stm = false;
  }
  if (l.svm) {
    mwSvm_Finalize();
    l.svm = false;
  }
  mwAura_Free(l.own_work);
  l.own_work = nullptr;
  if (l.owns_fs) {
    if (mwFs_FinalizeLibrary() == MW_RESULT_OK) {
      mwAura_Free(l.fs_work);
    }  // else another library still holds the file system: its work stays with it
    l.owns_fs = false;
  } else {
    mwAura_Free(l.fs_work);
  }
  l.fs_work = nullptr;
  if (l.timer) {
    mwTimer_Finalize();
    l.timer = false;
  }
  l.server_frequency.store(0.0f);
}

// Brings the file system up when it is not, from the caller's area or the
// allocator.
int32_t StartFileSystem(LibState& l, const MwAuraLibConfig& config, MwWorkArea* area) {
  if (mwFs_IsInitialized() != 0) {
    if (config.fs_config != nullptr)
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2009072701:Initialization param of MwFs is ignored.");
    return MW_RESULT_OK;
  }
  const MwFsConfig fs = FsConfigFor(config);
  int32_t size = 0;
  if (mwFs_CalculateWorkSizeForLibrary(&fs, &size) != MW_RESULT_OK || size <= 0)
    return MW_RESULT_NG;
  void* work = nullptr;
  if (area != nullptr) {
    if (area->size - mwWorkArea_GetUsedSize(area) <
        mwWorkArea_CalculateBlockSize(static_cast<size_t>(size), 8)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009072703:Insufficient buffer size.");
      return MW_RESULT_NO_MEMORY;
    }
    work = mwWorkArea_Alloc(area, static_cast<size_t>(size), 8);
  } else {
    work = mwAura_Allocate(size);
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016030722", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    l.fs_work = work;
  }
  if (mwFs_InitializeLibrary(&fs, work, size) != MW_RESULT_OK) return MW_RESULT_NG;
  l.owns_fs = true;
  return MW_RESULT_OK;
}

int32_t Build(LibState& l, const MwAuraLibConfig& config, int32_t server_thread, void* work,
              int32_t work_size, int32_t computed) {
  mwTimer_Initialize();
  l.timer = true;
  MwWorkArea caller_area{};
  MwWorkArea* area = nullptr;
  if (work != nullptr) {
    mwWorkArea_Init(work, static_cast<size_t>(work_size), &caller_area);
    area = &caller_area;
  }
  int32_t result = StartFileSystem(l, config, area);
  if (result != MW_RESULT_OK) return result;

  l.server_frequency.store(config.server_frequency);
  const int32_t list_size = mwAuraPtrList_CalculateWorkSize(config.max_players);
  MwWorkArea own_area{};
  MwWorkArea* list_area = area;
  if (area != nullptr) {
    if (area->size - mwWorkArea_GetUsedSize(area) < static_cast<size_t>(list_size)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009011903:Insufficient buffer size.");
      return MW_RESULT_NO_MEMORY;
    }
  } else {
    l.own_work = mwAura_Allocate(list_size);
    if (l.own_work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009032302", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    mwWorkArea_Init(l.own_work, static_cast<size_t>(list_size), &own_area);
    list_area = &own_area;
  }
  uint8_t* const list_start = list_area->current;
  std::memset(list_start, 0, static_cast<size_t>(list_size));

  // The server manager: thread model 0 runs its thread at the server
  // frequency, 3 runs it when woken, any other leaves it to the caller.
  const int32_t mode = config.thread_model == 0 || config.thread_model == 3 ? 0 : 2;
  const int32_t pacing = config.thread_model == 3 ? MW_SVM_DRIVE_EVENT : MW_SVM_DRIVE_TIMER;
  if (mwSvm_Initialize(mode, pacing) != MW_RESULT_OK) return MW_RESULT_NG;
  l.svm = true;
  if (mwSvm_IsFrequencySet() == 0) mwSvm_SetServerFrequency(config.server_frequency);

  MwAuraPtrList* players = mwAuraPtrList_Create(config.max_players, list_area);
  if (players == nullptr) return MW_RESULT_NO_MEMORY;
  {
    MwAuraLockGuard guard;
    l.players = players;
    l.pass_state = MW_AURA_PASS_IDLE;
  }
  // The streaming bandwidth managers; their execution is the pass's stream
  // I/O stage.
  if (mwSbuf_Initialize(l.stm_work) != 1) return MW_RESULT_NG;
  l.stm = true;
  {
    // A stage a module (or a test) installed stays.
    MwAuraLockGuard guard;
    if (l.stages[MW_AURA_STAGE_STREAM_IO] == nullptr)
      l.stages[MW_AURA_STAGE_STREAM_IO] = mwSbuf_ExecuteAll;
  }
  if (server_thread != 0) {
    if (mwSvm_RegisterServerFunction(ServerEntry, kAuraServerSlot) != MW_RESULT_OK)
      return MW_RESULT_NG;
    l.server_registered = true;
  }
  const size_t used = area != nullptr ? mwWorkArea_GetUsedSize(area) : 0;
  if (used > static_cast<size_t>(computed)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012022301:Buffer overrun error.");
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

}  // namespace

void mwAuraLib_SetDefaultConfig(MwAuraLibConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraLibConfig{
      0, 60.0f, nullptr, nullptr, MW_AURA_LIB_VERSION, MW_AURA_DEFAULT_VIRTUAL_VOICES};
}

int32_t mwAuraLib_CalculateWorkSize(const MwAuraLibConfig* config) {
  MwAuraLibConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraLib_SetDefaultConfig(&c);
  if (CheckConfig(c) != MW_RESULT_OK) return MW_RESULT_NG;
  int64_t size = mwAuraPtrList_CalculateWorkSize(c.max_players);
  if (mwFs_IsInitialized() == 0) {
    const MwFsConfig fs = FsConfigFor(c);
    int32_t fs_size = 0;
    if (mwFs_CalculateWorkSizeForLibrary(&fs, &fs_size) != MW_RESULT_OK) return MW_RESULT_NG;
    size += static_cast<int64_t>(mwWorkArea_CalculateBlockSize(static_cast<size_t>(fs_size), 8));
  }
  return size > 0x7FFFFFFF ? MW_RESULT_NG : static_cast<int32_t>(size);
}

int32_t mwAuraLib_Initialize(const MwAuraLibConfig* config, int32_t server_thread, void* work,
                             int32_t work_size) {
  LibState& l = L();
  std::lock_guard<std::mutex> init_guard(l.init_mutex);
  l.version_line.store(MW_AURA_LIB_VERSION_LINE);
  if (l.phase.load() != kDown) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121202:The audio engine is already initialized.");
    return MW_RESULT_NG;
  }
  if (mwSvm_IsServerFunctionRegistered(kReelServerSlot) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012051831:Aura library needs to be initialized befor Reel library.");
    return MW_RESULT_NG;
  }
  MwAuraLibConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraLib_SetDefaultConfig(&c);
  int32_t result = CheckConfig(c);
  if (result != MW_RESULT_OK) return result;
  if (work != nullptr && work_size < 0) work_size = 0;
  const int32_t computed = mwAuraLib_CalculateWorkSize(&c);
  if (computed < 0) return MW_RESULT_NG;

  l.phase.store(kTransition);
  result = Build(l, c, server_thread, work, work_size, computed);
  if (result != MW_RESULT_OK) {
    Teardown(l);
    l.phase.store(kDown);
    return result;
  }
  l.phase.store(kUp);
  return MW_RESULT_OK;
}

int32_t mwAuraLib_Finalize() {
  LibState& l = L();
  std::lock_guard<std::mutex> init_guard(l.init_mutex);
  if (l.phase.load() != kUp) return MW_RESULT_NOT_INITIALIZED;
  if (mwSvm_IsServerFunctionRegistered(kReelServerSlot) != 0)
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "E2012051832:Aura library needs to be finalized after Reel library.");
  {
    // A pass running on another thread ends before the flag drops.
    MwAuraLockGuard guard;
    l.phase.store(kTransition);
  }
  Teardown(l);
  l.phase.store(kDown);
  return MW_RESULT_OK;
}

int32_t mwAuraLib_IsInitialized() { return Up() ? 1 : 0; }

const char* mwAuraLib_GetVersionLine() { return Up() ? L().version_line.load() : nullptr; }

float mwAura_GetServerFrequency() { return Up() ? L().server_frequency.load() : 0.0f; }

int32_t mwAura_SetUserAllocator(MwAllocFunc allocate, void* user) {
  return mwAllocator_SetAllocate(mwAura_UserAllocator(), allocate, user);
}

int32_t mwAura_SetUserFree(MwFreeFunc free, void* user) {
  return mwAllocator_SetFree(mwAura_UserAllocator(), free, user);
}

int32_t mwAura_SetServerStage(int32_t stage, MwAuraStageFunc step) {
  if (stage < 0 || stage >= MW_AURA_STAGE_COUNT) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  L().stages[stage] = step;
  return MW_RESULT_OK;
}

void mwAura_SetPlayerPasses(MwAuraPlayerPassFunc first, MwAuraPlayerPassFunc second) {
  MwAuraLockGuard guard;
  L().first_pass = first;
  L().second_pass = second;
}

void mwAura_SetBeforePassHook(MwAuraServerHookFunc hook, void* user) {
  MwAuraLockGuard guard;
  L().before.set = LibHook{hook, hook != nullptr ? user : nullptr};
}

void mwAura_SetAfterPassHook(MwAuraServerHookFunc hook, void* user) {
  MwAuraLockGuard guard;
  L().after.set = LibHook{hook, hook != nullptr ? user : nullptr};
}

void mwAura_SetServerHook(MwAuraServerHookFunc hook, void* user) {
  MwAuraLockGuard guard;
  L().extra.set = LibHook{hook, hook != nullptr ? user : nullptr};
}

int32_t mwAura_ExecuteMain() {
  if (t_in_aura_pass) return MW_RESULT_BUSY;
  AuraPassScope scope;
  if (!CallOpeningHooks()) return MW_RESULT_NOT_INITIALIZED;
  LibHook after;
  {
    MwAuraLockGuard guard;
    LibState& l = L();
    if (!Up()) return MW_RESULT_NOT_INITIALIZED;
    if (l.pass_state == MW_AURA_PASS_FIRST_HALF_DONE) {
      l.pass_state = MW_AURA_PASS_SECOND_HALF_RUNNING;
      RunSecondHalf(l);
    }
    l.pass_state = MW_AURA_PASS_FULL_RUNNING;
    RunFirstHalf(l);
    RunSecondHalf(l);
    after = l.after.live;
  }
  CallHook(after);
  return MW_RESULT_OK;
}

int32_t mwAura_ExecuteServerFirstHalf() {
  if (t_in_aura_pass) return MW_RESULT_BUSY;
  AuraPassScope scope;
  if (!CallOpeningHooks()) return MW_RESULT_NOT_INITIALIZED;
  MwAuraLockGuard guard;
  LibState& l = L();
  if (!Up()) return MW_RESULT_NOT_INITIALIZED;
  if (l.pass_state == MW_AURA_PASS_FIRST_HALF_DONE) {
    l.pass_state = MW_AURA_PASS_SECOND_HALF_RUNNING;
    RunSecondHalf(l);
  }
  l.pass_state = MW_AURA_PASS_FULL_RUNNING;
  RunFirstHalf(l);
  l.pass_state = MW_AURA_PASS_FIRST_HALF_DONE;
  return MW_RESULT_OK;
}

int32_t mwAura_ExecuteServerSecondHalf() {
  if (t_in_aura_pass) return MW_RESULT_BUSY;
  AuraPassScope scope;
  LibHook after;
  {
    MwAuraLockGuard guard;
    LibState& l = L();
    if (!Up()) return MW_RESULT_NOT_INITIALIZED;
    if (l.pass_state != MW_AURA_PASS_FIRST_HALF_DONE) return MW_RESULT_OK;
    l.pass_state = MW_AURA_PASS_SECOND_HALF_RUNNING;
    RunSecondHalf(l);
    after = l.after.live;
  }
  CallHook(after);
  return MW_RESULT_OK;
}

int32_t mwAura_GetServerPassState() {
  MwAuraLockGuard guard;
  return L().pass_state;
}

int32_t mwAura_RegisterPlayer(void* player) {
  MwAuraLockGuard guard;
  LibState& l = L();
  if (!Up() || l.players == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009051911", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (player == nullptr || mwAuraPtrList_Contains(l.players, player) != 0)
    return MW_RESULT_INVALID_PARAMETER;
  if (mwAuraPtrList_Append(l.players, player) != MW_RESULT_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009062501:Failed to register player. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwAura_UnregisterPlayer(void* player) {
  MwAuraLockGuard guard;
  LibState& l = L();
  // Finalisation unregisters through the destroyer while the flag is down.
  if (l.players == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020801", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  return mwAuraPtrList_Remove(l.players, player) == MW_RESULT_OK ? MW_RESULT_OK
                                                                 : MW_RESULT_INVALID_PARAMETER;
}

int32_t mwAura_GetPlayerCount() {
  MwAuraLockGuard guard;
  return mwAuraPtrList_GetCount(L().players);
}

int32_t mwAura_GetMaxPlayers() {
  MwAuraLockGuard guard;
  return mwAuraPtrList_GetCapacity(L().players);
}

int32_t mwAura_IsPlayerRegistered(const void* player) {
  MwAuraLockGuard guard;
  return mwAuraPtrList_Contains(L().players, player);
}

void mwAura_ForEachPlayer(MwAuraPlayerFunc function, void* user) {
  MwAuraLockGuard guard;
  mwAuraPtrList_ForEach(L().players, function, user);
}

void mwAura_SetPlayerDestroyer(MwAuraPlayerDestroyFunc destroy) {
  MwAuraLockGuard guard;
  L().destroyer = destroy;
}

int32_t mwAura_GetSpeakerFlags(int32_t channels) {
  if (channels < 0 || channels >= kSpeakerFlagEntries) return 0;
  return L().speaker_flags[channels];
}
