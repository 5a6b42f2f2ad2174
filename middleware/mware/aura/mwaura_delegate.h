#pragma once
// The audio engine's delegate: a dedicated thread that runs one function at a
// time on behalf of other threads, so that calls which must stay on one
// thread are all made there.
//
// One request can be pending at a time. A request is identified by its token
// (1 to 0x7FFFFFFE, then 1 again); callers ask whether their token is done.
// mwAuraDelegate_Run posts a function and waits until it has run.
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_thread.h"

using MwAuraDelegateFunc = void (*)(void* argument);

struct MwAuraDelegate {
  MwThread thread_record;
  MwThread* thread;
  alignas(8) unsigned char requester_lock_memory[MW_CS_WORK_SIZE];
  MwCs* requester_lock;  // serialises requesters
  alignas(8) unsigned char request_lock_memory[MW_CS_WORK_SIZE];
  MwCs* request_lock;  // guards the request slot; held while its function runs
  alignas(8) unsigned char event_memory[MW_EVENT_WORK_SIZE];
  MwEvent* event;  // wakes the thread
  alignas(8) unsigned char done_memory[MW_EVENT_WORK_SIZE];
  MwEvent* done;    // wakes a waiting requester when a request has run
  int32_t pending;  // (atomic)
  MwAuraDelegateFunc function;
  void* argument;
  int32_t token;       // token of the latest request (atomic)
  int32_t started;     // (atomic)
  int32_t stop;        // (atomic)
  int32_t finished;    // (atomic)
  uint32_t thread_id;  // (atomic)
};

inline constexpr size_t MW_AURA_DELEGATE_WORK_SIZE = mwAlignUp(sizeof(MwAuraDelegate) + 7, 8);
inline constexpr int32_t MW_AURA_DELEGATE_MAX_TOKEN = 0x7FFFFFFE;

// Clears the work area and starts the thread with the name and settings
// (settings may be null); null when the area is short or a part cannot be
// made (what was made is destroyed).
MwAuraDelegate* mwAuraDelegate_Create(void* work, size_t size, const char* name,
                                      const MwThreadSettings* settings);
// Stops the thread (a function that is running is finished first), joins it
// and releases everything.
void mwAuraDelegate_Destroy(MwAuraDelegate* delegate);
// Posts function(argument): its token, or -1 while an earlier request is
// still pending.
int32_t mwAuraDelegate_Request(MwAuraDelegate* delegate, MwAuraDelegateFunc function,
                               void* argument);
// 1 when the request of that token has run (or is no longer the current
// one), 0 while it is pending.
int32_t mwAuraDelegate_IsDone(MwAuraDelegate* delegate, int32_t token);
// The pending flag.
int32_t mwAuraDelegate_IsBusy(MwAuraDelegate* delegate);
uint32_t mwAuraDelegate_GetThreadId(const MwAuraDelegate* delegate);
// Runs function(argument) on the delegate and returns once it has run. A
// caller that is the delegate thread or the server manager's thread calls it
// directly (waiting there would stop the thread that must run it).
void mwAuraDelegate_Run(MwAuraDelegate* delegate, MwAuraDelegateFunc function, void* argument);
