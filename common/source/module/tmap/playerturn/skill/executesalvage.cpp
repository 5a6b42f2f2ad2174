#include "common/source/module/tmap/playerturn/skill/executesalvage.h"

#include <algorithm>
#include <utility>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"

namespace TMap {

namespace {
constexpr uint8_t kPlacementSalvaged = 2;
constexpr int32_t kReadingRow = 256;
}  // namespace

ExecuteSalvage::ExecuteSalvage(Unit* user, EffectPlayer* salvageEffect, std::vector<Unit*> targets)
    : Task(TaskType::kNone, false), user_(user), targets_(std::move(targets)) {
  if (salvageEffect != nullptr) {
    effect_ = salvageEffect->GetHandle();
    salvageEffect->SetEventListener(this);
  }
}

void ExecuteSalvage::Update(const TaskParam& param) {
  (void)param;
  const EffectPlayer* effect = effect_.Get();
  if (effect != nullptr && effect->GetPlayTime() >= kSalvageSeconds) Salvage();
  // Without an effect to wait for, nothing more will come.
  if (effect_.IsDone() && (flags_ & kFlagDone) == 0) {
    Salvage();
    OnTaskEnd(nullptr);
  }
}

void ExecuteSalvage::Salvage() {
  if ((flags_ & kFlagDone) != 0) return;
  flags_ |= kFlagDone;
  std::vector<std::pair<int16_t, Unit*>> order;
  for (Unit* target : targets_) {
    if (target != nullptr)
      order.emplace_back(MeasureUnitDistance(user_, target, true, nullptr), target);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->cell.y * kReadingRow + a.second->cell.x <
           b.second->cell.y * kReadingRow + b.second->cell.x;
  });
  for (const auto& [distance, target] : order) {
    (void)distance;
    Unit* carrier = target->mount;
    if (GetCaptureListRoom() < (carrier != nullptr ? 2 : 1)) {
      flags_ |= kFlagListFull;
      return;
    }
    AddToCaptureList(*target);
    if (carrier != nullptr) AddToCaptureList(*carrier);
    if (Map* map = target->map) {
      if (carrier != nullptr && carrier->map != nullptr) {
        carrier->map->RemoveObject(carrier, kPlacementSalvaged, false);
      }
      if (target->map != nullptr) map->RemoveObject(target, kPlacementSalvaged, false);
    }
  }
}

bool ExecuteSalvage::OnTaskEnd(Task* task) {
  (void)task;
  if (GetState() == kEnded) return true;
  // An effect that ended before its time still salvages.
  Salvage();
  if ((flags_ & kFlagListFull) != 0) ShowMapNotice(kListFullMessage);
  End();
  return true;
}

}  // namespace TMap
