#include "middleware/mware/base/mw_timer.h"

#include <ctime>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"

namespace {

constexpr uint64_t kSystemFrequency = 1000000000ull;  // nanoseconds

uint64_t SystemCounter(void*) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kSystemFrequency + static_cast<uint64_t>(ts.tv_nsec);
}

// The source is swapped as one record under a lock, so a reader never pairs
// one source's counter with another's frequency.
struct TimerSource {
  MwTimerCounterFunc counter = SystemCounter;
  void* user = nullptr;
  uint64_t frequency = kSystemFrequency;
};

struct TimerState {
  std::mutex mutex;
  TimerSource source;
  int32_t users = 0;  // atomic
};

TimerState& Timer() {
  static TimerState state;
  return state;
}

TimerSource CurrentSource() {
  TimerState& t = Timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.source;
}

}  // namespace

void mwTimer_Initialize() {
  if (mwTimer_CountUser(&Timer().users) == 1) mwTimer_RecordVersion();
}

void mwTimer_Finalize() {
  TimerState& t = Timer();
  int32_t users = mwAtomic_Load(&t.users);
  while (users > 0 && !__atomic_compare_exchange_n(&t.users, &users, users - 1, false,
                                                   __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
}

int32_t mwTimer_GetUserCount() { return mwAtomic_Load(&Timer().users); }

uint64_t mwTimer_GetMilliseconds() {
  const TimerSource s = CurrentSource();
  const uint64_t counter = s.counter(s.user);
  return counter / s.frequency * 1000 + counter % s.frequency * 1000 / s.frequency;
}

uint64_t mwTimer_Elapsed(uint64_t earlier, uint64_t later) {
  return mwTimer_Difference64(later, earlier);
}

uint64_t mwTimer_GetCounter() {
  const TimerSource s = CurrentSource();
  return s.counter(s.user);
}

uint64_t mwTimer_GetFrequency() { return CurrentSource().frequency; }

uint64_t mwTimer_Difference64(uint64_t minuend, uint64_t subtrahend) {
  return minuend - subtrahend;
}

int32_t mwTimer_CountUser(int32_t* counter) { return mwAtomic_FetchAdd(counter, 1) + 1; }

void mwTimer_SetCounterSource(MwTimerCounterFunc counter, void* user, uint64_t frequency) {
  TimerState& t = Timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (counter == nullptr || frequency == 0) {
    t.source = TimerSource{};
  } else {
    t.source = TimerSource{counter, user, frequency};
  }
}
