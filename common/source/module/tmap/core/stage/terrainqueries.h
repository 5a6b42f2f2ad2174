#pragma once
// Small queries over the map's cells and units that the windows, the
// movement and the combat code share: the terrain bonus of a cell's
// attribute for a terrain layer, the dominant terrain under a unit's
// footprint with its mean bonus, the attribute flag test and the units
// that stand on their own on a map. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/misctables.h"

namespace TMap {

struct Cell;
class Map;
class Unit;

// The terrain bonus (percent) of `attribute` for terrain layer `layer`:
// 0 without an attribute and under water (layer 4); in the sky (layer 1)
// 10 less, within 0..50; on any other layer the attribute's, at most 50.
int32_t GetTerrainBonus(const Database::CellAttribute& attribute, uint8_t layer);

// The cell has an attribute with any of the bits of `mask`.
bool CellHasFlag(const Cell* cell, uint8_t mask);

// A value of the cell attribute's terrain table of a movement kind (kind 1
// the second table, kind 3 the third, any other kind the first) by a grade
// (CellAttribute::LookupTerrainValue); 255 without a cell or attribute.
// The move range passes a terrain layer as the kind and the machine's
// aptitude for it as the grade, so the tables are the entry costs.
uint8_t GetCellTerrainValue(const Cell* cell, uint8_t kind, uint8_t index);

struct UnitTerrain {
  // The attribute met most often under the unit; null without cells.
  Database::CellAttribute attribute;
  // The covered cells' bonuses for the unit's layer, summed and divided
  // by their number.
  uint32_t averageBonus = 0;
};

// Whether `unit` may stand on `cell` by the cell's army restriction:
// never without a unit or an army; always when the cell does not restrict
// the unit's army; otherwise only a machine the cell's map lists as exempt.
bool IsUnitAllowed(const Cell& cell, const Unit* unit);

// The terrain under `unit` for its own layer. Of the covered cells, those
// whose attribute allows the layer choose the dominant attribute when
// there are any, else all of them; of equal counts the attribute that
// stands first in the attribute table wins.
UnitTerrain GetUnitTerrain(const Unit& unit);

// The units of `map` that stand on a cell of it, not aboard another unit
// and carrying no rider (`out` is cleared first).
void CollectStandingUnits(const Map& map, std::vector<Unit*>* out);

// The opponents of `unit` on `map` that show the status marker (state bit
// 1: the units that may be captured), in the map's order; `out` is cleared
// first and stays empty without a unit. Map::CollectOpponents gives every
// opponent.
void CollectOpponents(const Map& map, std::vector<Unit*>* out, const Unit* unit);

}  // namespace TMap
