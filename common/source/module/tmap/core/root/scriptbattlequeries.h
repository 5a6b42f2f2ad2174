#pragma once
// The stage script's questions about the weapons and the game-over units
// of a battle, in its "System" table:
// - MainAttackerWeapon(unit): the weapon number the unit used in the live
//   battle (looked up among the attackers, then the defenders); 0 when its
//   participant used none; -1 for a negative id, a unit not in the battle,
//   or without a battle.
// - IsDestroyGameOverUnit(): a unit destroyed in the battle (either list)
//   carries the game-over mark.
// - IsDestroyGameOverUnitWithoutBattleControl(): the same for the units of
//   the running script map weapon (task type 87) that are gone from the
//   map; false while none runs.
// Both game-over questions then mark anew the last unit of each raid group
// of the player that still stands on the map (MarkLastRaidUnits). Main
// thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

class Unit;

Script::Family BattleQueryScriptFunctions();

// For each of the player's first four groups that is a raid group: when
// exactly one of its occupied team members has a unit placed on the map,
// that unit carries the game-over mark from now on.
void MarkLastRaidUnits();

// Task type of the map weapon a script fires.
inline constexpr uint16_t kScriptMapWeaponType = 87;

// What the map weapon a script fires tells the game-over question: the
// units in its reach. Its task (type 87) implements it.
class ScriptMapWeaponUnits {
 public:
  virtual ~ScriptMapWeaponUnits() = default;
  virtual const std::vector<Unit*>& GetScriptMapWeaponUnits() const = 0;
};

}  // namespace TMap
