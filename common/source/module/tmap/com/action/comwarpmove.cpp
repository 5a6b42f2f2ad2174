#include "common/source/module/tmap/com/action/comwarpmove.h"

#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"

namespace TMap {
namespace {

// A flash that is playing, or one that will never play (not in the map's
// effect list, or its package failed), lets the warp go on.
bool WarpFlashReady(const EffectHandle& effect) {
  const EffectPlayer* player = effect.Get();
  return player == nullptr || player->IsPlaying();
}

}  // namespace

ComWarpMove::ComWarpMove(Unit* unit, CellPos destination)
    : Task(kTypeId, true),
      unit_(unit),
      destination_(destination),
      map_(unit != nullptr ? unit->map : nullptr) {}

ComWarpMove::~ComWarpMove() {
  TaskRegistry* root = GetRoot();
  if (cursor_ != nullptr && root != nullptr && root->HoldsTask(cursor_) &&
      cursor_->GetEventListener() == this) {
    cursor_->SetEventListener(nullptr);
  }
}

void ComWarpMove::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  if (unit_ == nullptr || map_ == nullptr || unit_->cell == destination_) {
    End();
    return;
  }
  departEffect_ = PlayMapEffectAt(kWarpEffect, unit_->cell);
  // The arrival flash waits unseen until the unit comes out of it.
  arriveEffect_ = PlayPausedMapEffectAt(kWarpEffect, destination_);
  if (EffectPlayer* arrival = arriveEffect_.Get()) {
    arrival->flags = static_cast<uint8_t>(arrival->flags & ~EffectPlayer::kFlagVisible);
  }
}

void ComWarpMove::Update(const TaskParam& param) {
  (void)param;
  switch (step_) {
    case kVanish:
      if (!WarpFlashReady(departEffect_) || !WarpFlashReady(arriveEffect_)) return;
      unit_->SetVisible(false, false);
      if (EffectPlayer* departure = departEffect_.Get()) departure->SetPaused(true);
      step_ = kCursor;
      break;
    case kCursor: {
      step_ = kWaiting;
      TaskRegistry* root = GetRoot();
      if (root == nullptr) {
        step_ = kAppear;
        break;
      }
      cursor_ = new MoveCursor(destination_, ComActionCursorSeconds(), false, false);
      cursor_->SetEventListener(this);
      root->AddTask(cursor_, kPriorityLast);
      break;
    }
    case kAppear:
      step_ = kSettle;
      if (EffectPlayer* arrival = arriveEffect_.Get()) {
        arrival->flags |= EffectPlayer::kFlagVisible;
        ReleasePausedEffect(arriveEffect_);
      }
      if (!map_->PlaceObjectAt(unit_, destination_, false, 1, true, false)) {
        map_->PlaceUnitNear(unit_, destination_, true);
      }
      unit_->SetVisible(true, true);
      break;
    case kSettle:
      if (arriveEffect_.IsDone()) End();
      break;
    default:
      break;
  }
}

void ComWarpMove::Terminate(const TaskParam& param) {
  if (EffectPlayer* departure = departEffect_.Get()) departure->End();
  // Cut short before the unit came out: the held arrival flash goes too.
  if (EffectPlayer* arrival = arriveEffect_.Get(); arrival != nullptr && step_ != kSettle) {
    arrival->End();
  }
  Task::Terminate(param);
}

bool ComWarpMove::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void ComWarpMove::OnTaskRemoved(Task* task) {
  if (task != cursor_) return;
  cursor_ = nullptr;
  step_ = kAppear;
}

}  // namespace TMap
