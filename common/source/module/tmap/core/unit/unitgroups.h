#pragma once
// What the unit's group, command and carrier rules (TMap::Unit) read of
// the running map beyond the game state: the units that stand on a map
// and the armies' relation table. The map root installs both while a map
// runs; without them a map has no units and the armies regard each other
// as the army table's hostility masks say. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace TMap {

class Map;
class Unit;

// Appends the units of `map` (placed or not) in the map's order.
using MapUnitSource = void (*)(const Map* map, std::vector<Unit*>* list);
// Installs the source (null: none).
void SetMapUnitSource(MapUnitSource source);
// Empties the list, then collects the units of the map through the
// installed source; nothing for a null map.
void CollectMapUnits(const Map* map, std::vector<Unit*>* list);

// Bit b of byte a set: army a regards army b as an opponent.
using ArmyRelationTable = std::array<uint8_t, 6>;
// Installs the table (null: the army table's hostility masks); the caller
// keeps it alive.
void SetArmyRelationTable(const ArmyRelationTable* table);
// Whether army a (0..5) regards army b (0..5) as an opponent; false for
// an index outside 0..5.
bool IsOpponentArmy(uint8_t a, uint8_t b);

}  // namespace TMap
