#pragma once
// The computer player of one turn (type 19). Mode 0 plays a computer
// army's phase: every unit of the current phase standing on an enabled map
// (no carrier platform, no script-held unit) is listed when the task
// starts and the list is ordered by the units' action order, smallest
// first. Mode 1 plays a raid in the player's phase: the group of the unit
// that carries the raid mark acts, following that unit.
//
// One unit at a time is handed to the planner, which spreads its work
// over frames; its plan (a list of computer actions) then runs front to
// back, one action update a frame. An action may ask for a new plan (a
// unit that attacked and may still move): the rest is dropped and the
// same unit is planned again, unless it was destroyed. When no unit is
// left the turn is over: in mode 0 the next phase change (type 69) is
// added, unless the stage script runner is missing or the stage has been
// decided. Nothing advances while the stage script runs a hook or skips an
// event. Without a planner (a map that has not installed the computer's
// planning) each unit ends its action where it stands, one a frame.
// In mode 1 the raid's overlay (RaidActionLayout) offers a cancel: once
// cancelled no further unit of the group is planned, the acting unit
// finishes and the raid ends. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/com/comaction.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class RaidActionLayout;
class Unit;

class ComControl final : public Task {
 public:
  // A unit state bit: kept out of targeting and out of the computer's turn.
  static constexpr uint32_t kStateOutOfPlay = 1u << 1;

  // How often one unit is planned again within a turn before it is held
  // finished (every turn ends, whatever its actions ask).
  static constexpr int32_t kMaxReplans = 8;

  explicit ComControl(bool raidMode, std::unique_ptr<ComPlanning> planner = nullptr);
  ~ComControl() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The raid's overlay, in mode 1.
  void Draw(const TaskParam& param) override;
  // Resets the planner, drops every queued action and ends the raid's
  // overlay.
  void Terminate(const TaskParam& param) override;
  // The help line is hidden while the computer plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Mode 0: lists the unit at the front when it may act in the current
  // phase and is not listed yet; `resort` orders the list again (a unit
  // brought onto the map during the turn).
  void AddUnit(Unit* unit, bool resort = false);
  // The units still to act ("StageClear" and "GameOver" empty the list so
  // that the turn ends after the current unit).
  void ClearUnits() { units_.clear(); }
  const std::vector<Unit*>& GetUnits() const { return units_; }
  bool IsRaidMode() const { return raidMode_; }
  Unit* GetPlanningUnit() const { return planningUnit_; }
  Unit* GetActingUnit() const { return actingUnit_; }
  const ComActionQueue& GetQueue() const { return queue_; }
  // A player-side unit moved by the raid has ended its action (its battle
  // or its end): the action that waited for it is done.
  void NotifyActionFinished() { queue_.FinishPlayerMove(); }
  // The running computer player, or null.
  static ComControl* Running();
  // Mode 1's overlay; null in mode 0.
  const RaidActionLayout* GetRaidLayout() const { return raidLayout_.get(); }

  // Orders `units` so that the one with the smallest action order stands
  // last (it is taken first); units of equal order keep their places,
  // null entries go first.
  static void SortUnits(std::vector<Unit*>* units);
  // Whether a unit of the marked unit's group joins its raid.
  static bool IsRaidUnitEligible(const Unit* unit);

 private:
  void CollectRaidUnits();
  // The next unit that can still act, taken from the back; null when none
  // is left.
  Unit* TakeNextUnit();
  void FinishTurn();
  void StepQueue();

  std::vector<Unit*> units_;
  std::unique_ptr<ComPlanning> planner_;
  ComActionQueue queue_;
  Unit* planningUnit_ = nullptr;
  Unit* actingUnit_ = nullptr;
  Unit* replannedUnit_ = nullptr;
  int32_t replanCount_ = 0;
  std::unique_ptr<RaidActionLayout> raidLayout_;
  bool raidMode_;
};

}  // namespace TMap
