#pragma once
// The battle backgrounds the current stage's maps use, handed to the
// battle-asset loader (battle/assetloader.h) so that every battle of the
// stage finds its wipes and background scenes prepared. Main thread only:
// the cells are read here, before the loader's thread starts.

#include "common/source/module/battle/assetloader.h"

namespace TMap {

class Stage;

// For every enabled map of the stage, every cell of its playable bounds
// (columns outside, rows inside): the cell attribute's battle backgrounds.
Btl::MapBattleAssets CollectMapBattleAssets(const Stage* stage);
// Collects and starts the loader unless it is running or has run for this
// map; the player's first command screen calls it.
void StartBattleAssetLoader(const Stage* stage);

}  // namespace TMap
