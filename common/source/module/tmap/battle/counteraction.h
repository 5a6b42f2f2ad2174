#pragma once
// The reactions a player-side unit may choose when a computer-controlled
// unit attacks it, and how the chosen one is written into the battle's
// stack (the defender entry's action kind, read by the combat rules: 0
// counter-attack, 3 evade, 4 defend, 6 no reaction). Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"

namespace TMap {

class BattleUnitStack;
class Unit;

struct CounterActionKind {
  static constexpr uint8_t Counter = 0;
  static constexpr uint8_t Evade = 3;
  static constexpr uint8_t Defend = 4;
  static constexpr uint8_t None = 6;
};

struct CounterChoice {
  uint8_t kind = CounterActionKind::None;
  int32_t labelId = 0;
};

// The choices offered to `owner`, in display order Counter, Defend,
// Evade; empty for a unit outside the player's side (or null). Counter
// needs a unit that can attack now and, with `attacker` given, a weapon
// (no map weapon) usable against it; Defend a machine with an extra
// action, Evade a unit in neither blocking state whose machine is no
// carrier platform.
std::vector<CounterChoice> BuildCounterChoices(const Unit* owner, const Unit* attacker = nullptr);

// The help line of a choice's kind; -1 for None (or an unknown kind).
int32_t GetCounterHelpLine(uint8_t kind);

// Target-side entry 0 of the stack gets the kind and the weapon (an empty
// weapon for every kind but Counter), and the hit rates are forecast again.
// Nothing happens without a stack or a target entry.
void SetDefenderReaction(BattleUnitStack* stack, uint8_t kind,
                         const Military::MachineWeapon& weapon);

}  // namespace TMap
