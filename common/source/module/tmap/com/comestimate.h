#pragma once
// The trial damage of one attack, for the computer player's weapon choice
// and the battle forecast's reaction choice.

#include <cstdint>

namespace Military {
struct MachineWeapon;
}

namespace TMap {

class Unit;

// The damage `target` would take from `attacker`'s weapon (the default
// attack when the view is empty) in a one-on-one trial that always hits and
// is never critical. Nothing is applied and the shared random sequence is
// left as it found it. 0 for a null unit.
int32_t EstimateComDamage(Unit* attacker, Unit* target, const Military::MachineWeapon& weapon);

}  // namespace TMap
