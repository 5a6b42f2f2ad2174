#include "middleware/mware/reel/mwreel_timer.h"

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"

namespace {

constexpr size_t kTimerWatchAlignment = 8;

}  // namespace

MwReelSystemTimer::~MwReelSystemTimer() { mwHeap_FreeWith(watch_work_, heap_); }

int64_t MwReelSystemTimer::Scale(int64_t value) const {
  // 128-bit product: a long-running clock times the numerator never wraps.
  const __int128 scaled = static_cast<__int128>(value) * numerator_ / denominator_;
  if (scaled > INT64_MAX) return INT64_MAX;
  if (scaled < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(scaled);
}

void MwReelSystemTimer::Start() {
  if (watch_ == nullptr) {
    watch_ = mwReelStopwatch_Create(watch_work_, MWREEL_STOPWATCH_WORK_SIZE);
    if (watch_ == nullptr) return;
  }
  accumulated_ = 0;
  ticks_ = 0;
  last_count_ = 0;
  mwReelStopwatch_Start(watch_);
}

void MwReelSystemTimer::Stop() {
  accumulated_ = 0;
  ticks_ = 0;
  paused_ = 0;
  if (watch_ != nullptr) {
    mwReelStopwatch_Stop(watch_);
    watch_ = nullptr;
  }
}

void MwReelSystemTimer::Pause(int32_t on) {
  on = on != 0 ? 1 : 0;
  if (on == paused_) return;
  if (watch_ != nullptr) {
    if (on) {
      uint64_t count = 0;
      uint64_t unit = 1;
      mwReelStopwatch_GetElapsed(watch_, &count, &unit);
      accumulated_ += Scale(static_cast<int64_t>(count - last_count_));
      last_count_ = count;
      mwReelStopwatch_Stop(watch_);
    } else {
      last_count_ = 0;
      mwReelStopwatch_Start(watch_);
    }
  }
  paused_ = on;
}

void MwReelSystemTimer::GetTime(int64_t* time, int64_t* unit) {
  if (watch_ == nullptr) {
    *time = 0;
    *unit = 1000;
    return;
  }
  if (manual_) {
    // The step-times-ticks product wraps at 64 bits before it is scaled.
    const auto steps =
        static_cast<int64_t>(static_cast<uint64_t>(manual_step_) * static_cast<uint64_t>(ticks_));
    *time = Scale(steps);
    *unit = manual_unit_;
    return;
  }
  if (!paused_) {
    uint64_t count = 0;
    uint64_t frequency = 1;
    mwReelStopwatch_GetElapsed(watch_, &count, &frequency);
    accumulated_ += Scale(static_cast<int64_t>(count - last_count_));
    last_count_ = count;
  }
  unit_ = static_cast<int64_t>(watch_->frequency);
  *time = accumulated_;
  *unit = unit_;
}

void MwReelSystemTimer::Destroy() { delete this; }

void MwReelSystemTimer::SetManualUnit(int64_t step, int64_t unit) {
  manual_step_ = step;
  manual_unit_ = unit;
}

void MwReelSystemTimer::Advance() {
  if (!paused_) ++ticks_;
}

void MwReelSystemTimer::SetSpeed(int32_t numerator, int32_t denominator) {
  if (denominator <= 0 || numerator < 0) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2026121511M:Invalid timer speed. (%d/%d)",
                        static_cast<uintptr_t>(static_cast<intptr_t>(numerator)),
                        static_cast<uintptr_t>(static_cast<intptr_t>(denominator)));
    return;
  }
  numerator_ = numerator;
  denominator_ = denominator;
}

MwReelSystemTimer* mwReelSystemTimer_Create(MwHeapInterface* heap) {
  if (heap == nullptr) return nullptr;
  void* watch_work = mwHeap_AllocateFront(heap, static_cast<int64_t>(MWREEL_STOPWATCH_WORK_SIZE),
                                          "MwReelTimer", kTimerWatchAlignment);
  if (watch_work == nullptr) return nullptr;
  auto* timer = new (heap, "MwReelSystemTimer") MwReelSystemTimer(heap, watch_work);
  if (timer == nullptr) mwHeap_Free(heap, watch_work);
  return timer;
}

size_t mwReelSystemTimer_CalculateWorkSize() {
  return mwHeapObject_CalculateWorkSize(sizeof(MwReelSystemTimer)) + MWREEL_STOPWATCH_WORK_SIZE +
         mwHeap_CalculateBlockOverhead(kTimerWatchAlignment);
}

void mwReelSystemTimer_SetManualMode(MwReelSystemTimer* timer, int32_t on) {
  if (timer != nullptr) timer->SetManualMode(on);
}
