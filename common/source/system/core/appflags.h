#pragma once
// Process-wide flags of the frame loop that other services set or read.

#include <cstdint>

namespace Game {

// The quit flag: set by a fatal start-up failure, by the closing of the
// window and by the title's quit command; never cleared. The frame loop
// ends the pass at its next update and then shuts down.
void SetQuitFlag();
bool IsQuitFlagSet();

// Soft-reset enable: 1 at load; the reset combination is ignored while 0.
void SetSoftResetEnabled(bool enabled);
bool IsSoftResetEnabled();

// Frame start: the millisecond clock value at the start of the frame
// (set at load, at every pass start and every GameUpdate).
uint64_t GetFrameStart();
void SetFrameStart(uint64_t ms);

// Restores the load-time values; used by tests that run several games in
// one process.
void ResetAppFlagsForTest();

}  // namespace Game
