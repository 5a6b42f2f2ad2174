// The BPK analyzer's side of the binder's BPK seam (MWBPK_BINDER_OPS): an
// analyzer made in the binding's work, stepped until mounted, and its
// lookups as file descriptions for the binder.
#include "middleware/mware/fs/mwfs_bpk.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_bpk_internal.h"

using namespace mwfs_bpk_internal;

namespace {

constexpr int64_t ObjectBytes() {
  return static_cast<int64_t>(mwAlignUp(sizeof(MwBpkAnalyzer), 16));
}

MwBpkAnalyzer* Of(void* area) { return static_cast<MwBpkAnalyzer*>(area); }

int32_t OpsWorkSize(int32_t flag) {
  int32_t a = 1;
  int32_t b = 1;
  Alignments(&a, &b);
  const bool allocator = g_user.allocate != nullptr && g_user.free != nullptr;
  const int64_t size = ObjectBytes() + (allocator && flag == 0 ? 0 : BaseNeed(a, b));
  return static_cast<int32_t>(size);
}

int32_t OpsStart(void* area, int64_t area_size, const char* full_path,
                 const MwFsBinderFileInfo* location) {
  if (area == nullptr || area_size < ObjectBytes()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgPoorWork);
    return 0;
  }
  MwBpkAnalyzer* a = Of(area);
  mwBpkAnalyzer_Create(a, static_cast<uint8_t*>(area) + ObjectBytes(), area_size - ObjectBytes());
  return mwBpkAnalyzer_StartMount(a, full_path, location);
}

int32_t OpsStep(void* area) {
  MwBpkAnalyzer* a = Of(area);
  while (mwBpkAnalyzer_Step(a) != 0) {
  }
  return mwBpkAnalyzer_GetState(a);
}

void OpsStop(void* area) { mwBpkAnalyzer_Destroy(Of(area)); }

void Describe(const MwBpkAnalyzer* a, const MwBpkFileInfo& info, MwFsBinderFileDescription* out) {
  memset(out, 0, sizeof *out);
  out->info.file_handle = a->file;
  out->info.path = a->path;
  out->info.offset = info.offset;
  out->info.stored_size = info.stored_size;
  out->info.extracted_size = info.extracted_size;
  out->checksum = info.checksum;
  out->codec = a->header.codec;
}

int32_t OpsFindByPath(void* area, const char* path, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindByPath(Of(area), path, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsFindById(void* area, int32_t file_id, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindById(Of(area), file_id, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsFindByContentNumber(void* area, int32_t number, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindByItocPosition(Of(area), number, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsGetContentsInfo(void* area, int32_t first, int32_t count, void* out_records) {
  const MwBpkAnalyzer* a = Of(area);
  if (!Mounted(a) || out_records == nullptr || first < 0 || count < 0) return MW_RESULT_NG;
  MwBpkContentsRecord* records = static_cast<MwBpkContentsRecord*>(out_records);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t index = int64_t{first} + i;
    MwBpkFileInfo info;
    ClearInfo(&info);
    bool found = false;
    if (index <= INT32_MAX) {
      if (a->toc.table != nullptr) {
        found = TocRow(a, static_cast<int32_t>(index), &info);
      } else if (index <= 0xFFFF) {
        found = mwBpkAnalyzer_FindByItocPosition(a, static_cast<int32_t>(index), &info) != 0;
      }
    }
    if (!found) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgRowBeyond);
      return MW_RESULT_NG;
    }
    MwBpkContentsRecord& r = records[i];
    r.offset = info.offset;
    r.stored_size = static_cast<int32_t>(info.stored_size);
    r.extracted_size = static_cast<int32_t>(info.extracted_size);
    r.id = info.id;
    r.checksum = info.checksum;
    r.index = static_cast<int32_t>(index);
    r.reserved = 0;
  }
  return MW_RESULT_OK;
}

int32_t OpsGetCodec(void* area) { return Mounted(Of(area)) ? Of(area)->header.codec : 0; }

int32_t OpsGetIoError(void* area, int32_t* out_value) {
  *out_value = mwBpkAnalyzer_GetIoError(Of(area));
  return MW_RESULT_OK;
}

void OpsSetHeap(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  mwBpkAnalyzer_RegisterUserAllocator(allocate, free, user);
}

}  // namespace

const MwFsBpkAnalyzerOps MWBPK_BINDER_OPS = {
    OpsWorkSize,
    OpsStart,
    OpsStep,
    OpsStop,
    OpsFindByPath,
    OpsFindById,
    OpsFindByContentNumber,
    OpsGetContentsInfo,
    OpsGetCodec,
    OpsGetIoError,
    mwBpkAnalyzer_SetCrcCheck,
    OpsSetHeap,
};
