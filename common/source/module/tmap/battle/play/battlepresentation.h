#pragma once
// Hands the battle control the player turn's tasks it shows a battle with
// (the on-map battle, the cursor moves, the end of the attacker's action).
// The map's root task installs them when it is made.

namespace TMap {

void InstallBattlePresentation();

}  // namespace TMap
