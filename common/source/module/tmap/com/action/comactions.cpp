#include "common/source/module/tmap/com/action/comactions.h"

#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"

namespace TMap {
namespace {

// The options the computer's cursor moves read: the map animation for the
// cursor brought to the acting unit, option 2 for every other.
constexpr int kOptionUnitCursor = 12;
constexpr int kOptionActionCursor = 2;

uint8_t ReadComOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

bool IsPlayerSide(const Unit* unit) {
  return unit != nullptr && Army::isPlayerSide(unit->GetForce());
}

}  // namespace

float ComCursorDuration(uint8_t option) {
  if (option == 0) return 0.25f;
  if (option == 1) return 0.1f;
  return 0.0f;
}

// ---- ComTaskAction ----------------------------------------------------------

ComTaskAction::~ComTaskAction() {
  // The task outlives the action when the turn is torn down first.
  TaskRegistry* root = GetRoot();
  if (watched_ != nullptr && root != nullptr && root->HoldsTask(watched_) &&
      watched_->GetEventListener() == this) {
    watched_->SetEventListener(nullptr);
  }
}

bool ComTaskAction::Watch(Task* task) {
  TaskRegistry* root = GetRoot();
  if (task == nullptr) return false;
  if (root == nullptr) {
    delete task;
    return false;
  }
  task->SetEventListener(this);
  watched_ = task;
  root->AddTask(task, Task::kPriorityLast);
  return true;
}

bool ComTaskAction::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void ComTaskAction::OnTaskRemoved(Task* task) {
  if (task != watched_) return;
  watched_ = nullptr;
  OnWatchedRemoved(task->GetTypeId());
}

// ---- ComMoveCursor -----------------------------------------------------------

void ComMoveCursor::Update() {
  if (step_ != 0) return;
  step_ = 1;
  flags |= kCursorShown;
  const float seconds = ComCursorDuration(ReadComOption(kOptionUnitCursor));
  // The cursor switches the stage to the unit's map on its way.
  if (unit_ == nullptr || !Watch(new MoveCursor(unit_, seconds, false, false, true, 0.0f))) {
    flags |= kDone;
  }
}

void ComMoveCursor::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComCheckAttackTarget --------------------------------------------------

void ComCheckAttackTarget::Update() {
  flags |= (target_ == nullptr || target_->GetHp() <= 0) ? kNewPlan : kDone;
}

// ---- ComFinishedActionUnit -------------------------------------------------

void ComFinishedActionUnit::Update() {
  if (started_) return;
  started_ = true;
  if (unit_ == nullptr || unit_->GetHp() <= 0) {
    flags |= kNewPlan;
    return;
  }
  Unit* subject = unit_;
  Unit* platform = unit_->mount;
  if (platform != nullptr && Army::indexOf(unit_->GetForce()) == 0 &&
      (platform->state & Unit::kStateFinished) == 0) {
    subject = platform;
  }
  if (!Watch(new UnitSetFinishedAction(subject, false, false))) {
    subject->state |= Unit::kStateFinished;
    flags |= kDone;
  }
}

void ComFinishedActionUnit::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComTransform ------------------------------------------------------------

void ComTransform::Update() {
  if (started_) return;
  started_ = true;
  if (unit_ == nullptr || !Watch(new ChangeUnit(unit_, kFormChangeKind))) flags |= kDone;
}

void ComTransform::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComNotTargetAbilityEffect ------------------------------------------------

void ComNotTargetAbilityEffect::Update() {
  if (step_ == 0) {
    for (Unit* unit : units_) {
      if (unit != nullptr) unit->StartNonTargetAbilityEffect();
    }
    step_ = 1;
    return;
  }
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->FindTask(TaskType::kNonTargetAbilityKoma) == nullptr) {
    flags |= kDone;
  }
}

// ---- ComMoveUnit -------------------------------------------------------------

ComMoveUnit::ComMoveUnit(const UnitMoveCalculation& calculation, CellPos destination,
                         const ComMoveOption& option)
    : unit_(const_cast<Unit*>(calculation.GetUnit())), destination_(destination), option_(option) {
  warp_ = unit_ != nullptr && (unit_->com.aiFlags & ComSettings::kAiBerserk) != 0;
  if (unit_ == nullptr || destination_ == CellPos::None() || destination_ == unit_->cell) {
    step_ = kArrived;
    return;
  }
  if (!warp_ && unit_->HasRegularFootprint()) {
    calculation.BuildPath(&route_, destination_);
    if (route_.empty()) {
      // Outside the calculation: nowhere to go.
      step_ = kArrived;
      return;
    }
    crossings_ = NormalMoveUnit::FindLayerCrossings(unit_, route_, calculation);
  }
  step_ = option_.direction < 4 ? kTurn : kMove;
}

void ComMoveUnit::Update() {
  switch (step_) {
    case kTurn:
      unit_->SetDirection(option_.direction, true);
      step_ = kMove;
      break;
    case kMove: {
      step_ = kWaiting;
      MoveUnit* move = nullptr;
      if (warp_) {
        move = new WarpMoveUnit(unit_, destination_);
      } else if (!route_.empty()) {
        move = new NormalMoveUnit(unit_, route_, crossings_, kMoveSpeed, true, true);
      } else {
        unit_->TurnTowardsCell(destination_, false);
        move = new StraightMoveUnit(unit_, destination_, kMoveSpeed, true, true);
      }
      if (!Watch(move)) step_ = kArrived;
      break;
    }
    case kCursor: {
      step_ = kWaiting;
      const float seconds = ComCursorDuration(ReadComOption(kOptionActionCursor));
      if (!Watch(new MoveCursor(destination_, seconds, false, false))) step_ = kArrived;
      break;
    }
    case kArrived:
      if (option_.enterWarship && unit_ != nullptr && unit_->CanGoAboard()) unit_->GoAboard();
      flags |= kDone;
      break;
    default:
      break;
  }
}

void ComMoveUnit::OnWatchedRemoved(uint16_t typeId) {
  step_ = typeId == MoveCursor::kTypeId || warp_ ? kArrived : kCursor;
}

// ---- ComAttackUnit -----------------------------------------------------------

ComAttackUnit::ComAttackUnit(Unit* attacker, Unit* target, const Military::MachineWeapon& weapon)
    : attacker_(attacker), target_(target), weapon_(weapon) {}

void ComAttackUnit::Update() {
  switch (step_) {
    case kCursor: {
      step_ = kWaiting;
      if (attacker_ == nullptr || target_ == nullptr) {
        flags |= kNewPlan;
        return;
      }
      const float seconds = ComCursorDuration(ReadComOption(kOptionActionCursor));
      if (!Watch(new MoveCursor(target_, seconds, false, false, false, 0.0f))) {
        OnWatchedRemoved(MoveCursor::kTypeId);
      }
      break;
    }
    case kForecast: {
      step_ = kWaiting;
      AttackChoice choice;
      choice.attacker = attacker_;
      choice.weapon = weapon_;
      choice.target = target_;
      if (IsPlayerSide(target_)) {
        // The player answers for an attacked unit of the player's side: the
        // reaction window writes the answer into the battle's stack and
        // opens the forecast, which ends the window when the battle starts.
        stack_ = AddBattleStack(choice);
        if (stack_ == nullptr ||
            !Watch(new SelectCounterActionWindow(target_, attacker_, stack_))) {
          EndOwnStack();
          step_ = kFinishAction;
        }
        break;
      }
      // The forecast resolves the computer target's reactions.
      if (!Watch(MakeBattleForecast(choice))) step_ = kFinishAction;
      break;
    }
    case kBattle: {
      // The control belongs to the map (its own listener may be set): the
      // attack waits until the map no longer holds it.
      TaskRegistry* root = GetRoot();
      if (root != nullptr && root->HoldsTask(battle_)) break;
      battle_ = nullptr;
      AfterBattle();
      break;
    }
    case kFinishAction:
      step_ = kWaiting;
      if (!Watch(new UnitSetFinishedAction(attacker_, false, false))) {
        attacker_->state |= Unit::kStateFinished;
        flags |= kDone;
      }
      break;
    default:
      break;
  }
}

void ComAttackUnit::OnWatchedRemoved(uint16_t typeId) {
  if (typeId == MoveCursor::kTypeId) {
    // Both face each other (units of irregular shape keep their direction).
    attacker_->TurnTowardsUnit(target_, true);
    target_->TurnTowardsUnit(attacker_, true);
    step_ = kForecast;
    return;
  }
  if (typeId == UnitSetFinishedAction::kTypeId) {
    flags |= kDone;
    return;
  }
  // The forecast (or the reaction window) is over: the battle control it
  // started runs now; without one the battle was cancelled or could not be
  // resolved, and a stack made for the window is left to no one.
  TaskRegistry* root = GetRoot();
  battle_ = root != nullptr ? root->FindTask(TaskType::kBattleControl) : nullptr;
  if (battle_ == nullptr) EndOwnStack();
  stack_ = nullptr;
  step_ = battle_ != nullptr ? kBattle : kFinishAction;
}

void ComAttackUnit::EndOwnStack() {
  TaskRegistry* root = GetRoot();
  if (stack_ != nullptr && root != nullptr && root->IsTaskAlive(stack_)) stack_->End();
  stack_ = nullptr;
}

void ComAttackUnit::AfterBattle() {
  if ((attacker_->state & Unit::kStateFinished) != 0 || IsPlayerSide(attacker_) ||
      attacker_->GetHp() <= 0) {
    flags |= kDone;
  } else {
    flags |= kNewPlan;
  }
}

}  // namespace TMap
