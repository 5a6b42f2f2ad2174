// The module table of the file-system library and the default entries.
//
// The native file records, group loaders, standard I/O, writers and
// installers are this library's own modules. Loaders and binders plug in
// through mwFs_SetModule; until they do, their default entries reserve the
// share of the work they are known to need, so the size of the work buffer
// does not change when they arrive with the same layout.
#include <climits>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/fs/mwfs_grouploader.h"
#include "middleware/mware/fs/mwfs_installer.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_module.h"
#include "middleware/mware/fs/mwfs_stdio.h"
#include "middleware/mware/fs/mwfs_writer.h"

int64_t mwFs_PoolWorkSize(int64_t element_size, int64_t count) {
  if (count <= 0) return 0;
  if (element_size <= 0) return -1;
  // Check the pool fits in 31 bits before asking the handle manager.
  const int64_t words = (element_size + 7) / 8;
  if (words > INT32_MAX / 8 || count > INT32_MAX / 8 / words) return -1;
  const int64_t body = 8 * (words * count + (count + 7) / 8);
  if (body > INT32_MAX - static_cast<int64_t>(MW_HNMGR_WORK_OVERHEAD)) return -1;
  return mwHnMgr_CalculateWorkSize(static_cast<int32_t>(element_size), static_cast<int32_t>(count));
}

namespace {

int64_t RoundUp8(int64_t v) { return (v + 7) & ~int64_t{7}; }

// Sums pool sizes; -1 when one of them does not fit.
int64_t SumPools(int64_t a, int64_t b) { return a < 0 || b < 0 ? -1 : a + b; }

int32_t Refused(int64_t size, int64_t* out) {
  if (size < 0) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = size;
  return MW_RESULT_OK;
}

// ---- Native file records (this library) ----

int32_t FilesWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  return Refused(mwFsIo_CalculateWorkSize(p->config.max_files), out);
}

int32_t FilesInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsIo_Initialize(p->config.max_files, work, size);
}

int32_t FilesFinalize() { return mwFsIo_Finalize(); }

// ---- Reserved shares of modules linked separately ----
//
// Element sizes of the handles these modules keep in their pools.
constexpr int64_t kLoaderFixedBytes = 352;  // loader handle without its path buffer
constexpr int64_t kBinderNodeBytes = 72;    // binder node without its path buffer
constexpr int64_t kBinderModuleBytes = 96;

int32_t LoadersWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  const int64_t element = kLoaderFixedBytes + RoundUp8(p->path_length);
  return Refused(SumPools(mwFs_PoolWorkSize(element, p->config.num_loaders),
                          mwFs_PoolWorkSize(element, p->num_internal_loaders)),
                 out);
}

int32_t BindersWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  const int64_t n = int64_t{p->config.max_binds} + p->config.num_binders;
  const int64_t size = n == 0 ? 0 : n * (p->path_length + kBinderNodeBytes) + kBinderModuleBytes;
  return Refused(size > INT32_MAX ? -1 : size, out);
}

const MwFsModule kFiles = {"MwFsIo", FilesWorkSize, FilesInitialize,
                           nullptr,  nullptr,       FilesFinalize};
const MwFsModule kLoaders = {"MwFsLoader", LoadersWorkSize, nullptr, nullptr, nullptr, nullptr};
const MwFsModule kBinders = {"MwFsBinder", BindersWorkSize, nullptr, nullptr, nullptr, nullptr};

// The group loaders, standard I/O, writers and installers are the library's
// own modules; loaders and binders plug themselves in.
const MwFsModule* const kDefaults[MWFS_MODULE_COUNT] = {
    &kFiles,
    &kLoaders,
    &MWFS_GROUP_LOADER_MODULE,
    &kBinders,
    &MWFS_STDIO_MODULE,
    &MWFS_WRITER_MODULE,
    &MWFS_INSTALLER_MODULE,
};

const MwFsModule* g_modules[MWFS_MODULE_COUNT] = {};

}  // namespace

int32_t mwFs_SetModule(int32_t id, const MwFsModule* module) {
  if (id < 0 || id >= MWFS_MODULE_COUNT || (module != nullptr && module->work_size == nullptr)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024120110", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (mwFs_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2024120111:Can not change a module while the library is initialized.");
    return MW_RESULT_NG;
  }
  g_modules[id] = module;
  return MW_RESULT_OK;
}

const MwFsModule* mwFs_GetModule(int32_t id) {
  if (id < 0 || id >= MWFS_MODULE_COUNT) return nullptr;
  return g_modules[id] != nullptr ? g_modules[id] : kDefaults[id];
}
