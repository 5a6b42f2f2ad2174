#pragma once
// The master clock of a movie player timed by the clock instead of by its
// audio: time since the start on the middleware clock's counter, held while
// paused and scaled by the playback speed; or, in manual mode, a count of
// ticks the application gives (Advance), each worth a fixed step.
//
// A timer serves one thread (the player's start, stop, pause and timing
// steps) and takes no lock.
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/reel/mwmv_filereader.h"
#include "middleware/mware/reel/mwreel_stopwatch.h"

class MwReelSystemTimer final : public MwMvSystemTimerInterface, public MwHeapObject {
 public:
  MwReelSystemTimer(MwHeapInterface* heap, void* watch_work)
      : heap_(heap), watch_work_(watch_work) {}
  ~MwReelSystemTimer() override;

  // Starts from 0 (the stopwatch is made at the first start).
  void Start() override;
  // Time back to 0, not paused; the next start makes a new stopwatch.
  void Stop() override;
  void Pause(int32_t on) override;
  // (0, 1000) before the first start. Clock mode: (counts, counts per
  // second). Manual mode: (step x ticks x speed, manual unit).
  void GetTime(int64_t* time, int64_t* unit) override;
  void Destroy();
  // Manual mode: the worth of one tick is step / unit seconds.
  void SetManualUnit(int64_t step, int64_t unit);
  // Manual mode: one tick more (ignored while paused).
  void Advance();
  // Playback speed numerator / denominator; a denominator of 0 or less or
  // a negative numerator is refused with a report (the speed stays).
  void SetSpeed(int32_t numerator, int32_t denominator);
  void SetManualMode(int32_t on) { manual_ = on != 0 ? 1 : 0; }

 private:
  int64_t Scale(int64_t value) const;

  MwHeapInterface* heap_;
  void* watch_work_;
  MwReelStopwatch* watch_ = nullptr;
  int32_t manual_ = 0;
  int64_t accumulated_ = 0;  // counter units
  int64_t unit_ = 1;
  int32_t paused_ = 0;
  uint64_t last_count_ = 0;  // stopwatch reading at the last update
  int64_t manual_step_ = 0;
  int64_t manual_unit_ = 1;
  int64_t ticks_ = 0;
  int32_t numerator_ = 1;
  int32_t denominator_ = 1;
};

// A timer in heap (tags "MwReelSystemTimer", "MwReelTimer"), or null.
MwReelSystemTimer* mwReelSystemTimer_Create(MwHeapInterface* heap);
// Heap bytes one timer takes.
size_t mwReelSystemTimer_CalculateWorkSize();
// The player sets manual mode for its manual master-timer type.
void mwReelSystemTimer_SetManualMode(MwReelSystemTimer* timer, int32_t on);
