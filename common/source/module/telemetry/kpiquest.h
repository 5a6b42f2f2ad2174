#pragma once
// The quest telemetry event: sent once when a quest is achieved, the way
// the player's consent says (kpiservice.h). Callers use no result.

#include <cstdint>

namespace Kpi {

// Event key 2 of the "reached" interface (7).
inline constexpr int32_t kQuestAchievedEventKey = 2;

void SendQuestReached(uint16_t questId);

}  // namespace Kpi
