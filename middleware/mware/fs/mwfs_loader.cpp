// Loader handles: file registration, the start of a load, the job step on
// the device threads, retry, stop and the load-end callback.
#include "middleware/mware/fs/mwfs_loader.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_loader_core.h"
#include "middleware/mware/fs/mwfs_module.h"
#include "middleware/mware/fs/mwfs_path.h"

// One loader handle. The block of the pool holds this record followed by two
// path buffers: the requested path as given, and the path in use (the
// requested one, or the file the binder resolved it to). Keeping its own copy
// of the path in use means a binding may go away without leaving the loader
// with a dangling path.
struct MwFsLoaderObj {
  MwHnMgr* pool;
  char* own_path;
  char* use_path;
  int32_t path_capacity;
  int32_t status;  // atomic
  MwFsJob job;
  MwFsLoaderCore core;
  MwFsDevice* read_device;
  MwFsDevice* decode_device;
  int32_t device_id;
  const MwFsIoInterface* io;
  int32_t priority;
  int32_t api_lock;
  int32_t step_lock;
  int32_t step_thread;   // system id of the thread running the job step, 0 when none (atomic)
  uint8_t handle_given;  // the file handle belongs to someone else: never closed here
  uint8_t no_clip;
  uint8_t check_existence;
  uint8_t close_after;
  uint8_t checksum_enabled;
  int32_t stop_requested;  // atomic
  MwFsLoadEndCallback callback;
  uintptr_t callback_user;
  MwFsLoadEndCallback load_callback;  // captured when the current load started
  uintptr_t load_callback_user;
  // The registered file.
  MwFsBinderHn binder;
  int32_t file_id;
  int64_t base_offset;
  int64_t stored_size;
  int64_t extracted_size;
  MwFsIoHandle file;
  uint32_t checksum;
  int32_t codec;
  const char* alt_path;  // null: no alternate location
  MwFsIoHandle alt_file;
  int64_t alt_offset;
  int64_t requested_offset;
};

namespace {

constexpr int32_t kMinimumPathLength = 28;
constexpr int32_t kStopPriority = 0x7FFFFFFF;
constexpr int32_t kModeOpenExisting = 3;
constexpr int32_t kAccessRead = 0;
constexpr uint32_t kRetrySleepMs = 10;
constexpr uint32_t kDestroySleepMs = 10;

struct LoaderModule {
  bool initialized = false;
  MwHnMgr* user_pool = nullptr;
  MwHnMgr* internal_pool = nullptr;
  int32_t path_capacity = 0;
  int32_t element_size = 0;
};

LoaderModule g_module;

uintptr_t Value(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
uintptr_t Value(const char* s) { return reinterpret_cast<uintptr_t>(s); }

int64_t RoundUp8(int64_t v) { return (v + 7) & ~int64_t{7}; }

int64_t ElementSize(int32_t path_length) {
  const int32_t length = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  return RoundUp8(static_cast<int64_t>(sizeof(MwFsLoaderObj))) + 2 * RoundUp8(length);
}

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

int32_t Status(const MwFsLoaderObj* l) { return mwAtomic_Load(&l->status); }
void SetStatus(MwFsLoaderObj* l, int32_t status) { mwAtomic_Store(&l->status, status); }

// Closes the file the loader holds when it is the loader's own (opened by a
// keep-open load or at registration) and forgets it.
void DropHeldFile(MwFsLoaderObj* l) {
  if (l->file != nullptr && !l->handle_given) mwFsIo_CallClose(l->io, l->file);
  if (l->core.file == l->file) {
    l->core.file = nullptr;
    l->core.opened_by_core = 0;
  }
  l->file = nullptr;
  l->handle_given = 0;
}

// Every file field but the paths back to its empty value (the held file is
// dropped by the caller first).
void ForgetFileFields(MwFsLoaderObj* l) {
  l->binder = nullptr;
  l->file_id = -1;
  l->base_offset = 0;
  l->stored_size = -1;
  l->extracted_size = -1;
  l->file = nullptr;
  l->handle_given = 0;
  l->checksum = 0;
  l->codec = 0;
  l->alt_path = nullptr;
  l->alt_file = nullptr;
  l->alt_offset = 0;
  l->read_device = nullptr;
  l->decode_device = nullptr;
  l->device_id = -1;
  l->io = nullptr;
}

// All file fields, the paths included.
void ForgetRegistration(MwFsLoaderObj* l) {
  ForgetFileFields(l);
  l->own_path[0] = '\0';
  l->use_path[0] = '\0';
}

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

// Registration failure: status 3, -1.
int32_t RegistrationFailed(MwFsLoaderObj* l, int32_t result) {
  SetStatus(l, MWFS_LOADER_STATUS_ERROR);
  return result;
}

// Takes the location of a description found in a binder.
int32_t ApplyDescription(MwFsLoaderObj* l, MwFsBinderHn binder,
                         const MwFsBinderFileDescription& d) {
  const bool has_alternate = d.alternate.path != nullptr;
  const MwFsBinderFileInfo& primary = has_alternate && d.alternate_first ? d.alternate : d.info;
  const MwFsBinderFileInfo* other = nullptr;
  if (has_alternate) other = d.alternate_first ? &d.info : &d.alternate;
  if (!has_alternate && primary.file_handle == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013030601:BPK File Handle is previously closed.");
    return RegistrationFailed(l, MW_RESULT_NG);
  }
  MwFsIoHandle handle =
      primary.file_handle == mwFsBinder_GetOpenByPathMarker() ? nullptr : primary.file_handle;
  if (primary.path == nullptr ||
      !mwFsPath_Copy(l->use_path, static_cast<size_t>(l->path_capacity), primary.path)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
    return RegistrationFailed(l, MW_RESULT_NG);
  }
  l->binder = binder;
  l->file = handle;
  l->handle_given = handle != nullptr ? 1 : 0;
  l->base_offset = primary.offset;
  l->stored_size = primary.stored_size;
  l->extracted_size = primary.extracted_size;
  l->checksum = d.checksum;
  l->codec = d.codec;
  if (other != nullptr) {
    l->alt_path = other->path;
    l->alt_file =
        other->file_handle == mwFsBinder_GetOpenByPathMarker() ? nullptr : other->file_handle;
    l->alt_offset = other->offset;
  }
  return MW_RESULT_OK;
}

// Resolves a file into the loader's registration. Under the API lock.
// path or file_id (>= 0) names the file; desc, when given, is a description
// already found; given is a handle the caller holds open.
int32_t Register(MwFsLoaderObj* l, MwFsBinderHn binder, const char* path, int32_t file_id,
                 const MwFsBinderFileDescription* desc, MwFsIoHandle given) {
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100627:Can not execute this function while loading.");
    return MW_RESULT_NG;
  }
  // The file held from the previous registration is kept only when the new
  // one names the same file through the same interface (a sequence of loads
  // of one file opens it once); otherwise it is closed.
  MwFsIoHandle held = l->handle_given ? nullptr : l->file;
  const MwFsIoInterface* held_io = l->io;
  // The path in use of the previous registration stays in use_path until the
  // new one is copied over it below.
  if (!mwFsPath_Copy(l->own_path, static_cast<size_t>(l->path_capacity),
                     path != nullptr ? path : "")) {
    l->own_path[0] = '\0';
  }
  // Forget the previous registration but its path in use.
  ForgetFileFields(l);
  l->file_id = file_id;
  SetStatus(l, MWFS_LOADER_STATUS_STOP);
  mwAtomic_Store(&l->stop_requested, 0);

  // Drops the held file unless kept; every path below goes through here.
  auto settle_held = [&](bool keep) {
    MwFsIoHandle file = held;
    held = nullptr;
    if (file == nullptr) return;
    if (keep) {
      l->file = file;
      return;
    }
    mwFsIo_CallClose(held_io, file);
    if (l->core.file == file) {
      l->core.file = nullptr;
      l->core.opened_by_core = 0;
    }
  };
  auto fail = [&](int32_t result) {
    settle_held(false);
    l->use_path[0] = '\0';
    return RegistrationFailed(l, result);
  };

  // Resolve the location.
  char* const previous_use = l->use_path;
  bool found = false;
  MwFsBinderFileDescription found_desc{};
  if (desc != nullptr) {
    found_desc = *desc;
    found = true;
  } else if (binder != nullptr) {
    if ((path != nullptr) == (file_id >= 0)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010122401:Specified name or ID is invalid.");
      return fail(MW_RESULT_NG);
    }
    int32_t hit = 0;
    if (path != nullptr) {
      mwFsBinder_FindFileDescription(binder, path, &found_desc, &hit);
      if (hit == 0 && !mwFsBinder_IsEmptyBinder(binder)) {
        mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                           "W2008082701:Specified file was not found in the binder. (path = %s)",
                           Value(path));
      }
    } else {
      mwFsBinder_FindFileDescriptionById(binder, file_id, &found_desc, &hit);
      if (hit == 0) {
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                           "E2008082702:Specified file ID was not found in the binder. (ID = %d)",
                           Value(file_id));
        return fail(MW_RESULT_NG);
      }
    }
    found = hit != 0;
  }

  // Is the new file the one held open? Compare with the previous path in
  // use before it is replaced.
  bool same_file = false;
  if (found) {
    const bool plain = found_desc.info.file_handle == mwFsBinder_GetOpenByPathMarker() &&
                       found_desc.alternate.path == nullptr;
    same_file = plain && given == nullptr && found_desc.info.path != nullptr &&
                mwFsPath_Compare(found_desc.info.path, previous_use) == 0;
    const int32_t result = ApplyDescription(l, binder, found_desc);
    if (result != MW_RESULT_OK) return fail(result);
  } else {
    if (l->own_path[0] == '\0') {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
      return fail(MW_RESULT_NG);
    }
    same_file = given == nullptr && mwFsPath_Compare(l->own_path, previous_use) == 0;
    memcpy(l->use_path, l->own_path, strlen(l->own_path) + 1);
  }
  if (given != nullptr) {
    l->file = given;
    l->handle_given = 1;
  }

  // The device that claims the path.
  int32_t device_id = -1;
  const MwFsIoInterface* io = nullptr;
  if (mwFsIoDevice_Select(l->use_path, &device_id, &io) != MW_RESULT_OK || device_id < 0 ||
      io == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012061402:Faild to select read I/O.");
    return fail(MW_RESULT_NG);
  }
  // A caller handing back the very file this loader holds leaves it ours.
  const bool given_is_held = given != nullptr && given == held;
  settle_held((same_file && l->file == nullptr && io == held_io) || given_is_held);
  if (given_is_held) l->handle_given = 0;

  // A memory block is opened at once.
  if (l->file == nullptr && mwFsMem_IsMemoryPath(l->use_path)) {
    MwFsIoHandle handle = nullptr;
    if (mwFsIo_CallOpen(mwFsIo_GetMemoryInterface(), l->use_path, kModeOpenExisting, kAccessRead,
                        &handle) != MW_RESULT_OK ||
        handle == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010111603:Failed to allocate memory I/O handle.");
      l->use_path[0] = '\0';
      return RegistrationFailed(l, MW_RESULT_NO_MEMORY);
    }
    l->file = handle;
  }
  l->device_id = device_id;
  l->io = io;
  l->read_device = mwFsIoDevice_Get(device_id);
  l->decode_device = mwFsDecodeDevice_Get(0);
  return MW_RESULT_OK;
}

// Calls the captured callback of a load that ended inside the start call.
void EndedAtStart(MwFsLoaderObj* l, MwFsLoadEndCallback callback, uintptr_t user) {
  if (Status(l) == MWFS_LOADER_STATUS_ERROR) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2018102998:Failed to load '%s'.",
                       Value(l->use_path));
  }
  if (callback != nullptr) callback(user, l);
}

bool TooLarge(int64_t size) { return size > INT32_MAX; }

// A load that has just ended may still be calling its load-end callback on
// the device thread; what the callback reads (status, sizes, the file) must
// not change under it. Calls that start or register wait for that step to
// finish, unless they come from the callback itself.
void WaitStepDrained(MwFsLoaderObj* l) {
  const int32_t self = static_cast<int32_t>(mwThread_GetCurrentThreadId());
  while (mwAtomic_Load(&l->step_lock) != 0 && mwAtomic_Load(&l->step_thread) != self)
    mwThread_Sleep(1);
}

int32_t RefuseSecondLoad() {
  mwErr_Notify(MW_ERR_LEVEL_ERROR,
               "E2008071750:Load function has been called though previous request remains.");
  return MW_RESULT_NG;
}

int32_t JobStep(void* user);

int32_t StartLoad(MwFsLoaderObj* l, int64_t offset, int64_t size, void* buffer,
                  int64_t buffer_size) {
  if (TooLarge(size) || TooLarge(buffer_size)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009051110:Can not load over 2GB size at a time.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071788", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  const MwFsLoadEndCallback callback = l->callback;
  const uintptr_t user = l->callback_user;
  auto refuse = [&](int32_t result) {
    mwAtomic_Unlock(&l->api_lock);
    return result;
  };
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) return refuse(RefuseSecondLoad());
  if (size < 0 || buffer_size < 0 || offset < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008080181", MW_RESULT_INVALID_PARAMETER);
    return refuse(MW_RESULT_INVALID_PARAMETER);
  }
  l->load_callback = callback;
  l->load_callback_user = user;

  // Compressed files load whole, from offset 0, into a buffer that takes the
  // extracted data.
  const bool compressed = (l->extracted_size >> 32) <= 0 && l->extracted_size != l->stored_size;
  bool decompress = false;
  if (compressed) {
    const char* message = nullptr;
    if (offset != 0) {
      message = "E2008082703:Can not load compressed data from nonzero offset.";
    } else if (size > 0 && size < l->extracted_size) {
      message = "E2008090510:Can not load a part of compressed data. Load whole of data at a time.";
    } else if (buffer_size > 0 && buffer_size < l->extracted_size) {
      message = "E2008090511:Buffer size is insufficient to decompress data.";
    }
    if (message != nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, message);
      SetStatus(l, MWFS_LOADER_STATUS_ERROR);
      return refuse(MW_RESULT_NG);
    }
    decompress = size != 0 && buffer_size != 0;
  }
  const bool checksum_test = l->checksum != 0 && offset == 0 && size != 0 &&
                             size >= l->extracted_size && buffer_size >= l->extracted_size &&
                             l->checksum_enabled;
  const MwFsDecoder* decoder = nullptr;
  if (decompress && l->decode_device != nullptr) decoder = mwFsDecodeDevice_GetDecoder(0, l->codec);
  if (l->read_device == nullptr ||
      (decompress && (l->decode_device == nullptr || decoder == nullptr))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009102210:Target device is NULL.");
    SetStatus(l, MWFS_LOADER_STATUS_ERROR);
    return refuse(MW_RESULT_NG);
  }
  // Never past the end of the stored file.
  if (l->stored_size >= 0 && !l->no_clip && offset + size > l->stored_size) {
    size = l->stored_size > offset ? l->stored_size - offset : 0;
  }
  SetStatus(l, MWFS_LOADER_STATUS_STOP);
  mwAtomic_Store(&l->stop_requested, 0);
  l->requested_offset = offset;

  MwFsCoreRequest request{};
  request.io = l->io;
  request.file = l->file;
  request.path = l->use_path;
  request.close_after = l->handle_given ? 0 : l->close_after;
  request.check_existence = l->check_existence;
  request.checksum_test = checksum_test ? 1 : 0;
  request.checksum = l->checksum;
  request.decompress = decompress ? 1 : 0;
  request.decoder = decoder;
  request.offset = l->base_offset + offset;
  request.size = static_cast<int32_t>(size);
  request.buffer = buffer;
  request.buffer_size = static_cast<int32_t>(buffer_size);
  request.extracted_size = l->extracted_size;
  int32_t result = mwFsLoaderCore_Arm(&l->core, request);
  if (result != MW_RESULT_OK) {
    SetStatus(l, MWFS_LOADER_STATUS_ERROR);
  } else if (mwFsLoaderCore_GetState(&l->core) == MWFS_CORE_DONE) {
    l->file = l->core.file;  // closed now, or kept for the next load
    if (l->file == nullptr) l->handle_given = 0;
    SetStatus(l, MWFS_LOADER_STATUS_COMPLETE);
  } else {
    mwFsJob_Init(&l->job, JobStep, l, l->priority);
    SetStatus(l, MWFS_LOADER_STATUS_LOADING);
  }
  MwFsDevice* const device = l->read_device;
  const int32_t status = Status(l);
  mwAtomic_Unlock(&l->api_lock);
  if (status == MWFS_LOADER_STATUS_LOADING) {
    mwFsDevice_QueueJob(device, &l->job);
  } else {
    EndedAtStart(l, callback, user);
  }
  return result;
}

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

// The job step, on the device thread that holds the job.
int32_t JobStep(void* user) {
  MwFsLoaderObj* l = static_cast<MwFsLoaderObj*>(user);
  if (Status(l) != MWFS_LOADER_STATUS_LOADING) return MWFS_JOB_DONE;
  if (!mwAtomic_TryLock(&l->step_lock)) {
    mwThread_Sleep(1);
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

void DestroyLoader(MwFsLoaderObj* l) {
  while (!mwAtomic_TryLock(&l->api_lock)) mwThread_Sleep(1);
  while (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    StopLocked(l);
    mwFs_ExecuteServer();
    mwThread_Sleep(kDestroySleepMs);
  }
  while (mwAtomic_Load(&l->step_lock) != 0) mwThread_Sleep(kDestroySleepMs);
  // A file the loader opened and kept is closed, whatever the close-after
  // setting: nothing could close it once the handle is gone.
  DropHeldFile(l);
  mwFsLoaderCore_Destroy(&l->core);
  MwHnMgr* pool = l->pool;
  memset(static_cast<void*>(l), 0, sizeof *l);
  mwHnMgr_Free(pool, l);
}

void DestroyEach(void*, void* element) { DestroyLoader(static_cast<MwFsLoaderObj*>(element)); }

int32_t Unlocked(MwFsLoaderObj* l, int32_t result) {
  mwAtomic_Unlock(&l->api_lock);
  return result;
}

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
  DestroyLoader(l);
  return MW_RESULT_OK;
}

// ---- Loads -----------------------------------------------------------------------

// The common part of the two load-by-path entries: registers the file under
// the API lock, then starts the load.
static int32_t RegisterAndLoad(MwFsLoaderObj* l, MwFsBinderHn binder, const char* path,
                               MwFsIoHandle file, int64_t offset, int64_t size, void* buffer,
                               int64_t buffer_size) {
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) return Unlocked(l, RefuseSecondLoad());
  const int32_t result = Register(l, binder, path, -1, nullptr, file);
  mwAtomic_Unlock(&l->api_lock);
  if (result != MW_RESULT_OK) return result;
  return StartLoad(l, offset, size, buffer, buffer_size);
}

int32_t mwFsLoader_Load(MwFsLoaderHn loader, MwFsBinderHn binder, const char* path, int64_t offset,
                        int64_t size, void* buffer, int64_t buffer_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || path == nullptr || offset < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071728", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return RegisterAndLoad(l, binder, path, nullptr, offset, size, buffer, buffer_size);
}

int32_t mwFsLoader_LoadWithHandle(MwFsLoaderHn loader, MwFsIoHandle file, const char* path,
                                  int64_t offset, int64_t size, void* buffer, int64_t buffer_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || path == nullptr || offset < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008080110", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return RegisterAndLoad(l, nullptr, path, file, offset, size, buffer, buffer_size);
}

int32_t mwFsLoader_RegisterFile(MwFsLoaderHn loader, MwFsBinderHn binder, const char* path) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, path, -1, nullptr, nullptr));
}

int32_t mwFsLoader_RegisterFileById(MwFsLoaderHn loader, MwFsBinderHn binder, int32_t file_id) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || binder == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012902", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, nullptr, file_id, nullptr, nullptr));
}

int32_t mwFsLoader_RegisterDescription(MwFsLoaderHn loader, MwFsBinderHn binder,
                                       const MwFsBinderFileDescription* desc) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || desc == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, desc->info.path, -1, desc, nullptr));
}

int32_t mwFsLoader_LoadRegisteredFile(MwFsLoaderHn loader, int64_t offset, int64_t size,
                                      void* buffer, int64_t buffer_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012904", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return StartLoad(l, offset, size, buffer, buffer_size);
}

int32_t mwFsLoader_ClearFile(MwFsLoaderHn loader) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012903", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  WaitStepDrained(l);
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017092610", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100627:Can not execute this function while loading.");
    return Unlocked(l, MW_RESULT_NG);
  }
  DropHeldFile(l);
  ForgetRegistration(l);
  return Unlocked(l, MW_RESULT_OK);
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
