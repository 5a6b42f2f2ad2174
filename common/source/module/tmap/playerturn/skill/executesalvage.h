#pragma once
// The salvage of a pilot skill (effect code 720): once the salvage effect
// has played 0.35 s, the targets' machines go into the campaign's capture
// list, farthest from the user first (equal distances in reading order),
// each with the carrier platform it rides, and leave the map. A target is
// taken only when the list has room for every machine it brings, so no
// machine is lost to a full list: the salvage stops at the first that
// does not fit, and the "d01221" notice shows when the effect ends. An
// effect that cannot play salvages when it ends instead, so nothing
// waits on it.
//
// A companion of the skill execution, which adds it to its schedule;
// it ends itself with its effect. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Unit;

class ExecuteSalvage final : public Task, public Task::EventListener {
 public:
  static constexpr float kSalvageSeconds = 0.35f;
  static constexpr const char* kListFullMessage = "d01221";
  // `flags` bits.
  static constexpr uint8_t kFlagListFull = 1u << 0;
  static constexpr uint8_t kFlagDone = 1u << 1;

  // The effect hears its end through this task from here on.
  ExecuteSalvage(Unit* user, EffectPlayer* salvageEffect, std::vector<Unit*> targets);

  void Update(const TaskParam& param) override;
  // The salvage effect's end: the notice when the list was full, and the
  // end of this task.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

  uint8_t GetFlags() const { return flags_; }

 private:
  void Salvage();

  Unit* user_;
  EffectHandle effect_;
  std::vector<Unit*> targets_;
  uint8_t flags_ = 0;
};

}  // namespace TMap
