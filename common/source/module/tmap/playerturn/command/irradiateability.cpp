#include "common/source/module/tmap/playerturn/command/irradiateability.h"

#include <algorithm>
#include <string>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/sunthrelbeam.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"

namespace TMap {

IrradiateAbility::IrradiateAbility(Unit* user, uint16_t abilityId)
    : Task(TaskType::kNone, true), user_(user), abilityId_(abilityId) {}

IrradiateAbility::~IrradiateAbility() = default;

Task* IrradiateAbility::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  return subject != nullptr ? new IrradiateAbility(subject, static_cast<uint16_t>(data)) : nullptr;
}

void IrradiateAbility::InstallCommandTask() {
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kIrradiate, &IrradiateAbility::Make);
}

std::vector<Unit*> IrradiateAbility::CollectReceivers(const Unit* user) {
  std::vector<Unit*> receivers;
  const TaskRegistry* root = GetRoot();
  if (user == nullptr || user->map == nullptr || root == nullptr ||
      root->FindTask(TaskType::kStage) == nullptr) {
    return receivers;
  }
  std::vector<Unit*> group;
  user->CollectGroupUnits(&group);
  for (Unit* unit : group) {
    if (unit == nullptr || unit == user || unit->placement != Unit::kPlaced || unit->IsAboard())
      continue;
    if (!unit->HasUnitAbility(kReceiverAbilityA) && !unit->HasUnitAbility(kReceiverAbilityB))
      continue;
    if (unit->map != user->map || !unit->map->IsEnabled()) continue;
    receivers.push_back(unit);
  }
  return receivers;
}

void IrradiateAbility::KeepWithinReach(const Unit& user, int32_t reach,
                                       std::vector<Unit*>* receivers) {
  std::erase_if(*receivers, [&](const Unit* unit) {
    const int16_t distance = MeasureUnitDistance(&user, unit, true, nullptr);
    return distance < 0 || distance > reach;
  });
}

int32_t IrradiateAbility::ComputeAmount(const Unit& user, uint16_t abilityId,
                                        const Unit& receiver) {
  const Military::OptionPart ability = user.FindUnitAbility(abilityId);
  return Database::ScaleByPercent(ability.getEffectValue(), receiver.GetMaxEn(), 0);
}

void IrradiateAbility::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  if (user_ == nullptr || !user_->HasUnitAbility(abilityId_)) {
    End();
    return;
  }
  const std::vector<Unit*> receivers = CollectReceivers(user_);
  Map* map = user_->map;
  if (receivers.empty() || map == nullptr) {
    End();
    return;
  }
  map->SetUnitsBright(receivers, true, true, false);
  range_ = std::make_unique<RangeArea>(user_, user_->FindUnitAbility(abilityId_).getEffectRange(),
                                       kRangeBudget);
}

void IrradiateAbility::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || user_ == nullptr) return;
  if (range_ != nullptr) {
    if (!range_->Step()) return;
    auto* renderer = new CommandRangeRenderer(user_, range_->GetResults(), kRangeScale);
    renderer->SetTypeId(kRangeRendererType);
    root->AddTask(renderer, kPriorityLast);
    range_.reset();
    // Only receivers within the effect range, by the nearest distance
    // between the two units' cells.
    std::vector<Unit*> receivers = CollectReceivers(user_);
    KeepWithinReach(*user_, user_->FindUnitAbility(abilityId_).getEffectRange(), &receivers);
    auto* pick = new SelectSupportUnit(receivers, kHelpMessage, kHoverSound, 1);
    pick->SetEventListener(this);
    root->AddTask(pick, kPriorityLast);
    Suspend();
    return;
  }
  // One presentation step at a time: the next starts once the last one has
  // ended.
  if (current_ != nullptr && root->IsTaskAlive(current_)) return;
  current_ = nullptr;
  if (steps_.empty()) {
    End();
    return;
  }
  current_ = steps_.back().release();
  steps_.pop_back();
  root->AddTask(current_, kPriorityLast);
  Suspend();
}

bool IrradiateAbility::OnTaskEnd(Task* task) {
  if (task == nullptr || task->GetTypeId() != SelectSupportUnit::kTypeId) return false;
  Unit* receiver = static_cast<SelectSupportUnit*>(task)->GetPicked();
  if (receiver == nullptr || user_ == nullptr) {
    End();
    return true;
  }
  receiver_ = receiver;
  amount_ = ComputeAmount(*user_, abilityId_, *receiver);
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kReceiveEffect) : std::string();
  auto effect = std::make_unique<EffectPlayer>(name, receiver->cell.x, receiver->cell.y);
  // It holds the input while it plays, like every other step.
  effect->SetInputEnabled(true);
  // Stored last-first: the beam starts first, the action end last. The
  // bar is made before the EN changes, so it slides from the old value.
  steps_.push_back(std::make_unique<UnitSetFinishedAction>(user_, false, true));
  steps_.push_back(std::make_unique<AnimateHpBar>(AnimateHpBar::kEn, receiver, -amount_, 1.0f));
  steps_.push_back(std::move(effect));
  steps_.push_back(std::make_unique<SunthrelBeam>(user_, receiver));
  receiver->SetEn(std::clamp(receiver->en + amount_, 0, receiver->GetMaxEn()));
  return true;
}

void IrradiateAbility::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  TaskRegistry* root = GetRoot();
  if (root != nullptr) root->EndTasks({kRangeRendererType, SelectSupportUnit::kTypeId});
  // Steps never started were never initialised: they are only deleted.
  steps_.clear();
  Map* map = user_ != nullptr ? user_->map : nullptr;
  if (map != nullptr) map->SetAllUnitsBright(true);
  MapControllerOperation::RestoreScrolledCamera(map);
}

}  // namespace TMap
