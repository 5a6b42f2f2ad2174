#pragma once
// Waits of the file system's handles on one another's state.
//
// A thread that needs a handle's state to change (a lock word freed, a job
// wound down on its device) sleeps on one condition shared by the whole file
// system, and the code that changes such state wakes it. Every wait has a
// limit: a
// side that is gone (a device thread stuck in another job, a callback that
// never returns) ends the wait with a report instead of a hang.
#include <cstdint>

#include "middleware/mware/fs/mwfs.h"

// The limit of a wait when none is set (milliseconds): far beyond any
// single job step, even on a loaded machine.
inline constexpr uint32_t MWFS_WAIT_DEFAULT_LIMIT_MS = 30000;
// How long a wait that drives the server sleeps before it drives it again
// when nothing has changed (devices without threads move only then).
inline constexpr uint32_t MWFS_WAIT_SERVER_SLICE_MS = 10;

// Sets the limit of the waits that follow (0 puts the default back) and
// returns the previous one. Any thread.
uint32_t mwFsWait_SetLimit(uint32_t milliseconds);
uint32_t mwFsWait_GetLimit();

// Wakes every waiting thread (cheap when none waits). Called after changing
// state a waiter looks at.
void mwFsWait_Changed();
// A count that each mwFsWait_Changed advances.
uint64_t mwFsWait_Generation();
// Sleeps until the count differs from seen or milliseconds pass.
void mwFsWait_ForChange(uint64_t seen, uint32_t milliseconds);
// Milliseconds of the monotonic clock.
uint64_t mwFsWait_Now();

// Waits until holds() is true (true) or limit_ms pass (false). holds() is
// asked again after each change; with drive_server the file-system server
// runs before each sleep and the sleep ends after a slice at most.
template <class Holds>
bool mwFsWait_Until(uint32_t limit_ms, bool drive_server, Holds holds) {
  const uint64_t deadline = mwFsWait_Now() + limit_ms;
  for (;;) {
    const uint64_t seen = mwFsWait_Generation();
    if (holds()) return true;
    const uint64_t now = mwFsWait_Now();
    if (now >= deadline) return false;
    uint64_t sleep = deadline - now;
    if (drive_server) {
      mwFs_ExecuteServer();
      if (sleep > MWFS_WAIT_SERVER_SLICE_MS) sleep = MWFS_WAIT_SERVER_SLICE_MS;
    }
    mwFsWait_ForChange(seen, static_cast<uint32_t>(sleep));
  }
}
