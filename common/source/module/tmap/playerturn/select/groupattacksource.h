#pragma once
// The group form of the weapon window (type 91) that the group attack
// commands open: a warship with the units of its group (1005), or a raid
// group member with its group (1006). It lists no weapons (every unit
// attacks with its own first usable weapon) and shows nothing; it opens
// the attack-target selection in its group form at once and answers its
// group test: a cell is a group cell when one of the group targets stands
// on it. The selection ends it when the player backs out; the battle
// forecast ends it with the selection when the battle starts. Main thread
// only.

#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"

namespace TMap {

class GroupAttackSource final : public Task, public AttackWeaponSource {
 public:
  // The lists are copied: the menu's owner refills its own on its next
  // menu.
  GroupAttackSource(Unit* owner, const std::vector<Unit*>& members,
                    const std::vector<Unit*>& targets);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;

  Military::MachineWeapon GetSelectedWeapon() const override;
  const std::vector<Unit*>* GetSelectedWeaponTargets() const override { return &targets_; }
  bool IsInWeaponRange(CellPos cell) const override { return IsGroupCell(cell); }
  bool IsGroupCell(CellPos cell) const override;
  // Backing out of a group attack ends it (nothing to return to).
  void Reopen() override { End(); }

  Unit* GetOwner() const { return owner_; }
  const std::vector<Unit*>& GetMembers() const { return members_; }

 private:
  Unit* owner_;
  std::vector<Unit*> members_;
  std::vector<Unit*> targets_;
  std::vector<CellPos> cells_;
};

}  // namespace TMap
