#pragma once
// The map's one-button notices that player-turn commands raise (a full
// capture list and the like). The notice window belongs to the map's
// windows, which stand on the player turn, so the map's start-up installs
// the maker here; without one a notice is only logged. Main thread only.

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

// Makes the notice task for a message key of the string tables.
using MapNoticeFactory = Task* (*)(const char* messageKey);
void SetMapNoticeFactory(MapNoticeFactory factory);
// Adds the notice after every task; the task, or null without a maker or
// a running map.
Task* ShowMapNotice(const char* messageKey);

}  // namespace TMap
