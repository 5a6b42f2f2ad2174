#include "middleware/mware/base/mw_allocator.h"

#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"

void* mwAllocator_Allocate(MwAllocator* allocator, int64_t size) {
  if (allocator == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100105", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (size < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010052660:Invalid allocation size.");
    return nullptr;
  }
  if (allocator->allocate == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009081901:Memory allocator is not registered.");
    return nullptr;
  }
  void* block = allocator->allocate(allocator->allocate_user, static_cast<size_t>(size));
  if (block != nullptr) mwAtomic_FetchAdd(&allocator->live, 1);
  return block;
}

void mwAllocator_Free(MwAllocator* allocator, void* block) {
  if (allocator == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100106", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (allocator->free == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009081902:Memory allocator is not registered.");
    return;
  }
  if (block == nullptr) return;
  allocator->free(allocator->free_user, block);
  mwAtomic_FetchSub(&allocator->live, 1);
}

int32_t mwAllocator_SetAllocate(MwAllocator* allocator, MwAllocFunc function, void* user) {
  if (allocator == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (mwAtomic_Load(&allocator->live) > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009072402:Can not change allocator. Allocated memory is still active.");
    return MW_RESULT_NG;
  }
  allocator->allocate = function;
  allocator->allocate_user = user;
  return MW_RESULT_OK;
}

int32_t mwAllocator_SetFree(MwAllocator* allocator, MwFreeFunc function, void* user) {
  if (allocator == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (mwAtomic_Load(&allocator->live) > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009072404:Can not change allocator. Allocated memory is still active.");
    return MW_RESULT_NG;
  }
  allocator->free = function;
  allocator->free_user = user;
  return MW_RESULT_OK;
}

int32_t mwAllocator_IsSet(const MwAllocator* allocator) {
  return allocator != nullptr && allocator->allocate != nullptr && allocator->free != nullptr ? 1
                                                                                              : 0;
}

void mwAllocator_Clear(MwAllocator* allocator) {
  if (allocator != nullptr) memset(allocator, 0, sizeof(MwAllocator));
}

int32_t mwAllocator_GetLiveCount(const MwAllocator* allocator) {
  return allocator != nullptr ? mwAtomic_Load(&allocator->live) : 0;
}
