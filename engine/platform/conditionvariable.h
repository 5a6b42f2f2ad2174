#pragma once
// A condition variable bound to one CriticalSection. The waiter holds the
// section exactly once: Wait leaves it while waiting and holds it again on
// return, so a notifier that takes the section to change the condition
// cannot slip between the waiter's test and its wait. The notifying side
// may call NotifyOne / NotifyAll with or without the section held.

#include <condition_variable>

#include "engine/platform/criticalsection.h"

namespace dav {

class ConditionVariable {
 public:
  explicit ConditionVariable(CriticalSection& section) : section_(&section) {}
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // One wait; may return without a notification (spurious wake-up).
  void Wait();
  // Waits until `ready()` holds; tested with the section held.
  template <typename Predicate>
  void Wait(Predicate ready) {
    while (!ready()) Wait();
  }
  void NotifyOne() { condition_.notify_one(); }
  void NotifyAll() { condition_.notify_all(); }

 private:
  // Keeps its own internal mutex, shared with every waiter for as long as
  // the waiter needs it.
  std::condition_variable_any condition_;
  CriticalSection* section_;
};

}  // namespace dav
