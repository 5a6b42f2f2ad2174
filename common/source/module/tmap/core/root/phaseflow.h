#pragma once
// The phase cycle as the game plays it: installs the phase change's
// factories with the game's own parts (the phase banners by the map's
// effect list, the end-of-phase question, the auto-save, the computer
// player, the persisted options and the stage's phase music), and the
// battle forecast of the player's attacks. The map's
// root installs them when it starts. Main thread only.

namespace TMap {

void InstallPhaseFlow();

}  // namespace TMap
