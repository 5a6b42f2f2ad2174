#include "middleware/mware/base/mw_timer.h"

#include <ctime>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"

namespace {

constexpr uint64_t kSystemFrequency = 1000000000u;

uint64_t SystemTicks(void*) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kSystemFrequency + static_cast<uint64_t>(now.tv_nsec);
}

struct TimerState {
  std::mutex mutex;
  MwTimerCounterFunc counter = SystemTicks;
  uint64_t frequency = kSystemFrequency;
  void* user = nullptr;
  int32_t users = 0;
  uint64_t captured_frequency = 0;  // while users > 0
};

TimerState& State() {
  static TimerState state;
  return state;
}

}  // namespace

void mwTimer_SetClock(MwTimerCounterFunc counter, uint64_t frequency, void* user) {
  TimerState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (counter == nullptr || frequency == 0) {
    s.counter = SystemTicks;
    s.frequency = kSystemFrequency;
    s.user = nullptr;
    return;
  }
  s.counter = counter;
  s.frequency = frequency;
  s.user = user;
}

void mwTimer_Initialize() {
  TimerState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.users++ > 0) return;
  mwTimer_RecordVersion();
  s.captured_frequency = s.frequency;
}

void mwTimer_Finalize() {
  TimerState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.users > 0 && --s.users == 0) s.captured_frequency = 0;
}

int32_t mwTimer_GetUserCount() {
  TimerState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.users;
}

uint64_t mwTimer_GetCounter() {
  TimerState& s = State();
  MwTimerCounterFunc counter;
  void* user;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    counter = s.counter;
    user = s.user;
  }
  return counter(user);
}

uint64_t mwTimer_GetFrequency() {
  TimerState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.frequency;
}

uint64_t mwTimer_GetMilliseconds() {
  TimerState& s = State();
  MwTimerCounterFunc counter;
  void* user;
  uint64_t frequency;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    counter = s.counter;
    user = s.user;
    frequency = s.captured_frequency != 0 ? s.captured_frequency : s.frequency;
  }
  const uint64_t ticks = counter(user);
  // Whole seconds and the rest apart, so that ticks * 1000 cannot overflow.
  const unsigned __int128 rest = static_cast<unsigned __int128>(ticks % frequency) * 1000;
  return ticks / frequency * 1000 + static_cast<uint64_t>(rest / frequency);
}

uint32_t mwTimer_Elapsed(uint32_t earlier, uint32_t later) { return later - earlier; }

uint64_t mwTimer_Difference64(uint64_t earlier, uint64_t later) { return later - earlier; }

int32_t mwTimer_CountUser(int32_t* counter) { return mwAtomic_FetchAdd(counter, 1) + 1; }
