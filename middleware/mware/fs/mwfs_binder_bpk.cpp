// BPK bindings of the binder, served by the plugged-in BPK analyzer
// (mwfs_bpk.h): binding, the analysis step, lookups in a mounted BPK and its
// contents records.
#include "middleware/mware/fs/mwfs_binder.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_binder_internal.h"
#include "middleware/mware/fs/mwfs_path.h"

using namespace mwfs_binder_internal;

namespace {

// "*" followed by nine digits: a content number.
bool ContentNumber(const char* path, int32_t* out) {
  if (path[0] != '*' || strlen(path) != 10) return false;
  int32_t n = 0;
  for (int i = 1; i < 10; ++i) {
    if (path[i] < '0' || path[i] > '9') return false;
    n = n * 10 + (path[i] - '0');
  }
  *out = n;
  return true;
}

}  // namespace

namespace mwfs_binder_internal {

void BpkBindingRelease(MwFsBinderObj* node) {
  if (g_bpk != nullptr && node->area != nullptr) g_bpk->stop(node->area);
}

void BpkStep(MwFsBinderObj* node) {
  if (g_bpk == nullptr) {
    SetStatus(node, MWFS_BIND_STATUS_ERROR);
    return;
  }
  const int32_t state = g_bpk->step(node->area);
  if (state == MWFS_BPK_MOUNTED) {
    SetStatus(node, MWFS_BIND_STATUS_COMPLETE);
  } else if (state == MWFS_BPK_FAILED) {
    SetStatus(node, MWFS_BIND_STATUS_ERROR);
  }
}

bool BpkFind(MwFsBinderObj* node, const char* path, int32_t file_id,
             MwFsBinderFileDescription* out) {
  if (g_bpk == nullptr || node->kind != kKindBpk || Status(node) != MWFS_BIND_STATUS_COMPLETE)
    return false;
  MwFsBinderFileDescription d{};
  int32_t number = 0;
  int32_t hit = 0;
  if (path == nullptr) {
    hit = g_bpk->find_by_id(node->area, file_id, &d);
  } else if (ContentNumber(path, &number)) {
    hit = g_bpk->find_by_content_number(node->area, number, &d);
  } else {
    hit = g_bpk->find_by_path(node->area, path, &d);
  }
  if (hit == 0) return false;
  d.info.bind_id = node->bind_id;
  d.codec = g_bpk->get_codec(node->area);
  *out = d;
  return true;
}

}  // namespace mwfs_binder_internal

int32_t MwFsBinder_GetWorkSizeBindBpk(int32_t* out_size, int32_t flag) {
  if (out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008082902", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = 0;
  if (g_bpk == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121310", MW_RESULT_NOT_IMPLEMENTED);
    return MW_RESULT_NOT_IMPLEMENTED;
  }
  const int32_t size = g_bpk->work_size(flag);
  *out_size = static_cast<int32_t>(
      RoundUp(static_cast<size_t>(size > MWFS_BPK_MIN_WORK_SIZE ? size : MWFS_BPK_MIN_WORK_SIZE),
              8) +
      kAreaAlignment);
  return MW_RESULT_OK;
}

int32_t mwFsBinder_BindBpk(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                           int32_t work_size, uint32_t* out_id) {
  if (out_id != nullptr) *out_id = 0;
  if (!g_bm.initialized) return NotInitialized();
  if (path == nullptr || out_id == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071620", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (g_bpk == nullptr) {
    // The BPK analyzer is not part of this build.
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121310", MW_RESULT_NOT_IMPLEMENTED);
    return MW_RESULT_NOT_IMPLEMENTED;
  }
  void* block = nullptr;
  if (work != nullptr) {
    if (work_size < MWFS_BPK_MIN_WORK_SIZE) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2008071621:The designate work size is too small.  To inquire about tha "
                   "minimum size, use "
                   "MwFsBinder_GetWorkSizeBindBpk function.");
      return MW_RESULT_INVALID_PARAMETER;
    }
  } else {
    int32_t size = 0;
    MwFsBinder_GetWorkSizeBindBpk(&size, 0);
    block = mwAllocator_IsSet(&g_bm.heap) ? HeapAllocate(size) : nullptr;
    if (block == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009072321:Cannot allocate memory.");
      return MW_RESULT_NO_MEMORY;
    }
    work = block;
    work_size = size;
  }
  memset(work, 0, static_cast<size_t>(work_size));
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node = AllocateBinding(binder, kKindBpk, MWFS_BIND_TYPE_BPK);
  if (node == nullptr) {
    HeapFree(block);
    return MW_RESULT_NG;
  }
  node->heap_work = block;
  uint8_t* const area = static_cast<uint8_t*>(mwAlignPtr(work, kAreaAlignment));
  node->area = area;
  node->area_size = static_cast<uint8_t*>(work) + work_size - area;
  // Where the BPK is: inside a binding of the source binder, or a file.
  MwFsBinderFileDescription found{};
  int32_t hit = 0;
  if (source != nullptr) Search(source, path, -1, &found, &hit);
  const MwFsBinderFileInfo* location = nullptr;
  const char* full_path = path;
  if (hit != 0) {
    location = found.alternate.path != nullptr ? &found.alternate : &found.info;
    node->source_id = found.info.bind_id;
    if (location->path != nullptr) full_path = location->path;
  }
  bool started = mwFsPath_Copy(node->path, static_cast<size_t>(g_bm.path_length), full_path) != 0;
  if (!started) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
  } else {
    started = g_bpk->start(area, node->area_size, node->path, location) == 1;
  }
  if (!started) {
    node->release = nullptr;
    ReleaseNode(node);  // returns the heap block
    --g_bm.bindings;
    return MW_RESULT_NG;
  }
  *out_id = node->bind_id;
  return MW_RESULT_OK;
}

int32_t mwFsBinder_GetContentsFileInfoByIndex(uint32_t bind_id, int32_t first, int32_t count,
                                              void* out_records) {
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015051822", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (node->kind != kKindBpk || g_bpk == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015051802:No Bpk Binder.");
    return MW_RESULT_NG;
  }
  return g_bpk->get_contents_info(node->area, first, count, out_records);
}

int32_t mwFsBinder_GetBpkCodec(uint32_t bind_id) {
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr || node->kind != kKindBpk || g_bpk == nullptr) return 0;
  return g_bpk->get_codec(node->area);
}

int32_t mwFsBinder_GetIoError(uint32_t bind_id, int32_t* out_value) {
  if (out_value == nullptr || bind_id == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012122701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_value = -1;
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr || node->kind != kKindBpk || g_bpk == nullptr) return MW_RESULT_NG;
  return g_bpk->get_io_error(node->area, out_value);
}
