#pragma once
// The battle module's state that lives beside the tactical map: what the
// map and a battle scene exchange (the launch mode and the hand-over
// word, see battleloader.h), and the battle tables every battle of the map
// reads, which the map's start-up loads a step per frame and the map's end
// releases. Main thread only.

#include <cstdint>

namespace Btl {

// Steps of the resident start-up.
inline constexpr int32_t kResidentRequest = 0;
inline constexpr int32_t kResidentAdopt = 1;
inline constexpr int32_t kResidentSceneTables = 2;
inline constexpr int32_t kResidentFinishing = 3;
inline constexpr int32_t kResidentDone = 99;

// One step of the resident start-up per call, made every frame by the
// map's start-up: request the battle tables, adopt them once read (never
// blocking), load the battle scene tables (bomb, filter, cockpit
// background; see scene/residenttables.h), then finish. True while steps
// remain, false once done.
bool InitializeResidentData();
// The map's start-up begins: unless the start-up is done, it starts again
// from the request and the battle-asset loader is marked not running.
void ResetResidentInit();
int32_t GetResidentStep();

// The map mode ends: the battle-asset loader is stopped and joined
// (assetloader.h) before anything it reads goes; then the battle tables
// and scene tables the start-up loaded are released with the battle's
// resource stores (ResetResources) and the wipe cache, the start-up starts
// again from the request, and the words
// go back to no battle, so that a battle the map left half handed over
// does not reach the next map.
void Shutdown();

}  // namespace Btl
