#include "middleware/mware/fs/mwfs_stmio.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kLoaderPriority = 2;

uintptr_t Value(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

bool HasCallback(const MwFsStmIoObj* object) {
  return object->callback != nullptr && object->callback_user != 0;
}

// The loader's load-end callback while a read runs: hands the end to the
// object's owner.
void LoadEnd(uintptr_t user, MwFsLoaderHn) {
  const MwFsStmIoObj* object = reinterpret_cast<const MwFsStmIoObj*>(user);
  if (object->callback != nullptr) object->callback(object->callback_user);
}

int32_t LoaderStatus(const MwFsStmIoObj* object) {
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  mwFsLoader_GetStatus(object->loader, &status);
  return status;
}

// A zero-size load of the registered file with close-after-load on: closes
// the file the loader keeps open.
void StartClosingLoad(MwFsStmIoObj* object) {
  mwFsLoader_SetCloseFileAfterLoad(object->loader, 1);
  mwFsLoader_LoadRegisteredFile(object->loader, 0, 0, nullptr, 0);
}

}  // namespace

int32_t mwFsStmIo_CalculateWorkSize() {
  return static_cast<int32_t>(mwAlignUp(sizeof(MwFsStmIoObj), 8) + 8);
}

MwFsStmIoObj* mwFsStmIo_Create(int32_t unused, void* work, int32_t work_size) {
  (void)unused;
  if (work == nullptr || work_size < mwFsStmIo_CalculateWorkSize()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08121829F:Failed to create MwFsStmIoObj.");
    return nullptr;
  }
  memset(work, 0, static_cast<size_t>(work_size));
  MwFsStmIoObj* object = static_cast<MwFsStmIoObj*>(mwAlignPtr(work, 8));
  if (mwFsLoader_Create(&object->loader) != MW_RESULT_OK || object->loader == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08121829F:Failed to create MwFsStmIoObj.");
    memset(object, 0, sizeof *object);
    return nullptr;
  }
  mwFsLoader_SetPriority(object->loader, kLoaderPriority);
  return object;
}

void mwFsStmIo_Destroy(MwFsStmIoObj* object) {
  if (object == nullptr) return;
  if (object->loader != nullptr) mwFsLoader_Destroy(object->loader);
  memset(object, 0, sizeof *object);
}

int32_t mwFsStmIo_RegisterFile(MwFsStmIoObj* object, MwFsBinderHn binder, const char* path) {
  if (object == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (object->state != MWFS_STMIO_CLOSED) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09011612F:File is already opened or some error occurred.");
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  if (mwFsLoader_RegisterFile(object->loader, binder, path) != MW_RESULT_OK) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E09011609F:Failed to register file. (path:%s)",
                       reinterpret_cast<uintptr_t>(path));
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsStmIo_RegisterFileById(MwFsStmIoObj* object, MwFsBinderHn binder, int32_t file_id) {
  if (object == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (object->state != MWFS_STMIO_CLOSED) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09031607F:File is already opened or some error occurred.");
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  if (file_id < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E09031608F:Specified id(%d) is invalid.",
                       Value(file_id));
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  if (mwFsLoader_RegisterFileById(object->loader, binder, file_id) != MW_RESULT_OK) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E09031609F:Failed to register file. (id:%d)",
                       Value(file_id));
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsStmIo_Open(MwFsStmIoObj* object) {
  if (object == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (object->state != MWFS_STMIO_CLOSED) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09011614F:File is already opened or some error occurred.");
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  // A zero-size load with close-after-load off opens the file and keeps it.
  mwFsLoader_SetCloseFileAfterLoad(object->loader, 0);
  if (mwFsLoader_LoadRegisteredFile(object->loader, 0, 0, nullptr, 0) != MW_RESULT_OK) {
    object->state = MWFS_STMIO_FAILED;
    return MW_RESULT_NG;
  }
  object->state = MWFS_STMIO_OPENING;
  return MW_RESULT_OK;
}

int32_t mwFsStmIo_Read(MwFsStmIoObj* object, int64_t offset, int64_t size, void* buffer,
                       int64_t buffer_size, int32_t priority) {
  if (object == nullptr) return MW_RESULT_INVALID_PARAMETER;
  mwFsLoader_SetPriority(object->loader, priority);
  mwFsLoader_SetCloseFileAfterLoad(object->loader, 0);
  mwFsLoader_SetLoadEndCallback(object->loader, LoadEnd, reinterpret_cast<uintptr_t>(object));
  object->state = MWFS_STMIO_READING;
  if (mwFsLoader_LoadRegisteredFile(object->loader, offset, size, buffer, buffer_size) !=
      MW_RESULT_OK) {
    object->error = 1;
    mwFsStmIo_Close(object);
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

void mwFsStmIo_SetCallback(MwFsStmIoObj* object, MwFsStmIoCallback function, uintptr_t user) {
  if (object == nullptr) return;
  object->callback = function;
  object->callback_user = user;
}

void mwFsStmIo_Close(MwFsStmIoObj* object) {
  if (object == nullptr) return;
  switch (object->state) {
    case MWFS_STMIO_OPENING:
    case MWFS_STMIO_OPEN:
    case MWFS_STMIO_READING:
      object->state = MWFS_STMIO_CLOSING;
      mwFsLoader_Stop(object->loader);
      break;
    case MWFS_STMIO_FAILED:
      mwFsLoader_Stop(object->loader);
      object->state = MWFS_STMIO_CLOSED;
      object->error = 0;
      break;
    default:
      break;
  }
}

void mwFsStmIo_Update(MwFsStmIoObj* object) {
  if (object == nullptr) return;
  int32_t status = LoaderStatus(object);
  if (status == MWFS_LOADER_STATUS_ERROR) {
    object->error = 1;
    if (object->state == MWFS_STMIO_OPEN || object->state == MWFS_STMIO_READING) {
      mwFsStmIo_Close(object);
      status = LoaderStatus(object);
    } else if (object->state != MWFS_STMIO_CLOSING) {
      object->state = MWFS_STMIO_FAILED;
    }
  }
  if (object->state == MWFS_STMIO_OPENING && status == MWFS_LOADER_STATUS_COMPLETE) {
    // Opened; the loader keeps the file.
    mwFsLoader_Stop(object->loader);
    object->state = MWFS_STMIO_OPEN;
  } else if (object->state == MWFS_STMIO_READING && status == MWFS_LOADER_STATUS_COMPLETE) {
    if (!HasCallback(object)) {
      mwFsLoader_SetLoadEndCallback(object->loader, nullptr, 0);
      object->state = MWFS_STMIO_OPEN;
    }
  } else if (object->state == MWFS_STMIO_CLOSING) {
    if (status == MWFS_LOADER_STATUS_STOP) {
      if (!HasCallback(object)) mwFsLoader_SetLoadEndCallback(object->loader, nullptr, 0);
      StartClosingLoad(object);
      status = LoaderStatus(object);
    }
    if (status == MWFS_LOADER_STATUS_COMPLETE || status == MWFS_LOADER_STATUS_ERROR) {
      object->state = object->error != 0 ? MWFS_STMIO_FAILED : MWFS_STMIO_CLOSED;
      object->error = 0;
    }
  }
}

int64_t mwFsStmIo_GetFileSize(MwFsStmIoObj* object) {
  if (object == nullptr || object->state != MWFS_STMIO_OPEN) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09012005F:Can not get file size now.");
    return -1;
  }
  int64_t size = -1;
  if (mwFsLoader_GetFileSize(object->loader, &size) != MW_RESULT_OK) return -1;
  return size;
}

int64_t mwFsStmIo_GetLoadedSize(MwFsStmIoObj* object) {
  if (object == nullptr) return -1;
  int64_t size = -1;
  if (mwFsLoader_GetLoadedSize64(object->loader, &size) != MW_RESULT_OK) return -1;
  return size;
}
