// Loader handles: the module's two handle pools, creation and destruction,
// the state a loader reports and its settings. File registration, the start
// of a load and the job step with retry and stop have a file each
// (mwfs_loader_register.cpp, mwfs_loader_load.cpp, mwfs_loader_job.cpp).
#include "middleware/mware/fs/mwfs_loader.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_loader_internal.h"
#include "middleware/mware/fs/mwfs_module.h"

using namespace mwfs_loader_internal;

namespace {

constexpr int32_t kMinimumPathLength = 28;

struct LoaderModule {
  bool initialized = false;
  MwHnMgr* user_pool = nullptr;
  MwHnMgr* internal_pool = nullptr;
  int32_t path_capacity = 0;
  int32_t element_size = 0;
};

LoaderModule g_module;

int64_t RoundUp8(int64_t v) { return (v + 7) & ~int64_t{7}; }

int64_t ElementSize(int32_t path_length) {
  const int32_t length = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  return RoundUp8(static_cast<int64_t>(sizeof(MwFsLoaderObj))) + 2 * RoundUp8(length);
}

}  // namespace

namespace mwfs_loader_internal {

// The loader behind a handle, or null for a pointer that is not a live
// loader of either pool.
MwFsLoaderObj* Lookup(MwFsLoaderHn handle) {
  if (handle == nullptr || !g_module.initialized) return nullptr;
  for (MwHnMgr* pool : {g_module.user_pool, g_module.internal_pool}) {
    if (pool == nullptr) continue;
    const int32_t index = mwHnMgr_GetIndex(pool, handle);
    if (index >= 0) return mwHnMgr_GetByIndex(pool, index) == handle ? handle : nullptr;
  }
  return nullptr;
}

int32_t Unlocked(MwFsLoaderObj* l, int32_t result) {
  UnlockApi(l);
  return result;
}

}  // namespace mwfs_loader_internal

namespace {

void InitLoader(MwFsLoaderObj* l, MwHnMgr* pool) {
  uint8_t* const block = reinterpret_cast<uint8_t*>(l);
  const int64_t fixed = RoundUp8(static_cast<int64_t>(sizeof(MwFsLoaderObj)));
  l->pool = pool;
  l->path_capacity = g_module.path_capacity;
  l->own_path = reinterpret_cast<char*>(block + fixed);
  l->use_path = reinterpret_cast<char*>(block + fixed + RoundUp8(g_module.path_capacity));
  mwFsLoaderCore_Init(&l->core, mwFs_GetReadUnitSize());
  mwFsJob_Init(&l->job, nullptr, l, 0);
  ForgetRegistration(l);
  l->close_after = 1;
  l->checksum_enabled = 1;
  l->priority = 0;
  l->requested_offset = 0;
  SetStatus(l, MWFS_LOADER_STATUS_STOP);
}

int32_t CreateIn(bool internal, MwFsLoaderHn* out) {
  if (out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071796", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = nullptr;
  if (!mwFs_IsInitialized() || !g_module.initialized) {
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2008102820:mwFsLoader_Create has been called before the library initialization.");
    return MW_RESULT_NG;
  }
  MwHnMgr* pool = internal ? g_module.internal_pool : g_module.user_pool;
  int32_t size = -1;
  void* block = pool != nullptr ? mwHnMgr_Allocate(pool, &size) : nullptr;
  if (block == nullptr) {
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2008070931:Can not allocate loader handle. (Increase num_loaders of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  if (size < g_module.element_size) {
    mwHnMgr_Free(pool, block);
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008070932", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  MwFsLoaderObj* l = static_cast<MwFsLoaderObj*>(block);
  InitLoader(l, pool);
  *out = l;
  return MW_RESULT_OK;
}

// Stops a running load, waits until the device has wound it down and left
// its step (the load-end callback included), then frees the loader. 0 when
// destroyed; -4 when the loader did not become free within the wait limit
// (a device thread stuck in another job, a callback that does not return):
// the loader is then kept, as its job may still run.
int32_t DestroyLoader(MwFsLoaderObj* l) {
  const uint32_t limit = mwFsWait_GetLimit();
  bool ready = mwFsWait_Until(limit, false, [l] { return mwAtomic_TryLock(&l->api_lock) != 0; });
  if (ready) {
    StopLocked(l);
    // Devices without threads move only when the server runs.
    ready = mwFsWait_Until(limit, true, [l] {
      return Status(l) != MWFS_LOADER_STATUS_LOADING && mwAtomic_Load(&l->step_lock) == 0;
    });
    if (!ready) UnlockApi(l);
  }
  if (!ready) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121401:The loader did not become free in time; it is not destroyed.");
    return MW_RESULT_BUSY;
  }
  // A file the loader opened and kept is closed, whatever the close-after
  // setting: nothing could close it once the handle is gone.
  DropHeldFile(l);
  mwFsLoaderCore_Destroy(&l->core);
  MwHnMgr* pool = l->pool;
  memset(static_cast<void*>(l), 0, sizeof *l);
  mwHnMgr_Free(pool, l);
  return MW_RESULT_OK;
}

void DestroyEach(void*, void* element) { DestroyLoader(static_cast<MwFsLoaderObj*>(element)); }

// ---- Module entry of the library ----

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  const int64_t size =
      mwFsLoader_CalculateWorkSize(p->config.num_loaders, p->num_internal_loaders, p->path_length);
  if (size < 0) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = size;
  return MW_RESULT_OK;
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsLoader_InitializeModule(p->config.num_loaders, p->num_internal_loaders, p->path_length,
                                     work, size);
}

const MwFsModule kLoaderModule = {
    "MwFsLoader",
    ModuleWorkSize,
    ModuleInitialize,
    mwFsLoader_DestroyAllUser,
    mwFsLoader_DestroyAllInternal,
    mwFsLoader_FinalizeModule,
};

// The program uses loaders whenever this file is linked in.
// The program uses loaders whenever this file is linked in.
[[maybe_unused]] const int32_t g_installed = mwFsLoader_InstallModule();

}  // namespace

// ---- Module life -------------------------------------------------------------

int64_t mwFsLoader_CalculateWorkSize(int32_t num_user, int32_t num_internal, int32_t path_length) {
  if (num_user < 0 || num_internal < 0) return -1;
  const int64_t element = ElementSize(path_length);
  const int64_t user = mwFs_PoolWorkSize(element, num_user);
  const int64_t internal = mwFs_PoolWorkSize(element, num_internal);
  if (user < 0 || internal < 0 || user + internal > INT32_MAX) return -1;
  return user + internal;
}

int32_t mwFsLoader_InitializeModule(int32_t num_user, int32_t num_internal, int32_t path_length,
                                    void* work, int64_t work_size) {
  if (g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071723:MwFsLoader is initialized twice.");
    return MW_RESULT_NG;
  }
  if (num_user < 0 || num_internal < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071722", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (work_size < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010042701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const int64_t need = mwFsLoader_CalculateWorkSize(num_user, num_internal, path_length);
  if (need < 0 || work_size < need || (need > 0 && work == nullptr)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071724", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  g_module = LoaderModule{};
  g_module.initialized = true;
  g_module.path_capacity = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  g_module.element_size = static_cast<int32_t>(ElementSize(path_length));
  if (need > 0) memset(work, 0, static_cast<size_t>(need));
  uint8_t* cursor = static_cast<uint8_t*>(work);
  const int64_t user_size = mwFs_PoolWorkSize(g_module.element_size, num_user);
  const int64_t internal_size = mwFs_PoolWorkSize(g_module.element_size, num_internal);
  if (user_size > 0) {
    g_module.user_pool =
        mwHnMgr_Create(g_module.element_size, num_user, cursor, static_cast<int32_t>(user_size));
  }
  cursor += user_size;
  if (internal_size > 0) {
    g_module.internal_pool = mwHnMgr_Create(g_module.element_size, num_internal, cursor,
                                            static_cast<int32_t>(internal_size));
  }
  if ((user_size > 0 && g_module.user_pool == nullptr) ||
      (internal_size > 0 && g_module.internal_pool == nullptr)) {
    mwFsLoader_FinalizeModule();
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071724", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  return MW_RESULT_OK;
}

int32_t mwFsLoader_FinalizeModule() {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071795:MwFsLoader is finalized before initialization.");
    return MW_RESULT_NG;
  }
  if (g_module.user_pool != nullptr) mwHnMgr_Destroy(g_module.user_pool);
  if (g_module.internal_pool != nullptr) mwHnMgr_Destroy(g_module.internal_pool);
  g_module = LoaderModule{};
  return MW_RESULT_OK;
}

void mwFsLoader_DestroyAllUser() {
  if (g_module.initialized) mwHnMgr_ForEach(g_module.user_pool, nullptr, DestroyEach);
}

void mwFsLoader_DestroyAllInternal() {
  if (g_module.initialized) mwHnMgr_ForEach(g_module.internal_pool, nullptr, DestroyEach);
}

int32_t mwFsLoader_GetUsedCount(int32_t internal_pool) {
  if (!g_module.initialized) return 0;
  return mwHnMgr_GetUsedCount(internal_pool ? g_module.internal_pool : g_module.user_pool);
}

int32_t mwFsLoader_InstallModule() {
  if (mwFs_GetModule(MWFS_MODULE_LOADERS) == &kLoaderModule) return MW_RESULT_OK;
  return mwFs_SetModule(MWFS_MODULE_LOADERS, &kLoaderModule);
}

// ---- Handles -------------------------------------------------------------------

int32_t mwFsLoader_Create(MwFsLoaderHn* out) { return CreateIn(false, out); }

int32_t mwFsLoader_CreateForBinder(MwFsLoaderHn* out) { return CreateIn(true, out); }

int32_t mwFsLoader_Destroy(MwFsLoaderHn loader) {
  if (!g_module.initialized) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012060501", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071727", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (static_cast<uint32_t>(mwAtomic_Load(&l->step_thread)) == mwThread_GetCurrentThreadId()) {
    // From inside the load-end callback the step could never be waited for.
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2024121301:mwFsLoader_Destroy can not be called from the load-end callback.");
    return MW_RESULT_BUSY;
  }
  return DestroyLoader(l);
}

// ---- State -------------------------------------------------------------------------

int32_t mwFsLoader_GetStatus(MwFsLoaderHn loader, int32_t* out_status) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || out_status == nullptr) {
    if (out_status != nullptr) *out_status = MWFS_LOADER_STATUS_ERROR;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071730", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t status = Status(l);
  if ((status == MWFS_LOADER_STATUS_COMPLETE || status == MWFS_LOADER_STATUS_ERROR) &&
      mwAtomic_Load(&l->stop_requested) != 0) {
    status = MWFS_LOADER_STATUS_STOP;
  }
  *out_status = status;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_WaitLoad(MwFsLoaderHn loader, int32_t* out_status) {
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  int32_t result = mwFsLoader_GetStatus(loader, &status);
  while (result == MW_RESULT_OK && status == MWFS_LOADER_STATUS_LOADING) {
    mwFs_ExecuteServer();
    mwThread_Sleep(1);
    result = mwFsLoader_GetStatus(loader, &status);
  }
  if (out_status != nullptr) *out_status = status;
  return result;
}

int32_t mwFsLoader_GetLoadedSize(MwFsLoaderHn loader, int32_t* out_size) {
  int64_t size = -1;
  const int32_t result = mwFsLoader_GetLoadedSize64(loader, &size);
  if (out_size != nullptr) *out_size = static_cast<int32_t>(size);
  return result;
}

int32_t mwFsLoader_GetLoadedSize64(MwFsLoaderHn loader, int64_t* out_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || out_size == nullptr) {
    if (out_size != nullptr) *out_size = -1;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071870", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t status = MWFS_LOADER_STATUS_STOP;
  mwFsLoader_GetStatus(l, &status);
  *out_size = status == MWFS_LOADER_STATUS_LOADING || status == MWFS_LOADER_STATUS_STOP
                  ? 0
                  : l->core.loaded_size;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_GetFileSize(MwFsLoaderHn loader, int64_t* out_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (out_size != nullptr) *out_size = -1;
  if (l == nullptr || out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012994", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008012995", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  // A size the registration knows (an empty file in an archive included)
  // wins over the size of the open file, which may be the whole archive.
  if (l->extracted_size >= 0) {
    *out_size = l->extracted_size;
    return Unlocked(l, MW_RESULT_OK);
  }
  // The open file is asked only while no load runs on it.
  int64_t size = -1;
  if (Status(l) != MWFS_LOADER_STATUS_LOADING && l->file != nullptr &&
      mwFsIo_CallGetFileSize(l->io, l->file, &size) == MW_RESULT_OK) {
    *out_size = size;
    return Unlocked(l, MW_RESULT_OK);
  }
  return Unlocked(l, MW_RESULT_NG);
}

int32_t mwFsLoader_GetIoError(MwFsLoaderHn loader, int32_t* out_error) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || out_error == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013030101", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_error = Status(l) == MWFS_LOADER_STATUS_LOADING ? 0 : l->core.io_error;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_GetFileHandle(MwFsLoaderHn loader, MwFsIoHandle* out_handle) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (out_handle == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018080201", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_handle = Status(l) == MWFS_LOADER_STATUS_LOADING ? nullptr : l->file;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_GetProgress(MwFsLoaderHn loader, int32_t* out_bytes) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || out_bytes == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071871", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_bytes = mwAtomic_Load(&l->core.progress);
  return MW_RESULT_OK;
}

int32_t mwFsLoader_GetCoreErrorCode(MwFsLoaderHn loader) {
  MwFsLoaderObj* l = Lookup(loader);
  return l != nullptr && Status(l) != MWFS_LOADER_STATUS_LOADING ? l->core.error_code
                                                                 : MWFS_CORE_ERROR_NONE;
}

// ---- Settings --------------------------------------------------------------------

int32_t mwFsLoader_SetLoadEndCallback(MwFsLoaderHn loader, MwFsLoadEndCallback function,
                                      uintptr_t user) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072802", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010120825", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  l->callback = function;
  l->callback_user = function != nullptr ? user : 0;
  return Unlocked(l, MW_RESULT_OK);
}

int32_t mwFsLoader_SetPriority(MwFsLoaderHn loader, int32_t priority) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008073101", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  l->priority = priority;
  mwFsJob_SetPriority(&l->job, priority);
  return MW_RESULT_OK;
}

int32_t mwFsLoader_SetCloseFileAfterLoad(MwFsLoaderHn loader, int32_t flag) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008073102", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  l->close_after = flag != 0 ? 1 : 0;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_SetCheckExistence(MwFsLoaderHn loader, int32_t flag) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008073103", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  l->check_existence = flag != 0 ? 1 : 0;
  return MW_RESULT_OK;
}

int32_t mwFsLoader_ExecuteServer() { return mwFs_ExecuteServer(); }
