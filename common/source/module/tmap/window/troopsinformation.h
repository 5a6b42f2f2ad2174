#pragma once
// The troops information's program-wide list of every army's units on the
// map, in army order, which the map's first input state walks to jump the
// cursor from unit to unit. It is built when a stage starts and emptied
// when the map ends. Main thread only.

#include <cstdint>
#include <vector>

namespace TMap {

class Unit;

class TroopsInformation {
 public:
  // One line of a list: `head` opens a group; `groupNumber` is the
  // player's group slot 1..4 (0 for the other armies).
  struct Entry {
    uint8_t head = 0;
    uint8_t groupNumber = 0;
    Unit* unit = nullptr;
  };

  static std::vector<Entry>& AllUnitsList();
  // The map ends: no unit of it stays listed.
  static void ClearAllUnitsList();
};

}  // namespace TMap
