#pragma once
// One piece of heavy work (an Entry) on a worker thread of its own, so that
// frames keep running while it is done (work that makes device buffers,
// such as a model read, cannot go there: it needs the renderer's thread).
// The owner sets the entry and polls the executer once per frame on
// the main thread; the first Poll starts the thread, a later one sees the
// work done (or cancelled), joins the thread and drops it. RunNow does an
// entry at once on the calling thread instead. It is the map core's only
// thread.
//
// The worker runs at the lowest priority an unprivileged process gets
// (created at the lowest class, then nice 19 and the idle policy), so it
// only takes time the frames leave over.
//
// Two threads touch an executer: the main thread (every member function)
// and the worker, which writes the state once, when the entry's Run
// returns. The cancel flag is set with an atomic exchange on the main
// thread and read by the worker. The entry's Run must not touch map tasks
// or other main-thread state: it hands its result over through its own
// fields, which the owner reads once Poll reports kDone. The owner deletes
// the executer only after Cancel and Join (the destructor does both).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dav {
class Thread;
}

namespace TMap {

class AsyncExecuter {
 public:
  class Entry {
   public:
    virtual ~Entry() = default;
    // Does the work: on the worker thread, or on the caller's by RunNow.
    virtual void Run() = 0;
    // Asks a running Run to stop early; called on the main thread while
    // Run may be executing on the worker.
    virtual void Cancel() = 0;
  };

  enum State : uint8_t {
    kIdle = 0,       // an entry may be waiting to start
    kRunning = 1,    // Run is executing on the worker
    kDone = 2,       // Run returned
    kCancelled = 3,  // cancelled before the start, or while running
    kNoThread = 4,   // the worker could not be created: the work was not done
  };

  static constexpr const char* kThreadName = "TMap::AsyncExecuter Thread";
  static constexpr size_t kStackSize = 0x100000;
  static constexpr int kPriorityClass = 4;  // lowest

  AsyncExecuter() = default;
  // Cancels and joins a worker still running.
  ~AsyncExecuter();
  AsyncExecuter(const AsyncExecuter&) = delete;
  AsyncExecuter& operator=(const AsyncExecuter&) = delete;

  // Stores the entry (not owned; it must outlive the work) and the state
  // 0: the worker starts on the next Poll. Only while no worker runs.
  void SetEntry(Entry* entry);
  // State 0 with an entry: starts the worker and returns state 1 (even if
  // the work has already ended), or state 4 when no thread could be made.
  // States 2, 3 and 4: joins a finished worker. State 1 is left alone.
  // Returns the state after these steps.
  State Poll();
  // State 0: nothing was started, state 3. States 2 and 3: nothing.
  // Otherwise, with a worker: the entry's Cancel and the cancel flag.
  void Cancel();
  // Waits for the worker to end and drops it; the state is kept. When the
  // thread cannot be joined it waits for the worker to leave state 1.
  void Join();
  // Cancels and joins what runs, then runs `entry` on the calling thread
  // (state 0, then 2). Returns the previous entry.
  Entry* RunNow(Entry* entry);

  State GetState() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
  Entry* GetEntry() const { return entry_; }
  bool HasThread() const { return thread_ != nullptr; }
  bool IsCancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }

 private:
  static void WorkerBody(AsyncExecuter* self);

  dav::Thread* thread_ = nullptr;
  std::atomic<uint8_t> state_{kIdle};
  std::atomic<bool> cancelRequested_{false};
  Entry* entry_ = nullptr;
};

}  // namespace TMap
