#pragma once
// The computer player's rules about other units: who may be attacked, which
// attack is chosen among the options found, which unit an approach heads
// for, and the unit values those rules read. Random draws come from the
// shared random generator. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/com/plan/complanner.h"

namespace TMap {

class MapWeaponTargetArea;
class Unit;

// HP x 100 / maximum HP, rounded down; 0 for a maximum of 0 or less.
int64_t ComHpPercent(const Unit& unit);
// The unit may move this turn: none of its script bits 0 and 1 (out of
// action, no action) and none of its state bits 0, 1 and 4.
bool CanMoveNow(const Unit& unit);
// An opponent of `unit` standing on the map (not aboard) within
// 1..`range` cells of `centre`.
bool HasOpponentWithin(const Unit& unit, const Unit& centre, uint8_t range);
// The slots of `avoidKinds` spare `target`.
bool IsComAvoided(const Unit& unit, const Unit& target);
// The attack candidates of `unit` on its map (`returning`: it heads back
// aboard and attacks nobody; `sortieWarship`: ranges count from there).
void CollectComTargets(const Unit& unit, bool returning, const Unit* sortieWarship,
                       std::vector<Unit*>* out);
// Sorts the options by their target's HP, lowest first (stable), and
// picks one: the unit's scripted target kinds decide first; without any,
// the preference choice when `preference`, then a uniform draw. -1 for
// none (a unit with scripted kinds that match nothing does not attack).
int ChooseComOption(const Unit& unit, std::vector<ComAttackOption>* options, bool preference);
// Appends an option (marked with `cell`) for each of the unit's usable
// weapons, map weapons aside, that can hit and reach `target` now.
void AddComWeaponOptions(const Unit& unit, Unit* target, CellPos cell,
                         std::vector<ComAttackOption>* out);
// The AttackPreferDamage roll, then the weapon-trend rules; -1 for none.
int ChooseComPreferred(const Unit& unit, const std::vector<ComAttackOption>& options);
// The units whose not-target ability turns an attack on `target` away.
void CollectNotTargetUnits(Unit* target, std::vector<Unit*>* out);
// The unit an approach or a follow heads for: the lowest score of cell
// distance + 100000 when the follow kind does not match + 10000 for a unit
// that is no opponent + 1000 for one on another map; the first of equals.
// Kind 0 takes opponents only. Null when there is no candidate.
Unit* PickComFollowGoal(const Unit& unit, uint8_t followKind, const Unit* sortieWarship);
// The route of a map weapon that moves its unit (charge, line) through
// `area`: for the area's targets in order, the first opponent T with a
// landing cell beyond it decides. A landing cell lies in the area and the
// unit can stand there facing the area's direction. Beyond T along its
// row (seen from the unit) when T is in another column: the unit's column
// up to T's row (that row left out), then T's row to the landing cell; else
// the same with rows and columns exchanged. Empty when no target has one.
std::vector<CellPos> ComputeMapWeaponRoute(const Unit& unit, const MapWeaponTargetArea& area);
// The smallest minimum range of the unit's usable weapons other than map
// weapons; 0 when it has none.
int32_t ShortestWeaponReach(const Unit& unit);

}  // namespace TMap
