#pragma once
// A script procedure (no type) that makes a unit's piece, and the piece of
// the carrier platform it rides when the blink starts, blink: the first
// frame plays "sb10040.hqa"; each later frame shows the pieces at full
// alpha in odd intervals and at half alpha in even ones (the interval
// number counted from the time elapsed before the frame); once the time
// passes the duration the next frame gives both pieces their full colour
// back and ends. A null unit blinks nothing and ends on the same schedule.
// Main thread only.

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class Unit;

class BlinkUnit final : public ScriptProcedure {
 public:
  static constexpr const char* kSound = "sb10040.hqa";
  static constexpr float kDimAlpha = 0.5f;

  BlinkUnit(Unit* unit, float intervalSeconds, float durationSeconds);

  void Update(const TaskParam& param) override;

  float GetElapsed() const { return elapsed_; }

 private:
  void SetAlpha(float alpha);

  Unit* unit_;
  Unit* platform_;
  float interval_;
  float duration_;
  float elapsed_ = 0.0f;
  bool started_ = false;
  bool last_ = false;
};

}  // namespace TMap
