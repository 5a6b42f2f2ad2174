#pragma once
// The battle forecast of the player's attack as the game makes it: the
// battle unit stack is filled from the target selection's choice (the
// attacker with the chosen weapon, then each supporter the player picked
// with the weapon picked for it; the target; for a group attack the whole
// group and every chosen target, in the stack's group form) and added to
// the map, and the forecast window that shows it (holding this stack, not
// any other the map may have) is returned for the selection to add. The
// window ends the stack when the player cancels, as the selection keeps
// none. Main thread only.

namespace TMap {

struct AttackChoice;
class BattleUnitStack;
class Task;

// The stack of the choice, filled as above and added to the map; null
// when the choice has no attacker or target or no map runs.
BattleUnitStack* AddBattleStack(const AttackChoice& choice);

// Null when the choice has no attacker or target or no map runs.
Task* MakeBattleForecast(const AttackChoice& choice);

}  // namespace TMap
