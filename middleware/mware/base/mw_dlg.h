#pragma once
// DLG workers: a thread that runs one delegated request at a time for the
// MPV decoder's slice decoding. A request either runs on the worker or,
// when the requester executes it first, on the requester: exactly once.
// Messages go to the old-generation error hook (mwMpv_CallErrorTextFunc).
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_thread.h"

using DlgFunction = void (*)(void* user);

// The worker record, in caller memory at its first 8-byte boundary.
struct DlgWorker {
  int32_t valid;
  int32_t pending;  // a request waits or runs (atomic)
  MwThread* thread;
  MwEvent* wake;
  MwCs* lock;  // guards the request slot and runs the request
  DlgFunction function;
  void* user;
  int32_t counter;  // id of the latest request: 1 .. 2,147,483,646
  int32_t quit;     // atomic
  uint8_t thread_work[MW_THREAD_WORK_SIZE];
  uint8_t wake_work[MW_EVENT_WORK_SIZE];
  uint8_t lock_work[MW_CS_WORK_SIZE];
};

inline constexpr size_t DLG_WORK_SIZE = sizeof(DlgWorker) + 7;

// Library start and end (use-counted): the first start records the version
// text.
void DLG_Initialize();
void DLG_Finalize();

// A worker whose thread waits for requests, or null after
// "NULL pointer is passed.", "Work area size is too short." (below
// DLG_WORK_SIZE), "E2004112601 : Can not create wait event.",
// "E2004112602 : Can not create critical section." or
// "E2004112603 : Can not create thread." (what was made is undone).
DlgWorker* DLG_Create(void* work, size_t size);
// Runs the pending request (as DLG_Execute), stops and joins the thread and
// clears the record.
void DLG_Destroy(DlgWorker* worker);
// Stores a request and wakes the worker: its id, or -1 while another
// request is pending (the caller executes that one first).
int32_t DLG_Request(DlgWorker* worker, DlgFunction function, void* user);
// When request id is still pending: wakes the worker and runs the request
// here unless the worker has begun it. On return the request has run.
void DLG_Execute(DlgWorker* worker, int32_t id);
// The pending flag (-1 for a bad handle); wakes the worker when set.
int32_t DLG_IsPending(DlgWorker* worker);
int32_t DLG_GetPriority(DlgWorker* worker);
void DLG_SetPriority(DlgWorker* worker, int32_t priority);
void DLG_SetAffinity(DlgWorker* worker, uint64_t mask);
// Every call with a null worker reports "NULL pointer is passed.", with a
// destroyed or never created one "Invalid handle is passed.", and does
// nothing.

extern const char* const DLG_VERSION_BANNER;
