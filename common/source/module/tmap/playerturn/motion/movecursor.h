#pragma once
// Brings the map cursor to a cell or to a unit (type 63): at once, or as
// an animated move that the task waits out, optionally switching the stage
// to the unit's map first and letting the camera follow while a script
// event runs. It takes the input focus while it lives, so the input
// states wait for the cursor to arrive. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;
class Unit;

class MoveCursor final : public Task {
 public:
  static constexpr uint16_t kTypeId = 63;
  // moveFlags bits.
  static constexpr uint8_t kFlagCameraFollows = 1u << 0;
  static constexpr uint8_t kFlagSwitchMap = 1u << 1;
  // With "scale by distance" the move lasts the cursor's distance to the
  // target (in cells) divided by this.
  static constexpr float kCellsPerSecond = 18.0f;
  // A negative duration d gives max(distance + d, 0) * kSecondsPerCell +
  // kBaseSeconds.
  static constexpr float kSecondsPerCell = 0.025f;
  static constexpr float kBaseSeconds = 0.125f;

  // To a cell of the current map: the stage's among the root's tasks, or
  // `currentMap` when the creator already holds it.
  MoveCursor(CellPos cell, float duration, bool cameraFollows, bool scaleByDistance,
             Map* currentMap = nullptr);
  // To a unit's cell (its group's warship's cell while it is aboard),
  // optionally on the unit's map after `waitTime` seconds there. Until it
  // starts, the move hears of the unit's deletion through the stage's
  // removal notice and then ends without moving: whoever made it need not
  // watch the unit for it.
  MoveCursor(const Unit* unit, float duration, bool cameraFollows, bool scaleByDistance,
             bool switchMap, float waitTime, Map* currentMap = nullptr);
  ~MoveCursor() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  CellPos GetTarget() const { return target_; }
  float GetDuration() const { return duration_; }

 private:
  enum MoveState : uint32_t { kStart = 0, kWaiting = 1, kMoving = 2 };

  void OnUnitRemoved(const Unit* unit);
  void StopWatchingUnit();

  float waitTime_ = 0.0f;
  Map* map_ = nullptr;
  const Unit* unit_ = nullptr;
  CellPos target_;
  float duration_ = 0.0f;
  float timer_ = 0.0f;
  uint8_t moveFlags_ = 0;
  uint32_t moveState_ = kStart;
  int32_t removalListener_ = 0;
};

}  // namespace TMap
