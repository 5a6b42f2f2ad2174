#pragma once
// The return aboard of a pilot skill (effect codes 670, 680, 690): once
// the skill's target effect has played 0.375 s (at once without one, or
// when it cannot play), the unit and the carrier platform it rides leave
// the map through the unit removal and, when the last removal has ended,
// go aboard their group's warship and end their action.
//
// A companion of the skill execution: it adds its removals and the
// action end to the owner's schedule (`owner`, the execution's manager)
// and ends itself after the last removal. Main thread only.

#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class SimpleTaskManager;
class Unit;

class ExecuteReturn final : public Task, public Task::EventListener {
 public:
  static constexpr float kReturnSeconds = 0.375f;
  // The removal's flags: it keeps the unit for later (placement and
  // abilities).
  static constexpr uint8_t kRemovalFlags = 0x81;

  ExecuteReturn(EffectPlayer* watchedEffect, Unit* unit, SimpleTaskManager* owner);

  void Update(const TaskParam& param) override;
  // The last removal's end: aboard, the action end, and this task ends.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

  bool IsDone() const { return done_; }
  const std::vector<Unit*>& GetUnits() const { return units_; }

 private:
  EffectHandle effect_;
  bool watching_ = false;
  std::vector<Unit*> units_;
  SimpleTaskManager* owner_;
  float timer_ = 0.0f;
  bool done_ = false;
};

}  // namespace TMap
