#include "common/source/module/tmap/com/comcontrol.h"

#include <algorithm>

#include "common/source/module/tmap/com/raidactionlayout.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"

namespace TMap {
namespace {

// The raid's followers follow the marked unit (follow kind 4).
constexpr uint8_t kFollowMarkedUnit = 4;

EventScriptRunner* FindComScriptRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? static_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

const Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? static_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

// Still able to act when its turn comes: on an enabled map, inside it or
// aboard, neither finished nor out of play.
bool CanStillAct(const Unit& unit) {
  if (unit.map == nullptr || !unit.map->IsEnabled()) return false;
  if (!unit.IsAboard() && !unit.map->HasCell(unit.cell.x, unit.cell.y)) return false;
  return (unit.state & (Unit::kStateFinished | ComControl::kStateOutOfPlay)) == 0;
}

}  // namespace

ComControl* ComControl::Running() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<ComControl*>(root->FindTask(TaskType::kComControl))
                         : nullptr;
}

ComControl::ComControl(bool raidMode, std::unique_ptr<ComPlanning> planner)
    : Task(TaskType::kComControl, true), planner_(std::move(planner)), raidMode_(raidMode) {
  SetAlwaysInput(true);
}

ComControl::~ComControl() = default;

void ComControl::Initialize(const TaskParam& param) {
  if (raidMode_) {
    CollectRaidUnits();
    raidLayout_ = std::make_unique<RaidActionLayout>();
    raidLayout_->Initialize(param);
    return;
  }
  const Stage* stage = FindStage();
  if (stage == nullptr) return;
  for (const auto& unit : stage->GetUnits()) AddUnit(unit.get(), false);
  SortUnits(&units_);
}

void ComControl::AddUnit(Unit* unit, bool resort) {
  if (raidMode_ || unit == nullptr) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit->GetPhase() != root->GetPhase()) return;
  if (unit->placement != Unit::kPlaced || unit->IsCarrierPlatform()) return;
  if ((unit->restrictions & Unit::kRestrictOutOfAction) != 0) return;
  if (unit->map == nullptr || !unit->map->IsEnabled()) return;
  if (std::find(units_.begin(), units_.end(), unit) != units_.end()) return;
  units_.insert(units_.begin(), unit);
  if (resort) SortUnits(&units_);
}

void ComControl::SortUnits(std::vector<Unit*>* units) {
  // Greater orders first, so that the smallest is taken (from the back)
  // first; a stable sort keeps the turn the same from one play to the next.
  std::stable_sort(units->begin(), units->end(), [](const Unit* a, const Unit* b) {
    if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
    return a->com.actionOrder > b->com.actionOrder;
  });
}

bool ComControl::IsRaidUnitEligible(const Unit* unit) {
  if (unit == nullptr) return false;
  if (unit->IsCarrierPlatform() && unit->rider != nullptr) return false;
  if (unit->mount != nullptr && (unit->mount->state & Unit::kStateFinished) != 0) return false;
  if (unit->com.raidMark) return false;
  return unit->placement == Unit::kPlaced && (unit->state & Unit::kStateFinished) == 0 &&
         !unit->IsAboard() && unit->map != nullptr && unit->map->IsEnabled();
}

void ComControl::CollectRaidUnits() {
  const EventScriptRunner* runner = FindComScriptRunner();
  if (runner != nullptr && runner->IsStageDecided()) return;
  const Stage* stage = FindStage();
  if (stage == nullptr) return;
  Unit* marked = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->com.raidMark) {
      marked = unit.get();
      break;
    }
  }
  if (marked == nullptr) return;
  if (marked->GetHp() > 0 && marked->GetGroupRecord() != nullptr) {
    std::vector<Unit*> group;
    marked->CollectGroupUnits(&group);
    for (Unit* unit : group) {
      if (!IsRaidUnitEligible(unit)) continue;
      if (std::find(units_.begin(), units_.end(), unit) != units_.end()) continue;
      units_.push_back(unit);
    }
  }
  for (Unit* unit : units_) {
    unit->com.followKind = kFollowMarkedUnit;
    unit->com.followTarget = marked;
  }
  std::reverse(units_.begin(), units_.end());
  marked->com.raidMark = false;
}

Unit* ComControl::TakeNextUnit() {
  while (!units_.empty()) {
    Unit* unit = units_.back();
    if (unit != nullptr && CanStillAct(*unit)) {
      units_.pop_back();
      return unit;
    }
    std::erase(units_, unit);
  }
  return nullptr;
}

void ComControl::Update(const TaskParam& param) {
  const EventScriptRunner* runner = FindComScriptRunner();
  if (runner != nullptr && runner->IsEventRunning()) return;
  if (raidLayout_ != nullptr) {
    raidLayout_->Update(param);
    // A cancelled raid plans nobody more: the acting unit finishes.
    if (raidLayout_->IsCancelled()) units_.clear();
  }

  if (planner_ == nullptr) {
    // No planning installed: the unit's whole action is to end it where
    // it stands.
    Unit* unit = TakeNextUnit();
    if (unit == nullptr) {
      FinishTurn();
      return;
    }
    unit->state |= Unit::kStateFinished | Unit::kStateNoAction;
    return;
  }

  if (planningUnit_ == nullptr && queue_.IsEmpty()) {
    if (Unit* unit = TakeNextUnit(); unit != nullptr) {
      planningUnit_ = unit;
      planner_->Start(unit);
      StepQueue();
      return;
    }
    // Nobody is planned, nothing runs and nobody is left: the turn is over.
    FinishTurn();
    return;
  }

  if (planningUnit_ != nullptr && planner_->Update() && queue_.IsEmpty()) {
    ComPlan plan = planner_->TakePlan();
    // A unit destroyed while it was planned loses its plan; a plan without
    // actions leaves the unit where it is.
    if (planningUnit_->GetHp() > 0 && !plan.empty()) {
      actingUnit_ = planningUnit_;
      queue_.Replace(std::move(plan));
    } else {
      actingUnit_ = nullptr;
      queue_.Clear();
    }
    planner_->Start(nullptr);
    planningUnit_ = nullptr;
  }
  StepQueue();
}

void ComControl::StepQueue() {
  if (!queue_.Step()) {
    if (queue_.IsEmpty()) actingUnit_ = nullptr;
    return;
  }
  // The action asks for a new plan: the same unit is planned next, unless
  // it has been destroyed.
  // A unit planned again and again ends its turn all the same.
  if (actingUnit_ != nullptr && actingUnit_ == replannedUnit_) {
    ++replanCount_;
  } else {
    replannedUnit_ = actingUnit_;
    replanCount_ = 1;
  }
  if (actingUnit_ != nullptr && actingUnit_->GetHp() > 0 && replanCount_ <= kMaxReplans) {
    units_.push_back(actingUnit_);
  } else if (actingUnit_ != nullptr) {
    actingUnit_->state |= Unit::kStateFinished;
  }
  actingUnit_ = nullptr;
  if (planner_ != nullptr) planner_->Start(nullptr);
  queue_.Clear();
}

void ComControl::Draw(const TaskParam& param) {
  if (raidLayout_ != nullptr) raidLayout_->Draw(param);
}

void ComControl::Terminate(const TaskParam& param) {
  if (planner_ != nullptr) planner_->Start(nullptr);
  queue_.Clear();
  planningUnit_ = nullptr;
  actingUnit_ = nullptr;
  if (raidLayout_ != nullptr) raidLayout_->Terminate(param);
  Task::Terminate(param);
}

void ComControl::FinishTurn() {
  const EventScriptRunner* runner = FindComScriptRunner();
  TaskRegistry* root = GetRoot();
  if (!raidMode_ && root != nullptr && runner != nullptr && !runner->IsStageDecided()) {
    root->AddTask(new PhaseChange, kPriorityLast);
  }
  End();
}

void ComControl::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

}  // namespace TMap
