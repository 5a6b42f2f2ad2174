#include "middleware/mware/reel/mwreel_stopwatch.h"

#include "middleware/mware/base/mw_timer.h"
#include "middleware/mware/base/mw_types.h"

MwReelStopwatch* mwReelStopwatch_Create(void* work, size_t size) {
  if (work == nullptr) return nullptr;
  auto* watch = static_cast<MwReelStopwatch*>(mwAlignPtr(work, 8));
  if (reinterpret_cast<uint8_t*>(watch + 1) > static_cast<uint8_t*>(work) + size) return nullptr;
  *watch = MwReelStopwatch{};
  watch->frequency = mwTimer_GetFrequency();
  mwReelStopwatch_Start(watch);
  return watch;
}

void mwReelStopwatch_Start(MwReelStopwatch* watch) {
  watch->start = mwTimer_GetCounter();
  watch->running = 1;
}

void mwReelStopwatch_Stop(MwReelStopwatch* watch) {
  watch->stop = mwTimer_GetCounter();
  watch->running = 0;
}

void mwReelStopwatch_GetElapsed(const MwReelStopwatch* watch, uint64_t* count, uint64_t* unit) {
  const uint64_t end = watch->running ? mwTimer_GetCounter() : watch->stop;
  *count = mwTimer_Elapsed(watch->start, end);
  *unit = watch->frequency;
}
