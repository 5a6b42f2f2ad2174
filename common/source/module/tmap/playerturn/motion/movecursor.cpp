#include "common/source/module/tmap/playerturn/motion/movecursor.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/unitremoval.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap {

namespace {

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Map* FindCurrentMap() {
  Stage* stage = FindStage();
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

// The duration "scaled by distance": the straight distance from the
// map's cursor to the target over kCellsPerSecond; `given` without a map.
float ScaledDuration(const Map* map, CellPos target, float given) {
  if (map == nullptr) return given;
  const CellPos from = map->GetCursorCell();
  const float dx = static_cast<float>(target.x - from.x);
  const float dy = static_cast<float>(target.y - from.y);
  return std::sqrt(dx * dx + dy * dy) / MoveCursor::kCellsPerSecond;
}

}  // namespace

MoveCursor::MoveCursor(CellPos cell, float duration, bool cameraFollows, bool scaleByDistance,
                       Map* currentMap)
    : Task(kTypeId, true),
      map_(currentMap != nullptr ? currentMap : FindCurrentMap()),
      target_(cell),
      duration_(scaleByDistance ? ScaledDuration(map_, cell, duration) : duration),
      moveFlags_(cameraFollows ? kFlagCameraFollows : 0) {}

MoveCursor::MoveCursor(const Unit* unit, float duration, bool cameraFollows, bool scaleByDistance,
                       bool switchMap, float waitTime, Map* currentMap)
    : Task(kTypeId, true),
      waitTime_(waitTime),
      map_(currentMap != nullptr ? currentMap : FindCurrentMap()),
      unit_(unit),
      moveFlags_(static_cast<uint8_t>((cameraFollows ? kFlagCameraFollows : 0) |
                                      (switchMap ? kFlagSwitchMap : 0))) {
  if (unit != nullptr) {
    const Unit* warship = unit->IsAboard() ? unit->GetGroupWarship() : nullptr;
    target_ = warship != nullptr ? warship->cell : unit->cell;
  }
  duration_ = scaleByDistance ? ScaledDuration(map_, target_, duration) : duration;
  if (unit != nullptr) {
    removalListener_ = AddUnitRemovalListener([this](const Unit* gone) { OnUnitRemoved(gone); });
  }
}

MoveCursor::~MoveCursor() { StopWatchingUnit(); }

void MoveCursor::StopWatchingUnit() {
  if (removalListener_ != 0) RemoveUnitRemovalListener(removalListener_);
  removalListener_ = 0;
  unit_ = nullptr;
}

void MoveCursor::OnUnitRemoved(const Unit* unit) {
  if (unit == nullptr || unit != unit_) return;
  // The unit's cell and map are read as the move starts; with the unit
  // gone there is nothing to go to.
  StopWatchingUnit();
  End();
}

void MoveCursor::Initialize(const TaskParam& param) {
  (void)param;
  if ((moveFlags_ & kFlagSwitchMap) != 0 && unit_ != nullptr && unit_->map != nullptr) {
    map_ = unit_->map;
  }
  // Nothing later reads the unit.
  StopWatchingUnit();
  if (map_ == nullptr) {
    End();
    return;
  }
  if (moveFlags_ == 0 && map_->GetCursorCell() == target_) {
    End();
    return;
  }
  if (duration_ < 0.0f) {
    const float cells = static_cast<float>(CellDistance(map_->GetCursorCell(), target_));
    duration_ = std::max(cells + duration_, 0.0f) * kSecondsPerCell + kBaseSeconds;
  }
  if (duration_ > 0.0f) {
    if ((moveFlags_ & kFlagCameraFollows) != 0 && IsScriptEventRunning()) {
      GetRoot()->AddTask(new CameraAction(target_, duration_), kPriorityLast);
    }
    return;
  }
  if ((moveFlags_ & kFlagCameraFollows) != 0) {
    FocusCameraOnCell(target_, true, true);
  } else {
    map_->SetCursorCell(target_);
  }
  End();
}

void MoveCursor::Update(const TaskParam& param) {
  if (moveState_ == kStart) {
    if ((moveFlags_ & kFlagSwitchMap) != 0) {
      if (Stage* stage = FindStage()) {
        // Already there: no pause.
        if (stage->GetCurrentMap() == map_) timer_ = waitTime_;
        stage->SwitchToMap(map_);
      }
    }
    moveState_ = kWaiting;
  }
  if (moveState_ == kWaiting) {
    // The cursor waits for the map's background to show (a failed one
    // holds nothing up).
    if (const Stage* stage = FindStage();
        stage != nullptr &&
        (stage->IsSwitchPending() || stage->GetBackground()->GetState() < Background::kShown)) {
      return;
    }
    if ((moveFlags_ & kFlagSwitchMap) != 0) {
      timer_ += param.deltaTime;
      if (timer_ < waitTime_) return;
    }
    map_->MoveCursorTo(target_, duration_, false);
    moveState_ = kMoving;
    if (map_->IsCursorIdle(false)) End();
    return;
  }
  if (map_->IsCursorIdle(false)) End();
}

void MoveCursor::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

}  // namespace TMap
