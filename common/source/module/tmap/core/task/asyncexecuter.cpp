#include "common/source/module/tmap/core/task/asyncexecuter.h"

#include <chrono>
#include <thread>

#include "common/source/system/thread/thread.h"
#include "engine/platform/asyncwork.h"
#include "engine/platform/thread.h"
#include "native/thread.h"

namespace TMap {

AsyncExecuter::~AsyncExecuter() {
  Cancel();
  Join();
}

void AsyncExecuter::SetEntry(Entry* entry) {
  if (thread_ != nullptr) return;
  entry_ = entry;
  cancelRequested_.store(false, std::memory_order_release);
  state_.store(kIdle, std::memory_order_release);
}

void AsyncExecuter::WorkerBody(AsyncExecuter* self) {
  // Background work only takes the time nothing else wants.
  native::LowerCurrentThreadToIdle();
  // A cancel that came before the start skips the work.
  if (!self->cancelRequested_.load(std::memory_order_acquire) && self->entry_ != nullptr) {
    self->entry_->Run();
  }
  self->state_.store(self->cancelRequested_.load(std::memory_order_acquire) ? kCancelled : kDone,
                     std::memory_order_release);
  dav::EndAsyncWork();
}

AsyncExecuter::State AsyncExecuter::Poll() {
  switch (GetState()) {
    case kIdle: {
      if (entry_ == nullptr || thread_ != nullptr) break;
      cancelRequested_.store(false, std::memory_order_release);
      state_.store(kRunning, std::memory_order_release);
      Platform::ThreadDesc desc;
      desc.name = kThreadName;
      desc.priorityClass = kPriorityClass;
      desc.stackSize = kStackSize;
      dav::BeginAsyncWork();
      dav::Thread* thread = Platform::Thread::Create(desc, [this] { WorkerBody(this); });
      if (thread == nullptr || !thread->IsJoinable()) {
        // The system refused the thread: the work is not done.
        Platform::Thread::Destroy(thread);
        dav::EndAsyncWork();
        state_.store(kNoThread, std::memory_order_release);
        break;
      }
      thread_ = thread;
      // The poll that starts the work reports it running even when a quick
      // entry has already ended: its end is seen (and joined) by the next
      // poll, so an owner always has one frame in which the work is out.
      return kRunning;
    }
    case kDone:
    case kCancelled:
    case kNoThread:
      Join();
      break;
    case kRunning:
    default:
      break;
  }
  return GetState();
}

void AsyncExecuter::Cancel() {
  const State state = GetState();
  if (state == kIdle) {
    state_.store(kCancelled, std::memory_order_release);
    return;
  }
  if (state == kDone || state == kCancelled || thread_ == nullptr) return;
  if (entry_ != nullptr) entry_->Cancel();
  cancelRequested_.exchange(true, std::memory_order_acq_rel);
}

void AsyncExecuter::Join() {
  if (GetState() == kIdle || thread_ == nullptr) return;
  if (!Platform::Thread::Join(thread_)) {
    // The wrapper could not wait for it: wait for the worker to report.
    while (GetState() == kRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Platform::Thread::Destroy(thread_);
  thread_ = nullptr;
}

AsyncExecuter::Entry* AsyncExecuter::RunNow(Entry* entry) {
  Cancel();
  if (GetState() != kIdle) Join();
  Entry* previous = entry_;
  entry_ = entry;
  cancelRequested_.store(false, std::memory_order_release);
  state_.store(kIdle, std::memory_order_release);
  if (entry != nullptr) entry->Run();
  state_.store(kDone, std::memory_order_release);
  return previous;
}

}  // namespace TMap
