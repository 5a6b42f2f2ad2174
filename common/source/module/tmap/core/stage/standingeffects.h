#pragma once
// The stage's standing map effects: three effect players made once when
// the stage starts, paused and hidden, that live as long as the map. The
// cursor's map-weapon looks and the player's enemy-warship selection find
// them by task type whenever they need them (a player whose package fails
// ends itself, so nobody keeps a pointer) and show them on a cell.

#include <cstdint>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class EffectPlayer;

namespace TaskType {
inline constexpr uint16_t kMapWeaponAimEffect = 71;     // map effect 10049
inline constexpr uint16_t kEnemySelectionEffect = 72;   // map effect 10050
inline constexpr uint16_t kMapWeaponFollowEffect = 83;  // map effect 10051
}  // namespace TaskType

// Adds the three players to the map's root at the lowest priority, paused
// and hidden. A number the map's effect list lacks is skipped (the list
// has said so); outside a running map (no root or no effect list) nothing
// is made.
void AddStandingEffects();

// The standing effect of that task type; null when there is none.
EffectPlayer* FindStandingEffect(uint16_t type);

// Shows the effect on the cell at the draw priority: visible, unpaused and
// running again.
void ShowStandingEffect(EffectPlayer* effect, CellPos cell, int32_t priority);

// Hides the effect: invisible, paused and suspended.
void HideStandingEffect(EffectPlayer* effect);

}  // namespace TMap
