#include "middleware/mware/base/mw_event.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "middleware/mware/base/mw_error.h"

MwEvent* mwEvent_Create(void* memory, size_t size) {
  if (memory == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008070324:Can not create event object.");
    return nullptr;
  }
  memset(memory, 0, size);
  MwEvent* ev = static_cast<MwEvent*>(mwAlignPtr(memory, 8));
  if (reinterpret_cast<uint8_t*>(ev) + sizeof(MwEvent) > static_cast<uint8_t*>(memory) + size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008070324:Can not create event object.");
    return nullptr;
  }
  pthread_condattr_t attr;
  bool ok = pthread_condattr_init(&attr) == 0;
  ok = ok && pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0;
  bool cond_ok = ok && pthread_cond_init(&ev->cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  bool mutex_ok = cond_ok && pthread_mutex_init(&ev->mutex, nullptr) == 0;
  if (!mutex_ok) {
    if (cond_ok) pthread_cond_destroy(&ev->cond);
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008070324:Can not create event object.");
    memset(ev, 0, sizeof(MwEvent));
    return nullptr;
  }
  ev->signaled = 0;
  ev->valid = 1;
  return ev;
}

void mwEvent_Signal(MwEvent* event) {
  if (event == nullptr || !event->valid) return;
  pthread_mutex_lock(&event->mutex);
  event->signaled = 1;
  pthread_cond_broadcast(&event->cond);
  pthread_mutex_unlock(&event->mutex);
}

void mwEvent_Wait(MwEvent* event) {
  if (event == nullptr || !event->valid) return;
  pthread_mutex_lock(&event->mutex);
  while (!event->signaled) pthread_cond_wait(&event->cond, &event->mutex);
  event->signaled = 0;
  pthread_mutex_unlock(&event->mutex);
}

timespec mwEvent_DeadlineAfter(uint32_t milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

int32_t mwEvent_WaitTimeout(MwEvent* event, uint32_t milliseconds) {
  if (event == nullptr || !event->valid) return 0;
  const timespec deadline = mwEvent_DeadlineAfter(milliseconds);
  pthread_mutex_lock(&event->mutex);
  while (!event->signaled) {
    if (pthread_cond_timedwait(&event->cond, &event->mutex, &deadline) == ETIMEDOUT) break;
  }
  int32_t got = event->signaled;
  event->signaled = 0;
  pthread_mutex_unlock(&event->mutex);
  return got;
}

void mwEvent_Destroy(MwEvent* event) {
  if (event == nullptr || !event->valid) return;
  pthread_cond_destroy(&event->cond);
  pthread_mutex_destroy(&event->mutex);
  memset(event, 0, sizeof(MwEvent));
}
