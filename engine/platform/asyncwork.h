#pragma once
// Work handed to a thread of its own whose result the frames look at (a
// map read, a battle's scene load, a save job): counted while it runs, so
// that a fixed-step run can wait before a frame until none is left and a
// load always ends at the same frame. Loads queued to the file manager and
// the decompression pool are counted by their own queues instead.

#include <cstdint>

namespace dav {

// Counted from before the thread starts the work until after its result
// is handed over (the last store the owner polls).
void BeginAsyncWork();
void EndAsyncWork();
// The pieces of work begun and not yet ended.
int32_t GetAsyncWorkCount();

// A fixed-step run's frames hold the loads they ask for until the frame
// loop hands them on between frames (the file manager's and the
// decompression pool's queues ask here): a load asked for in a frame then
// never ends within it. Only loads asked for on the thread that turned the
// holding on are held; worker threads' own loads go on at once.
void SetLoadsHeldOnThisThread(bool held);
// True on the thread that turned the holding on, while it is on.
bool AreLoadsHeld();

}  // namespace dav
