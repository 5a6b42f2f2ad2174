#include "middleware/mware/base/mw_cs.h"

#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"

namespace {

uint32_t LoadOwner(const MwCs* cs) { return __atomic_load_n(&cs->owner, __ATOMIC_RELAXED); }
void StoreOwner(MwCs* cs, uint32_t owner) { __atomic_store_n(&cs->owner, owner, __ATOMIC_RELAXED); }
int32_t LoadCount(const MwCs* cs) { return __atomic_load_n(&cs->count, __ATOMIC_RELAXED); }
void StoreCount(MwCs* cs, int32_t count) { __atomic_store_n(&cs->count, count, __ATOMIC_RELAXED); }

}  // namespace

MwCs* mwCs_Create(void* memory, size_t size) {
  mwBase_RecordVersion(MW_CS_VERSION_BANNER);
  if (memory == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100101", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  memset(memory, 0, size);
  MwCs* cs = static_cast<MwCs*>(mwAlignPtr(memory, 8));
  if (reinterpret_cast<uint8_t*>(cs) + sizeof(MwCs) > static_cast<uint8_t*>(memory) + size) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100102", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
  ok = ok && pthread_mutex_init(&cs->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!ok) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2006081802:InitializeCriticalSection function has failed.");
    memset(cs, 0, sizeof(MwCs));
    return nullptr;
  }
  cs->owner = 0;
  cs->count = 0;
  return cs;
}

void mwCs_Destroy(MwCs* cs) {
  if (cs == nullptr) return;
  int32_t count = LoadCount(cs);
  if (count > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010062902:Critical section object will be deleted while some process is still "
                 "in the section.");
    // The owner may release its own entries before the lock is deleted.
    if (LoadOwner(cs) == mwThread_GetCurrentThreadId()) {
      StoreOwner(cs, 0);
      StoreCount(cs, 0);
      for (int32_t i = 0; i < count; ++i) pthread_mutex_unlock(&cs->mutex);
    }
  }
  if (pthread_mutex_destroy(&cs->mutex) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2006081803:DeleteCriticalSection function has failed.");
    return;  // still held by another thread: leave the record as it is
  }
  memset(cs, 0, sizeof(MwCs));
}

int32_t mwCs_Enter(MwCs* cs) {
  if (cs == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008070304", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (pthread_mutex_lock(&cs->mutex) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2006081804:EnterCriticalSection function has failed.");
    return MW_RESULT_NG;
  }
  int32_t count = LoadCount(cs) + 1;
  StoreCount(cs, count);
  if (count == 1) StoreOwner(cs, mwThread_GetCurrentThreadId());
  return MW_RESULT_OK;
}

int32_t mwCs_Leave(MwCs* cs) {
  if (cs == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008070305", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const uint32_t self = mwThread_GetCurrentThreadId();
  const uint32_t owner = LoadOwner(cs);
  if (owner != 0 && owner != self) {
    // Only the owner may leave; the system refuses the unlock.
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2006081805:LeaveCriticalSection function has failed.");
    return MW_RESULT_NG;
  }
  if (owner == 0 || LoadCount(cs) <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010062901:Mismatch of the number of entering and leaving to critical section.");
    return MW_RESULT_NG;
  }
  int32_t count = LoadCount(cs) - 1;
  StoreCount(cs, count);
  if (count == 0) StoreOwner(cs, 0);
  if (pthread_mutex_unlock(&cs->mutex) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2006081805:LeaveCriticalSection function has failed.");
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}
