#include "native/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "native/processexit.h"

namespace native {

class ThreadHandle {
 public:
  explicit ThreadHandle(pthread_t t) : thread(t) {}
  pthread_t thread;
};

namespace {

// Shared between the creator and the new thread until the gate opens.
struct StartGate {
  std::mutex mutex;
  std::condition_variable changed;
  pid_t tid = 0;  // kernel id of the new thread, published by the thread
  bool open = false;
  std::function<void()> body;
};

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void* ThreadProc(void* arg) {
  std::shared_ptr<StartGate> gate;
  {
    auto* holder = static_cast<std::shared_ptr<StartGate>*>(arg);
    gate = std::move(*holder);
    delete holder;
  }
  std::function<void()> body;
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->tid = CurrentTid();
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->open; });
    body = std::move(gate->body);
  }
  gate.reset();
  // An exit() inside the body waits for the program's ordered shutdown.
  ExitWatchScope watch;
  if (body) body();
  return nullptr;
}

std::size_t StackBytes(std::size_t requested) {
  if (requested == 0) return 0;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t bytes = std::max(requested, kMinThreadStackSize);
  if (bytes > SIZE_MAX - page) return SIZE_MAX - (SIZE_MAX % page);
  return (bytes + page - 1) / page * page;
}

void LowerPriority(pid_t tid, int increment) {
  if (increment <= 0) return;
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (current == -1 && errno != 0) return;
  const int wanted = std::min(current + increment, 19);
  if (wanted > current) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted);
}

}  // namespace

ThreadHandle* StartThread(const ThreadOptions& options, std::function<void()> body) {
  auto gate = std::make_shared<StartGate>();
  gate->body = std::move(body);

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return nullptr;
  const std::size_t stack = StackBytes(options.stackSize);
  if (stack != 0 && pthread_attr_setstacksize(&attr, stack) != 0) {
    pthread_attr_destroy(&attr);
    return nullptr;
  }

  auto* holder = new std::shared_ptr<StartGate>(gate);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, ThreadProc, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    return nullptr;
  }

  if (options.name && options.name[0]) {
    char name[kMaxThreadNameLength + 1] = {};
    std::strncpy(name, options.name, kMaxThreadNameLength);
    pthread_setname_np(thread, name);
  }

  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->changed.wait(lock, [&] { return gate->tid != 0; });
  LowerPriority(gate->tid, options.niceIncrement);
  gate->open = true;
  gate->changed.notify_all();
  return new ThreadHandle(thread);
}

bool JoinThread(ThreadHandle* thread) {
  if (!thread) return false;
  if (pthread_equal(thread->thread, pthread_self())) return false;
  if (pthread_join(thread->thread, nullptr) != 0) return false;
  delete thread;
  return true;
}

void DetachThread(ThreadHandle* thread) {
  if (!thread) return;
  pthread_detach(thread->thread);
  delete thread;
}

std::string CurrentThreadName() {
  char name[kMaxThreadNameLength + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

int CurrentThreadNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
  return (nice == -1 && errno != 0) ? 0 : nice;
}

bool LowerCurrentThreadToIdle() {
  const pid_t tid = CurrentTid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (!(current == -1 && errno != 0) && current < 19) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
  }
  sched_param param{};
  param.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
}

bool IsCurrentThreadIdle() {
  int policy = 0;
  sched_param param{};
  return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

}  // namespace native
