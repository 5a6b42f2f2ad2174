#include "engine/platform/conditionvariable.h"

#include <mutex>

namespace dav {

void ConditionVariable::Wait() {
  // The caller's hold is lent to the wait and handed back afterwards.
  std::unique_lock<CriticalSection> hold(*section_, std::adopt_lock);
  condition_.wait(hold);
  hold.release();
}

}  // namespace dav
