#include "common/source/module/tmap/battle/battlecontroltask.h"

#include <utility>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battleunitstack.h"

namespace TMap {

namespace {

constexpr int32_t kHiddenHelpLine = -3;

}  // namespace

struct BattleControlTask::Impl {};

BattleControlTask::BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver, bool onMap)
    : resolver_(std::move(resolver)), impl_(std::make_unique<Impl>()) {
  if (onMap) flags_ |= kFlagOnMap;
}

BattleControlTask::BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver,
                                     std::vector<CellPos> area, bool removeAbility700)
    : resolver_(std::move(resolver)),
      flags_(kFlagMapWeapon),
      mapWeaponArea_(std::move(area)),
      impl_(std::make_unique<Impl>()) {
  if (removeAbility700) flags_ |= kFlagRemoveAbility700;
}

BattleControlTask::~BattleControlTask() = default;

BattleControlTask* BattleControlTask::Start(const BattleUnitStack& stack, bool onMap) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto resolver = std::make_unique<Combat::CombatResolver>(stack.GetStack());
  resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
  auto* control = new BattleControlTask(std::move(resolver), onMap);
  root->AddTask(control, kPriorityLast);
  return control;
}

void BattleControlTask::Initialize(const TaskParam& param) { (void)param; }

void BattleControlTask::Update(const TaskParam& param) {
  (void)param;
  End();
}

void BattleControlTask::Terminate(const TaskParam& param) { BattleControl::Terminate(param); }

void BattleControlTask::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHiddenHelpLine;
}

}  // namespace TMap
