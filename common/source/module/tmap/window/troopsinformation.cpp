#include "common/source/module/tmap/window/troopsinformation.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr int kPlayerArmy = 0;
constexpr int kArmyCount = 6;
constexpr int kPlayerGroupSlots = 4;
// A named character's spec id carries this kind letter.
constexpr char kNamedCharacterKind = 'C';

bool g_building = false;

const Stage* RunningStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Unit* UnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

// The member's unit when it stands on (or is attached to) a map.
Unit* UnitOnMap(const Military::Member* member) {
  Unit* unit = UnitOf(member);
  return unit != nullptr && unit->map != nullptr ? unit : nullptr;
}

// The first team member with a machine or a pilot of a raid group, else
// the warship member.
const Military::Member* LeadOf(const Military::Group* group) {
  return group->isRaid() ? group->getFirstTeamMember() : group->getWarship();
}

// Calls `visit` for every team slot member of the group (teams, then
// slots, exact members).
template <typename Visit>
void ForEachTeamMember(const Military::Group& group, Visit visit) {
  for (int t = 0; t < group.getTeamCount(); ++t) {
    const Military::GroupTeam* team = group.getTeam(t);
    if (team == nullptr) continue;
    for (int s = 0; s < team->getSlotCount(); ++s) {
      if (Military::Member* member = team->getMember(s, true)) visit(member);
    }
  }
}

void AppendPlayerGroup(const Military::Group& group, uint8_t number,
                       std::vector<TroopsInformation::Entry>* out) {
  std::vector<Military::Member*> partners;
  const auto add = [out, number](Unit* unit, uint8_t head) {
    out->push_back(TroopsInformation::Entry{head, number, unit});
  };
  if (group.isRaid()) {
    bool first = true;
    for (int n = 1; n <= group.countRaidMembers(); ++n) {
      Military::Member* member = group.getOccupiedTeamMember(n);
      if (member == nullptr) continue;
      if (Unit* unit = UnitOnMap(member)) {
        add(unit, first ? 1 : 0);
        first = false;
      }
      partners.push_back(member->getSfsPartner(true));
    }
  } else {
    Unit* warship = UnitOnMap(group.getWarship());
    if (warship == nullptr) return;
    add(warship, 1);
    const auto addMember = [&](Military::Member* member) {
      if (Unit* unit = UnitOnMap(member)) add(unit, 0);
      partners.push_back(member->getSfsPartner(true));
    };
    if (Military::Member* master = group.getMaster()) addMember(master);
    ForEachTeamMember(group, addMember);
  }
  // A carrier platform with a rider shows on its rider's line.
  for (const Military::Member* partner : partners) {
    if (partner == nullptr || !partner->isCrewed()) continue;
    Unit* unit = UnitOnMap(partner);
    if (unit != nullptr && unit->GetRider() == nullptr) add(unit, 0);
  }
}

std::vector<TroopsInformation::Entry> BuildPlayerList() {
  std::vector<TroopsInformation::Entry> list;
  const Military::Buffers* player = Military::Buffers::get(kPlayerArmy);
  if (player == nullptr) return list;
  for (int g = 0; g < kPlayerGroupSlots; ++g) {
    const Military::Group* group = player->getGroup(static_cast<uint16_t>(g));
    if (group != nullptr) AppendPlayerGroup(*group, static_cast<uint8_t>(g + 1), &list);
  }
  return list;
}

void AppendComputerGroup(const Military::Group& group, std::vector<TroopsInformation::Entry>* out) {
  std::vector<Unit*> units;
  std::vector<const Unit*> heads;
  if (group.isRaid()) {
    for (int n = 1; n <= group.countRaidMembers(); ++n) {
      Unit* unit = UnitOf(group.getOccupiedTeamMember(n));
      if (unit == nullptr || !TroopsInformation::IsListable(unit)) continue;
      if (heads.empty()) heads.push_back(unit);
      units.push_back(unit);
    }
  } else {
    Unit* warship = UnitOf(group.getWarship());
    const bool warshipListed = warship != nullptr && TroopsInformation::IsListable(warship);
    if (warshipListed) units.push_back(warship);
    if (Unit* master = UnitOf(group.getMaster());
        master != nullptr && TroopsInformation::IsListable(master)) {
      units.push_back(master);
    }
    bool teamAdded = false;
    ForEachTeamMember(group, [&](const Military::Member* member) {
      Unit* unit = UnitOf(member);
      if (unit == nullptr || !TroopsInformation::IsListable(unit)) return;
      units.push_back(unit);
      if (!warshipListed && !teamAdded) heads.push_back(unit);
      teamAdded = true;
    });
  }
  for (Unit* unit : units) {
    const Military::Member* member = unit->GetMember();
    const bool head = (member != nullptr && member->isWarship()) ||
                      std::find(heads.begin(), heads.end(), unit) != heads.end();
    out->push_back(TroopsInformation::Entry{static_cast<uint8_t>(head ? 1 : 0), 0, unit});
  }
}

std::vector<TroopsInformation::Entry> BuildComputerList(int army) {
  std::vector<TroopsInformation::Entry> list;
  const Stage* stage = RunningStage();
  if (stage == nullptr) return list;
  std::vector<const Military::Group*> groups;
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || Army::indexOf(unit->GetForce()) != army) continue;
    const Military::Group* group = unit->GetGroupRecord();
    if (group != nullptr && std::find(groups.begin(), groups.end(), group) == groups.end()) {
      groups.push_back(group);
    }
  }
  std::stable_sort(groups.begin(), groups.end(), TroopsInformation::CompareGroups);
  for (const Military::Group* group : groups) AppendComputerGroup(*group, &list);
  return list;
}

bool InsideMap(const Unit& unit) {
  return unit.map != nullptr && unit.map->HasCell(unit.cell.x, unit.cell.y);
}

}  // namespace

std::vector<TroopsInformation::Entry>& TroopsInformation::AllUnitsList() {
  static std::vector<Entry> list;
  return list;
}

void TroopsInformation::BuildAllUnitsList() {
  g_building = true;
  std::vector<Entry>& list = AllUnitsList();
  list.clear();
  if (const Stage* stage = RunningStage()) list.reserve(stage->GetUnits().size());
  for (int army = 0; army < kArmyCount; ++army) {
    const std::vector<Entry> part = BuildArmyList(army);
    list.insert(list.end(), part.begin(), part.end());
  }
  g_building = false;
}

void TroopsInformation::ClearAllUnitsList() {
  std::vector<Entry>& list = AllUnitsList();
  list.clear();
  list.shrink_to_fit();
}

std::vector<TroopsInformation::Entry> TroopsInformation::BuildArmyList(int army) {
  if (army == kPlayerArmy) return BuildPlayerList();
  if (army < 0 || army >= kArmyCount) return {};
  return BuildComputerList(army);
}

bool TroopsInformation::IsListable(const Unit* unit) {
  if (g_building) return true;
  if (unit == nullptr || unit->map == nullptr || !unit->map->IsEnabled()) return false;
  if (unit->IsCarrierPlatform() && unit->GetRider() != nullptr) return false;
  if (unit->placement != Unit::kPlaced) return false;
  if (!unit->IsAboard()) return InsideMap(*unit);
  const Unit* warship = unit->GetGroupWarship();
  return warship != nullptr && InsideMap(*warship);
}

bool TroopsInformation::CompareGroups(const Military::Group* a, const Military::Group* b) {
  const Military::Member* la = a != nullptr ? LeadOf(a) : nullptr;
  const Military::Member* lb = b != nullptr ? LeadOf(b) : nullptr;
  if (la == nullptr || lb == nullptr) return false;
  const Database::SpecId pa = la->getPilotSpecId();
  const Database::SpecId pb = lb->getPilotSpecId();
  const bool namedA = pa.GetKind() == kNamedCharacterKind;
  const bool namedB = pb.GetKind() == kNamedCharacterKind;
  if (namedA != namedB) return namedA;
  if (const int order = Database::compareSpecId(pa, pb); order != 0) return order < 0;
  const Unit* ua = UnitOf(la);
  const Unit* ub = UnitOf(lb);
  if (ua == nullptr || ub == nullptr) return false;
  return ua->settings.value60 < ub->settings.value60;
}

Unit* TroopsInformation::FindNextUnit(const Unit* unit, bool forward) {
  const std::vector<Entry>& list = AllUnitsList();
  const auto n = static_cast<int64_t>(list.size());
  if (n == 0) return nullptr;
  int64_t c = forward ? n - 1 : 0;
  if (unit != nullptr) {
    const Unit* r = unit->IsCarrierPlatform() && unit->rider != nullptr ? unit->rider : unit;
    c = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (list[i].unit == r && IsListable(r)) {
        c = i;
        break;
      }
    }
  }
  for (int64_t step = 0; step < n; ++step) {
    c += forward ? 1 : -1;
    Unit* candidate = list[((c % n) + n) % n].unit;
    if (IsListable(candidate) && !candidate->IsAboard()) return candidate;
  }
  return nullptr;
}

}  // namespace TMap
