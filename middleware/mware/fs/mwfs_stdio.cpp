// Standard-I/O handles over a loader (reading) or a writer (writing).
#include "middleware/mware/fs/mwfs_stdio.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_writer.h"

struct MwFsStdioObj {
  MwHnMgr* pool;
  MwFsLoaderHn loader;  // reading
  MwFsWriterHn writer;  // writing
  int64_t position;
  int64_t size;  // the file's size (for writing: as far as written)
  int32_t mode;
};
static_assert(sizeof(MwFsStdioObj) <= MWFS_STDIO_HANDLE_SIZE, "a handle fits its pool element");

namespace {

enum : int32_t {
  kRead = 1,
  kWrite = 2,
};

struct StdioModule {
  bool initialized = false;
  MwHnMgr* pool = nullptr;
};

StdioModule g_module;

int32_t Invalid(const char* id) {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_INVALID_PARAMETER);
  return MW_RESULT_INVALID_PARAMETER;
}

MwFsStdioObj* Lookup(MwFsStdioHn handle) {
  if (handle == nullptr || !g_module.initialized || g_module.pool == nullptr) return nullptr;
  const int32_t index = mwHnMgr_GetIndex(g_module.pool, handle);
  return index >= 0 && mwHnMgr_GetByIndex(g_module.pool, index) == handle ? handle : nullptr;
}

// Frees the handle's loader and writer (closing their files) and the handle.
void Release(MwFsStdioObj* h) {
  if (h->loader != nullptr) {
    mwFsLoader_SetCloseFileAfterLoad(h->loader, 1);
    mwFsLoader_Destroy(h->loader);
  }
  if (h->writer != nullptr) {
    mwFsWriter_SetCloseFileAfterWrite(h->writer, 1);
    mwFsWriter_Destroy(h->writer);
  }
  MwHnMgr* pool = h->pool;
  memset(static_cast<void*>(h), 0, sizeof *h);
  mwHnMgr_Free(pool, h);
}

void ReleaseEach(void*, void* element) { Release(static_cast<MwFsStdioObj*>(element)); }

// "r", "w" or "a", optionally followed by 'b' and '+' in any order.
int32_t ParseMode(const char* mode, bool* append) {
  *append = false;
  int32_t result = 0;
  switch (mode[0]) {
    case 'r':
      result = kRead;
      break;
    case 'w':
      result = kWrite;
      break;
    case 'a':
      result = kWrite;
      *append = true;
      break;
    default:
      return 0;
  }
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p != 'b' && *p != '+') return 0;
  }
  return result;
}

bool OpenForReading(MwFsStdioObj* h, MwFsBinderHn binder, const char* path) {
  if (mwFsLoader_CreateForBinder(&h->loader) != MW_RESULT_OK) {
    h->loader = nullptr;
    return false;
  }
  mwFsLoader_SetCloseFileAfterLoad(h->loader, 0);
  // A load of nothing with the file kept open opens it.
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_RegisterFile(h->loader, binder, path) != MW_RESULT_OK ||
      mwFsLoader_LoadRegisteredFile(h->loader, 0, 0, nullptr, 0) != MW_RESULT_OK ||
      mwFsLoader_WaitLoad(h->loader, &status) != MW_RESULT_OK ||
      status != MWFS_LOADER_STATUS_COMPLETE) {
    return false;
  }
  int64_t size = -1;
  if (mwFsLoader_GetFileSize(h->loader, &size) != MW_RESULT_OK || size < 0) return false;
  h->size = size;
  return true;
}

bool OpenForWriting(MwFsStdioObj* h, const char* path, bool append) {
  int64_t existing = 0;
  if (append) {
    // Appending starts at the end of what is there (nothing when missing).
    int64_t size = -1;
    if (mwFsBinder_GetFileSize(nullptr, path, &size) == MW_RESULT_OK && size > 0) existing = size;
  }
  if (mwFsWriter_Create(&h->writer) != MW_RESULT_OK) {
    h->writer = nullptr;
    return false;
  }
  mwFsWriter_SetCloseFileAfterWrite(h->writer, 0);
  mwFsWriter_SetOpenMode(h->writer, append ? MWFS_OPEN_ALWAYS : MWFS_OPEN_CREATE_ALWAYS);
  int32_t status = MWFS_WRITER_STATUS_ERROR;
  if (mwFsWriter_Write(h->writer, path, 0, nullptr, 0) != MW_RESULT_OK ||
      mwFsWriter_WaitWrite(h->writer, &status) != MW_RESULT_OK ||
      status != MWFS_WRITER_STATUS_COMPLETE) {
    return false;
  }
  // The file stays open; later opens would not empty it again.
  mwFsWriter_SetOpenMode(h->writer, MWFS_OPEN_ALWAYS);
  h->size = existing;
  h->position = existing;
  return true;
}

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  return mwFsStdio_CalculateWorkSize(p->config.num_stdio_handles, out);
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsStdio_Initialize(p->config.num_stdio_handles, work, size);
}

int32_t ModuleFinalize() { return mwFsStdio_Finalize(); }

}  // namespace

const MwFsModule MWFS_STDIO_MODULE = {"MwFsStdio",          ModuleWorkSize, ModuleInitialize,
                                      mwFsStdio_DestroyAll, nullptr,        ModuleFinalize};

// ---- Module ----------------------------------------------------------------------------

int32_t mwFsStdio_CalculateWorkSize(int32_t count, int64_t* out_size) {
  if (out_size != nullptr) *out_size = 0;
  if (count < 0 || out_size == nullptr) return Invalid("E2008090131");
  *out_size = mwFs_PoolWorkSize(MWFS_STDIO_HANDLE_SIZE, count);
  return *out_size >= 0 ? MW_RESULT_OK : Invalid("E2008090131");
}

int32_t mwFsStdio_Initialize(int32_t count, void* work, int64_t work_size) {
  if (count < 0 || work == nullptr) return Invalid("E2008090132");
  if (g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2016111827:MwFsStdio is initialized twice.");
    return MW_RESULT_NG;
  }
  g_module = StdioModule{};
  g_module.initialized = true;
  const int64_t need = mwFs_PoolWorkSize(MWFS_STDIO_HANDLE_SIZE, count);
  if (need < 0 || work_size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016111824", MW_RESULT_NG);
    return MW_RESULT_NG;
  }
  if (need > 0) {
    memset(work, 0, static_cast<size_t>(need));
    g_module.pool = mwHnMgr_Create(MWFS_STDIO_HANDLE_SIZE, count, work, static_cast<int32_t>(need));
    if (g_module.pool == nullptr) return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Finalize() {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071745:MwFsStdio is finalized before initialization.");
    return MW_RESULT_NG;
  }
  if (g_module.pool != nullptr) mwHnMgr_Destroy(g_module.pool);
  g_module = StdioModule{};
  return MW_RESULT_OK;
}

void mwFsStdio_DestroyAll() {
  if (g_module.initialized && g_module.pool != nullptr)
    mwHnMgr_ForEach(g_module.pool, nullptr, ReleaseEach);
}

int32_t mwFsStdio_IsInitialized() { return g_module.initialized ? 1 : 0; }

int32_t mwFsStdio_GetUsedCount() {
  return g_module.initialized && g_module.pool != nullptr ? mwHnMgr_GetUsedCount(g_module.pool) : 0;
}

// ---- Handles ----------------------------------------------------------------------------

int32_t mwFsStdio_Open(MwFsBinderHn binder, const char* path, const char* mode, MwFsStdioHn* out) {
  if (out != nullptr) *out = nullptr;
  if (!g_module.initialized || !mwFs_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121420:MwFsStdio is not initialized.");
    return MW_RESULT_NOT_INITIALIZED;
  }
  bool append = false;
  const int32_t kind = mode != nullptr ? ParseMode(mode, &append) : 0;
  if (out == nullptr || path == nullptr || kind == 0) return Invalid("E2024121421");
  int32_t size = -1;
  MwFsStdioObj* h = g_module.pool != nullptr
                        ? static_cast<MwFsStdioObj*>(mwHnMgr_Allocate(g_module.pool, &size))
                        : nullptr;
  if (h == nullptr) {
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2024121422:Can not allocate stdio handle. (Increase num_stdio_handles of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  h->pool = g_module.pool;
  h->mode = kind;
  const bool opened =
      kind == kRead ? OpenForReading(h, binder, path) : OpenForWriting(h, path, append);
  if (!opened) {
    const bool no_handle =
        (kind == kRead && h->loader == nullptr) || (kind == kWrite && h->writer == nullptr);
    Release(h);
    if (no_handle) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2024121423:No loader or writer is left for the stdio handle.");
    } else {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2024121424:Can not open file. (path = %s)",
                         reinterpret_cast<uintptr_t>(path));
    }
    return MW_RESULT_NG;
  }
  *out = h;
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Close(MwFsStdioHn handle) {
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr) return Invalid("E2008090106");
  Release(h);
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Read(MwFsStdioHn handle, void* buffer, int64_t size, int64_t* out_read) {
  if (out_read != nullptr) *out_read = 0;
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr || size < 0 || (size > 0 && buffer == nullptr)) return Invalid("E2024121428");
  if (h->mode != kRead) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121425:The stdio handle is not open for reading.");
    return MW_RESULT_NG;
  }
  int64_t count = h->size - h->position;
  if (count > size) count = size;
  if (count > INT32_MAX) count = INT32_MAX;
  if (count <= 0) return MW_RESULT_OK;
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_LoadRegisteredFile(h->loader, h->position, count, buffer, count) != MW_RESULT_OK ||
      mwFsLoader_WaitLoad(h->loader, &status) != MW_RESULT_OK ||
      status != MWFS_LOADER_STATUS_COMPLETE) {
    return MW_RESULT_NG;
  }
  int64_t loaded = 0;
  mwFsLoader_GetLoadedSize64(h->loader, &loaded);
  h->position += loaded;
  if (out_read != nullptr) *out_read = loaded;
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Write(MwFsStdioHn handle, const void* buffer, int64_t size,
                        int64_t* out_written) {
  if (out_written != nullptr) *out_written = 0;
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr || size < 0 || (size > 0 && buffer == nullptr)) return Invalid("E2024121429");
  if (h->mode != kWrite) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121426:The stdio handle is not open for writing.");
    return MW_RESULT_NG;
  }
  if (size == 0) return MW_RESULT_OK;
  int32_t status = MWFS_WRITER_STATUS_ERROR;
  if (mwFsWriter_WriteAgain(h->writer, h->position, buffer, size) != MW_RESULT_OK ||
      mwFsWriter_WaitWrite(h->writer, &status) != MW_RESULT_OK ||
      status != MWFS_WRITER_STATUS_COMPLETE) {
    return MW_RESULT_NG;
  }
  int64_t written = 0;
  mwFsWriter_GetWrittenSize(h->writer, &written);
  h->position += written;
  if (h->position > h->size) h->size = h->position;
  if (out_written != nullptr) *out_written = written;
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Seek(MwFsStdioHn handle, int64_t offset, int32_t origin) {
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr) return Invalid("E2024121430");
  int64_t base = 0;
  switch (origin) {
    case MWFS_SEEK_SET:
      base = 0;
      break;
    case MWFS_SEEK_CUR:
      base = h->position;
      break;
    case MWFS_SEEK_END:
      base = h->size;
      break;
    default:
      return Invalid("E2024121430");
  }
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    return Invalid("E2024121427");
  h->position = base + offset;
  return MW_RESULT_OK;
}

int32_t mwFsStdio_Tell(MwFsStdioHn handle, int64_t* out_position) {
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr || out_position == nullptr) return Invalid("E2024121431");
  *out_position = h->position;
  return MW_RESULT_OK;
}

int32_t mwFsStdio_GetFileSize(MwFsStdioHn handle, int64_t* out_size) {
  MwFsStdioObj* h = Lookup(handle);
  if (h == nullptr || out_size == nullptr) return Invalid("E2024121432");
  *out_size = h->size;
  return MW_RESULT_OK;
}
