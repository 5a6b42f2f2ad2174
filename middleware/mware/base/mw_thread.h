#pragma once
// Middleware threads (POSIX threads) living in caller memory.
//
// Priorities use the middleware's scale (-2 lowest .. 0 normal .. 2 highest);
// on Linux priority p becomes the thread's nice value -2*p. Raising a
// priority needs privileges; an unprivileged process keeps the thread at
// normal priority and the record keeps its previous priority.
//
// Stack: the middleware's threads reserve 16 KiB on 32-bit Windows; with
// 64-bit pointers, glibc's frame sizes and sanitizer builds that is far too
// small, so every thread made here reserves the stack size setting
// (mwThread_SetStackSize, MW_THREAD_STACK_SIZE = 256 KiB by default).
#include <pthread.h>

#include "middleware/mware/base/mw_types.h"

inline constexpr size_t MW_THREAD_STACK_SIZE = 256 * 1024;

using MwThreadEntry = void (*)(void* argument);

// Optional settings of mwThread_Create: the priority is set first, then the
// affinity (a mask of 0 leaves the affinity unchanged).
struct MwThreadSettings {
  uint64_t affinity_mask;
  int32_t priority;
};

// The thread record (in caller memory, its start aligned up to 8).
struct MwThread {
  MwThreadEntry entry;
  void* argument;
  int32_t started;     // set by the thread once it runs
  int32_t released;    // set by the creator once the settings are applied
  int32_t has_handle;  // handle below is valid
  pthread_t handle;
  uint32_t thread_id;      // system thread id (gettid), set at start
  int32_t priority;        // current priority (middleware scale)
  uint64_t affinity_mask;  // current affinity (process affinity at start)
  int32_t com_flag;        // kept for compatibility; there is no COM on Linux
  char name[32];           // kept, not given to the system
};

inline constexpr size_t MW_THREAD_WORK_SIZE = mwAlignUp(sizeof(MwThread) + 7, 8);

// Starts entry(argument) on a new thread (stack: the setting), applies
// settings when given (before entry runs), waits until the thread has
// started and returns the record; null after
// "E2008073001:Failed to create thread.".
MwThread* mwThread_Create(void* memory, size_t size, MwThreadEntry entry, void* argument,
                          const char* name, const MwThreadSettings* settings);
// Waits for the thread to end (without limit) and clears the record.
void mwThread_Destroy(MwThread* thread);
// Changes the priority when different; recorded only when the system accepts.
int32_t mwThread_SetPriority(MwThread* thread, int32_t priority);
int32_t mwThread_GetPriority(const MwThread* thread);
// Changes the affinity when different and when the mask shares a CPU with
// the process affinity.
int32_t mwThread_SetAffinityMask(MwThread* thread, uint64_t mask);
uint64_t mwThread_GetAffinityMask(const MwThread* thread);
// System id of the calling thread (never 0).
uint32_t mwThread_GetCurrentThreadId();
void mwThread_Sleep(uint32_t milliseconds);
// Stack size of threads created afterwards (0 restores the default; sizes
// below the system's minimum use the minimum).
void mwThread_SetStackSize(size_t bytes);
size_t mwThread_GetStackSize();
// The COM flag given to threads created afterwards (kept in the record only).
void mwThread_SetComInitialize(int32_t flag);
int32_t mwThread_GetComInitialize();
// The audio engine's name for the same creation flag (it raises it around the
// creation of its delegate thread).
inline void mwThread_SetCreateFlag(int32_t value) { mwThread_SetComInitialize(value); }
