#pragma once
#include <cstdint>

namespace native {

// Waits up to the given milliseconds for a window message or input event
// on the calling (main) thread; an event ends the wait early and stays
// queued. Without a video subsystem it simply sleeps.
void WaitForEvents(uint32_t milliseconds);

}  // namespace native

namespace native {

// True when one of the program's windows has the keyboard focus (is the
// foreground window).
bool HasForegroundWindow();

}  // namespace native
