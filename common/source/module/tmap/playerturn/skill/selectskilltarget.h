#pragma once
// Aims a skill chosen in the skill window. The units the skill reaches
// are brightened and its reach shown (the command range, or the whole
// map). Skills that reach all their units at once apply on a confirm
// (refused with "sa00070.hqa" when no candidate is bright); skills aimed
// at one unit hand the pick to SelectSupportUnit, and a skill that may be
// used several times in a row (its count from the skill's value) offers
// the next pick after each use. Backing out resumes the skill window.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class RangeArea;
class Unit;

class SelectSkillTarget final : public Task, public Task::EventListener {
 public:
  static constexpr uint16_t kRangeRendererType = 100;
  static constexpr uint16_t kAllRangeRendererType = 98;
  static constexpr int32_t kRaidPickMessage = 5150;
  static constexpr int32_t kPickMessage = 5160;
  static constexpr int32_t kAllMessage = 5150;
  static constexpr uint8_t kCursorModePick = 1;
  static constexpr uint8_t kCursorModeRepeat = 2;

  SelectSkillTarget(const Military::SkillRef& skill, Unit* user);
  ~SelectSkillTarget() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The pick (type 90) and a skill execution (type 37) ending.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

  const std::vector<Unit*>& GetCandidates() const { return candidates_; }
  int32_t GetUsesLeft() const { return usesLeft_; }
  int32_t GetUsesTotal() const { return usesTotal_; }

 private:
  void OnPickEnded(Unit* picked);
  void OnExecutionEnded();
  void StartPick(int32_t flag);
  void BackToWindow();
  void EndWindow();
  bool IsPickKind() const;

  Military::SkillRef skill_;
  Unit* user_;
  int32_t usesLeft_ = 1;
  int32_t usesTotal_ = 1;
  std::vector<Unit*> candidates_;
  std::unique_ptr<RangeArea> area_;
  int32_t messageId_ = -1;
};

}  // namespace TMap
