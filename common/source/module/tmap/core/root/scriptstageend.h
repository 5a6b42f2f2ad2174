#pragma once
// The stage script's functions of the stage's opening and end in its
// "System" table: StageStart() adds the stage's opening sequence
// (TMap::StageStart) and notes with the script runner that the script
// opens the stage itself; EnemiesExist() and PlayersExist() answer whether either side still has
// a unit standing on the map; StageClear() and GameOver() decide the
// stage: the results screen (TMap::StageClear) or the game-over screen
// (TMap::GameOver, without its confirmation) is added to the map (a won
// opening event battle instead counts as watched and the stage goes on
// with its main part, TMap::Initialization continuing), the
// script runner's stage-decided flag is set (no further phase starts) and
// the computer player's units still to act are dropped, so its turn ends
// after the unit now acting. Deciding a stage that is already decided
// changes nothing. Main thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

class Unit;

Script::Family StageEndScriptFunctions();

// The rules behind EnemiesExist and PlayersExist for one unit: it is on
// the map (placed, not aboard), not destroyed and stands on an enabled
// map; an enemy (ENEMY1, ENEMY2, SECRET) also has no warship-lost mark; a
// player unit is of PLAYER, or of GUEST on an event battle.
bool IsStandingEnemy(const Unit& unit);
bool IsStandingPlayer(const Unit& unit, bool eventBattle);

}  // namespace TMap
