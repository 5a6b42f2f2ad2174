#pragma once
// The armies' relation table the unit's group and command rules
// (TMap::Unit::IsOpponent) read: the map root installs the stage's table
// while a map runs; without one the armies regard each other as the army
// table's hostility masks say. Main thread only.

#include <array>
#include <cstdint>

namespace TMap {

// Bit b of byte a set: army a regards army b as an opponent.
using ArmyRelationTable = std::array<uint8_t, 6>;
// Installs the table (null: the army table's hostility masks); the caller
// keeps it alive.
void SetArmyRelationTable(const ArmyRelationTable* table);
const ArmyRelationTable* GetArmyRelationTable();
// Whether army a (0..5) regards army b (0..5) as an opponent; false for
// an index outside 0..5.
bool IsOpponentArmy(uint8_t a, uint8_t b);

}  // namespace TMap
