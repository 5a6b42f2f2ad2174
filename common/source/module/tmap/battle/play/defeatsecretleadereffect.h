#pragma once
// The fall of a leader shown on one unit of the SECRET army (a map task
// without a type of its own): when the unit stands on the current map and
// is not aboard, the cursor moves to it (0.2 s) and the effect number
// 10012 of the map's effect list plays on its cell; then the unit takes
// its leader-lost state (its status marker; a unit whose script flags
// exempt it keeps none). A unit elsewhere takes the state at once. An
// effect that cannot load ends as failed with its one line, and the unit
// still takes the state. The battle control queues one per such unit
// after a battle destroyed a leader and shows them one after another.
// Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Unit;

class DefeatSecretLeaderEffect final : public Task, public Task::EventListener {
 public:
  static constexpr uint32_t kEffectNumber = 10012;
  static constexpr float kCursorSeconds = 0.2f;
  enum Step : int32_t { kStart = 0, kCursor = 1, kPlay = 2, kEffect = 3, kMark = 4 };

  explicit DefeatSecretLeaderEffect(Unit* unit);
  ~DefeatSecretLeaderEffect() override;

  void Update(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetStep() const { return step_; }
  Unit* GetUnit() const { return unit_; }
  const EffectHandle& GetEffect() const { return effect_; }

 private:
  int32_t step_ = kStart;
  Unit* unit_ = nullptr;
  Task* cursor_ = nullptr;  // the cursor move while it runs
  EffectHandle effect_;
};

}  // namespace TMap
