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

// The geometry view of a unit (map, cell, occupied cells, size class,
// direction); `storage` keeps the occupied cells the view points into.
UnitPlacement MakeUnitPlacement(const Unit& unit, std::vector<CellPos>* storage);

}  // namespace TMap
