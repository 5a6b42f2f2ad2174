#include "common/source/module/tmap/core/stage/standingeffects.h"

#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {
namespace {

struct StandingEffect {
  uint32_t number;  // in the map's effect list
  uint16_t type;    // the task type its users look it up by
};
constexpr StandingEffect kStandingEffects[] = {
    {10049, TaskType::kMapWeaponAimEffect},
    {10050, TaskType::kEnemySelectionEffect},
    {10051, TaskType::kMapWeaponFollowEffect},
};

}  // namespace

void AddStandingEffects() {
  TaskRegistry* root = GetRoot();
  const EffectList* list = GetMapEffectList();
  if (root == nullptr || list == nullptr) return;
  for (const StandingEffect& entry : kStandingEffects) {
    const std::string& name = list->GetEffectName(entry.number);
    if (name.empty()) continue;
    auto* effect = new EffectPlayer(name, -1, -1);
    effect->SetTypeId(entry.type);
    effect->flags = static_cast<uint8_t>((effect->flags | EffectPlayer::kFlagStartPaused) &
                                         ~EffectPlayer::kFlagVisible);
    root->AddTask(effect, Task::kPriorityLast);
  }
}

EffectPlayer* FindStandingEffect(uint16_t type) {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<EffectPlayer*>(root->FindTask(type)) : nullptr;
}

void ShowStandingEffect(EffectPlayer* effect, CellPos cell, int32_t priority) {
  effect->SetCellPosition(cell.x, cell.y);
  effect->flags |= EffectPlayer::kFlagVisible;
  effect->drawPriority = priority;
  effect->SetPaused(false);
  effect->Resume();
}

void HideStandingEffect(EffectPlayer* effect) {
  effect->SetPaused(true);
  effect->flags = static_cast<uint8_t>(effect->flags & ~EffectPlayer::kFlagVisible);
  effect->Suspend();
}

}  // namespace TMap
