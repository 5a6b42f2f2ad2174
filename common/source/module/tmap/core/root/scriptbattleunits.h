#pragma once
// The stage script's battle queries in its "System" table, for the
// "BeforeBattle" and "AfterBattle" hooks: who takes part in the live
// battle, who attacks, who is attacked, who was destroyed, how much damage
// a unit took, whether it was hit and whether named units meet
// (AllBattleUnits, MainAttacker, MainTarget, TargetUnits, DeadUnits,
// ContainBattleUnit, ContainDeadUnit, GetDamage, IsHitTarget, VSSingle,
// VSDouble and VSDestroy). Units are unit ids (positions in the map's unit
// list; -1 for a unit no longer in it). Without a battle every query gives
// its empty answer (0, false, an empty table); a negative or unknown id is
// not in the battle.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family BattleUnitScriptFunctions();

}  // namespace TMap
