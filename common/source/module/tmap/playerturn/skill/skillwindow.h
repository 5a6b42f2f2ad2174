#pragma once
// The map's skill window (type 143), the unit command menu's Skill row:
// the skill panel over the unit's pilot (its crew, its group's pilots or
// its own learned skills), rows usable while their skill reaches a unit.
// Deciding a row keeps the skill; once the panel has slid its rows out the
// skill goes to the target choice (SelectSkillTarget) and the window
// suspends; the choice ends it once the skill is used, or resumes it (the
// rows come back, the skill is forgotten) when the player backs out.
// Cancel closes it. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace CommonLayout {
class SkillSet;
}

namespace TMap {

class Unit;

class SkillSet final : public Task {
 public:
  static constexpr uint16_t kTypeId = 143;
  static constexpr int32_t kPanelPriority = 3000;

  explicit SkillSet(Unit* user);
  ~SkillSet() override;

  // The Skill command's maker; installed with the map's command tasks.
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
  static void InstallCommandTask();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Resumed after the target choice was abandoned: the rows show again and
  // the chosen skill is forgotten.
  void Resume() override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Shows the rows again (the panel only).
  void ReopenPanel();
  const Military::SkillRef& GetChosenSkill() const { return chosenSkill_; }
  CommonLayout::SkillSet* GetPanel() const { return panel_.get(); }
  Unit* GetUser() const { return user_; }

 private:
  void OnSkillChosen(const Military::SkillRef& skill);

  // The first-use explanation: waiting for the rows, on screen, done.
  enum TutorialStep : uint8_t { kTutorialOpening = 0, kTutorialShowing = 1, kTutorialDone = 3 };

  Unit* user_;
  std::unique_ptr<CommonLayout::SkillSet> panel_;
  uint8_t tutorial_ = kTutorialOpening;
  Military::SkillRef chosenSkill_;
};

}  // namespace TMap
