#pragma once
// What the attack target selection reads of the weapon window that opened
// it (the live task of type 91): the weapon under the window's cursor, the
// units and cells that weapon reaches from the attacker, the cells of a
// group attack, and a way back to the window when the player backs out of
// the selection. The window implements it; the selection finds the window
// by its type and never owns it.

#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Unit;

class AttackWeaponSource {
 public:
  static constexpr uint16_t kTypeId = 91;
  // The window's lock-on markers over the units the selected weapon
  // reaches, and over a fixed target when the weapon reaches it.
  static constexpr uint16_t kMarkerType = 49;
  static constexpr uint16_t kFixedTargetMarkerType = 50;

  virtual ~AttackWeaponSource() = default;
  // The weapon under the window's cursor; empty without one.
  virtual Military::MachineWeapon GetSelectedWeapon() const = 0;
  // The units standing in the selected weapon's cells; null without a
  // weapon.
  virtual const std::vector<Unit*>* GetSelectedWeaponTargets() const = 0;
  // The cell is one of the selected weapon's cells.
  virtual bool IsInWeaponRange(CellPos cell) const = 0;
  // The cell is one of the group attack's cells.
  virtual bool IsGroupCell(CellPos cell) const = 0;
  // The player backed out of the selection: the window shows itself and
  // takes the input again.
  virtual void Reopen() = 0;
};

}  // namespace TMap
