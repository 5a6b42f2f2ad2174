#pragma once
// Carries out a skill used from the map (type 37): the cursor goes to the
// focus unit (the first target for skills aimed at one unit, else the
// user), the activation effect plays alone, then every target's effect
// plays together with the companions the effect code needs (return
// aboard, salvage). When the last effect is gone, an MP-raising skill
// raises the targets' MP and, one after another, shows each pilot whose
// tension level went up; when everything has ended the targets recover
// HP and EN or take the effect code as an extra ability, and the use is
// counted for the user and the map.
//
// The task ends itself once all its children are gone; its end event
// tells the selection that made it (several uses in a row). Main thread
// only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"

namespace TMap {

class ExecuteReturn;
class ExecuteSalvage;
class Unit;

class ExecuteSkill final : public SimpleTaskManager {
 public:
  // Makes the task that shows a pilot's tension change, called once the
  // level has changed with the level it had before (and whether the
  // alternative effect set plays); null makes none. The tension display
  // stands beside the unit motion tasks, so the map's start-up installs
  // it; without one the MP still changes and nothing is shown.
  using TensionDisplayFactory = Task* (*)(Unit* unit, int previousLevel, bool alternative);
  static void SetTensionDisplayFactory(TensionDisplayFactory factory);

  static constexpr uint16_t kTypeId = 37;
  static constexpr uint32_t kActivationEffect = 10029;
  static constexpr uint32_t kSalvageEffect = 10011;
  static constexpr int32_t kEffectDrawPriority = 210000;
  // Effect codes with a result of their own.
  static constexpr uint16_t kCodeTensionUp = 510;
  static constexpr uint16_t kCodeReturnA = 670;
  static constexpr uint16_t kCodeReturnB = 680;
  static constexpr uint16_t kCodeReturnC = 690;
  static constexpr uint16_t kCodeSalvage = 720;
  // The one-level raise stops at this level.
  static constexpr int kTopTensionLevelForRaise = 4;

  // Raises the targets' MP by the skill's increase once the last effect
  // has been removed; a target whose tension level went up gets its
  // tension display, run after the others.
  class ExecuteMpUp : public Task::EventListener {
   public:
    explicit ExecuteMpUp(ExecuteSkill* owner) : owner_(owner) {}
    bool OnTaskEnd(Task* task) override {
      (void)task;
      return false;
    }
    void OnTaskRemoved(Task* task) override;

   protected:
    ExecuteSkill* owner_;
  };
  // Raises each target's tension by one level, up to level 4, each with
  // its tension display.
  class ExecuteMpUpEx final : public ExecuteMpUp {
   public:
    using ExecuteMpUp::ExecuteMpUp;
    void OnTaskRemoved(Task* task) override;
  };

  // The companions the return and salvage codes schedule.
  using ExecuteReturn = ::TMap::ExecuteReturn;
  using ExecuteSalvage = ::TMap::ExecuteSalvage;

  ExecuteSkill(const Military::SkillRef& skill, Unit* user, Unit* target);
  ExecuteSkill(const Military::SkillRef& skill, Unit* user, std::vector<Unit*> targets);

  void Initialize(const TaskParam& param) override;
  // The base's; once it has ended: recovery or the granted ability, and
  // the use counted.
  void Update(const TaskParam& param) override;

  const std::vector<Unit*>& GetTargets() const { return targets_; }
  const Military::SkillRef& GetSkill() const { return skill_; }
  // Set at construction; the selection clears it for the uses after the
  // first of a skill used several times in a row.
  bool countUse = true;

 private:
  void ApplyResults();
  // The tension display of `unit`, run after what the manager holds.
  void ShowTensionChange(Unit* unit, int previousLevel);

  Military::SkillRef skill_;
  Unit* user_;
  std::vector<Unit*> targets_;
  ExecuteMpUp mpUp_{this};
  ExecuteMpUpEx mpUpEx_{this};
  bool applied_ = false;
};

}  // namespace TMap
