// Installers: the copy steps, the worker thread and the module's work.
#include "middleware/mware/fs/mwfs_installer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs_path.h"
#include "middleware/mware/fs/mwfs_wait.h"
#include "middleware/mware/fs/mwfs_writer.h"

struct MwFsInstallerObj {
  MwHnMgr* pool;
  char* destination;
  MwFsLoaderHn loader;
  MwFsWriterHn writer;
  uint8_t* buffer;
  int64_t buffer_size;
  int64_t total;           // the source's size, -1 until known (atomic)
  int64_t copied;          // bytes written (atomic)
  int64_t chunk;           // bytes of the read in flight
  int32_t status;          // atomic
  int32_t phase;           // the copy's phase (under busy)
  int32_t stop_requested;  // atomic
  int32_t busy;            // taken around a step
  int32_t waiting;         // threads waiting for busy (atomic)
  int32_t path_capacity;
  uint8_t own_buffer;
  uint8_t failed;
  uint8_t stopped;
  uint8_t stop_sent;  // the loader and writer were asked to stop
};
static_assert(sizeof(MwFsInstallerObj) <= MWFS_INSTALLER_FIXED_SIZE_MODE2,
              "an installer fits its pool element");

namespace {

constexpr int32_t kWorkerPriority = 1;
// The worker is woken by every change of a loader, writer or installer
// state; the slice only bounds a sleep that no change ends.
constexpr uint32_t kWorkerSliceMs = 100;

// Phases of a copy.
enum : int32_t {
  kIdle = 0,
  kOpen,  // open the source
  kOpening,
  kRead,  // read the next chunk
  kReading,
  kWriting,
  kFinish,  // close both files
  kClosing,
};

struct InstallerModule {
  bool initialized = false;
  int32_t thread_mode = 0;
  int32_t path_capacity = 0;
  MwHnMgr* pool = nullptr;
  MwCs* cs = nullptr;
  MwEvent* wake = nullptr;
  MwThread* thread = nullptr;
  int32_t stop = 0;  // atomic
};

InstallerModule g_module;

int64_t RoundUp8(int64_t v) { return (v + 7) & ~int64_t{7}; }

int64_t Load64(const int64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
void Store64(int64_t* p, int64_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

int32_t Status(const MwFsInstallerObj* i) { return mwAtomic_Load(&i->status); }
// A status that changes wakes the threads waiting on the file system.
void SetStatus(MwFsInstallerObj* i, int32_t status) {
  if (mwAtomic_Exchange(&i->status, status) != status) mwFsWait_Changed();
}

int64_t ElementSize(int32_t max_path, int32_t mode) {
  return RoundUp8(max_path) +
         (mode == 2 ? MWFS_INSTALLER_FIXED_SIZE_MODE2 : MWFS_INSTALLER_FIXED_SIZE);
}

int32_t FixedOffset(int32_t mode) {
  return mode == 2 ? MWFS_INSTALLER_FIXED_SIZE_MODE2 : MWFS_INSTALLER_FIXED_SIZE;
}

MwFsInstallerObj* Lookup(MwFsInstallerHn handle) {
  if (handle == nullptr || !g_module.initialized || g_module.pool == nullptr) return nullptr;
  const int32_t index = mwHnMgr_GetIndex(g_module.pool, handle);
  return index >= 0 && mwHnMgr_GetByIndex(g_module.pool, index) == handle ? handle : nullptr;
}

int32_t LoaderStatus(MwFsLoaderHn l) {
  int32_t s = MWFS_LOADER_STATUS_ERROR;
  mwFsLoader_GetStatus(l, &s);
  return s;
}

int32_t WriterStatus(MwFsWriterHn w) {
  int32_t s = MWFS_WRITER_STATUS_ERROR;
  mwFsWriter_GetStatus(w, &s);
  return s;
}

void Finish(MwFsInstallerObj* i, bool failed) {
  if (failed) i->failed = 1;
  i->phase = kFinish;
}

// One step of a copy; true while the installer still has work. Under its
// busy word.
bool StepLocked(MwFsInstallerObj* i) {
  if (i->phase == kIdle) return false;
  if (mwAtomic_Load(&i->stop_requested) != 0 && i->phase < kFinish) {
    // Wind the loader and writer down (asked once: each call wakes the
    // waiters, this worker included), then close the files.
    if (!i->stop_sent) {
      mwFsLoader_Stop(i->loader);
      mwFsWriter_Stop(i->writer);
      i->stop_sent = 1;
    }
    if (LoaderStatus(i->loader) == MWFS_LOADER_STATUS_LOADING ||
        WriterStatus(i->writer) == MWFS_WRITER_STATUS_WRITING) {
      return true;
    }
    i->stopped = 1;
    i->phase = kFinish;
  }
  switch (i->phase) {
    case kOpen:
      // A load of nothing with the file kept open opens the source.
      if (mwFsLoader_LoadRegisteredFile(i->loader, 0, 0, nullptr, 0) != MW_RESULT_OK) {
        Finish(i, true);
      } else {
        i->phase = kOpening;
      }
      return true;
    case kOpening: {
      const int32_t s = LoaderStatus(i->loader);
      if (s == MWFS_LOADER_STATUS_LOADING) return true;
      int64_t size = -1;
      if (s != MWFS_LOADER_STATUS_COMPLETE ||
          mwFsLoader_GetFileSize(i->loader, &size) != MW_RESULT_OK || size < 0) {
        Finish(i, true);
        return true;
      }
      Store64(&i->total, size);
      i->phase = kRead;
      return true;
    }
    case kRead: {
      const int64_t left = Load64(&i->total) - Load64(&i->copied);
      if (left <= 0) {
        i->phase = kFinish;
        return true;
      }
      i->chunk = left < i->buffer_size ? left : i->buffer_size;
      if (mwFsLoader_LoadRegisteredFile(i->loader, Load64(&i->copied), i->chunk, i->buffer,
                                        i->chunk) != MW_RESULT_OK) {
        Finish(i, true);
      } else {
        i->phase = kReading;
      }
      return true;
    }
    case kReading: {
      const int32_t s = LoaderStatus(i->loader);
      if (s == MWFS_LOADER_STATUS_LOADING) return true;
      int64_t loaded = 0;
      mwFsLoader_GetLoadedSize64(i->loader, &loaded);
      // A read that brings nothing would never end the copy.
      if (s != MWFS_LOADER_STATUS_COMPLETE || loaded <= 0 ||
          mwFsWriter_Write(i->writer, i->destination, Load64(&i->copied), i->buffer, loaded) !=
              MW_RESULT_OK) {
        Finish(i, true);
        return true;
      }
      i->chunk = loaded;
      i->phase = kWriting;
      return true;
    }
    case kWriting: {
      const int32_t s = WriterStatus(i->writer);
      if (s == MWFS_WRITER_STATUS_WRITING) return true;
      if (s != MWFS_WRITER_STATUS_COMPLETE) {
        Finish(i, true);
        return true;
      }
      Store64(&i->copied, Load64(&i->copied) + i->chunk);
      i->phase = kRead;
      return true;
    }
    case kFinish:
      // The source is closed and forgotten.
      if (LoaderStatus(i->loader) != MWFS_LOADER_STATUS_LOADING) mwFsLoader_ClearFile(i->loader);
      mwFsWriter_SetCloseFileAfterWrite(i->writer, 1);
      if (i->stopped || i->failed) {
        mwFsWriter_CloseFile(i->writer);
      } else if (mwFsWriter_Write(i->writer, i->destination, 0, nullptr, 0) != MW_RESULT_OK) {
        // A write of nothing closes the destination (and creates an empty
        // copy of an empty source).
        i->failed = 1;
      }
      i->phase = kClosing;
      return true;
    case kClosing: {
      if (WriterStatus(i->writer) == MWFS_WRITER_STATUS_WRITING) return true;
      if (!i->stopped && !i->failed && WriterStatus(i->writer) != MWFS_WRITER_STATUS_COMPLETE)
        i->failed = 1;
      i->phase = kIdle;
      SetStatus(i, i->stopped  ? MWFS_INSTALLER_STATUS_STOP
                   : i->failed ? MWFS_INSTALLER_STATUS_ERROR
                               : MWFS_INSTALLER_STATUS_COMPLETE);
      return false;
    }
    default:
      return false;
  }
}

// One step under the busy word. A step that moves the copy to another phase
// wakes the waiters (the worker runs the next step at once); freeing the
// word of an idle installer wakes a copy or destroy waiting for it.
bool StepUnderBusy(MwFsInstallerObj* i) {
  const int32_t phase = i->phase;
  const bool more = StepLocked(i);
  if (i->phase != phase) mwFsWait_Changed();
  return more;
}

// A step by the worker or a status poll, under the module lock (which a
// destroy takes before freeing the installer).
bool Step(MwFsInstallerObj* i) {
  if (!mwAtomic_TryLock(&i->busy)) return true;
  const bool more = StepUnderBusy(i);
  mwAtomic_Unlock(&i->busy);
  if (Status(i) != MWFS_INSTALLER_STATUS_BUSY && mwAtomic_Load(&i->waiting) != 0)
    mwFsWait_Changed();
  return more;
}

// Waits until holds() (true) or the wait limit passes, counted as a waiter
// for the busy word.
template <class Holds>
bool WaitFor(MwFsInstallerObj* i, bool drive_server, Holds holds) {
  mwAtomic_FetchAdd(&i->waiting, 1);
  const bool held = mwFsWait_Until(mwFsWait_GetLimit(), drive_server, holds);
  mwAtomic_FetchSub(&i->waiting, 1);
  return held;
}

void StepEach(void* value, void* element) {
  if (Step(static_cast<MwFsInstallerObj*>(element))) *static_cast<bool*>(value) = true;
}

// Runs one step of every installer; true while any has work.
bool StepAll() {
  bool more = false;
  MwCsLock lock(g_module.cs);
  if (g_module.pool != nullptr) mwHnMgr_ForEach(g_module.pool, &more, StepEach);
  return more;
}

void Worker(void*) {
  while (mwAtomic_Load(&g_module.stop) == 0) {
    mwEvent_Wait(g_module.wake);
    // Between steps the worker sleeps until a loader, writer or installer
    // changes (the count is read first, so a change during the steps ends
    // the sleep at once).
    for (;;) {
      const uint64_t seen = mwFsWait_Generation();
      if (mwAtomic_Load(&g_module.stop) != 0 || !StepAll()) break;
      mwFsWait_ForChange(seen, kWorkerSliceMs);
    }
  }
}

void Wake() {
  if (g_module.wake != nullptr) mwEvent_Signal(g_module.wake);
}

// Stops a running copy, steps it until it is idle (here or on the worker
// thread), then frees the installer. 0 when destroyed; -4 when the copy did
// not wind down within the wait limit: the installer is then kept.
int32_t DestroyInstaller(MwFsInstallerObj* i) {
  mwAtomic_Store(&i->stop_requested, 1);
  Wake();
  // Devices without threads move only when the server runs.
  const bool idle = WaitFor(i, true, [i] {
    if (Status(i) == MWFS_INSTALLER_STATUS_BUSY && mwAtomic_TryLock(&i->busy)) {
      StepUnderBusy(i);
      mwAtomic_Unlock(&i->busy);
    }
    return Status(i) != MWFS_INSTALLER_STATUS_BUSY && mwAtomic_Load(&i->busy) == 0;
  });
  if (!idle) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121421:The installer did not become idle in time; it is not destroyed.");
    return MW_RESULT_BUSY;
  }
  MwCsLock lock(g_module.cs);
  if (i->loader != nullptr) mwFsLoader_Destroy(i->loader);
  if (i->writer != nullptr) mwFsWriter_Destroy(i->writer);
  if (i->own_buffer) free(i->buffer);
  MwHnMgr* pool = i->pool;
  memset(static_cast<void*>(i), 0, sizeof *i);
  mwHnMgr_Free(pool, i);
  return MW_RESULT_OK;
}

void DestroyEach(void*, void* element) {
  DestroyInstaller(static_cast<MwFsInstallerObj*>(element));
}

void StopWorker() {
  if (g_module.thread != nullptr) {
    mwAtomic_Store(&g_module.stop, 1);
    mwEvent_Signal(g_module.wake);
    mwFsWait_Changed();  // a worker sleeping between steps
    mwThread_Destroy(g_module.thread);
    g_module.thread = nullptr;
  }
  if (g_module.wake != nullptr) mwEvent_Destroy(g_module.wake);
  g_module.wake = nullptr;
  if (g_module.cs != nullptr) mwCs_Destroy(g_module.cs);
  g_module.cs = nullptr;
}

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  return mwFsInstaller_CalculateWorkSize(p->config.num_installers, p->config.max_path,
                                         p->installer_thread_mode, out);
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsInstaller_Initialize(p->config.num_installers, p->config.max_path,
                                  p->installer_thread_mode, work, size);
}

int32_t ModuleFinalize() { return mwFsInstaller_Finalize(); }

}  // namespace

const MwFsModule MWFS_INSTALLER_MODULE = {"MwFsInstaller",  ModuleWorkSize,
                                          ModuleInitialize, mwFsInstaller_DestroyAll,
                                          nullptr,          ModuleFinalize};

static_assert(MW_CS_WORK_SIZE + MW_EVENT_WORK_SIZE + MW_THREAD_WORK_SIZE <= 340,
              "mode 0 parts fit their work");
static_assert(MW_CS_WORK_SIZE <= 112, "the mode 1 lock fits its work");

// ---- Module ----------------------------------------------------------------------------

int32_t mwFsInstaller_CalculateWorkSize(int32_t count, int32_t max_path, int32_t thread_mode,
                                        int64_t* out_size) {
  if (out_size != nullptr) *out_size = 0;
  if (count < 0 || max_path < 0 || out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091051", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (thread_mode < 0 || thread_mode > 2) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091052", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (count == 0) return MW_RESULT_OK;
  const int64_t pool = mwFs_PoolWorkSize(ElementSize(max_path, thread_mode), count);
  if (pool < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091051", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = MWFS_INSTALLER_MODULE_WORK[thread_mode] + pool;
  return MW_RESULT_OK;
}

int32_t mwFsInstaller_Initialize(int32_t count, int32_t max_path, int32_t thread_mode, void* work,
                                 int64_t work_size) {
  if (g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008091055:MwFsInstaller is initialized twice.");
    return MW_RESULT_NG;
  }
  int64_t need = 0;
  const int32_t result = mwFsInstaller_CalculateWorkSize(count, max_path, thread_mode, &need);
  if (result != MW_RESULT_OK) return result;
  g_module = InstallerModule{};
  g_module.initialized = true;
  g_module.thread_mode = thread_mode;
  g_module.path_capacity = max_path;
  if (count == 0) return MW_RESULT_OK;  // nothing to make
  if (work == nullptr || work_size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091054", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  memset(work, 0, static_cast<size_t>(need));
  uint8_t* cursor = static_cast<uint8_t*>(work);
  uint8_t* const pool_work = cursor + MWFS_INSTALLER_MODULE_WORK[thread_mode];
  bool made = true;
  if (thread_mode != 2) {
    g_module.cs = mwCs_Create(cursor, MW_CS_WORK_SIZE);
    cursor += MW_CS_WORK_SIZE;
    made = g_module.cs != nullptr;
  }
  if (made && thread_mode == 0) {
    g_module.wake = mwEvent_Create(cursor, MW_EVENT_WORK_SIZE);
    cursor += MW_EVENT_WORK_SIZE;
    made = g_module.wake != nullptr;
    if (made) {
      const MwThreadSettings settings{0, kWorkerPriority};
      g_module.thread =
          mwThread_Create(cursor, MW_THREAD_WORK_SIZE, Worker, nullptr, "MwFsInstaller", &settings);
      made = g_module.thread != nullptr;
    }
  }
  if (made) {
    const int64_t element = ElementSize(max_path, thread_mode);
    g_module.pool =
        mwHnMgr_Create(static_cast<int32_t>(element), count, pool_work,
                       static_cast<int32_t>(need - MWFS_INSTALLER_MODULE_WORK[thread_mode]));
    made = g_module.pool != nullptr;
  }
  if (!made) {
    StopWorker();
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsInstaller_Finalize() {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008091251:MwFsInstaller is not initialized.");
    return MW_RESULT_NG;
  }
  StopWorker();
  if (g_module.pool != nullptr) mwHnMgr_Destroy(g_module.pool);
  g_module = InstallerModule{};
  return MW_RESULT_OK;
}

void mwFsInstaller_DestroyAll() {
  if (!mwFs_IsInitialized()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012060503", MW_RESULT_NOT_INITIALIZED);
    return;
  }
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008091155:MwFsInstaller is not initialized.");
    return;
  }
  if (g_module.pool != nullptr) mwHnMgr_ForEach(g_module.pool, nullptr, DestroyEach);
}

int32_t mwFsInstaller_IsInitialized() { return g_module.initialized ? 1 : 0; }

int32_t mwFsInstaller_GetUsedCount() {
  return g_module.pool != nullptr ? mwHnMgr_GetUsedCount(g_module.pool) : 0;
}

int32_t mwFsInstaller_HasWorkerThread() { return g_module.thread != nullptr ? 1 : 0; }

// ---- Handles ----------------------------------------------------------------------------

int32_t mwFsInstaller_Create(void* buffer, int64_t buffer_size, MwFsInstallerHn* out) {
  if (out != nullptr) *out = nullptr;
  if (!mwFs_IsInitialized()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012060503", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008091155:MwFsInstaller is not initialized.");
    return MW_RESULT_NG;
  }
  if (out == nullptr || (buffer != nullptr && buffer_size <= 0)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091154", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwCsLock lock(g_module.cs);
  int32_t size = -1;
  MwFsInstallerObj* i = g_module.pool != nullptr
                            ? static_cast<MwFsInstallerObj*>(mwHnMgr_Allocate(g_module.pool, &size))
                            : nullptr;
  bool made = i != nullptr;
  if (made) {
    i->pool = g_module.pool;
    i->destination =
        reinterpret_cast<char*>(reinterpret_cast<uint8_t*>(i) + FixedOffset(g_module.thread_mode));
    i->path_capacity = g_module.path_capacity;
    i->total = -1;
    if (buffer != nullptr) {
      i->buffer = static_cast<uint8_t*>(buffer);
      i->buffer_size = buffer_size;
    } else {
      i->buffer_size = buffer_size > 0 ? buffer_size : MWFS_INSTALLER_DEFAULT_BUFFER;
      if (i->buffer_size > INT32_MAX) i->buffer_size = INT32_MAX;
      i->buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(i->buffer_size)));
      i->own_buffer = 1;
    }
    made = i->buffer != nullptr && mwFsLoader_CreateForBinder(&i->loader) == MW_RESULT_OK &&
           mwFsWriter_Create(&i->writer) == MW_RESULT_OK;
  }
  if (!made) {
    if (i != nullptr) {
      if (i->loader != nullptr) mwFsLoader_Destroy(i->loader);
      if (i->writer != nullptr) mwFsWriter_Destroy(i->writer);
      if (i->own_buffer) free(i->buffer);
      mwHnMgr_Free(g_module.pool, i);
    }
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2024121450:Can not allocate installer. (Increase num_installers of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  SetStatus(i, MWFS_INSTALLER_STATUS_STOP);
  *out = i;
  return MW_RESULT_OK;
}

int32_t mwFsInstaller_Destroy(MwFsInstallerHn installer) {
  MwFsInstallerObj* i = Lookup(installer);
  if (i == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091154", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return DestroyInstaller(i);
}

int32_t mwFsInstaller_Copy(MwFsInstallerHn installer, MwFsBinderHn binder, const char* source,
                           const char* destination) {
  MwFsInstallerObj* i = Lookup(installer);
  if (i == nullptr || source == nullptr || destination == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121452", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (Status(i) == MWFS_INSTALLER_STATUS_BUSY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121451:The installer is still copying.");
    return MW_RESULT_NG;
  }
  // The worker may be looking at this idle installer for a moment.
  if (!WaitFor(i, false, [i] { return mwAtomic_TryLock(&i->busy) != 0; })) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121422:The installer stayed locked by its worker.");
    return MW_RESULT_BUSY;
  }
  int32_t result = MW_RESULT_OK;
  if (!mwFsPath_Copy(i->destination, static_cast<size_t>(i->path_capacity), destination)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
    result = MW_RESULT_NG;
  } else {
    mwFsLoader_SetCloseFileAfterLoad(i->loader, 0);
    result = mwFsLoader_RegisterFile(i->loader, binder, source) == MW_RESULT_OK ? MW_RESULT_OK
                                                                                : MW_RESULT_NG;
  }
  if (result == MW_RESULT_OK) {
    mwFsWriter_SetCloseFileAfterWrite(i->writer, 0);
    mwFsWriter_SetOpenMode(i->writer, MWFS_OPEN_CREATE_ALWAYS);
    Store64(&i->total, -1);
    Store64(&i->copied, 0);
    i->chunk = 0;
    i->failed = 0;
    i->stopped = 0;
    i->stop_sent = 0;
    mwAtomic_Store(&i->stop_requested, 0);
    i->phase = kOpen;
    SetStatus(i, MWFS_INSTALLER_STATUS_BUSY);
  }
  mwAtomic_Unlock(&i->busy);
  if (result == MW_RESULT_OK) Wake();
  return result;
}

int32_t mwFsInstaller_GetStatus(MwFsInstallerHn installer, int32_t* out_status) {
  MwFsInstallerObj* i = Lookup(installer);
  if (i == nullptr || out_status == nullptr) {
    if (out_status != nullptr) *out_status = MWFS_INSTALLER_STATUS_ERROR;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091154", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  // Without a worker thread the caller's polls drive the copy.
  if (g_module.thread == nullptr && Status(i) == MWFS_INSTALLER_STATUS_BUSY) {
    MwCsLock lock(g_module.cs);
    Step(i);
  }
  *out_status = Status(i);
  return MW_RESULT_OK;
}

int32_t mwFsInstaller_GetProgress(MwFsInstallerHn installer, int64_t* out_copied,
                                  int64_t* out_total) {
  MwFsInstallerObj* i = Lookup(installer);
  if (i == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091154", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (out_copied != nullptr) *out_copied = Load64(&i->copied);
  if (out_total != nullptr) *out_total = Load64(&i->total);
  return MW_RESULT_OK;
}

int32_t mwFsInstaller_Stop(MwFsInstallerHn installer) {
  MwFsInstallerObj* i = Lookup(installer);
  if (i == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091154", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (Status(i) == MWFS_INSTALLER_STATUS_BUSY) {
    mwAtomic_Store(&i->stop_requested, 1);
    Wake();
  }
  return MW_RESULT_OK;
}
