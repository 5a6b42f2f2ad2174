#include "middleware/mware/base/mw_hnmgr.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"

namespace {

// Sizes of one pool, in 64-bit arithmetic so that no count can wrap.
struct PoolSizes {
  uint64_t element_size;
  uint64_t elements_bytes;
  uint64_t flags_bytes;
  uint64_t total;
};

bool ComputeSizes(int32_t element_size, int32_t count, PoolSizes* out) {
  if (element_size < 0 || count < 0) return false;
  out->element_size = mwAlignUp(static_cast<uint64_t>(element_size), 8);
  out->elements_bytes = out->element_size * static_cast<uint64_t>(count);
  out->flags_bytes = mwAlignUp(static_cast<uint64_t>(count), 8);
  out->total = out->elements_bytes + out->flags_bytes + MW_HNMGR_WORK_OVERHEAD;
  return out->total <= static_cast<uint64_t>(INT32_MAX) && out->element_size <= UINT32_MAX;
}

// Index of element in pool, or -1 when it is not the start of one of its
// elements.
int64_t IndexOf(const MwHnMgr* pool, const void* element) {
  if (pool == nullptr || element == nullptr || pool->element_size == 0) return -1;
  const uintptr_t base = reinterpret_cast<uintptr_t>(pool->elements);
  const uintptr_t p = reinterpret_cast<uintptr_t>(element);
  if (p < base) return -1;
  const uintptr_t offset = p - base;
  if (offset % pool->element_size != 0) return -1;
  const uint64_t index = offset / pool->element_size;
  if (index >= pool->count) return -1;
  return static_cast<int64_t>(index);
}

}  // namespace

int32_t mwHnMgr_CalculateWorkSize(int32_t element_size, int32_t count) {
  PoolSizes sizes;
  if (!ComputeSizes(element_size, count, &sizes)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100120", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<int32_t>(sizes.total);
}

MwHnMgr* mwHnMgr_Create(int32_t element_size, int32_t count, void* work, int32_t work_size) {
  mwBase_RecordVersion(MW_HNMGR_VERSION_BANNER);
  PoolSizes sizes;
  if (work == nullptr || work_size < 0 || !ComputeSizes(element_size, count, &sizes)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100121", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (static_cast<uint64_t>(work_size) < sizes.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100122", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  memset(work, 0, static_cast<size_t>(work_size));
  MwHnMgr* pool = static_cast<MwHnMgr*>(mwAlignPtr(work, 8));
  uint8_t* cs_area = reinterpret_cast<uint8_t*>(pool) + mwAlignUp(sizeof(MwHnMgr), 8);
  pool->element_size = static_cast<uint32_t>(sizes.element_size);
  pool->count = static_cast<uint32_t>(count);
  pool->used = 0;
  pool->peak = 0;
  pool->elements = cs_area + MW_CS_WORK_SIZE;
  pool->flags = pool->elements + sizes.elements_bytes;
  pool->cs = mwCs_Create(cs_area, MW_CS_WORK_SIZE);  // null: an unlocked pool
  return pool;
}

void mwHnMgr_Destroy(MwHnMgr* pool) {
  if (pool == nullptr) return;
  if (pool->used > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008071801:Handle manager is destroyed though some handles are still used.");
  }
  if (pool->cs != nullptr) {
    mwCs_Destroy(pool->cs);
    pool->cs = nullptr;
  }
}

void* mwHnMgr_Allocate(MwHnMgr* pool, int32_t* out_size) {
  if (out_size != nullptr) *out_size = -1;
  if (pool == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100123", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwCsLock lock(pool->cs);
  for (uint32_t i = 0; i < pool->count; ++i) {
    if (pool->flags[i] != 0) continue;
    pool->flags[i] = 1;
    uint8_t* element = pool->elements + static_cast<size_t>(i) * pool->element_size;
    memset(element, 0, pool->element_size);
    ++pool->used;
    if (pool->used > pool->peak) pool->peak = pool->used;
    if (out_size != nullptr) *out_size = static_cast<int32_t>(pool->element_size);
    return element;
  }
  return nullptr;
}

int32_t mwHnMgr_Free(MwHnMgr* pool, void* element) {
  if (pool == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100124", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const int64_t index = IndexOf(pool, element);
  if (index < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100125", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwCsLock lock(pool->cs);
  if (pool->flags[index] == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008081920:Handle has been freed twice.");
    return MW_RESULT_NG;
  }
  pool->flags[index] = 0;
  --pool->used;
  return MW_RESULT_OK;
}

void* mwHnMgr_GetByIndex(MwHnMgr* pool, int32_t index) {
  if (pool == nullptr || index < 0 || static_cast<uint32_t>(index) >= pool->count) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091141", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (pool->flags[index] == 0) return nullptr;
  return pool->elements + static_cast<size_t>(index) * pool->element_size;
}

int32_t mwHnMgr_GetIndex(const MwHnMgr* pool, const void* element) {
  return static_cast<int32_t>(IndexOf(pool, element));
}

void mwHnMgr_ForEach(MwHnMgr* pool, void* value, void (*function)(void* value, void* element)) {
  if (pool == nullptr || function == nullptr) return;
  for (uint32_t i = 0; i < pool->count; ++i) {
    if (pool->flags[i] != 0)
      function(value, pool->elements + static_cast<size_t>(i) * pool->element_size);
  }
}

int32_t mwHnMgr_GetCount(const MwHnMgr* pool) {
  return pool != nullptr ? static_cast<int32_t>(pool->count) : 0;
}

int32_t mwHnMgr_GetUsedCount(const MwHnMgr* pool) {
  return pool != nullptr ? static_cast<int32_t>(pool->used) : 0;
}

int32_t mwHnMgr_GetPeakCount(const MwHnMgr* pool) {
  return pool != nullptr ? static_cast<int32_t>(pool->peak) : 0;
}
