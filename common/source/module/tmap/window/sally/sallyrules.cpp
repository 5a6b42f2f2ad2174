#include "common/source/module/tmap/window/sally/sallyrules.h"

#include <cstdlib>
#include <memory>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

namespace {

constexpr int kGroupCount = 4;

Unit* UnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

bool IsPlacedUnit(const Unit* unit) { return unit != nullptr && unit->IsPlaced(); }

bool IsPlayerArmyUnit(const Unit* unit) {
  return unit != nullptr && Army::indexOf(unit->GetForce()) == 0;
}

bool HasMachineAndPilot(const Military::Member* member) {
  return member != nullptr && member->getMachine() != nullptr && member->getPilot() != nullptr;
}

// The member's own unit, or a unit built for the question and deleted
// with this holder. A member that has a unit keeps it: a second unit
// built over it would take over the member's link.
class UnitForQuestion {
 public:
  explicit UnitForQuestion(Military::Member* member) {
    unit_ = UnitOf(member);
    if (unit_ == nullptr && member != nullptr && member->unit == nullptr) {
      temporary_ = std::make_unique<Unit>(member);
      unit_ = temporary_.get();
    }
  }
  Unit* get() const { return unit_; }
  bool IsTemporary() const { return temporary_ != nullptr; }

 private:
  std::unique_ptr<Unit> temporary_;
  Unit* unit_ = nullptr;
};

const Cell* AnchorCell(const SallyPoint& point) {
  return point.map != nullptr ? point.map->GetCell(CellPos{point.x, point.y}) : nullptr;
}

bool IsOfKind(const SallyPoint& point, bool raid) {
  return raid ? point.isRaid != 0 : point.isNormal != 0;
}

// The unit of the group that stands placed on a map: the first raid
// member's (slot order) for a raid group, the warship's otherwise.
Unit* PlacedGroupUnit(const Military::Group& group) {
  if (group.isRaid()) {
    for (int n = 1; n <= group.countRaidMembers(); ++n) {
      Unit* unit = UnitOf(group.getOccupiedTeamMember(n));
      if (IsPlacedUnit(unit)) return unit;
    }
    return nullptr;
  }
  Unit* unit = UnitOf(group.getWarship());
  return IsPlacedUnit(unit) ? unit : nullptr;
}

}  // namespace

Military::Group* GetPlayerSortieGroup(int index) {
  if (index < 0 || index >= kGroupCount) return nullptr;
  Military::Buffers* pool = Military::Buffers::get(0);
  return pool != nullptr ? pool->getGroup(static_cast<uint16_t>(index)) : nullptr;
}

bool IsSortieGroupValid(const Military::Group* group) {
  return group != nullptr && group->hasCrewedLeader();
}

bool IsSortieGroupDispatched(int index) {
  return index >= 0 && index < kGroupCount &&
         Briefing::GroupRecords::GetDispatchMission(index) != 0;
}

Military::Member* GetSortieLeader(const Military::Group* group) {
  if (group == nullptr) return nullptr;
  return group->isRaid() ? group->getFirstTeamMember() : group->getUsedWarship();
}

bool HasGroupUnitOnMap(const Military::Group* group) {
  if (group == nullptr) return false;
  if (group->isRaid()) {
    for (int n = 1; n <= group->countRaidMembers(); ++n) {
      if (IsPlacedUnit(UnitOf(group->getOccupiedTeamMember(n)))) return true;
    }
    return false;
  }
  const Military::Member* warship = group->getUsedWarship();
  return warship != nullptr && warship->unit != nullptr;
}

PlacementDirection FindPlacementDirection(const Map* map, const Cell* cell, const Unit* unit,
                                          uint8_t start) {
  PlacementDirection result;
  if (map == nullptr || cell == nullptr || unit == nullptr) return result;
  for (int i = 0; i < 4; ++i) {
    const uint8_t d = static_cast<uint8_t>((start + 4 + i) % 4);
    result.direction = d;
    result.state = map->GetCellEntryState(cell, unit, d);
    if (result.state == Map::kEntryFree) return result;
    if (result.state != Map::kEntryPassOnly) continue;
    bool blocked = false;
    for (CellPos offset : unit->GetFootprintForDirection(d).offsets) {
      const Cell* covered = map->GetCell(cell->GetPos() + offset);
      if (covered != nullptr && covered->occupant != nullptr &&
          !IsPlayerArmyUnit(covered->occupant)) {
        blocked = true;
        break;
      }
    }
    if (!blocked) return result;
    result.state = Map::kEntryOpponent;
  }
  return result;
}

bool IsUnitAnchoredAt(const Map* map, int x, int y) {
  if (map == nullptr) return false;
  const CellPos pos{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  const Cell* cell = map->GetCell(pos);
  return cell != nullptr && cell->occupant != nullptr && cell->occupant->cell == pos;
}

bool IsPointOccupied(const SallyPoint& point) {
  for (const SallyCell& c : point.cells) {
    if (IsUnitAnchoredAt(point.map, c.x, c.y)) return true;
  }
  return false;
}

bool SallyRules::IsTerrainSuitable(const Military::Member* member, const Cell* cell) const {
  if (member == nullptr || current_ == nullptr) return true;
  const Military::Machine* machine = member->getMachine();
  if (machine == nullptr) return true;
  if (cell == nullptr) cell = AnchorCell(*current_);
  if (cell == nullptr || !cell->attribute) return false;
  // Terrain kind k suits the machine when its aptitude there is not 0; the
  // cell's layer flags name the kinds it offers, bit k for kind k.
  uint8_t layers = 0;
  for (int kind = 0; kind < 5; ++kind) {
    if (machine->getAptitude(kind, false) != 0) layers |= static_cast<uint8_t>(1u << kind);
  }
  return cell->attribute.HasFlag(layers);
}

SallyPoint* SallyRules::FindPairedPoint(int group) const {
  if (group > 3 || current_ == nullptr) return nullptr;
  const Military::Group* g = GetPlayerSortieGroup(group);
  if (!IsSortieGroupValid(g)) return nullptr;
  for (SallyPoint* point : points_) {
    if (point != nullptr && IsOfKind(*point, g->isRaid()) && point->ordinal == current_->ordinal) {
      return point;
    }
  }
  return nullptr;
}

std::vector<SallyPoint*> SallyRules::CollectPointsByOrdinal(int ordinal) const {
  std::vector<SallyPoint*> found;
  for (SallyPoint* point : points_) {
    if (point != nullptr && point->ordinal == ordinal) found.push_back(point);
  }
  return found;
}

bool SallyRules::CanSortie(int group) const {
  if (group < 0) group = groupIndex_;
  const Military::Group* g = GetPlayerSortieGroup(group);
  if (g == nullptr || IsSortieGroupDispatched(group) || current_ == nullptr) return false;
  const SallyPoint* paired = FindPairedPoint(group);
  if (paired == nullptr || paired->map == nullptr) return false;
  return g->isRaid() ? CanRaidGroupSortie(*g, *paired) : CanGroupSortie(*g, *paired);
}

bool SallyRules::CanRaidGroupSortie(const Military::Group& group, const SallyPoint& point) const {
  for (int n = 1; n <= group.countRaidMembers(); ++n) {
    Military::Member* member = group.getOccupiedTeamMember(n);
    if (!HasMachineAndPilot(member)) continue;
    Military::Member* partner = member->getSfsPartner(true);
    if (!IsTerrainSuitable(member) && !(partner != nullptr && IsTerrainSuitable(partner))) continue;
    UnitForQuestion unit(member);
    if (unit.get() == nullptr) continue;
    for (const SallyCell& entry : point.cells) {
      const Cell* cell = point.map->GetCell(CellPos{entry.x, entry.y});
      uint8_t state = point.map->GetCellEntryState(cell, unit.get(), entry.direction);
      if (state > Map::kEntryPassOnly && partner != nullptr) {
        // The member may still come in riding its carrier platform.
        UnitForQuestion carrier(partner);
        if (carrier.get() != nullptr &&
            (!carrier.IsTemporary() || carrier.get()->CanCarry(unit.get()))) {
          state = point.map->GetCellEntryState(cell, carrier.get(), entry.direction);
        }
      }
      if (state <= Map::kEntryPassOnly) return true;
    }
  }
  return false;
}

bool SallyRules::CanGroupSortie(const Military::Group& group, const SallyPoint& point) const {
  Military::Member* warship = group.getWarship();
  if (!HasMachineAndPilot(warship) || !IsTerrainSuitable(warship)) return false;
  const CellPos anchor{point.x, point.y};
  const Cell* cell = point.map->GetCell(anchor);
  const Unit* own = UnitOf(warship);
  UnitForQuestion unit(warship);
  uint8_t state;
  if (own != nullptr && own->map == point.map && own->cell == anchor) {
    state = Map::kEntryInvalid;  // already there: choosing it again changes nothing
  } else {
    state = point.map->GetCellEntryState(cell, unit.get(), point.direction);
  }
  if (state >= Map::kEntryOpponent) return false;
  if (state != Map::kEntryPassOnly) return true;
  // Only the player's own units may stand in the warship's footprint.
  if (unit.get() == nullptr || cell == nullptr) return false;
  for (CellPos offset : unit.get()->GetFootprintForDirection(point.direction).offsets) {
    const Cell* covered = point.map->GetCell(anchor + offset);
    if (covered != nullptr && covered->occupant != nullptr && covered->occupant != unit.get() &&
        !IsPlayerArmyUnit(covered->occupant)) {
      return false;
    }
  }
  return true;
}

SallyRules::Confirmation SallyRules::GetConfirmMessage() const {
  Confirmation result;
  const Military::Group* group = GetPlayerSortieGroup(groupIndex_);
  if (group == nullptr) return result;
  // The group stands at another point already: it would move from there.
  if (const Unit* placed = PlacedGroupUnit(*group); placed != nullptr) {
    for (SallyPoint* point : points_) {
      if (point != nullptr && point->map == placed->map &&
          point->Contains(placed->cell.x, placed->cell.y)) {
        if (point != current_) {
          result.otherPoint = point;
          result.key = kSortieMoveGroupKey;
        }
        break;
      }
    }
  }
  // Another player group stands at a point of this ordinal: it would be
  // displaced.
  if (current_ != nullptr) {
    for (const SallyPoint* point : CollectPointsByOrdinal(current_->ordinal)) {
      if (point->map == nullptr) continue;
      const Unit* occupant = nullptr;
      for (const SallyCell& c : point->cells) {
        const Cell* cell = point->map->GetCell(CellPos{c.x, c.y});
        if (cell != nullptr && cell->occupant != nullptr) {
          occupant = cell->occupant;
          break;
        }
      }
      if (occupant == nullptr) continue;
      const Military::Group* owner = occupant->GetGroupRecord();
      for (int other = 0; other < kGroupCount; ++other) {
        if (other != groupIndex_ && owner != nullptr && owner == GetPlayerSortieGroup(other)) {
          result.otherGroupIndex = static_cast<int16_t>(other);
          result.key = kSortieDisplaceGroupKey;
          return result;
        }
      }
    }
  }
  // An ordinary group whose warship finds only the player's own units in
  // its way at this point displaces the first other group on the map.
  if (result.key == nullptr && !group->isRaid() && group->getWarship() != nullptr &&
      current_ != nullptr && current_->map != nullptr) {
    UnitForQuestion warship(group->getWarship());
    const PlacementDirection found = FindPlacementDirection(current_->map, AnchorCell(*current_),
                                                            warship.get(), current_->direction);
    if (found.state == Map::kEntryPassOnly) {
      result.key = kSortieDisplaceGroupKey;
      for (int other = 0; other < kGroupCount; ++other) {
        if (other != groupIndex_ && HasGroupUnitOnMap(GetPlayerSortieGroup(other))) {
          result.otherGroupIndex = static_cast<int16_t>(other);
          break;
        }
      }
    }
  }
  return result;
}

SallyPoint* SallyRules::SwitchPoint(const Map* shown, const Stage* stage) const {
  const bool raid = SelectedKindIsRaid();
  SallyPoint* best = nullptr;
  int bestScore = -1;
  if (shown != nullptr) {
    const CellPos cursor = shown->GetCursorCell();
    for (const SallyPoint* here : points_) {
      if (here == nullptr || here->map != shown || here->x != cursor.x || here->y != cursor.y) {
        continue;
      }
      for (SallyPoint* other : points_) {
        if (other == nullptr || other == here || other->ordinal == here->ordinal) continue;
        const int score = (IsPointOccupied(*other) ? 100 : 0) + (IsOfKind(*other, raid) ? 10 : 0);
        if (score > bestScore) {
          bestScore = score;
          best = other;
        }
      }
    }
  }
  if (best != nullptr || stage == nullptr) return best;
  // Nothing under the cursor: the nearest point of the selected kind, a map
  // apart counting as far more than any distance on one map.
  const int32_t shownIndex = stage->GetMapIndex(shown);
  const CellPos cursor = shown != nullptr ? shown->GetCursorCell() : CellPos{0, 0};
  int64_t bestKey = 0;
  for (SallyPoint* point : points_) {
    if (point == nullptr || !IsOfKind(*point, raid)) continue;
    const int64_t key =
        static_cast<int64_t>(std::abs(stage->GetMapIndex(point->map) - shownIndex)) * 100000 +
        CellDistance(cursor, CellPos{point->x, point->y});
    if (best == nullptr || key < bestKey) {
      best = point;
      bestKey = key;
    }
  }
  return best;
}

SallyPoint* SallyRules::SelectPointByOrdinal(int ordinal) const {
  const bool raid = SelectedKindIsRaid();
  for (SallyPoint* point : points_) {
    if (point != nullptr && IsOfKind(*point, raid) && point->ordinal == ordinal) {
      return point != current_ ? point : nullptr;
    }
  }
  return nullptr;
}

}  // namespace TMap
