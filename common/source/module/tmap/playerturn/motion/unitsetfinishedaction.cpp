#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"

#include <algorithm>
#include <memory>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/com/action/complanning.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitvalues.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint16_t kFinishMapMoveA = 31;
constexpr uint16_t kFinishMapMoveB = 32;
constexpr uint16_t kFinishVerticalMove = 118;
constexpr uint16_t kFinishSallyWindow = 117;
constexpr uint16_t kFinishTutorialFromScript = 147;
constexpr uint8_t kFinishSallyMark = 1u << 4;
constexpr uint8_t kFinishPlayerPhase = 0;
constexpr int32_t kExtraActionTutorial = 600030;
// The mark of the group move command on the unit (or its carrier
// platform).
constexpr uint8_t kFinishGroupMoveTint = 1u << 0;

EventScriptRunner* FindFinishRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

// The unit's index in the running stage's unit list; -1 when not there.
int32_t FinishUnitIndex(const Unit* unit) {
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return -1;
  const auto& units = stage->GetUnits();
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].get() == unit) return static_cast<int32_t>(i);
  }
  return -1;
}

uint8_t ReadFinishOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

}  // namespace

UnitSetFinishedAction::UnitSetFinishedAction(Unit* unit, bool again, bool mayGainAction)
    : Task(kTypeId, true), again_(again), mayGainAction_(mayGainAction) {
  if (unit != nullptr) {
    units_.push_back(unit);
    actionCell_ = unit->cell;
  }
}

UnitSetFinishedAction::UnitSetFinishedAction(Unit* unit, Unit* second)
    : UnitSetFinishedAction(unit, false, false) {
  if (second != nullptr) units_.push_back(second);
}

void UnitSetFinishedAction::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  TaskRegistry* root = GetRoot();
  auto join = [this](Unit* u) {
    if (u != nullptr && std::find(units_.begin(), units_.end(), u) == units_.end()) {
      units_.push_back(u);
    }
  };
  if (root != nullptr && units_.size() >= 2) {
    root->EndTasks({kFinishMapMoveA, kFinishMapMoveB, kFinishVerticalMove});
  } else if (root != nullptr && units_.size() == 1) {
    // The destination selections still open end with this action.
    for (uint16_t type : {SelectUnitDestination::kTypeId, SelectUnitDestination::kTypeId,
                          SelectUnitDestination::kRiderTypeId}) {
      auto* selection = dynamic_cast<SelectUnitDestination*>(root->FindTask(type));
      if (selection == nullptr) continue;
      if (selection->GetUnit() != units_.front()) join(selection->GetUnit());
      ApplyAfterMoveAbility(selection->GetUnit());
      selection->End();
    }
    root->EndTasks({kFinishMapMoveA, kFinishMapMoveB, kFinishVerticalMove});
    Unit* acting = units_.front();
    if (Army::indexOf(acting->GetForce()) != 0) {
      join(acting->mount);
      join(acting->rider);
    }
  }
  std::erase_if(units_, [](const Unit* u) { return (u->state & Unit::kStateFinished) != 0; });
  if (units_.empty()) {
    End();
    return;
  }
  hookCursor_ = 0;
  Unit* acting = units_.front();
  if (acting->perTurnCount == 0) {
    again_ = false;
  } else if (mayGainAction_ && !again_) {
    again_ = acting->HasExtraAbility(kExtraActionAbility);
    if (again_) acting->RemoveExtraAbility(kExtraActionAbility);
  }
  for (Unit* u : units_) {
    u->state |= kStateActed;
    if (u->rider != nullptr) u->rider->state |= kStateActed;
  }
}

void UnitSetFinishedAction::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  EventScriptRunner* runner = FindFinishRunner();
  switch (step_) {
    case kNextHook: {
      if (hookCursor_ >= units_.size()) {
        step_ = kFinish;
        break;
      }
      Unit* unit = units_[hookCursor_++];
      const bool player = Army::indexOf(unit->GetForce()) == 0;
      // A carrier platform of another army gets no hook.
      if (!player && unit->IsCarrierPlatform()) break;
      if (runner == nullptr || runner->IsStageDecided()) {
        step_ = kFinish;
        break;
      }
      if (runner->StartHookWithArg(kHookName, FinishUnitIndex(unit))) step_ = kWaitHook;
      break;
    }
    case kWaitHook:
      if (runner != nullptr) {
        if (runner->IsScreenCovered() && root != nullptr) root->EndTask(kFinishSallyWindow);
        if (runner->IsEventRunning()) break;
      }
      if (root == nullptr || root->FindTask(kFinishTutorialFromScript) == nullptr) {
        step_ = kNextHook;
      }
      break;
    case kFinish:
      step_ = kQuestCheck;
      // Suspended for the extra action's cursor: the check waits.
      if (!FinishUnits()) break;
      [[fallthrough]];
    case kQuestCheck:
      // Each pass may open quests that hold at once: checked again next
      // frame until nothing changes.
      if (QuestList::CheckQuestProgress()) break;
      step_ = kCursorBack;
      [[fallthrough]];
    case kCursorBack:
      StartCursorBack();
      if (step_ != kPhaseEnd) break;
      [[fallthrough]];
    case kPhaseEnd:
      if (root != nullptr && ReadFinishOption(kOptionNoAutoPhaseEnd) == 0 &&
          root->GetPhase() == kFinishPlayerPhase && CountActableUnits() == 0) {
        root->SetFlags(TaskRegistry::kFlagPhaseEnd);
      }
      End();
      break;
    default:
      break;
  }
}

bool UnitSetFinishedAction::FinishUnits() {
  Unit* acting = units_.front();
  EventScriptRunner* runner = FindFinishRunner();
  TaskRegistry* root = GetRoot();
  // An extra action needs the stage script's executer and a placed unit;
  // otherwise every unit is done for this turn.
  if (again_ && acting->IsPlaced() && runner != nullptr && !runner->IsStageDecided() &&
      root != nullptr) {
    actionCell_ = acting->cell;
    auto* move = new MoveCursor(acting, -1.0f, false, false, true, 0.0f, acting->map);
    move->SetEventListener(this);
    root->AddTask(move, kPriorityLast);
    acting->drawFlags = static_cast<uint8_t>(acting->drawFlags & ~kFinishSallyMark);
    if (units_.size() > 1) {
      Unit* last = units_.back();
      if (last->rider == nullptr) {
        last->state |= Unit::kStateFinished;
      } else {
        last->state &= ~Unit::kStateFinished;
      }
      last->drawFlags = static_cast<uint8_t>(last->drawFlags & ~kFinishSallyMark);
    }
    Suspend();
    return false;
  }
  for (Unit* u : units_) {
    u->state |= Unit::kStateFinished;
    u->drawFlags = static_cast<uint8_t>(u->drawFlags & ~kFinishSallyMark);
  }
  return true;
}

void UnitSetFinishedAction::StartCursorBack() {
  TaskRegistry* root = GetRoot();
  const Unit* warship = units_.front()->GetGroupWarship();
  // Without a sally window, or without a warship to go back to, the
  // decision follows at once.
  if (root == nullptr || root->FindTask(kFinishSallyWindow) == nullptr || warship == nullptr) {
    step_ = kPhaseEnd;
    return;
  }
  auto* move = new MoveCursor(warship->cell, -1.0f, true, false, warship->map);
  move->SetTypeId(kCursorToWarshipType);
  move->SetEventListener(this);
  root->AddTask(move, kPriorityLast);
  Suspend();
}

void UnitSetFinishedAction::PlayActionEffect(uint32_t number, int32_t ssaIndex) {
  TaskRegistry* root = GetRoot();
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  if (root == nullptr || name.empty()) {
    native::Log(">> [TMap::UnitSetFinishedAction] effect %u is not in the map's effect list\n",
                static_cast<unsigned>(number));
    return;
  }
  auto* effect = new EffectPlayer(name, actionCell_.x, actionCell_.y,
                                  static_cast<uint8_t>(ssaIndex < 0 ? 0 : ssaIndex));
  effect->priorityOverride = kActionEffectPriority;
  // The effect outlives this task (which goes on at once), so it gets no
  // listener here.
  root->AddTask(effect, kPriorityLast);
}

void UnitSetFinishedAction::UseExtraAction() {
  Unit* acting = units_.front();
  if (!acting->IsPlaced() || acting->perTurnCount == kUnlimitedActions) return;
  if (acting->HasUnitAbility(kFreeActionAbility) &&
      MersenneTwister::NextInt(GetSharedRandom(), 0, 99) < acting->GetMovePower() * 2) {
    PlayActionEffect(kFreeActionEffect, -1);
    return;
  }
  // The player's first extra action explains the per-turn actions. It is
  // asked for as the effect starts: the effect outlives this task, which
  // therefore does not listen to it.
  if (const TaskRegistry* root = GetRoot(); root != nullptr &&
                                            root->GetPhase() == kFinishPlayerPhase &&
                                            !IsTutorialShown(kExtraActionTutorial)) {
    RequestTutorial(kExtraActionTutorial);
  }
  const uint8_t before = acting->perTurnCount;
  acting->perTurnCount = static_cast<uint8_t>(before - 1);
  if (before == 1) {
    PlayActionEffect(kLastActionEffect, 0);
  } else {
    PlayActionEffect(kExtraActionEffect, acting->CalcPerTurnCount() - before);
  }
}

bool UnitSetFinishedAction::OnTaskEnd(Task* task) {
  if (units_.empty()) return true;
  switch (task->GetTypeId()) {
    case kCursorToUnitType:
      UseExtraAction();
      return false;
    case kCursorToWarshipType:
      if (TaskRegistry* root = GetRoot()) {
        if (Task* window = root->FindTask(kFinishSallyWindow)) {
          if (ReadFinishOption(kOptionNoAutoPhaseEnd) != 0 || CountActableUnits() > 1) {
            window->Resume();
          } else {
            window->End();
          }
        }
      }
      step_ = kPhaseEnd;
      return true;
    default:
      return false;
  }
}

bool UnitSetFinishedAction::IsAgainUnit(const Unit* unit) const {
  return again_ && !units_.empty() && unit != nullptr && units_.front()->GetRiderOrSelf() == unit;
}

void UnitSetFinishedAction::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (ComControl* com = ComControl::Running()) com->NotifyActionFinished();
  if ((root->GetFlags() & TaskRegistry::kFlagPhaseEnd) != 0) {
    root->AddTask(new PhaseChange(), kPriorityLast);
    return;
  }
  // A group move: the computer player moves the rest of the group after
  // the unit that carries the mark. The mark is used up here.
  for (Unit* u : units_) {
    for (Unit* marked : {u->GetRiderOrSelf(), u->GetRiderOrSelf()->mount}) {
      if (marked == nullptr || (marked->tintFlags & kFinishGroupMoveTint) == 0) continue;
      marked->tintFlags = static_cast<uint8_t>(marked->tintFlags & ~kFinishGroupMoveTint);
      marked->com.raidMark = true;
      root->AddTask(new ComControl(true, std::make_unique<ComPlannerPlanning>()), kPriorityLast);
      return;
    }
  }
}

}  // namespace TMap
