#pragma once
// Scene 15, the end roll: one staff roll after the closing talk of the
// final stage. The roll cannot be skipped: it runs to its stop line and
// ends on the player's press once the stop time has run out. While it
// runs the soft reset is off and the main save records that the staff
// roll is running.

#include <cstdint>
#include <memory>

#include "common/source/system/task/basetaskhandler.h"

namespace Credit {

class CreditTask;

class EndrollTask final : public BaseTaskHandler {
 public:
  static constexpr int32_t kRootPriority = 1024;

  EndrollTask();
  ~EndrollTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  CreditTask* GetRoll() const { return roll_.get(); }

 private:
  std::unique_ptr<CreditTask> roll_;
  bool keptSoftReset_ = false;
  bool started_ = false;
};

// A skippable staff roll as a scene of its own (the gallery's way of
// showing the roll), returning to the top menu when the roll has ended.
class StaffRollScene final : public BaseTaskHandler {
 public:
  StaffRollScene();
  ~StaffRollScene() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  CreditTask* GetRoll() const { return roll_.get(); }

 private:
  std::unique_ptr<CreditTask> roll_;
};

// Registers the end roll (scene 15) with the scene switch. When no
// gallery task has registered scene 11 (the game registers it before
// this), that scene runs the skippable staff roll of StaffRollScene.
void RegisterScenes();

}  // namespace Credit
