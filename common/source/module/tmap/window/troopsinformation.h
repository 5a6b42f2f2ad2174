#pragma once
// The troops information's lists of the units on the map, army by army and
// group by group, and the program-wide list of every army's units in army
// order, which the map's first input state walks to jump the cursor from
// unit to unit. The program-wide list is built when a stage starts (units
// that appear later are not in it until it is built again) and emptied
// when the map ends. Main thread only.

#include <cstdint>
#include <vector>

namespace Military {
class Group;
}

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
  // Rebuilds the program-wide list from the running map: the six army
  // lists in army order. While it is built every live unit of a computer
  // army's groups counts as listable, whatever its state on the map.
  static void BuildAllUnitsList();
  // The map ends: no unit of it stays listed.
  static void ClearAllUnitsList();

  // The list of army 0..5. The player's (army 0) follows the four group
  // slots of the player's pool: a group whose warship is not on a map has
  // no line; a carrier platform has a line only when nobody rides it. A
  // computer army's groups come from the map's unit list, ordered by
  // CompareGroups (ties keep their first appearance), with the units that
  // are listable.
  static std::vector<Entry> BuildArmyList(int army);
  // A computer army's unit is shown: on an enabled map, no carrier
  // platform with a rider, on the map (not destroyed or withdrawn), inside
  // the map's bounds, and when aboard, its warship inside them.
  static bool IsListable(const Unit* unit);
  // Named leads (pilot kind 'C') first, then the smaller pilot spec id,
  // then the smaller placement sort value of the leads' units; false when
  // a lead is missing.
  static bool CompareGroups(const Military::Group* a, const Military::Group* b);
  // The listable unit after (or before) `unit` in the program-wide list,
  // wrapping, never one aboard; a unit that carries a rider stands for its
  // rider. Null when no entry qualifies (after one pass).
  static Unit* FindNextUnit(const Unit* unit, bool forward);
};

}  // namespace TMap
