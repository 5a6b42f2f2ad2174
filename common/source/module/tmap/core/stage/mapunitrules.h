#pragma once
// What the map's grid asks of a unit when it places, moves and tests
// entry: the cells its footprint covers for a direction, whether another
// unit is its opponent or can carry it, its group's warship, its terrain
// aptitude, and the geometry views of mapgeometry.h. The answers come
// from the unit's member (machine, group, army) and never fail: a unit
// without machine covers its own cell only and has no aptitude. Main
// thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

class Unit;

// The footprint's offsets for `direction` (its low byte; 0 up .. 3 left):
// one cell (0, 0) for size classes 0..5 and for a unit without machine;
// the machine spec's footprint shape turned to the direction for size
// class 6 (one cell when the spec has no shape).
void CollectUnitFootprint(const Unit& unit, uint32_t direction, std::vector<CellPos>* offsets);
// The machine's size class, 7 without machine.
uint8_t GetUnitSizeClass(const Unit& unit);
// The unit's army index 0..5, 6 without army.
uint8_t GetUnitArmyIndex(const Unit& unit);
// The machine's spec id (all-zero without machine).
Database::SpecId GetUnitMachineSpecId(const Unit& unit);
bool IsUnitWarship(const Unit& unit);
// A carrier platform: a machine other units ride.
bool IsUnitCarrierPlatform(const Unit& unit);
// Whether `other` belongs to an army hostile to the unit's.
bool IsUnitOpponent(const Unit& unit, const Unit& other);
// Whether `carrier` is a carrier platform without rider, of the same
// army, that `rider` (a machine able to ride one) may board.
bool CanUnitCarry(const Unit& carrier, const Unit& rider);
// The unit of the group's warship; null when the unit is itself a
// warship, is aboard, or its group has no warship with a unit.
Unit* GetGroupWarshipUnit(const Unit& unit);
// The aptitude 1..5 of the deciding machine (the carrier platform's
// while the unit rides one) for terrain layer 0..4 on a water map or
// not; 0 when the machine has none or there is no machine.
uint8_t GetUnitLayerAptitude(const Unit& unit, int32_t layer, bool waterMap);
// Sets the unit's terrain layer: layer 5 or `forced` sets it on the unit
// alone; otherwise the unit and then each rider in turn take it while the
// deciding machine has aptitude 1..5 for it and, on a map with a type
// record, the layer's class is 1..3 (class 1 makes the unit airborne).
// The map's water flag decides the aptitude.
void SetUnitTerrainLayer(Unit& unit, uint8_t layer, bool forced);
// The rider when the unit carries one, else the unit itself.
const Unit* GetRiderOrSelf(const Unit* unit);

// --- Geometry of units on the grid (the views of mapgeometry.h filled
// from the units) ---
// The nearest (or largest) distance between the units' occupied cells;
// -1 for a null unit, a unit off the map or units on different maps.
int16_t MeasureUnitDistance(const Unit* a, const Unit* b, bool nearest, CellPos* outCell);
bool IsUnitWithinRange(const Unit* a, const Unit* b, uint8_t r1, uint8_t r2);
bool IsCellWithinRange(const Unit* a, CellPos cell, uint8_t r1, uint8_t r2);
// The unit after (forward) or before the reference in reading order: the
// unit under the cursor of the first unit's map (its rider when it
// carries one) when there is one, else `cell`.
const Unit* FindNextUnitInReadingOrder(const std::vector<Unit*>& units, CellPos cell, bool forward,
                                       bool skipCarried);
// The colour a unit is drawn in: 0 for null, 6 for a group master, 7 in
// colour mode 2 (the raid-group colour), else its army index (6 without
// army).
uint8_t GetUnitColorIndex(const Unit* unit);
// The stage's units of the player's side (armies 0 and 1) that stand
// placed on an enabled map, in list order; with `skipCarriers` without
// the carrier platforms. Empty outside a running map.
void CollectPlayerSideUnits(std::vector<Unit*>* out, bool skipCarriers);

// Brightening and dimming. A unit is bright (draw flag bit 0) or dimmed;
// with `alsoMount` the carrier platform it rides follows it (without the
// no-tint mark); tint flag bit 2 (no dive tint) takes `noTint`.
void SetUnitBright(Unit& unit, bool bright, bool alsoMount, bool noTint);
// Each unit becomes bright when it is in `brightList` and `bright` is
// set, else dimmed; the no-tint mark goes to the units made bright.
void SetUnitsBright(const std::vector<Unit*>& units, const std::vector<Unit*>& brightList,
                    bool bright, bool alsoMount, bool noTint);
// Every unit bright (or dimmed) with its mount; the no-tint mark as given.
void SetAllUnitsBright(const std::vector<Unit*>& units, bool bright, bool noTint);

// The weapon views of every weapon slot of a machine that holds a weapon
// (emptied first; nothing for null): normal weapons by minimum, then
// maximum range, ascending (equal ones in slot order), map weapons after
// them in slot order.
void CollectMachineWeapons(const Military::Machine* machine,
                           std::vector<Military::MachineWeapon>* out);
// The same over the unit's listed weapons (1 .. CountUsableWeapons).
void CollectUnitWeapons(const Unit* unit, std::vector<Military::MachineWeapon>* out);

// The geometry view of a unit (map, cell, occupied cells, size class,
// direction); `storage` keeps the occupied cells the view points into.
UnitPlacement MakeUnitPlacement(const Unit& unit, std::vector<CellPos>* storage);

// How many units of the unit's group stand beside it where they stand now
// (CountAdjacentGroupUnits over the group's placements).
int CountAdjacentGroupUnits(const Unit& unit);

}  // namespace TMap
