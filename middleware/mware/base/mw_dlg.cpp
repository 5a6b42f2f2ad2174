#include "middleware/mware/base/mw_dlg.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_mpvsys.h"

const char* const DLG_VERSION_BANNER = "\nMW DLG/PCx86 Ver.1.22 Build:Feb 22 2019 16:14:10\n";

namespace {

constexpr int32_t kLastId = 2147483646;

std::atomic<int32_t> g_dlg_users{0};

// Serialises creation and destruction of all workers.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

bool Check(DlgWorker* worker) {
  if (worker == nullptr) {
    mwMpv_CallErrorTextFunc("NULL pointer is passed.");
    return false;
  }
  if (mwAtomic_Load(&worker->valid) != 1) {
    mwMpv_CallErrorTextFunc("Invalid handle is passed.");
    return false;
  }
  return true;
}

void WorkerMain(void* argument) {
  auto* worker = static_cast<DlgWorker*>(argument);
  for (;;) {
    mwEvent_Wait(worker->wake);  // waits, then resets
    if (mwAtomic_Load(&worker->quit) != 0) break;
    MwCsLock lock(worker->lock);
    if (mwAtomic_Load(&worker->pending) != 0) {
      worker->function(worker->user);
      mwAtomic_Store(&worker->pending, 0);
    }
  }
}

void Execute(DlgWorker* worker, int32_t id) {
  int32_t latest = 0;
  {
    MwCsLock lock(worker->lock);
    latest = worker->counter;
  }
  if (id != latest || mwAtomic_Load(&worker->pending) == 0) return;
  mwEvent_Signal(worker->wake);
  if (mwAtomic_Load(&worker->pending) == 0) return;
  // Either the worker holds the lock and runs it (we wait here), or we run it.
  MwCsLock lock(worker->lock);
  if (mwAtomic_Load(&worker->pending) != 0 && worker->counter == id) {
    worker->function(worker->user);
    mwAtomic_Store(&worker->pending, 0);
  }
}

}  // namespace

void DLG_Initialize() {
  if (g_dlg_users.fetch_add(1) == 0) mwBase_RecordVersion(DLG_VERSION_BANNER);
}

void DLG_Finalize() {
  int32_t users = g_dlg_users.load();
  while (users > 0 && !g_dlg_users.compare_exchange_weak(users, users - 1)) {
  }
}

DlgWorker* DLG_Create(void* work, size_t size) {
  if (work == nullptr) {
    mwMpv_CallErrorTextFunc("NULL pointer is passed.");
    return nullptr;
  }
  if (size < DLG_WORK_SIZE) {
    mwMpv_CallErrorTextFunc("Work area size is too short.");
    return nullptr;
  }
  std::lock_guard<std::mutex> library(LibraryLock());
  auto* worker = static_cast<DlgWorker*>(mwAlignPtr(work, 8));
  memset(worker, 0, sizeof(DlgWorker));
  worker->wake = mwEvent_Create(worker->wake_work, sizeof worker->wake_work);
  if (worker->wake == nullptr) {
    mwMpv_CallErrorTextFunc("E2004112601 : Can not create wait event.");
    return nullptr;
  }
  worker->lock = mwCs_Create(worker->lock_work, sizeof worker->lock_work);
  if (worker->lock == nullptr) {
    mwMpv_CallErrorTextFunc("E2004112602 : Can not create critical section.");
    mwEvent_Destroy(worker->wake);
    return nullptr;
  }
  worker->thread = mwThread_Create(worker->thread_work, sizeof worker->thread_work, WorkerMain,
                                   worker, "DLG", nullptr);
  if (worker->thread == nullptr) {
    mwMpv_CallErrorTextFunc("E2004112603 : Can not create thread.");
    mwCs_Destroy(worker->lock);
    mwEvent_Destroy(worker->wake);
    return nullptr;
  }
  mwAtomic_Store(&worker->valid, 1);
  return worker;
}

void DLG_Destroy(DlgWorker* worker) {
  if (!Check(worker)) return;
  std::lock_guard<std::mutex> library(LibraryLock());
  int32_t latest = 0;
  {
    MwCsLock lock(worker->lock);
    latest = worker->counter;
  }
  Execute(worker, latest);
  mwAtomic_Store(&worker->quit, 1);
  mwEvent_Signal(worker->wake);
  mwThread_Destroy(worker->thread);  // joins
  mwCs_Destroy(worker->lock);
  mwEvent_Destroy(worker->wake);
  mwAtomic_Store(&worker->valid, 0);
  memset(worker, 0, sizeof(DlgWorker));
}

int32_t DLG_Request(DlgWorker* worker, DlgFunction function, void* user) {
  if (!Check(worker)) return -1;
  int32_t id = 0;
  {
    MwCsLock lock(worker->lock);
    if (mwAtomic_Load(&worker->pending) != 0) return -1;
    worker->counter = worker->counter >= kLastId ? 1 : worker->counter + 1;
    worker->function = function;
    worker->user = user;
    id = worker->counter;
    mwAtomic_Store(&worker->pending, 1);
  }
  mwEvent_Signal(worker->wake);
  return id;
}

void DLG_Execute(DlgWorker* worker, int32_t id) {
  if (!Check(worker)) return;
  Execute(worker, id);
}

int32_t DLG_IsPending(DlgWorker* worker) {
  if (!Check(worker)) return -1;
  const int32_t pending = mwAtomic_Load(&worker->pending);
  if (pending != 0) mwEvent_Signal(worker->wake);
  return pending;
}

int32_t DLG_GetPriority(DlgWorker* worker) {
  if (!Check(worker)) return 0;
  return mwThread_GetPriority(worker->thread);
}

void DLG_SetPriority(DlgWorker* worker, int32_t priority) {
  if (!Check(worker)) return;
  std::lock_guard<std::mutex> library(LibraryLock());
  mwThread_SetPriority(worker->thread, priority);
}

void DLG_SetAffinity(DlgWorker* worker, uint64_t mask) {
  if (!Check(worker)) return;
  std::lock_guard<std::mutex> library(LibraryLock());
  mwThread_SetAffinityMask(worker->thread, mask);
}
