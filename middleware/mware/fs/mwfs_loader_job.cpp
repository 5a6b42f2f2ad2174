// The job step of a load on the device threads: the core stepped, the job
// moved between the read and the decode device, retry after a failure
// (with the alternate location), stop, and the load-end callback.
#include "middleware/mware/fs/mwfs_loader.h"

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_loader_internal.h"
#include "middleware/mware/fs/mwfs_path.h"

using namespace mwfs_loader_internal;

namespace {

constexpr int32_t kStopPriority = 0x7FFFFFFF;
constexpr uint32_t kRetrySleepMs = 10;

int32_t ReadRetryMode(int32_t code) {
  return code == MWFS_CORE_ERROR_OPEN ? mwFs_GetOpenRetryMode() : mwFs_GetReadRetryMode();
}

// After a core failure: true when the load is re-armed for another try.
bool Retry(MwFsLoaderObj* l) {
  MwFsLoaderCore* core = &l->core;
  const bool fallback = core->io_error == MW_RESULT_INVALID_PARAMETER || l->alt_path != nullptr;
  const int32_t code = core->error_code;
  bool retry = false;
  if (code == MWFS_CORE_ERROR_OPEN || code == MWFS_CORE_ERROR_READ) {
    retry = ReadRetryMode(code) == MWFS_RETRY_INFINITE || fallback;
  } else if (code == MWFS_CORE_ERROR_CHECKSUM) {
    retry = fallback;
  }
  if (!retry) return false;
  if (l->alt_path != nullptr && core->io_error != MW_RESULT_INVALID_PARAMETER) {
    // The alternate location replaces the current one, once.
    if (!mwFsPath_Copy(l->use_path, static_cast<size_t>(l->path_capacity), l->alt_path))
      return false;
    if (l->file != nullptr && !l->handle_given && l->file != core->file)
      mwFsIo_CallClose(l->io, l->file);
    l->file = l->alt_file;
    l->handle_given = l->alt_file != nullptr ? 1 : 0;
    l->base_offset = l->alt_offset;
    l->alt_path = nullptr;
    l->alt_file = nullptr;
    l->alt_offset = 0;
    core->close_after = l->handle_given ? 0 : l->close_after;
  }
  mwFsLoaderCore_Rearm(core, l->use_path, l->file, l->base_offset + l->requested_offset);
  mwThread_Sleep(kRetrySleepMs);
  return true;
}

}  // namespace

namespace mwfs_loader_internal {

// The job step, on the device thread that holds the job.
int32_t JobStep(void* user) {
  MwFsLoaderObj* l = static_cast<MwFsLoaderObj*>(user);
  if (Status(l) != MWFS_LOADER_STATUS_LOADING) return MWFS_JOB_DONE;
  if (!mwAtomic_TryLock(&l->step_lock)) {
    // The device that handed the job over is still leaving its step: the
    // job is tried again once it has (woken by its unlock) or a slice later.
    mwFsWait_Until(MWFS_WAIT_SERVER_SLICE_MS, false,
                   [l] { return mwAtomic_Load(&l->step_lock) == 0; });
    return MWFS_JOB_AGAIN;
  }
  mwAtomic_Store(&l->step_thread, static_cast<int32_t>(mwThread_GetCurrentThreadId()));
  mwFsLoaderCore_Step(&l->core);
  const int32_t state = mwFsLoaderCore_GetState(&l->core);
  int32_t result = MWFS_JOB_AGAIN;
  int32_t ended = -1;  // the final status when the load ended
  MwFsDevice* move_to = nullptr;
  switch (state) {
    case MWFS_CORE_IDLE:
      ended = MWFS_LOADER_STATUS_STOP;
      break;
    case MWFS_CORE_OPEN:
    case MWFS_CORE_CLOSE:
      result = MWFS_JOB_AGAIN;
      break;
    case MWFS_CORE_READ:
      result = l->core.read_in_flight ? MWFS_JOB_AGAIN_FIRST : MWFS_JOB_AGAIN;
      break;
    case MWFS_CORE_DECRYPT:
    case MWFS_CORE_CHECKSUM:
    case MWFS_CORE_DECOMPRESS:
      move_to = l->decode_device;
      break;
    case MWFS_CORE_DONE:
      ended = MWFS_LOADER_STATUS_COMPLETE;
      break;
    default:
      if (state != MWFS_CORE_FAILED)
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071741:Invalid loader status.");
      if (Retry(l)) {
        move_to = l->read_device;
      } else {
        ended = MWFS_LOADER_STATUS_ERROR;
      }
      break;
  }
  if (move_to != nullptr) {
    // The job continues on another device (or at the back of this one's
    // queue); this device drops it.
    mwFsDevice_QueueJob(move_to, &l->job);
    mwAtomic_Store(&l->step_thread, 0);
    mwAtomic_Unlock(&l->step_lock);
    mwFsWait_Changed();
    return MWFS_JOB_DONE;
  }
  if (ended < 0) {
    mwAtomic_Store(&l->step_thread, 0);
    mwAtomic_Unlock(&l->step_lock);
    return result;
  }
  // The load ended: remember the file (kept open or closed), report, publish
  // the status, then call the callback captured at the start.
  l->file = l->core.file;
  if (l->file == nullptr) l->handle_given = 0;
  if (ended == MWFS_LOADER_STATUS_ERROR && l->core.error_code == MWFS_CORE_ERROR_READ) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2018102999:Failed to load '%s'.",
                       Value(l->use_path));
  }
  const MwFsLoadEndCallback callback = l->load_callback;
  const uintptr_t callback_user = l->load_callback_user;
  SetStatus(l, ended);
  if (callback != nullptr) callback(callback_user, l);
  mwAtomic_Store(&l->step_thread, 0);
  mwAtomic_Unlock(&l->step_lock);
  // The loader may be destroyed from here on: nothing touches it any more.
  // A destroy or a new load waiting for this step is woken.
  mwFsWait_Changed();
  return MWFS_JOB_DONE;
}

void StopLocked(MwFsLoaderObj* l) {
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    mwFsLoaderCore_RequestStop(&l->core);
    mwAtomic_Store(&l->stop_requested, 1);
    mwFsJob_SetPriority(&l->job, kStopPriority);
  } else {
    SetStatus(l, MWFS_LOADER_STATUS_STOP);
  }
}

}  // namespace mwfs_loader_internal

int32_t mwFsLoader_Stop(MwFsLoaderHn loader) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071729", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071736", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  StopLocked(l);
  return Unlocked(l, MW_RESULT_OK);
}
