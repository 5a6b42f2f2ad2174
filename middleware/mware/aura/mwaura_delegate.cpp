#include "middleware/mware/aura/mwaura_delegate.h"

#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_server.h"

namespace {

// Bound of one wait turn: a missed wake-up costs at most this long, and every
// wait checks its condition again after it.
constexpr uint32_t kDelegateWaitTurnMs = 100;

void DelegateThreadMain(void* value) {
  MwAuraDelegate* d = static_cast<MwAuraDelegate*>(value);
  __atomic_store_n(&d->thread_id, mwThread_GetCurrentThreadId(), __ATOMIC_SEQ_CST);
  mwAtomic_Store(&d->started, 1);
  mwEvent_Signal(d->done);
  // The event keeps a signal given before the wait, so a request or a stop
  // posted at any time is seen after the next wait at the latest. A request
  // posted before the stop still runs, so no requester waits for nothing.
  for (;;) {
    {
      MwCsLock lock(d->request_lock);
      if (mwAtomic_Load(&d->pending) != 0) {
        d->function(d->argument);
        mwAtomic_Store(&d->pending, 0);
        mwEvent_Signal(d->done);
      }
    }
    if (mwAtomic_Load(&d->stop) != 0) break;
    mwEvent_WaitTimeout(d->event, kDelegateWaitTurnMs);
  }
  mwAtomic_Store(&d->finished, 1);
}

void ReleaseParts(MwAuraDelegate* d) {
  mwEvent_Destroy(d->done);
  mwEvent_Destroy(d->event);
  mwCs_Destroy(d->request_lock);
  mwCs_Destroy(d->requester_lock);
}

}  // namespace

MwAuraDelegate* mwAuraDelegate_Create(void* work, size_t size, const char* name,
                                      const MwThreadSettings* settings) {
  if (work == nullptr) return nullptr;
  memset(work, 0, size);
  MwAuraDelegate* d = static_cast<MwAuraDelegate*>(mwAlignPtr(work, 8));
  if (reinterpret_cast<uint8_t*>(d) + sizeof(MwAuraDelegate) > static_cast<uint8_t*>(work) + size)
    return nullptr;
  d->requester_lock = mwCs_Create(d->requester_lock_memory, sizeof d->requester_lock_memory);
  d->request_lock = mwCs_Create(d->request_lock_memory, sizeof d->request_lock_memory);
  d->event = mwEvent_Create(d->event_memory, sizeof d->event_memory);
  d->done = mwEvent_Create(d->done_memory, sizeof d->done_memory);
  if (d->requester_lock != nullptr && d->request_lock != nullptr && d->event != nullptr &&
      d->done != nullptr) {
    d->thread = mwThread_Create(&d->thread_record, sizeof d->thread_record, DelegateThreadMain, d,
                                name, settings);
  }
  // The thread runs once mwThread_Create returns; its id is known once it
  // has set started.
  if (d->thread != nullptr) {
    while (mwAtomic_Load(&d->started) == 0) mwEvent_WaitTimeout(d->done, kDelegateWaitTurnMs);
  }
  if (d->thread == nullptr) {
    ReleaseParts(d);
    memset(d, 0, sizeof(MwAuraDelegate));
    return nullptr;
  }
  return d;
}

void mwAuraDelegate_Destroy(MwAuraDelegate* delegate) {
  if (delegate == nullptr || delegate->thread == nullptr) return;
  mwAtomic_Store(&delegate->stop, 1);
  mwEvent_Signal(delegate->event);
  mwThread_Destroy(delegate->thread);  // joins
  ReleaseParts(delegate);
  memset(delegate, 0, sizeof(MwAuraDelegate));
}

int32_t mwAuraDelegate_Request(MwAuraDelegate* delegate, MwAuraDelegateFunc function,
                               void* argument) {
  if (delegate == nullptr || function == nullptr) return -1;
  MwCsLock requester(delegate->requester_lock);
  if (mwAtomic_Load(&delegate->pending) != 0) {
    mwEvent_Signal(delegate->event);
    return -1;
  }
  int32_t token;
  {
    MwCsLock lock(delegate->request_lock);
    delegate->function = function;
    delegate->argument = argument;
    token = mwAtomic_Load(&delegate->token);
    token = token >= MW_AURA_DELEGATE_MAX_TOKEN ? 1 : token + 1;
    mwAtomic_Store(&delegate->token, token);
    mwAtomic_Store(&delegate->pending, 1);
  }
  mwEvent_Signal(delegate->event);
  return token;
}

int32_t mwAuraDelegate_IsDone(MwAuraDelegate* delegate, int32_t token) {
  if (delegate == nullptr) return 1;
  MwCsLock requester(delegate->requester_lock);
  if (token != mwAtomic_Load(&delegate->token) || mwAtomic_Load(&delegate->pending) == 0) return 1;
  mwEvent_Signal(delegate->event);
  return 0;
}

int32_t mwAuraDelegate_IsBusy(MwAuraDelegate* delegate) {
  if (delegate == nullptr) return 0;
  MwCsLock requester(delegate->requester_lock);
  const int32_t pending = mwAtomic_Load(&delegate->pending);
  if (pending != 0) mwEvent_Signal(delegate->event);
  return pending;
}

uint32_t mwAuraDelegate_GetThreadId(const MwAuraDelegate* delegate) {
  return delegate != nullptr ? __atomic_load_n(&delegate->thread_id, __ATOMIC_SEQ_CST) : 0;
}

void mwAuraDelegate_Run(MwAuraDelegate* delegate, MwAuraDelegateFunc function, void* argument) {
  if (function == nullptr) return;
  const uint32_t self = mwThread_GetCurrentThreadId();
  const MwServer* server = mwSvm_GetServerThread();
  if (delegate == nullptr || self == mwAuraDelegate_GetThreadId(delegate) ||
      (server != nullptr && self == mwServer_GetThreadId(server))) {
    function(argument);
    return;
  }
  // Another requester's function may be pending: wait for its turn to end,
  // then for ours. Each wait turn is bounded and checks again.
  int32_t token;
  while ((token = mwAuraDelegate_Request(delegate, function, argument)) < 0)
    mwEvent_WaitTimeout(delegate->done, kDelegateWaitTurnMs);
  while (mwAuraDelegate_IsDone(delegate, token) == 0)
    mwEvent_WaitTimeout(delegate->done, kDelegateWaitTurnMs);
  // Pass the wake-up on: another requester may wait on the same event.
  mwEvent_Signal(delegate->done);
}
