#include "engine/platform/thread.h"

#include <utility>

#include "native/thread.h"

namespace dav {

Thread::Thread(int priorityClass, std::size_t stackSize, Entry entry, void* userData,
               const char* name)
    : start_(std::make_shared<StartRecord>()) {
  start_->entry = entry;
  start_->userData = userData;
  Launch(priorityClass, stackSize, name);
}

Thread::Thread(int priorityClass, std::size_t stackSize, std::function<void()> function,
               const char* name)
    : start_(std::make_shared<StartRecord>()) {
  start_->function = std::move(function);
  Launch(priorityClass, stackSize, name);
}

Thread::~Thread() { native::DetachThread(handle_); }

int Thread::NiceIncrementForPriorityClass(int priorityClass) {
  switch (priorityClass) {
    case 3:
      return 5;  // below normal
    case 4:
      return 10;  // lowest
    default:
      return 0;  // highest, above normal (not available) and normal
  }
}

void Thread::Launch(int priorityClass, std::size_t stackSize, const char* name) {
  native::ThreadOptions options;
  options.stackSize = stackSize;
  options.name = name;
  options.niceIncrement = NiceIncrementForPriorityClass(priorityClass);
  // The running thread shares the start record, so it stays valid even if
  // this object is destroyed without a join.
  std::shared_ptr<StartRecord> record = start_;
  handle_ = native::StartThread(options, [record] {
    if (record->function) {
      record->function();
    } else if (record->entry) {
      record->entry(record->userData);
    }
  });
}

bool Thread::Join() {
  if (!handle_) return false;
  if (!native::JoinThread(handle_)) return false;
  handle_ = nullptr;
  return true;
}

}  // namespace dav
