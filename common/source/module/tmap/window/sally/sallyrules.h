#pragma once
// The rules of the sortie phase that the sortie screen applies: how the
// player's four groups pair with the sortie points, which group may sortie
// at a point, which point the point-switch buttons choose and which
// confirmation a decision needs. They read the game state, the maps and the
// point list and change nothing; the screen applies their answers.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace Military {
struct Group;
struct Member;
}  // namespace Military

namespace TMap {

struct Cell;
class Stage;
class Unit;

// The dialog keys of the two confirmations: move the chosen group from the
// point where it stands, or displace the group in the way.
inline constexpr const char* kSortieMoveGroupKey = "d00630";
inline constexpr const char* kSortieDisplaceGroupKey = "d00620";

// The player's group of that index (0..3) in the player's pool, or null.
Military::Group* GetPlayerSortieGroup(int index);
// The group exists and has a crewed leading member.
bool IsSortieGroupValid(const Military::Group* group);
// The group is out on a dispatch mission (it cannot take part in a stage).
bool IsSortieGroupDispatched(int index);
// The group's leading member: the first team member of a raid group, the
// warship member of another (only when it has a machine or a pilot).
Military::Member* GetSortieLeader(const Military::Group* group);

// A unit of the group stands on a map: for a raid group one of its raid
// members' units is placed; for another group its warship has a unit.
bool HasGroupUnitOnMap(const Military::Group* group);

// The placement found for a unit at a cell: the entry state (0 free,
// 2 only the player's own units in the way, 3 and above refused, 4 for a
// missing map, cell or unit) and the direction it was found with.
struct PlacementDirection {
  uint8_t state = 4;
  uint8_t direction = 0;
};
// Tries the four directions from `start` on. A direction whose entry state
// is 2 counts only when no footprint cell holds a unit of another army than
// the player's; one that fails so reports 3 (an opponent in the way), so that
// a refused placement never reads as "only own units in the way".
PlacementDirection FindPlacementDirection(const Map* map, const Cell* cell, const Unit* unit,
                                          uint8_t start);

// A unit stands on the cell with its own anchor there.
bool IsUnitAnchoredAt(const Map* map, int x, int y);
// A unit is anchored on one of the point's cells.
bool IsPointOccupied(const SallyPoint& point);

// The rules seen from the sortie screen: its point list, its current point,
// the selected group and the placement operation's flag byte (bit 6: the
// raid points are the ones in use).
class SallyRules {
 public:
  SallyRules(const std::vector<SallyPoint*>& points, const SallyPoint* current, int groupIndex,
             uint8_t sallyFlags)
      : points_(points), current_(current), groupIndex_(groupIndex), sallyFlags_(sallyFlags) {}

  // The member's machine suits the terrain of the cell (the current point's
  // anchor cell when null). True without a member, a current point or a
  // machine; false for a cell without terrain.
  bool IsTerrainSuitable(const Military::Member* member, const Cell* cell = nullptr) const;
  // The group (-1: the selected one) may sortie at its paired point.
  bool CanSortie(int group = -1) const;
  // The first point of the group's kind with the current point's ordinal;
  // null for an index above 3, an invalid group or no current point.
  SallyPoint* FindPairedPoint(int group) const;
  // Every point of the ordinal, of either kind, in list order.
  std::vector<SallyPoint*> CollectPointsByOrdinal(int ordinal) const;

  // The confirmation the decision for the selected group needs.
  struct Confirmation {
    const char* key = nullptr;  // null: none
    int16_t otherGroupIndex = -1;
    SallyPoint* otherPoint = nullptr;
  };
  Confirmation GetConfirmMessage() const;

  // The point the shoulder buttons switch to: from the point under the map
  // cursor of `shown`, the best point of the other ordinal; with none, the
  // nearest point of the selected kind (a map index apart costs 100000
  // cells). Null when nothing fits (or, for the nearest, without a stage).
  SallyPoint* SwitchPoint(const Map* shown, const Stage* stage) const;
  // The first point of the selected kind with the ordinal; null when that
  // is the current point.
  SallyPoint* SelectPointByOrdinal(int ordinal) const;

 private:
  bool SelectedKindIsRaid() const { return (sallyFlags_ & SortieHost::kRaidMode) != 0; }
  bool CanRaidGroupSortie(const Military::Group& group, const SallyPoint& point) const;
  bool CanGroupSortie(const Military::Group& group, const SallyPoint& point) const;

  const std::vector<SallyPoint*>& points_;
  const SallyPoint* current_;
  int groupIndex_;
  uint8_t sallyFlags_;
};

}  // namespace TMap
