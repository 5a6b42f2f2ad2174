#pragma once
// Threads on POSIX: joinable pthreads with a reserved stack size, a name
// the system shows (debuggers, top -H, /proc/<pid>/task/*/comm) and a nice
// value, all applied before the thread body starts.

#include <cstddef>
#include <functional>
#include <string>

namespace native {

// Smallest stack given to a thread that asks for a non-default size:
// 64-bit code with the C library's per-thread data needs far more than the
// 16 KiB some callers reserve.
constexpr std::size_t kMinThreadStackSize = 256 * 1024;
// Longest thread name Linux keeps (16 bytes with the terminator).
constexpr std::size_t kMaxThreadNameLength = 15;

struct ThreadOptions {
  // Bytes of stack; 0 takes the system default thread stack, any other
  // value is raised to kMinThreadStackSize and rounded up to whole pages.
  std::size_t stackSize = 0;
  // Name for the system, cut to kMaxThreadNameLength bytes; null or empty
  // keeps the inherited name.
  const char* name = nullptr;
  // Added to the nice value the thread inherits from its creator (higher
  // is lower priority, capped at 19). Only increases are made: raising
  // priority needs privileges a game does not have. A refused change is
  // ignored.
  int niceIncrement = 0;
};

class ThreadHandle;

// Starts `body` on a new joinable thread. The thread waits at a start gate
// until its name and nice value have been applied, so the body never runs
// with the creator's settings. Returns null when the thread cannot be made.
ThreadHandle* StartThread(const ThreadOptions& options, std::function<void()> body);

// Waits for the thread to end and frees the handle; true on success. When
// the wait is impossible (the caller is that thread) it returns false and
// the handle stays valid.
bool JoinThread(ThreadHandle* thread);

// Lets the thread run on unowned and frees the handle; its resources are
// released when it ends. Nothing for null.
void DetachThread(ThreadHandle* thread);

// Name and nice value of the calling thread.
std::string CurrentThreadName();
int CurrentThreadNice();

// Puts the calling thread at the lowest priority an unprivileged process
// can take: nice 19 and the idle scheduling policy, which runs it only on
// time no other thread wants. Both steps are one-way (nothing without
// privileges brings the thread back up), so only a thread of background
// work calls it on itself. True when the idle policy took; a refused step
// is otherwise ignored.
bool LowerCurrentThreadToIdle();
// Whether the calling thread runs under the idle scheduling policy.
bool IsCurrentThreadIdle();

}  // namespace native
