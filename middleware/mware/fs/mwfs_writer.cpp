// Writer handles: the write job on the device threads and the module's pool.
#include "middleware/mware/fs/mwfs_writer.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_path.h"
#include "middleware/mware/fs/mwfs_wait.h"

// One writer: this record, then its path buffer.
struct MwFsWriterObj {
  MwHnMgr* pool;
  char* path;
  int32_t path_capacity;
  int32_t status;  // atomic
  int32_t api_lock;
  int32_t step_lock;
  int32_t stop_requested;  // atomic
  int32_t state;           // the job's state (device thread)
  int32_t io_error;
  int32_t open_mode;
  int32_t written;  // atomic
  int32_t size;
  MwFsJob job;
  MwFsDevice* device;
  const MwFsIoInterface* io;
  MwFsIoHandle file;
  const uint8_t* buffer;
  int64_t offset;
  uint8_t close_after;
  uint8_t in_flight;
};
static_assert(sizeof(MwFsWriterObj) <= MWFS_WRITER_FIXED_SIZE, "a writer fits its pool element");

namespace {

constexpr int32_t kMinimumPathLength = 28;
constexpr int32_t kStopPriority = 0x7FFFFFFF;

// Job states.
enum : int32_t {
  kOpen = 1,
  kWrite = 2,
  kClose = 3,
};

struct WriterModule {
  bool initialized = false;
  MwHnMgr* pool = nullptr;
  int32_t path_capacity = 0;
  int32_t element_size = 0;
};

WriterModule g_module;

int64_t RoundUp8(int64_t v) { return (v + 7) & ~int64_t{7}; }

int64_t ElementSize(int32_t path_length) {
  return RoundUp8(path_length > kMinimumPathLength ? path_length : kMinimumPathLength) +
         MWFS_WRITER_FIXED_SIZE;
}

int32_t Status(const MwFsWriterObj* w) { return mwAtomic_Load(&w->status); }
// A status that changes wakes the threads waiting on the file system.
void SetStatus(MwFsWriterObj* w, int32_t status) {
  if (mwAtomic_Exchange(&w->status, status) != status) mwFsWait_Changed();
}

// Frees the API lock and wakes a destroy waiting for it; the writer is not
// touched once the lock is free.
void UnlockApi(MwFsWriterObj* w) {
  mwAtomic_Unlock(&w->api_lock);
  mwFsWait_Changed();
}

// Waits until the step of a job that has ended has left (woken by End);
// after the wait limit: E2026121412, 0.
int32_t WaitStepLeft(MwFsWriterObj* w) {
  if (mwFsWait_Until(mwFsWait_GetLimit(), false,
                     [w] { return mwAtomic_Load(&w->step_lock) == 0; })) {
    return 1;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121412:The last write did not leave its device in time.");
  return 0;
}

MwFsWriterObj* Lookup(MwFsWriterHn handle) {
  if (handle == nullptr || !g_module.initialized || g_module.pool == nullptr) return nullptr;
  const int32_t index = mwHnMgr_GetIndex(g_module.pool, handle);
  return index >= 0 && mwHnMgr_GetByIndex(g_module.pool, index) == handle ? handle : nullptr;
}

int32_t Invalid(const char* id) {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_INVALID_PARAMETER);
  return MW_RESULT_INVALID_PARAMETER;
}

void CloseFile(MwFsWriterObj* w) {
  if (w->file == nullptr) return;
  if (w->io != nullptr && w->io->close != nullptr) w->io->close(w->file);
  w->file = nullptr;
}

// Ends the job with a status. On the device thread, under the step lock.
int32_t End(MwFsWriterObj* w, int32_t status) {
  if (status != MWFS_WRITER_STATUS_COMPLETE || w->close_after) CloseFile(w);
  SetStatus(w, status);
  mwAtomic_Unlock(&w->step_lock);
  // A destroy or a new write waiting for the step is woken; the writer is not
  // touched any more.
  mwFsWait_Changed();
  return MWFS_JOB_DONE;
}

int32_t Failed(MwFsWriterObj* w, int32_t io_error) {
  w->io_error = io_error != 0 ? io_error : MW_RESULT_NG;
  return End(w, MWFS_WRITER_STATUS_ERROR);
}

int32_t JobStep(void* user) {
  MwFsWriterObj* w = static_cast<MwFsWriterObj*>(user);
  if (Status(w) != MWFS_WRITER_STATUS_WRITING) return MWFS_JOB_DONE;
  if (!mwAtomic_TryLock(&w->step_lock)) {
    // Tried again once the step holding the lock has left, or a slice later.
    mwFsWait_Until(MWFS_WAIT_SERVER_SLICE_MS, false,
                   [w] { return mwAtomic_Load(&w->step_lock) == 0; });
    return MWFS_JOB_AGAIN;
  }
  const MwFsIoInterface* io = w->io;
  if (mwAtomic_Load(&w->stop_requested) != 0 && !w->in_flight)
    return End(w, MWFS_WRITER_STATUS_STOP);
  switch (w->state) {
    case kOpen: {
      if (w->file == nullptr) {
        MwFsIoHandle file = nullptr;
        const int32_t r =
            io->open != nullptr ? io->open(w->path, w->open_mode, MWFS_ACCESS_WRITE, &file) : -1;
        if (r != MW_RESULT_OK || file == nullptr) return Failed(w, r);
        w->file = file;
      }
      w->state = kWrite;
      mwAtomic_Unlock(&w->step_lock);
      return MWFS_JOB_AGAIN_FIRST;
    }
    case kWrite: {
      const int32_t written = mwAtomic_Load(&w->written);
      if (!w->in_flight) {
        if (written >= w->size) {
          w->state = kClose;
          mwAtomic_Unlock(&w->step_lock);
          return MWFS_JOB_AGAIN_FIRST;
        }
        const int64_t left = w->size - written;
        const int32_t r = io->write != nullptr ? io->write(w->file, w->offset + written, left,
                                                           w->buffer + written, left)
                                               : MW_RESULT_NG;
        if (r != MW_RESULT_OK) return Failed(w, r);
        w->in_flight = 1;
        mwAtomic_Unlock(&w->step_lock);
        return MWFS_JOB_AGAIN_FIRST;
      }
      int32_t complete = 0;
      if (io->is_write_complete == nullptr ||
          io->is_write_complete(w->file, &complete) != MW_RESULT_OK) {
        return Failed(w, MW_RESULT_NG);
      }
      if (!complete) {
        mwAtomic_Unlock(&w->step_lock);
        return MWFS_JOB_AGAIN_FIRST;
      }
      w->in_flight = 0;
      int64_t count = -1;
      if (io->get_write_size == nullptr || io->get_write_size(w->file, &count) != MW_RESULT_OK ||
          count < 0) {
        return Failed(w, MW_RESULT_NG);
      }
      // A write that makes no progress (a full disk) ends the job.
      if (count == 0) return Failed(w, MW_RESULT_NG);
      if (count > w->size - written) count = w->size - written;
      mwAtomic_Store(&w->written, written + static_cast<int32_t>(count));
      mwAtomic_Unlock(&w->step_lock);
      return MWFS_JOB_AGAIN_FIRST;
    }
    case kClose:
      return End(w, MWFS_WRITER_STATUS_COMPLETE);
    default:
      return Failed(w, MW_RESULT_NG);
  }
}

void StopLocked(MwFsWriterObj* w) {
  if (Status(w) == MWFS_WRITER_STATUS_WRITING) {
    mwAtomic_Store(&w->stop_requested, 1);
    mwFsJob_SetPriority(&w->job, kStopPriority);
  } else {
    SetStatus(w, MWFS_WRITER_STATUS_STOP);
  }
}

// Stops a running write, waits until the device has wound it down and left
// its step, closes the file and frees the writer. 0 when destroyed; -4 when
// the writer did not become free within the wait limit (a device thread
// stuck in another job): the writer is then kept, as its job may still run.
int32_t DestroyWriter(MwFsWriterObj* w) {
  const uint32_t limit = mwFsWait_GetLimit();
  bool ready = mwFsWait_Until(limit, false, [w] { return mwAtomic_TryLock(&w->api_lock) != 0; });
  if (ready) {
    StopLocked(w);
    // Devices without threads move only when the server runs.
    ready = mwFsWait_Until(limit, true, [w] {
      return Status(w) != MWFS_WRITER_STATUS_WRITING && mwAtomic_Load(&w->step_lock) == 0;
    });
    if (!ready) UnlockApi(w);
  }
  if (!ready) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121411:The writer did not become free in time; it is not destroyed.");
    return MW_RESULT_BUSY;
  }
  CloseFile(w);
  MwHnMgr* pool = w->pool;
  memset(static_cast<void*>(w), 0, sizeof *w);
  mwHnMgr_Free(pool, w);
  return MW_RESULT_OK;
}

void DestroyEach(void*, void* element) { DestroyWriter(static_cast<MwFsWriterObj*>(element)); }

int32_t Unlocked(MwFsWriterObj* w, int32_t result) {
  UnlockApi(w);
  return result;
}

// ---- Module entry ----

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  const int64_t count = int64_t{p->config.num_stdio_handles} + p->config.num_installers;
  if (count > INT32_MAX) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008090301", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return mwFsWriter_CalculateWorkSize(static_cast<int32_t>(count), p->path_length, out);
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsWriter_Initialize(p->config.num_stdio_handles + p->config.num_installers,
                               p->path_length, work, size);
}

int32_t ModuleFinalize() { return mwFsWriter_Finalize(); }

}  // namespace

const MwFsModule MWFS_WRITER_MODULE = {"MwFsWriter", ModuleWorkSize, ModuleInitialize,
                                       nullptr,      nullptr,        ModuleFinalize};

// ---- Module ----------------------------------------------------------------------------

int32_t mwFsWriter_CalculateWorkSize(int32_t count, int32_t path_length, int64_t* out_size) {
  if (out_size != nullptr) *out_size = 0;
  if (count < 0 || path_length < 0 || out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008090301", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const int64_t size = mwFs_PoolWorkSize(ElementSize(path_length), count);
  if (size < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008090301", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = size;
  return MW_RESULT_OK;
}

int32_t mwFsWriter_Initialize(int32_t count, int32_t path_length, void* work, int64_t work_size) {
  if (count < 0 || path_length < 0 || work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008090302", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008090303:MwFsWriter is initialized twice.");
    return MW_RESULT_NG;
  }
  g_module = WriterModule{};
  g_module.initialized = true;
  g_module.path_capacity = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  g_module.element_size = static_cast<int32_t>(ElementSize(path_length));
  const int64_t need = mwFs_PoolWorkSize(g_module.element_size, count);
  if (need < 0 || work_size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008090304", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  if (need > 0) {
    memset(work, 0, static_cast<size_t>(need));
    g_module.pool = mwHnMgr_Create(g_module.element_size, count, work, static_cast<int32_t>(need));
    if (g_module.pool == nullptr) return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsWriter_Finalize() {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008090305:MwFsWriter is finalized before initialization.");
    return MW_RESULT_NG;
  }
  if (g_module.pool != nullptr) {
    // Writers nobody destroyed still hold files: close them.
    mwHnMgr_ForEach(g_module.pool, nullptr, DestroyEach);
    mwHnMgr_Destroy(g_module.pool);
  }
  g_module = WriterModule{};
  return MW_RESULT_OK;
}

int32_t mwFsWriter_IsInitialized() { return g_module.initialized ? 1 : 0; }

int32_t mwFsWriter_GetUsedCount() {
  return g_module.initialized && g_module.pool != nullptr ? mwHnMgr_GetUsedCount(g_module.pool) : 0;
}

// ---- Handles ----------------------------------------------------------------------------

int32_t mwFsWriter_Create(MwFsWriterHn* out) {
  if (out != nullptr) *out = nullptr;
  if (!g_module.initialized || !mwFs_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121401:MwFsWriter is not initialized.");
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (out == nullptr) return Invalid("E2024121402");
  int32_t size = -1;
  void* block = g_module.pool != nullptr ? mwHnMgr_Allocate(g_module.pool, &size) : nullptr;
  if (block == nullptr || size < g_module.element_size) {
    if (block != nullptr) mwHnMgr_Free(g_module.pool, block);
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2024121403:Can not allocate writer handle. (Increase num_stdio_handles of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  MwFsWriterObj* w = static_cast<MwFsWriterObj*>(block);
  w->pool = g_module.pool;
  w->path = reinterpret_cast<char*>(static_cast<uint8_t*>(block) + MWFS_WRITER_FIXED_SIZE);
  w->path_capacity = g_module.path_capacity;
  w->close_after = 1;
  w->open_mode = MWFS_OPEN_ALWAYS;
  mwFsJob_Init(&w->job, JobStep, w, 0);
  SetStatus(w, MWFS_WRITER_STATUS_STOP);
  *out = w;
  return MW_RESULT_OK;
}

int32_t mwFsWriter_Destroy(MwFsWriterHn writer) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr) return Invalid("E2024121404");
  return DestroyWriter(w);
}

int32_t mwFsWriter_Write(MwFsWriterHn writer, const char* path, int64_t offset, const void* buffer,
                         int64_t size) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr || path == nullptr || offset < 0 || size < 0 ||
      (size > 0 && buffer == nullptr)) {
    return Invalid("E2024121405");
  }
  if (size > INT32_MAX) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121406:Can not write over 2GB size at a time.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!mwAtomic_TryLock(&w->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121409", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(w) == MWFS_WRITER_STATUS_WRITING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2024121407:Write function has been called though previous request remains.");
    return Unlocked(w, MW_RESULT_NG);
  }
  // A job that has just ended may still be leaving its step.
  if (!WaitStepLeft(w)) return Unlocked(w, MW_RESULT_BUSY);
  int32_t device_id = -1;
  const MwFsIoInterface* io = nullptr;
  if (mwFsIoDevice_Select(path, &device_id, &io) != MW_RESULT_OK || io == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121408:Failed to select write I/O.");
    return Unlocked(w, MW_RESULT_NG);
  }
  // A file kept open from an earlier write is reused only for the same file.
  if (w->file != nullptr && (io != w->io || mwFsPath_Compare(path, w->path) != 0)) CloseFile(w);
  if (!mwFsPath_Copy(w->path, static_cast<size_t>(w->path_capacity), path)) {
    CloseFile(w);
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
    SetStatus(w, MWFS_WRITER_STATUS_ERROR);
    return Unlocked(w, MW_RESULT_NG);
  }
  w->io = io;
  w->device = mwFsIoDevice_Get(device_id);
  w->buffer = static_cast<const uint8_t*>(buffer);
  w->offset = offset;
  w->size = static_cast<int32_t>(size);
  mwAtomic_Store(&w->written, 0);
  w->io_error = 0;
  w->in_flight = 0;
  w->state = kOpen;
  mwAtomic_Store(&w->stop_requested, 0);
  mwFsJob_Init(&w->job, JobStep, w, 0);
  SetStatus(w, MWFS_WRITER_STATUS_WRITING);
  MwFsDevice* device = w->device;
  UnlockApi(w);
  mwFsDevice_QueueJob(device, &w->job);
  return MW_RESULT_OK;
}

int32_t mwFsWriter_WriteAgain(MwFsWriterHn writer, int64_t offset, const void* buffer,
                              int64_t size) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr || w->path[0] == '\0') return Invalid("E2024121417");
  return mwFsWriter_Write(writer, w->path, offset, buffer, size);
}

int32_t mwFsWriter_GetStatus(MwFsWriterHn writer, int32_t* out_status) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr || out_status == nullptr) {
    if (out_status != nullptr) *out_status = MWFS_WRITER_STATUS_ERROR;
    return Invalid("E2024121410");
  }
  *out_status = Status(w);
  return MW_RESULT_OK;
}

int32_t mwFsWriter_WaitWrite(MwFsWriterHn writer, int32_t* out_status) {
  int32_t status = MWFS_WRITER_STATUS_ERROR;
  int32_t result = mwFsWriter_GetStatus(writer, &status);
  while (result == MW_RESULT_OK && status == MWFS_WRITER_STATUS_WRITING) {
    mwFs_ExecuteServer();
    mwThread_Sleep(1);
    result = mwFsWriter_GetStatus(writer, &status);
  }
  if (out_status != nullptr) *out_status = status;
  return result;
}

int32_t mwFsWriter_GetWrittenSize(MwFsWriterHn writer, int64_t* out_size) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr || out_size == nullptr) return Invalid("E2024121411");
  *out_size = mwAtomic_Load(&w->written);
  return MW_RESULT_OK;
}

int32_t mwFsWriter_GetIoError(MwFsWriterHn writer, int32_t* out_error) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr || out_error == nullptr) return Invalid("E2024121412");
  *out_error = Status(w) == MWFS_WRITER_STATUS_WRITING ? 0 : w->io_error;
  return MW_RESULT_OK;
}

int32_t mwFsWriter_Stop(MwFsWriterHn writer) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr) return Invalid("E2024121413");
  if (!mwAtomic_TryLock(&w->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121414", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  StopLocked(w);
  return Unlocked(w, MW_RESULT_OK);
}

int32_t mwFsWriter_CloseFile(MwFsWriterHn writer) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr) return Invalid("E2024121419");
  if (!mwAtomic_TryLock(&w->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121418", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(w) == MWFS_WRITER_STATUS_WRITING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121418:Can not close the file while writing.");
    return Unlocked(w, MW_RESULT_NG);
  }
  if (!WaitStepLeft(w)) return Unlocked(w, MW_RESULT_BUSY);
  CloseFile(w);
  return Unlocked(w, MW_RESULT_OK);
}

int32_t mwFsWriter_SetCloseFileAfterWrite(MwFsWriterHn writer, int32_t flag) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr) return Invalid("E2024121415");
  w->close_after = flag != 0 ? 1 : 0;
  return MW_RESULT_OK;
}

int32_t mwFsWriter_SetOpenMode(MwFsWriterHn writer, int32_t mode) {
  MwFsWriterObj* w = Lookup(writer);
  if (w == nullptr) return Invalid("E2024121416");
  w->open_mode = mode;
  return MW_RESULT_OK;
}
