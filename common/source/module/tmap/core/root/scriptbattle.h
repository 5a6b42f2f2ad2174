#pragma once
// The stage script's battle functions in its "System" table:
// CancelBattle() (from "BeforeBattle": the live battle is neither shown nor
// applied, the attacker's action ends), PlayBattleAnimation(preset, hud,
// simple, noResult) (a scripted battle cut-scene, see PlayBattleAnimation)
// and IsPlayBattleAnimation().

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family BattleScriptFunctions();

}  // namespace TMap
