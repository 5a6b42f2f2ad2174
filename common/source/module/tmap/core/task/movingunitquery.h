#pragma once
// What the map's displays ask of the player's move choice (the task of
// type 94) without depending on the player turn: whether it is idle, and
// the unit it moves. Main thread only.

#include <cstdint>

namespace TMap {

class Unit;

class MovingUnitQuery {
 public:
  static constexpr uint16_t kTaskType = 94;
  virtual ~MovingUnitQuery() = default;
  // False while the unit's destination is chosen and its move starts.
  virtual bool IsIdle() const = 0;
  virtual Unit* GetUnit() const = 0;
};

}  // namespace TMap
