#pragma once
// The level event of the player's forces: how many listed units,
// warships and characters stand in each of the twelve level bands
// (kpicatalogue.h); a level in no band is not counted.

#include "common/source/module/telemetry/kpicatalogue.h"

namespace Kpi {

void CountLevelBands(LevelBandCounts* units, LevelBandCounts* warships,
                     LevelBandCounts* characters);
// Counts the bands now and sends the three counts.
void SendLevelReached();

}  // namespace Kpi
