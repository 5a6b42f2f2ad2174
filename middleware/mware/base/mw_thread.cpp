#include "middleware/mware/base/mw_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "native/clock.h"
#include "native/processexit.h"

namespace {

int32_t g_com_flag = 0;
std::atomic<size_t> g_stack_size{MW_THREAD_STACK_SIZE};

// The start handshake of every thread: the new thread says it runs, the
// creator says the settings are applied. Both wait on the condition.
std::mutex& StartMutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& StartCondition() {
  static std::condition_variable condition;
  return condition;
}

// The process affinity as a mask of the first 64 CPUs (all bits when it
// cannot be read).
uint64_t ProcessAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(getpid(), sizeof set, &set) != 0) return ~uint64_t{0};
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  }
  return mask != 0 ? mask : ~uint64_t{0};
}

int PriorityToNice(int32_t priority) {
  long nice = -2L * priority;
  if (nice < -20) nice = -20;
  if (nice > 19) nice = 19;
  return static_cast<int>(nice);
}

int32_t NiceToPriority(int nice) { return static_cast<int32_t>(-nice / 2); }

void* ThreadStart(void* arg) {
  MwThread* t = static_cast<MwThread*>(arg);
  const uint32_t tid = mwThread_GetCurrentThreadId();
  __atomic_store_n(&t->thread_id, tid, __ATOMIC_SEQ_CST);
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  t->priority = errno == 0 ? NiceToPriority(nice) : 0;
  t->affinity_mask = ProcessAffinity();
  // There is no COM on Linux; the flag only travels in the record.
  MwThreadEntry entry = t->entry;
  void* argument = t->argument;
  {
    std::unique_lock<std::mutex> lock(StartMutex());
    mwAtomic_Store(&t->started, 1);
    StartCondition().notify_all();
    // The entry runs only after the creator has applied the settings.
    StartCondition().wait(lock, [t] { return mwAtomic_Load(&t->released) != 0; });
  }
  // An exit() inside the entry waits for the program's ordered shutdown.
  native::ExitWatchScope watch;
  entry(argument);
  return nullptr;
}

}  // namespace

uint32_t mwThread_GetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void mwThread_Sleep(uint32_t milliseconds) {
  native::SleepMicroseconds(uint64_t{milliseconds} * 1000);
}

void mwThread_SetStackSize(size_t bytes) {
  g_stack_size.store(bytes != 0 ? bytes : MW_THREAD_STACK_SIZE);
}

size_t mwThread_GetStackSize() {
  const size_t bytes = g_stack_size.load();
  const auto minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  return bytes < minimum ? minimum : bytes;
}

void mwThread_SetComInitialize(int32_t flag) { mwAtomic_Store(&g_com_flag, flag); }

int32_t mwThread_GetComInitialize() { return mwAtomic_Load(&g_com_flag); }

MwThread* mwThread_Create(void* memory, size_t size, MwThreadEntry entry, void* argument,
                          const char* name, const MwThreadSettings* settings) {
  mwBase_RecordVersion(MW_THREAD_VERSION_BANNER);
  if (memory == nullptr || entry == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008073001:Failed to create thread.");
    return nullptr;
  }
  memset(memory, 0, size);
  MwThread* t = static_cast<MwThread*>(mwAlignPtr(memory, 8));
  if (reinterpret_cast<uint8_t*>(t) + sizeof(MwThread) > static_cast<uint8_t*>(memory) + size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008073001:Failed to create thread.");
    return nullptr;
  }
  t->entry = entry;
  t->argument = argument;
  t->com_flag = mwThread_GetComInitialize();
  if (name != nullptr) {
    size_t n = strnlen(name, sizeof t->name - 1);
    memcpy(t->name, name, n);
  }

  pthread_attr_t attr;
  bool ok = pthread_attr_init(&attr) == 0;
  const size_t stack = mwThread_GetStackSize();
  ok = ok && pthread_attr_setstacksize(&attr, stack) == 0;
  ok = ok && pthread_create(&t->handle, &attr, ThreadStart, t) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008073001:Failed to create thread.");
    memset(t, 0, sizeof(MwThread));
    return nullptr;
  }
  t->has_handle = 1;
  // Wait until the thread has recorded its id and runs.
  {
    std::unique_lock<std::mutex> lock(StartMutex());
    StartCondition().wait(lock, [t] { return mwAtomic_Load(&t->started) != 0; });
  }
  if (settings != nullptr) {
    mwThread_SetPriority(t, settings->priority);
    if (settings->affinity_mask != 0) mwThread_SetAffinityMask(t, settings->affinity_mask);
  }
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    mwAtomic_Store(&t->released, 1);
  }
  StartCondition().notify_all();
  return t;
}

void mwThread_Destroy(MwThread* thread) {
  if (thread == nullptr) return;
  if (thread->has_handle) pthread_join(thread->handle, nullptr);
  memset(thread, 0, sizeof(MwThread));
}

int32_t mwThread_SetPriority(MwThread* thread, int32_t priority) {
  if (thread == nullptr || !thread->has_handle) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100103", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (priority == thread->priority) return MW_RESULT_OK;
  const id_t tid = static_cast<id_t>(__atomic_load_n(&thread->thread_id, __ATOMIC_SEQ_CST));
  if (setpriority(PRIO_PROCESS, tid, PriorityToNice(priority)) != 0) {
    // Raising needs privileges; the thread keeps its priority.
    return MW_RESULT_NG;
  }
  thread->priority = priority;
  return MW_RESULT_OK;
}

int32_t mwThread_GetPriority(const MwThread* thread) {
  return thread != nullptr ? thread->priority : 0;
}

int32_t mwThread_SetAffinityMask(MwThread* thread, uint64_t mask) {
  if (thread == nullptr || !thread->has_handle) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100104", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (mask == thread->affinity_mask) return MW_RESULT_OK;
  const uint64_t usable = mask & ProcessAffinity();
  if (usable == 0) return MW_RESULT_NG;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (usable & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  }
  if (pthread_setaffinity_np(thread->handle, sizeof set, &set) != 0) return MW_RESULT_NG;
  thread->affinity_mask = mask;
  return MW_RESULT_OK;
}

uint64_t mwThread_GetAffinityMask(const MwThread* thread) {
  return thread != nullptr ? thread->affinity_mask : 0;
}
