// File record pool and the checked calls through an I/O interface.
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/fs/mwfs_module.h"

namespace {

struct RecordPool {
  bool initialized = false;
  MwHnMgr* pool = nullptr;
};

RecordPool g_records;

}  // namespace

int64_t mwFsIo_CalculateWorkSize(int32_t max_files) {
  return mwFs_PoolWorkSize(static_cast<int64_t>(MWFS_FILE_RECORD_SIZE), max_files);
}

int32_t mwFsIo_Initialize(int32_t max_files, void* buffer, int64_t size) {
  if (g_records.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008070901:MwFsIo is initialized twice.");
    return MW_RESULT_NG;
  }
  const int64_t need = mwFsIo_CalculateWorkSize(max_files);
  if (need < 0 || size < need || (need > 0 && buffer == nullptr)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008070903", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  g_records.pool = nullptr;
  if (need > 0) {
    g_records.pool = mwHnMgr_Create(static_cast<int32_t>(MWFS_FILE_RECORD_SIZE), max_files, buffer,
                                    static_cast<int32_t>(need));
    if (g_records.pool == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008070903", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
  }
  g_records.initialized = true;
  return MW_RESULT_OK;
}

int32_t mwFsIo_Finalize() {
  if (!g_records.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008070902:MwFsIo is finalized before initialization.");
    return MW_RESULT_NG;
  }
  if (g_records.pool != nullptr) mwHnMgr_Destroy(g_records.pool);
  g_records.pool = nullptr;
  g_records.initialized = false;
  return MW_RESULT_OK;
}

int32_t mwFsIo_IsInitialized() { return g_records.initialized ? 1 : 0; }

void* mwFsIo_AllocateRecord(int32_t* out_size) {
  int32_t size = -1;
  void* record = g_records.pool != nullptr ? mwHnMgr_Allocate(g_records.pool, &size) : nullptr;
  if (out_size != nullptr) *out_size = record != nullptr ? size : -1;
  return record;
}

void mwFsIo_FreeRecord(void* record) {
  if (record != nullptr && g_records.pool != nullptr) mwHnMgr_Free(g_records.pool, record);
}

int32_t mwFsIo_GetUsedRecordCount() {
  return g_records.pool != nullptr ? mwHnMgr_GetUsedCount(g_records.pool) : 0;
}

int32_t mwFsIo_CallOpen(const MwFsIoInterface* io, const char* path, int32_t mode, int32_t access,
                        MwFsIoHandle* out) {
  if (io == nullptr || io->open == nullptr) return MW_RESULT_NG;
  return io->open(path, mode, access, out);
}

int32_t mwFsIo_CallClose(const MwFsIoInterface* io, MwFsIoHandle handle) {
  if (io == nullptr || io->close == nullptr) return MW_RESULT_NG;
  return io->close(handle);
}

int32_t mwFsIo_CallGetFileSize(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t* out_size) {
  if (io == nullptr || io->get_file_size == nullptr) return MW_RESULT_NG;
  return io->get_file_size(handle, out_size);
}

int32_t mwFsIo_CallRead(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t offset,
                        int64_t size, void* buffer, int64_t buffer_size) {
  if (io == nullptr || io->read == nullptr) return MW_RESULT_NG;
  return io->read(handle, offset, size, buffer, buffer_size);
}

int32_t mwFsIo_CallIsReadComplete(const MwFsIoInterface* io, MwFsIoHandle handle,
                                  int32_t* out_flag) {
  if (io == nullptr || io->is_read_complete == nullptr) return MW_RESULT_NG;
  return io->is_read_complete(handle, out_flag);
}

int32_t mwFsIo_CallGetReadSize(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t* out_size) {
  if (io == nullptr || io->get_read_size == nullptr) return MW_RESULT_NG;
  return io->get_read_size(handle, out_size);
}

int32_t mwFsIo_CallExists(const MwFsIoInterface* io, const char* path, int32_t* out_flag) {
  if (io == nullptr || io->exists == nullptr) return MW_RESULT_NG;
  return io->exists(path, out_flag);
}
