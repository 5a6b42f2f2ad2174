#pragma once
// The irradiation command (1018, ability 720): a unit hands EN to one unit
// of its own group within the ability's effect range. The task shows the
// range, lets the player pick the receiver with the support-unit choice
// (type 90), and on a pick fills the receiver's EN at once by the
// ability's effect value (a percentage of the receiver's maximum EN, or
// above 1000 a flat amount); then it plays, one after another, the energy
// beam from the giver to the receiver, the receiving effect (10036) on the
// receiver, the receiver's EN bar, and the giver's action end (type 93).
//
// Receivers are the units of the giver's group (not the giver) that are
// placed, not aboard, carry unit ability 730 or 740 and stand on the
// giver's map while it is enabled; the menu offers the command when there
// is one. A giver without the ability, without receivers or without a map
// ends the task at once; a cancelled choice ends it without any change.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class RangeArea;
class Unit;

class IrradiateAbility final : public Task, public Task::EventListener {
 public:
  static constexpr uint16_t kAbilityId = 720;
  // Unit abilities that make a unit a receiver.
  static constexpr uint16_t kReceiverAbilityA = 730;
  static constexpr uint16_t kReceiverAbilityB = 740;
  static constexpr uint16_t kRangeRendererType = 54;
  static constexpr int32_t kRangeBudget = 1500;
  static constexpr float kRangeScale = 0.6f;
  static constexpr int32_t kHelpMessage = 5372;
  static constexpr const char* kHoverSound = "sb10140.hqa";
  static constexpr uint32_t kReceiveEffect = 10036;

  IrradiateAbility(Unit* user, uint16_t abilityId);
  ~IrradiateAbility() override;

  // The maker of command 1018 (the rider-or-self gives; the data is the
  // ability id).
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
  static void InstallCommandTask();
  // The possible receivers of `user` (above); empty for a null user, a
  // user without a map, or a map without its stage.
  static std::vector<Unit*> CollectReceivers(const Unit* user);
  // Drops the receivers farther than `reach` from `user` (the nearest
  // distance between the units' cells; a unit off the map is dropped).
  static void KeepWithinReach(const Unit& user, int32_t reach, std::vector<Unit*>* receivers);
  // The EN an irradiation by `user`'s ability gives `receiver`.
  static int32_t ComputeAmount(const Unit& user, uint16_t abilityId, const Unit& receiver);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

  Unit* GetUser() const { return user_; }
  Unit* GetReceiver() const { return receiver_; }
  int32_t GetAmount() const { return amount_; }
  // The presentation tasks not yet started.
  size_t GetPendingStepCount() const { return steps_.size(); }
  bool IsRangeGrowing() const { return range_ != nullptr; }

 private:
  Unit* user_;
  uint16_t abilityId_;
  std::unique_ptr<RangeArea> range_;
  // Last-first: the next step is at the back.
  std::vector<std::unique_ptr<Task>> steps_;
  // The step started last (a root task, not owned).
  Task* current_ = nullptr;
  Unit* receiver_ = nullptr;
  int32_t amount_ = 0;
};

}  // namespace TMap
