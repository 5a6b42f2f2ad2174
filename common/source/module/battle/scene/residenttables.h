#pragma once
// The resident battle scene tables: loaded once by the map's start-up,
// read by every battle scene played afterwards, released with the battle's
// resident data. Loaded and released on the main thread; between the two
// the tables do not change, so the scene loader's thread may read them.

#include "common/source/module/battle/scene/scenetables.h"

namespace Scene {

// Reads and parses the bomb, filter and cockpit background tables, in that
// order, waiting for each read. A file that is missing or does not parse
// leaves its table absent, silently; the others still load. Later calls do
// nothing until the tables are released.
void LoadResidentTables();
void ReleaseResidentTables();

// The loaded tables, or null when absent.
const SceneBombData* GetBombData();
const SceneFilterData* GetFilterData();
const SceneCockpitBgData* GetCockpitBgData();

}  // namespace Scene
