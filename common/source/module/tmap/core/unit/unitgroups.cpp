// The unit's place in its group: group queries and collections, the
// command ranges of warships, masters, raid groups and slot leaders, the
// command area and command skills, riding a carrier platform, going
// aboard the warship, and the unit's side colour.

#include "common/source/module/tmap/core/unit/unitgroups.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

namespace TMap {

namespace {

const ArmyRelationTable* g_armyRelations = nullptr;

constexpr uint32_t kColorModeRaid = 2;
constexpr uint8_t kDrawAboardCleared = 1u << 4;

// The live map unit of a member, null when it has none (or a unit of
// another kind).
Unit* UnitOfGroupMember(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

// The stage rule that silences the command of the armies beyond GUEST.
bool StageRuleEndsInOne() { return GameState::GetStageId() % 10 == 1; }

void AppendGroupUnit(const Military::Member* member, std::vector<Unit*>* list) {
  if (member == nullptr || !member->isCrewed()) return;
  if (Unit* u = UnitOfGroupMember(member); u != nullptr) list->push_back(u);
}

void AppendTeamMembers(const Military::GroupTeam* team, std::vector<Unit*>* list) {
  if (team == nullptr) return;
  for (int n = 1; n <= Military::kTeamSlots; ++n) AppendGroupUnit(team->getMemberInOrder(n), list);
}

void AppendTeamCarriers(const Military::GroupTeam* team, std::vector<Unit*>* list) {
  if (team == nullptr) return;
  for (int slot = 0; slot < Military::kTeamSlots; ++slot)
    AppendGroupUnit(team->getSfsMember(slot), list);
}

// Blocking states of a candidate of the command area.
bool CommandCandidateBlocked(const Unit& u) {
  if ((u.restrictions & (Unit::kRestrictOutOfAction | Unit::kRestrictNoCommandArea)) != 0)
    return true;
  if ((u.state & (Unit::kStateNoAction | Unit::kStateStatusMarker | Unit::kStateFinished)) != 0)
    return true;
  const Military::Character* pilot = u.GetCharacter(0);
  return pilot == nullptr || pilot->getTensionLevel() == 0;
}

bool WithinCommandRange(const Unit& centre, const Unit& other, int32_t range) {
  std::vector<CellPos> cellsA;
  std::vector<CellPos> cellsB;
  const UnitPlacement a = MakeUnitPlacement(centre, &cellsA);
  const UnitPlacement b = MakeUnitPlacement(other, &cellsB);
  return IsUnitInRange(&a, &b, 0, static_cast<uint8_t>(std::clamp(range, 0, 255)));
}

// The machine's support test: no blocking state on its unit and a spec.
bool CanSupportFromArea(const Unit& u) {
  if ((u.state & (Unit::kStateNoAction | Unit::kStateStatusMarker)) != 0) return false;
  if ((u.restrictions & Unit::kRestrictOutOfAction) != 0) return false;
  const Military::Machine* machine = u.GetUnitRecord();
  return machine != nullptr && static_cast<bool>(machine->spec);
}

// Whether the base spec converts (kinds 5, 6, 19) into the machine's
// current form or into a form the current spec itself converts to by
// kinds 16..18.
bool IsTransformedFromBase(const Database::SpecId& base, const Military::Machine& machine) {
  for (uint8_t kind : {uint8_t{5}, uint8_t{6}, uint8_t{19}}) {
    const Database::MachineConversion conversion = Database::FindConversion(base, kind);
    if (!conversion) continue;
    const Database::SpecId to = conversion.GetTo();
    if (to == machine.getSpecId() || to == machine.getProductId()) return true;
    for (uint8_t own : {uint8_t{16}, uint8_t{17}, uint8_t{18}}) {
      const Database::MachineSpec form = machine.getConversion(own);
      if (form && (to == form.GetId() || to == form.GetProductId())) return true;
    }
  }
  return false;
}

}  // namespace

void SetArmyRelationTable(const ArmyRelationTable* table) { g_armyRelations = table; }
const ArmyRelationTable* GetArmyRelationTable() { return g_armyRelations; }

bool IsOpponentArmy(uint8_t a, uint8_t b) {
  if (a >= Army::kCount || b >= Army::kCount) return false;
  if (g_armyRelations != nullptr) return ((*g_armyRelations)[a] >> b & 1u) != 0;
  const Army* army = Army::get(a);
  return army != nullptr && army->isHostile(Army::get(b));
}

// ---- group queries ---------------------------------------------------------------

Army* Unit::GetForce() const { return member_ != nullptr ? member_->getArmy() : nullptr; }

Military::Group* Unit::GetGroupRecord() const {
  return member_ != nullptr ? member_->getGroup() : nullptr;
}

uint8_t Unit::GetPhase() const {
  const Army* army = GetForce();
  return army != nullptr ? army->phase : Army::kNoPhase;
}

Military::GroupTeam* Unit::GetGroupSlot() const {
  return member_ != nullptr ? member_->getTeam() : nullptr;
}

bool Unit::IsRaidGroupMember() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr && g->isRaid();
}

bool Unit::IsGroupMaster() const { return member_ != nullptr && member_->isGroupMaster(); }

bool Unit::IsSlotLeader() const {
  return member_ != nullptr && member_->isTeamLeader() && (state & kStateOverflowGroup) == 0;
}

bool Unit::IsWarship() const { return member_ != nullptr && member_->isWarship(); }

bool Unit::IsCarrierPlatform() const { return member_ != nullptr && member_->isSfs(); }

bool Unit::IsHpShownUnknown() const {
  constexpr uint8_t kFirstHostileArmy = 3;
  constexpr uint8_t kLastHostileArmy = 5;
  const uint8_t army = Army::indexOf(GetForce());
  return army >= kFirstHostileArmy && army <= kLastHostileArmy && GetHp() >= kUnknownHp;
}

bool Unit::IsAboard() const { return !IsWarship() && (state & kStateAboard) != 0; }

Unit* Unit::GetGroupWarship() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? UnitOfGroupMember(g->getWarship()) : nullptr;
}

Unit* Unit::GetMasterUnit() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? UnitOfGroupMember(g->getMaster()) : nullptr;
}

Unit* Unit::GetMasterCarrierUnit() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? UnitOfGroupMember(g->getMasterSfs()) : nullptr;
}

Unit* Unit::GetMasterCarrierUnitUnlessFlag(bool flag) const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? UnitOfGroupMember(g->getMasterSfsChecked(flag)) : nullptr;
}

int Unit::GetTeamCount() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? g->getTeamCount() : 0;
}

bool Unit::IsSameForce(const Unit* other) const {
  const Army* mine = GetForce();
  const Army* theirs = other != nullptr ? other->GetForce() : nullptr;
  return mine != nullptr && theirs != nullptr && mine->phase == theirs->phase;
}

bool Unit::IsOpponent(const Unit* other) const {
  if (other == nullptr) return false;
  return IsOpponentArmy(Army::indexOf(GetForce()), Army::indexOf(other->GetForce()));
}

int32_t Unit::GetCaptainCommandRange() const {
  const Military::Group* g = GetGroupRecord();
  return g != nullptr ? g->getCaptainCommandValue() : 0;
}

int Unit::CountGroupMembersAboard() const {
  const Military::Group* g = GetGroupRecord();
  if (!IsWarship() || g == nullptr) return 0;
  // Only the members inside the warship count: those already launched stand
  // on the map and cannot be launched again.
  int count = 0;
  auto aboard = [](const Military::Member* m) {
    if (m == nullptr || !m->isCrewed()) return 0;
    const Unit* u = UnitOfGroupMember(m);
    return u != nullptr && u->IsAboard() ? 1 : 0;
  };
  count += aboard(g->getMaster()) + aboard(g->getMasterSfs());
  const int teams = std::min(g->getTeamCount(), 2);
  for (int t = 0; t < teams; ++t) {
    const Military::GroupTeam* team = g->getTeam(t);
    for (int n = 1; n <= Military::kTeamSlots; ++n) count += aboard(team->getMemberInOrder(n));
    for (int slot = 0; slot < Military::kTeamSlots; ++slot)
      count += aboard(team->getSfsMember(slot));
  }
  return count;
}

void Unit::CollectGroupUnits(std::vector<Unit*>* list) const {
  list->clear();
  const Military::Group* g = GetGroupRecord();
  if (g == nullptr) return;
  AppendGroupUnit(g->getWarship(), list);
  AppendGroupUnit(g->getMaster(), list);
  AppendTeamMembers(g->getTeam(0), list);
  AppendTeamMembers(g->getTeam(1), list);
  AppendGroupUnit(g->getMasterSfs(), list);
  AppendTeamCarriers(g->getTeam(0), list);
  AppendTeamCarriers(g->getTeam(1), list);
}

void Unit::CollectTeamMembers(int team, std::vector<Unit*>* list) const {
  list->clear();
  const Military::Group* g = GetGroupRecord();
  if (g != nullptr) AppendTeamMembers(g->getTeam(team), list);
}

void Unit::CollectTeamCarriers(int team, std::vector<Unit*>* list) const {
  list->clear();
  const Military::Group* g = GetGroupRecord();
  if (g != nullptr) AppendTeamCarriers(g->getTeam(team), list);
}

void Unit::CollectTeamCarriersByNumber(int n, std::vector<Unit*>* list) const {
  list->clear();
  const Military::Group* g = GetGroupRecord();
  if (g == nullptr || n < 1 || n > g->getTeamCount()) return;
  AppendTeamCarriers(g->getTeam(n - 1), list);
}

// ---- command ---------------------------------------------------------------------

int32_t Unit::GetCommandRange() const {
  if (member_ == nullptr) return 0;
  if (IsWarship()) return GetCaptainCommandRange();
  if (IsRaidGroupMember()) return GetRaidCommandRange();
  if (IsGroupMaster()) return member_->getMasterCommandValue();
  if (IsSlotLeader()) return GetSlotLeaderCommandRange();
  return 0;
}

int32_t Unit::GetRaidCommandRange() const {
  const Military::Group* g = GetGroupRecord();
  if (g == nullptr || !g->isRaid()) return 0;
  if (IsCarrierPlatform() && rider == nullptr) return 0;
  const Military::Character* pilot = GetCharacter(0);
  const int32_t sum =
      g->getRaidCommandValue() + (pilot != nullptr ? pilot->getSkillCommandValue() : 0);
  return std::max(sum, 0);
}

int32_t Unit::GetSlotLeaderCommandRange() const {
  const Military::GroupTeam* team = GetGroupSlot();
  return team != nullptr && GetGroupRecord() != nullptr ? team->getLeaderCommandValue() : 0;
}

bool Unit::IsLoneOpponent() const {
  const uint8_t army = Army::indexOf(GetForce());
  if (army <= 1) return false;
  if (GetGroupWarship() != nullptr) return false;
  const Military::GroupTeam* team = GetGroupSlot();
  if (GameState::GetFlagWord(2) != 0 && team != nullptr) {
    // Members of the team (of both teams in a raid group) that have units.
    int withUnits = 0;
    auto count = [&withUnits](const Military::GroupTeam* t) {
      for (int n = 1; t != nullptr && n <= Military::kTeamSlots; ++n)
        withUnits += UnitOfGroupMember(t->getMemberInOrder(n)) != nullptr ? 1 : 0;
    };
    const Military::Group* g = GetGroupRecord();
    if (IsRaidGroupMember()) {
      count(g->getTeam(0));
      count(g->getTeam(1));
    } else {
      count(team);
    }
    return withUnits < 2;
  }
  return true;
}

void Unit::CollectCommandAreaUnits(std::vector<Unit*>* list, const Unit* target, bool toCell,
                                   bool skip) const {
  list->clear();
  if (map == nullptr) return;
  std::vector<Unit*> candidates;
  int32_t range = 0;
  const Unit* centre = this;
  if (IsWarship()) {
    if (target == nullptr || skip) return;
    range = 255;
    std::vector<Unit*> all;
    map->CollectUnits(&all);
    for (Unit* u : all) {
      if (u != this && u->IsWarship() && IsSameForce(u)) candidates.push_back(u);
    }
  } else if (IsGroupMaster()) {
    if (skip) return;
    range = member_->getMasterCommandValue();
    std::vector<Unit*> all;
    map->CollectUnits(&all);
    for (Unit* u : all) {
      if (u != this && IsSameForce(u)) candidates.push_back(u);
    }
  } else if (IsRaidGroupMember()) {
    if (Army::indexOf(GetForce()) > 1 && StageRuleEndsInOne()) return;
    range = target != nullptr ? 255 : GetRaidCommandRange();
    CollectGroupUnits(&candidates);
    candidates.erase(std::remove(candidates.begin(), candidates.end(), this), candidates.end());
  } else {
    const Military::GroupTeam* team = GetGroupSlot();
    if (team == nullptr) return;
    const Unit* leader = UnitOfGroupMember(team->getMember(0, true));
    range = team->getLeaderCommandValue();
    centre = leader;
    if (leader == nullptr || !WithinCommandRange(*leader, *this, range)) return;
    if (target != nullptr) {
      if (Unit* warship = GetGroupWarship(); warship != nullptr) candidates.push_back(warship);
    }
    std::vector<Unit*> members;
    AppendTeamMembers(team, &members);
    for (Unit* u : members) {
      if (u != this) candidates.push_back(u);
    }
  }
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const Unit* u) {
                                    return CommandCandidateBlocked(*u) ||
                                           !WithinCommandRange(*centre, *u, range);
                                  }),
                   candidates.end());
  if (target != nullptr) {
    const Unit* aimed = target->rider != nullptr ? target->rider : target;
    for (Unit* u : candidates) {
      if ((u->restrictions & kRestrictNoAttack) != 0) continue;
      if (std::find(list->begin(), list->end(), u) != list->end()) continue;
      const int count = u->CountUsableWeapons();
      for (int n = 1; n <= count; ++n) {
        if (u->GetListedWeaponUsability(n, aimed, toCell, true) == 0) {
          list->push_back(u);
          break;
        }
      }
    }
    return;
  }
  for (Unit* u : candidates) {
    if (CanSupportFromArea(*u)) list->push_back(u);
  }
}

void Unit::FindCommandSkillSources(uint16_t skill, std::vector<Military::SkillRef>* list) const {
  list->clear();
  auto offer = [&](const Unit* u, int32_t range) {
    if (u == nullptr || u == this || !WithinCommandRange(*u, *this, range)) return false;
    const Military::SkillRef ref = u->FindPilotSkill(skill);
    if (ref.isEmpty()) return false;
    list->push_back(ref);
    return true;
  };
  if (IsRaidGroupMember()) {
    std::vector<Unit*> units;
    CollectGroupUnits(&units);
    for (const Unit* u : units) {
      if (u != this && offer(u, u->GetRaidCommandRange())) return;
    }
    return;
  }
  if (offer(GetGroupWarship(), GetCaptainCommandRange())) return;
  if (const Unit* master = GetMasterUnit(); master != nullptr && master->member_ != nullptr) {
    if (offer(master, master->member_->getMasterCommandValue())) return;
  }
  const Military::Group* g = GetGroupRecord();
  for (int t = 0; g != nullptr && t < 2; ++t) {
    const Unit* leader = UnitOfGroupMember(g->getTeam(t)->getMember(0, true));
    if (leader != nullptr && leader->IsSlotLeader() &&
        offer(leader, leader->GetSlotLeaderCommandRange()))
      return;
  }
}

// ---- riding and boarding -----------------------------------------------------------

bool Unit::CanCarry(const Unit* candidate) const {
  if (candidate == nullptr || candidate == this || !IsCarrierPlatform()) return false;
  const Military::Group* g = GetGroupRecord();
  if (g == nullptr || g != candidate->GetGroupRecord() || rider != nullptr) return false;
  if (candidate->mount != nullptr) return false;
  const Military::Machine* machine = candidate->GetUnitRecord();
  return machine != nullptr && machine->isSfsCapable();
}

namespace {
// A rider let go by its platform takes the layer that fits it best on its
// own cell, starting from the platform's layer.
void SettleReleasedRider(const Unit& platform, Unit& rider) {
  if (rider.map == nullptr) return;
  const uint8_t layer = rider.map->GetBestLayer(rider.GetCurrentCell(), &rider, rider.direction,
                                                platform.terrainLayer, false);
  rider.ChangeTerrainLayer(layer, false);
}

// Links the platform's rider (null: none) on both sides: the members'
// rider and mount references and the units' pointers.
void LinkPlatformRider(Unit& platform, Unit* u) {
  if (Unit* old = platform.rider; old != nullptr && old != u) old->mount = nullptr;
  platform.rider = u;
  if (u != nullptr) u->mount = &platform;
  if (Military::Member* m = platform.GetMember(); m != nullptr)
    m->setRider(u != nullptr ? u->GetMember() : nullptr);
}
}  // namespace

void Unit::SetRider(Unit* u) {
  if (u != nullptr) {
    if (u->mount == this) return;
    // A rider that moves over from another platform leaves it first
    // (when this platform could take it then).
    if (Unit* previous = u->mount; previous != nullptr && rider == nullptr && IsCarrierPlatform() &&
                                   GetGroupRecord() == u->GetGroupRecord())
      previous->SetRider(nullptr);
    if (!CanCarry(u)) return;
    u->SetDirection(direction, false);
  }
  if (Unit* carried = rider; carried != nullptr && carried != u) {
    SettleReleasedRider(*this, *carried);
  }
  LinkPlatformRider(*this, u);
  if (u != nullptr) u->ChangeTerrainLayer(terrainLayer, false);
  // The platform's square takes its rider's side.
  if (occupiedRenderer_ != nullptr) occupiedRenderer_->UpdateTexture();
}

void Unit::SetVisible(bool visible, bool showSquares) {
  drawFlags = static_cast<uint8_t>((drawFlags & ~(kDrawVisible | kDrawSquares)) |
                                   (visible ? kDrawVisible : 0) | (showSquares ? kDrawSquares : 0));
  if (Unit* carried = rider; carried != nullptr) {
    SetRider(nullptr);
    carried->SetVisible(visible, showSquares);
    SetRider(carried);
  } else if (Unit* platform = mount; platform != nullptr) {
    platform->SetRider(nullptr);
    platform->SetVisible(visible, showSquares);
    platform->SetRider(this);
  }
}

bool Unit::CanGoAboard() const {
  if (IsWarship() || (state & kStateAboard) != 0 || placement == 2) return false;
  const Unit* linked = IsCarrierPlatform() ? rider : mount;
  return linked == nullptr || linked->GetGroupRecord() == GetGroupRecord();
}

void Unit::GoAboard() {
  for (Unit* u = this; u != nullptr && u->CanGoAboard();) {
    Unit* carried = u->rider;
    if (carried != nullptr) {
      SettleReleasedRider(*u, *carried);
      LinkPlatformRider(*u, nullptr);
    }
    if (u->map != nullptr) {
      u->map->RemoveObject(u, u->placement, false);
    } else {
      u->cell = CellPos::None();
      u->terrainLayer = Unit::kLayerNone;
    }
    const Unit* warship = u->GetGroupWarship();
    u->SetMap(warship != nullptr ? warship->map : nullptr);
    u->state |= kStateAboard;
    u->drawFlags = static_cast<uint8_t>(u->drawFlags & ~kDrawAboardCleared);
    if (!u->baseSpec.IsNone()) {
      Military::Machine* machine = u->GetUnitRecord();
      if (machine == nullptr) {
        u->baseSpec = Database::SpecId();
      } else if (IsTransformedFromBase(u->baseSpec, *machine)) {
        u->SetMachineSpec(u->baseSpec, true);
        u->SetHp(1);
        u->en = std::min(1, u->GetMaxEn());
        u->baseSpec = Database::SpecId();
      }
    }
    u = carried;
  }
}

// ---- colour ------------------------------------------------------------------------

std::array<float, 4> Unit::GetSideColor() const {
  const Unit* u = rider != nullptr ? rider : this;
  const bool master = u->IsGroupMaster() && !u->IsCarrierPlatform();
  const uint32_t mode = (u->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift;
  if (master || mode != kColorModeRaid) {
    const Army* army = u->GetForce();
    if (army == nullptr) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float* c = master ? Army::getMasterColor(army) : Army::getColor(army);
    return {c[0], c[1], c[2], c[3]};
  }
  const float* raid = GetMapConstants().raidGroupAreaColor[0];
  return {raid[0], raid[1], raid[2], 1.0f};
}

}  // namespace TMap
