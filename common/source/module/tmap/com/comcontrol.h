#pragma once
// The computer player of one phase (type 19). Mode 0 plays a computer
// army's phase: every unit of the current phase standing on an enabled map
// (no carrier platform) is listed when the task starts, and the units act
// one at a time, the last listed first; when none is left the phase is
// over and the next phase change (type 69) is added, unless the stage
// script runner is missing or the stage has been decided. Mode 1 (a raid
// action in the player's phase) adds no phase change at its end.
//
// The computer's planning is not part of the program yet: a unit's whole
// action is to end its action where it stands (finished for the phase and
// acted in this turn), one unit per frame. The turn does not advance while
// the stage script runs a hook or skips an event. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Unit;

class ComControl final : public Task {
 public:
  explicit ComControl(bool raidMode);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The help line is hidden while the computer plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Mode 0: lists the unit at the front (it then acts last) when it may
  // act in the current phase and is not listed yet.
  void AddUnit(Unit* unit);
  // The units still to act ("StageClear" and "GameOver" empty the list so
  // that the turn ends after the current unit).
  void ClearUnits() { units_.clear(); }
  const std::vector<Unit*>& GetUnits() const { return units_; }
  bool IsRaidMode() const { return raidMode_; }

 private:
  // The next unit that can still act, taken from the back; null when none
  // is left.
  Unit* TakeNextUnit();
  void FinishTurn();

  std::vector<Unit*> units_;
  bool raidMode_;
};

}  // namespace TMap
