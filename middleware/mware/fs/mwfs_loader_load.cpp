// The start of a load: the checks of the request, the core armed with it,
// and the job queued on the read device (or the end reported at once).
#include "middleware/mware/fs/mwfs_loader.h"

#include <climits>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_loader_internal.h"

using namespace mwfs_loader_internal;

namespace {

// Calls the captured callback of a load that ended inside the start call.
void EndedAtStart(MwFsLoaderObj* l, MwFsLoadEndCallback callback, uintptr_t user) {
  if (Status(l) == MWFS_LOADER_STATUS_ERROR) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2018102998:Failed to load '%s'.",
                       Value(l->use_path));
  }
  if (callback != nullptr) callback(user, l);
}

bool TooLarge(int64_t size) { return size > INT32_MAX; }

int32_t RefuseSecondLoad() {
  mwErr_Notify(MW_ERR_LEVEL_ERROR,
               "E2008071750:Load function has been called though previous request remains.");
  return MW_RESULT_NG;
}

}  // namespace

namespace mwfs_loader_internal {

int32_t StartLoad(MwFsLoaderObj* l, int64_t offset, int64_t size, void* buffer,
                  int64_t buffer_size) {
  if (TooLarge(size) || TooLarge(buffer_size)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009051110:Can not load over 2GB size at a time.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071788", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  const MwFsLoadEndCallback callback = l->callback;
  const uintptr_t user = l->callback_user;
  auto refuse = [&](int32_t result) {
    UnlockApi(l);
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
  UnlockApi(l);
  if (status == MWFS_LOADER_STATUS_LOADING) {
    mwFsDevice_QueueJob(device, &l->job);
  } else {
    EndedAtStart(l, callback, user);
  }
  return result;
}

}  // namespace mwfs_loader_internal

// The common part of the two load-by-path entries: registers the file under
// the API lock, then starts the load.
static int32_t RegisterAndLoad(MwFsLoaderObj* l, MwFsBinderHn binder, const char* path,
                               MwFsIoHandle file, int64_t offset, int64_t size, void* buffer,
                               int64_t buffer_size) {
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) return Unlocked(l, RefuseSecondLoad());
  const int32_t result = Register(l, binder, path, -1, nullptr, file);
  UnlockApi(l);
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

int32_t mwFsLoader_LoadRegisteredFile(MwFsLoaderHn loader, int64_t offset, int64_t size,
                                      void* buffer, int64_t buffer_size) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012904", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return StartLoad(l, offset, size, buffer, buffer_size);
}
