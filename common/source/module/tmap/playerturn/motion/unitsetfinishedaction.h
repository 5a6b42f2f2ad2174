#pragma once
// The end of every unit action on the map (type 93). It takes over the
// units whose action ends (the acting unit first, and the units of the
// destination selections it ends), calls the stage script's "BeforeEnd"
// hook for each, marks them finished for this turn, runs the map's quest
// check until it settles (newly achieved quests show their banners), and
// decides whether the player's phase is over: then the phase change
// follows when the task is reaped. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Unit;

class UnitSetFinishedAction final : public Task, public Task::EventListener {
 public:
  static constexpr uint16_t kTypeId = 93;
  static constexpr const char* kHookName = "BeforeEnd";
  // A unit state bit: it has ended an action on this map.
  static constexpr uint32_t kStateActed = 1u << 31;
  // The extra ability that may grant one more action.
  static constexpr uint16_t kExtraActionAbility = 710;
  // A unit ability that sometimes grants the extra action for free (a
  // draw below twice the move power in 100).
  static constexpr uint16_t kFreeActionAbility = 1020;
  // The effects of an extra action: the last one of the turn, another one
  // (its animation counts the actions used), a free one.
  static constexpr uint32_t kLastActionEffect = 30002;
  static constexpr uint32_t kExtraActionEffect = 30001;
  static constexpr uint32_t kFreeActionEffect = 40087;
  static constexpr int32_t kActionEffectPriority = 210000;
  // The cursor moves this task waits for: to the acting unit (extra
  // action) and back to its group's warship (sally window open).
  static constexpr uint16_t kCursorToUnitType = 63;
  static constexpr uint16_t kCursorToWarshipType = 64;
  // The per-turn count of a unit that never runs out.
  static constexpr uint8_t kUnlimitedActions = 255;
  static constexpr int kOptionNoAutoPhaseEnd = 14;

  enum Step : int32_t {
    kQuestCheck = 0,
    kNextHook = 1,
    kWaitHook = 2,
    kFinish = 3,
    kCursorBack = 4,
    kPhaseEnd = 5,
  };

  UnitSetFinishedAction(Unit* unit, bool again, bool mayGainAction);
  // A carrier and the unit it carries end together.
  UnitSetFinishedAction(Unit* unit, Unit* second);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

  // The acting unit acts once more this turn and `unit` is its rider (or
  // itself).
  bool IsAgainUnit(const Unit* unit) const;
  const std::vector<Unit*>& GetUnits() const { return units_; }
  int32_t GetStep() const { return step_; }

 private:
  // False when the task suspended itself for the extra action's cursor.
  bool FinishUnits();
  void StartCursorBack();
  void PlayActionEffect(uint32_t number, int32_t ssaIndex);
  void UseExtraAction();

  int32_t step_ = kNextHook;
  std::vector<Unit*> units_;
  size_t hookCursor_ = 0;
  bool again_ = false;
  bool mayGainAction_ = false;
  CellPos actionCell_ = CellPos::None();
};

}  // namespace TMap
