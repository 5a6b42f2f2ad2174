// Lookups through a binder: by path, by the file ID a path carries, or by
// file ID, depth-first through everything bound into the binder; and file
// sizes, bound or on disk.
#include "middleware/mware/fs/mwfs_binder.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_binder_internal.h"
#include "middleware/mware/fs/mwfs_path.h"

using namespace mwfs_binder_internal;

namespace {

// "ID=" followed by 1 to 10 digits up to the end (no leading zero unless the
// number is 0, at most 2147483647) names a file ID.
bool PathId(const char* path, int32_t* out) {
  const char* at = nullptr;
  for (const char* p = strstr(path, "ID="); p != nullptr; p = strstr(p + 1, "ID=")) at = p;
  if (at == nullptr) return false;
  const char* digits = at + 3;
  const size_t n = strlen(digits);
  if (n == 0 || n > 10 || (n > 1 && digits[0] == '0')) return false;
  int64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    value = value * 10 + (digits[i] - '0');
  }
  if (value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool Usable(const MwFsBinderObj* node) {
  return !node->pending && Status(node) != MWFS_BIND_STATUS_UNBINDING;
}

// Tries node, then everything bound into it, depth-first in binding order.
// Under the tree lock.
bool SearchTree(MwFsBinderObj* node, const char* path, int32_t hash, int32_t file_id,
                MwFsBinderFileDescription* out) {
  if (Usable(node)) {
    if (node->kind == kKindFiles && path != nullptr && FilesFind(node, path, hash, out))
      return true;
    if (node->kind == kKindBpk && BpkFind(node, path, file_id, out)) return true;
  }
  for (MwFsBinderObj* c = node->child; c != nullptr; c = c->next) {
    if (SearchTree(c, path, hash, file_id, out)) return true;
  }
  return false;
}

}  // namespace

namespace mwfs_binder_internal {

// The search behind every lookup: by path (or by the ID a path carries), or
// by file ID when path is null.
int32_t Search(MwFsBinderHn binder, const char* path, int32_t file_id,
               MwFsBinderFileDescription* out, int32_t* out_found) {
  *out_found = 0;
  memset(out, 0, sizeof *out);
  if (!g_bm.initialized) return NotInitialized();
  if (binder == nullptr) return MW_RESULT_OK;
  MwCsLock lock(g_bm.tree_cs);
  MwFsBinderObj* node = NodeInUse(binder);
  if (node == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012120503:Binder handle is invalid.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t id = file_id;
  if (path != nullptr && PathId(path, &id)) path = nullptr;
  const int32_t hash = path != nullptr ? mwFsPath_Hash(path) : 0;
  if (SearchTree(node, path, hash, id, out)) *out_found = 1;
  return MW_RESULT_OK;
}

}  // namespace mwfs_binder_internal

int32_t mwFsBinder_FindFileDescription(MwFsBinderHn binder, const char* path,
                                       MwFsBinderFileDescription* out, int32_t* out_found) {
  if (out_found != nullptr) *out_found = 0;
  if (path == nullptr || out == nullptr || out_found == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009022410", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return Search(binder, path, -1, out, out_found);
}

int32_t mwFsBinder_FindFileDescriptionById(MwFsBinderHn binder, int32_t file_id,
                                           MwFsBinderFileDescription* out, int32_t* out_found) {
  if (out_found != nullptr) *out_found = 0;
  if (out == nullptr || out_found == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009022410", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (file_id < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014012701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  return Search(binder, nullptr, file_id, out, out_found);
}

int32_t mwFsBinder_Find(MwFsBinderHn binder, const char* path, MwFsBinderFileInfo* out_info,
                        int32_t* out_found) {
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  const int32_t result = mwFsBinder_FindFileDescription(binder, path, &d, &found);
  if (d.info.file_handle == mwFsBinder_GetOpenByPathMarker()) d.info.file_handle = nullptr;
  if (out_info != nullptr) *out_info = d.info;
  if (out_found != nullptr) *out_found = found;
  return result;
}

int32_t mwFsBinder_FindById(MwFsBinderHn binder, int32_t file_id, MwFsBinderFileInfo* out_info,
                            int32_t* out_found) {
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  const int32_t result = mwFsBinder_FindFileDescriptionById(binder, file_id, &d, &found);
  if (d.info.file_handle == mwFsBinder_GetOpenByPathMarker()) d.info.file_handle = nullptr;
  if (out_info != nullptr) *out_info = d.info;
  if (out_found != nullptr) *out_found = found;
  return result;
}

int32_t mwFsBinder_GetFileSize(MwFsBinderHn binder, const char* path, int64_t* out_size) {
  if (out_size != nullptr) *out_size = -1;
  if (out_size == nullptr || path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008073181", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  if (binder != nullptr) Search(binder, path, -1, &d, &found);
  if (found != 0) {
    *out_size = d.info.extracted_size;
    return MW_RESULT_OK;
  }
  // Not bound: measure the file on disk (open and keep, ask, close).
  MwFsLoaderHn loader = nullptr;
  if (mwFsLoader_CreateForBinder(&loader) != MW_RESULT_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092001", MW_RESULT_NG);
    return MW_RESULT_NG;
  }
  mwFsLoader_SetCloseFileAfterLoad(loader, 0);
  int32_t result = MW_RESULT_NG;
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_Load(loader, nullptr, path, 0, 0, nullptr, 0) != MW_RESULT_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092101", MW_RESULT_NG);
  } else if (mwFsLoader_WaitLoad(loader, &status) != MW_RESULT_OK ||
             status != MWFS_LOADER_STATUS_COMPLETE) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092102", MW_RESULT_NG);
  } else {
    int64_t size = -1;
    if (mwFsLoader_GetFileSize(loader, &size) == MW_RESULT_OK) {
      *out_size = size;
      result = MW_RESULT_OK;
    }
    mwFsLoader_SetCloseFileAfterLoad(loader, 1);
    mwFsLoader_LoadRegisteredFile(loader, 0, 0, nullptr, 0);
  }
  mwFsLoader_Destroy(loader);
  return result;
}
