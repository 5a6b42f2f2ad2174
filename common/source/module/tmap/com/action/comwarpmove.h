#pragma once
// A computer unit's warp (the way a berserk unit moves): it vanishes in a
// flash on its cell while a second flash waits hidden on the destination,
// the cursor goes there, and the unit reappears with the second flash. The
// task ends when that flash has played out. A unit already on its
// destination ends the task at once, without effects; a flash the map
// cannot play is not waited for. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Map;
class MoveCursor;
class Unit;

class ComWarpMove final : public Task, public Task::EventListener {
 public:
  static constexpr uint16_t kTypeId = 149;
  static constexpr uint32_t kWarpEffect = 70008;
  enum Step : int32_t { kVanish = 0, kCursor = 1, kWaiting = 2, kAppear = 3, kSettle = 4 };

  ComWarpMove(Unit* unit, CellPos destination);
  // A cursor move still under way forgets this task.
  ~ComWarpMove() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The departure flash, held on its last shown frame, goes with the task.
  void Terminate(const TaskParam& param) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetStep() const { return step_; }
  const Unit* GetUnit() const { return unit_; }
  CellPos GetDestination() const { return destination_; }
  const EffectHandle& GetDepartEffect() const { return departEffect_; }
  const EffectHandle& GetArriveEffect() const { return arriveEffect_; }

 private:
  Unit* unit_;
  CellPos destination_;
  Map* map_;
  int32_t step_ = kVanish;
  EffectHandle departEffect_;
  EffectHandle arriveEffect_;
  MoveCursor* cursor_ = nullptr;
};

}  // namespace TMap
