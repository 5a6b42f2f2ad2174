#include "common/source/module/tmap/playerturn/select/groupattacksource.h"

#include <algorithm>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"

namespace TMap {

GroupAttackSource::GroupAttackSource(Unit* owner, const std::vector<Unit*>& members,
                                     const std::vector<Unit*>& targets)
    : Task(AttackWeaponSource::kTypeId, true), owner_(owner), members_(members), targets_(targets) {
  std::vector<Cell*> cells;
  for (const Unit* t : targets_) {
    if (t == nullptr) continue;
    cells.clear();
    t->CollectOccupiedCells(&cells);
    for (const Cell* c : cells) cells_.push_back(CellPos{c->x, c->y});
    if (cells.empty()) cells_.push_back(t->cell);
  }
}

void GroupAttackSource::Initialize(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (owner_ == nullptr || root == nullptr) {
    End();
    return;
  }
  root->AddTask(new SelectAttackTarget(owner_, &members_, &targets_), kPriorityLast);
}

void GroupAttackSource::Update(const TaskParam& param) { (void)param; }

Military::MachineWeapon GroupAttackSource::GetSelectedWeapon() const { return {}; }

bool GroupAttackSource::IsGroupCell(CellPos cell) const {
  return std::find(cells_.begin(), cells_.end(), cell) != cells_.end();
}

}  // namespace TMap
