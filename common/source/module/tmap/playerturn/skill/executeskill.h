#pragma once
// Carries out a skill used from the map (type 37): the cursor goes to the
// focus unit (the first target for skills aimed at one unit, else the
// user), the activation effect plays alone, then every target's effect
// plays together with the companions the effect code needs (return
// aboard, salvage). When the last effect is gone, an MP-raising skill
// raises the targets' MP; when everything has ended the targets recover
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

class Unit;

class ExecuteSkill final : public SimpleTaskManager {
 public:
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
  // has been removed.
  class MpUp : public Task::EventListener {
   public:
    explicit MpUp(ExecuteSkill* owner) : owner_(owner) {}
    bool OnTaskEnd(Task* task) override {
      (void)task;
      return false;
    }
    void OnTaskRemoved(Task* task) override;

   protected:
    ExecuteSkill* owner_;
  };
  // Raises each target's tension by one level, up to level 4.
  class MpUpEx final : public MpUp {
   public:
    using MpUp::MpUp;
    void OnTaskRemoved(Task* task) override;
  };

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

  Military::SkillRef skill_;
  Unit* user_;
  std::vector<Unit*> targets_;
  MpUp mpUp_{this};
  MpUpEx mpUpEx_{this};
  bool applied_ = false;
};

}  // namespace TMap
