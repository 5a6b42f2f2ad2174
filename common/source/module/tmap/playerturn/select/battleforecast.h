#pragma once
// The battle forecast as the game makes it. The target selection hands
// over the stack it keeps (MakePlayerForecast): the window shows that
// stack's panel and leaves the stack to the selection on a cancel. A
// battle given as a choice (the computer's attacks) fills a stack of its
// own: the attacker with the chosen weapon (flagged when aimed from a
// warship's own cell), then each supporter with its weapon; the target;
// for a group attack the whole group and every chosen target, in the
// stack's group form; it is added to the map, and the forecast window
// that shows it (holding this stack, not any other the map may have) ends
// it on a cancel. Main thread only.

namespace TMap {

struct AttackChoice;
class BattleUnitStack;
class Task;

// The stack of the choice, filled as above and added to the map; null
// when the choice has no attacker or target or no map runs.
BattleUnitStack* AddBattleStack(const AttackChoice& choice);

// Null when the choice has no attacker or target or no map runs.
Task* MakeBattleForecast(const AttackChoice& choice);

// The forecast window over the selection's stack, not yet added; null
// without a stack.
Task* MakePlayerForecast(BattleUnitStack* stack);

}  // namespace TMap
