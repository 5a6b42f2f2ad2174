#pragma once
// Event objects (manual-reset events) in caller memory, signalled by one
// thread and waited on by one.
#include <pthread.h>
#include <time.h>

#include "middleware/mware/base/mw_types.h"

struct MwEvent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int32_t signaled;
  int32_t valid;
};

inline constexpr size_t MW_EVENT_WORK_SIZE = mwAlignUp(sizeof(MwEvent) + 7, 8);

// Clears memory and makes a non-signalled event; null after
// "E2008070324:Can not create event object.".
MwEvent* mwEvent_Create(void* memory, size_t size);
// Sets the event.
void mwEvent_Signal(MwEvent* event);
// Waits until the event is set, then resets it (signals given before one
// wait count once).
void mwEvent_Wait(MwEvent* event);
// Like mwEvent_Wait with a limit; 1 when the event was set, 0 on time-out.
int32_t mwEvent_WaitTimeout(MwEvent* event, uint32_t milliseconds);

// The moment `milliseconds` from now on the monotonic clock, the deadline
// of a timed wait on a condition variable that uses that clock.
timespec mwEvent_DeadlineAfter(uint32_t milliseconds);
// Destroys the event and clears the record.
void mwEvent_Destroy(MwEvent* event);
