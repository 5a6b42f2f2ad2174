#include <algorithm>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/savedform.h"
#include "native/log.h"

namespace Military {
namespace {

// Saved group form.
constexpr size_t kOwnerAt = 0;
constexpr size_t kFlagsAt = 1;
constexpr size_t kArmyAt = 2;
constexpr size_t kWarshipAt = 4;  // byte 3 is padding
constexpr size_t kMasterAt = 6;
constexpr size_t kMasterSfsAt = 8;
constexpr size_t kTeamsAt = 10;
constexpr size_t kTeamSize = 20;
constexpr size_t kRaidAt = 50;  // byte 51 is padding
static_assert(kMasterAt == kWarshipAt + 2 && kMasterSfsAt == kMasterAt + 2);
static_assert(kTeamsAt == kMasterSfsAt + 2 && kRaidAt == kTeamsAt + 2 * kTeamSize);
static_assert(kRaidAt + 2 == Group::kSavedSize);
// Inside a team: owner, flags, group, four members, four SFS members.
constexpr size_t kTeamGroupAt = 2;
constexpr size_t kTeamMembersAt = 4;
constexpr size_t kTeamSfsAt = 12;
static_assert(kTeamSfsAt + 2 * kTeamSlots == kTeamSize);

// Re-layouts call each other (placing a machine may place the machines it
// displaced); the depth is bounded so damaged state cannot recurse
// without end.
constexpr int kMaxRelayoutDepth = 16;
int g_relayoutDepth = 0;

struct DepthGuard {
  DepthGuard() { ++g_relayoutDepth; }
  ~DepthGuard() { --g_relayoutDepth; }
  bool tooDeep() const { return g_relayoutDepth > kMaxRelayoutDepth; }
};

bool HasMachine(const Member* m) { return m != nullptr && m->getMachine() != nullptr; }
bool HasPilot(const Member* m) { return m != nullptr && m->getPilot() != nullptr; }
// A slot that holds no unit: no member, or one with neither machine nor
// pilot.
bool IsFree(const Member* m) { return m == nullptr || !m->hasMachineOrPilot(); }

// An 8-bit command value from a 16-bit sum: 0 when negative.
uint8_t CommandByte(int32_t tableValue, int32_t bonus) {
  const int16_t sum = static_cast<int16_t>(tableValue + bonus);
  return sum < 0 ? 0 : static_cast<uint8_t>(sum & 0xFF);
}

bool StageIdEndsInOne() { return GameState::GetStageId() % 10 == 1; }

}  // namespace

// MemberRef.

Member* MemberRef::get() const {
  const Buffers* pool = Buffers::get(owner);
  return pool != nullptr ? pool->getMember(index) : nullptr;
}

void MemberRef::clear() {
  owner = kNoOwner;
  index = kNoIndex;
}

void MemberRef::set(Member* member) {
  if (Member* previous = get(); previous != nullptr) {
    previous->rider.clear();
    previous->mount.clear();
  }
  if (member == nullptr) {
    clear();
    return;
  }
  owner = member->owner;
  index = member->getIndex();
}

// GroupTeam.

void GroupTeam::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  group = kNoIndex;
  std::fill(std::begin(members), std::end(members), kNoIndex);
  std::fill(std::begin(sfs), std::end(sfs), kNoIndex);
}

void GroupTeam::attach(Group* g) {
  if (g == nullptr) {
    reset();
    owner = kNoOwner;
    group = kNoIndex;
    std::fill(std::begin(members), std::end(members), kNoIndex);
    std::fill(std::begin(sfs), std::end(sfs), kNoIndex);
    return;
  }
  owner = g->owner;
  group = g->getIndex();
  const uint8_t index = static_cast<uint8_t>(g->getTeamIndex(this));
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    for (Member* m : {getMember(slot, true), getSfsMember(slot)}) {
      if (m != nullptr) {
        m->group = group;
        m->team = index;
      }
    }
  }
}

void GroupTeam::reset() {
  flags = 0;
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    if (Member* m = getMember(slot, false); m != nullptr) removeMember(m);
    if (Member* m = getSfsMember(slot); m != nullptr) removeMember(m);
    members[slot] = kNoIndex;
    sfs[slot] = kNoIndex;
  }
}

Group* GroupTeam::getGroup() const {
  const Buffers* pool = Buffers::get(owner);
  return pool != nullptr ? pool->getGroup(group) : nullptr;
}

int GroupTeam::getIndex() const {
  const Group* g = getGroup();
  return g != nullptr ? g->getTeamIndex(this) : -1;
}

Member* GroupTeam::getMember(int slot, bool exact) const {
  const Buffers* pool = Buffers::get(owner);
  if (pool == nullptr || slot < 0 || slot >= kTeamSlots) return nullptr;
  Member* own = pool->getMember(members[slot]);
  if (exact || HasMachine(own)) return own;
  // The nearest earlier slot whose machine covers this one.
  for (int d = 1; d <= slot; ++d) {
    Member* earlier = pool->getMember(members[slot - d]);
    if (!HasMachine(earlier)) continue;
    const int width = earlier->getSlotWidth();
    if ((width == 2 && d == 1) || (width == 4 && d <= 3)) return earlier;
  }
  return own;
}

Member* GroupTeam::getOrCreateMember(int slot, bool exact, bool create) {
  Member* m = getMember(slot, exact);
  if (m != nullptr || !create || slot < 0 || slot >= kTeamSlots) return m;
  Buffers* pool = Buffers::get(owner);
  m = pool != nullptr ? pool->allocMember() : nullptr;
  if (m != nullptr && !setMember(slot, m)) {
    m->release();
    return nullptr;
  }
  return m;
}

Member* GroupTeam::getSfsMember(int slot) const {
  const Buffers* pool = Buffers::get(owner);
  if (pool == nullptr || slot < 0 || slot >= kTeamSlots) return nullptr;
  return pool->getMember(sfs[slot]);
}

Member* GroupTeam::getOrCreateSfsMember(int slot, bool create) {
  Member* m = getSfsMember(slot);
  if (m != nullptr || !create || slot < 0 || slot >= kTeamSlots) return m;
  Buffers* pool = Buffers::get(owner);
  m = pool != nullptr ? pool->allocMember() : nullptr;
  if (m != nullptr && !setSfsMember(slot, m)) {
    m->release();
    return nullptr;
  }
  return m;
}

Member* GroupTeam::getMemberInOrder(int n) const {
  for (int slot = 0; slot < kTeamSlots;) {
    Member* m = getMember(slot, false);
    if (m != nullptr && --n == 0) return m;
    slot += m != nullptr ? m->getSlotWidth() : 1;
  }
  return nullptr;
}

Member* GroupTeam::getSfsMemberInOrder(int n) const {
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    Member* m = getSfsMember(slot);
    if (m != nullptr && --n == 0) return m;
  }
  return nullptr;
}

int GroupTeam::countSlotMembers() const {
  int count = 0;
  for (int slot = 0; slot < kTeamSlots; ++slot) count += getMember(slot, true) != nullptr ? 1 : 0;
  return count;
}

int GroupTeam::countSfsMembers() const {
  int count = 0;
  for (int slot = 0; slot < kTeamSlots; ++slot) count += getSfsMember(slot) != nullptr ? 1 : 0;
  return count;
}

int GroupTeam::indexOf(const Member* member) const {
  if (member == nullptr) return -1;
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    if (getMember(slot, false) == member || getSfsMember(slot) == member) return slot;
  }
  return -1;
}

int GroupTeam::getSlotCount() const {
  const Group* g = getGroup();
  if (g == nullptr || getIndex() >= g->getTeamCount()) return 0;
  if (g->isRaid()) return kTeamSlots;
  const Member* warship = g->getWarship();
  if (warship == nullptr || !warship->getMachineSpec().IsWarship()) return kTeamSlots;
  return warship->getWarshipSlotsPerTeam();
}

void GroupTeam::fitLargeMachine(int n, int width, int* start, int* pilotSlot) const {
  *start = -1;
  *pilotSlot = -1;
  const Member* p = getMember(n, false);
  if (HasPilot(p)) *pilotSlot = n;
  int count = 1;
  // The rule of one slot: the same member as the previous slot (or none)
  // is free; a machine blocks; a pilot alone is taken along once.
  auto available = [this, pilotSlot](int j, const Member* previous) {
    const Member* r = getMember(j, false);
    if (r == nullptr || r == previous) return true;
    if (HasMachine(r)) return false;
    if (HasPilot(r)) {
      if (*pilotSlot >= 0) return false;
      *pilotSlot = j;
    }
    return true;
  };
  if (!(width == 2 && n % 2 == 1)) {
    const Member* previous = p;
    for (int j = n + 1; j < kTeamSlots; ++j) {
      if (!available(j, previous)) break;
      if (++count == width) {
        *start = n;
        return;
      }
      previous = getMember(j, false);
    }
  }
  if (width == 2 && n % 2 == 0) return;
  const Member* previous = p;
  for (int j = n - 1; j >= 0; --j) {
    if (!available(j, previous)) return;
    if (++count == width) {
      *start = j;
      return;
    }
    previous = getMember(j, false);
  }
}

int GroupTeam::findSlot(int slot, const Machine* machine, int* pilotSlot) const {
  int ignored = -1;
  if (pilotSlot == nullptr) pilotSlot = &ignored;
  *pilotSlot = -1;
  if (machine == nullptr) return slot;
  if (slot < 0 || slot >= kTeamSlots || machine->isWarship() || !(machine->flags & kInUse))
    return -1;
  const int width = machine->getSlotWidth();
  if (width == 1) return slot;
  int start = -1;
  fitLargeMachine(slot, width, &start, pilotSlot);
  return start;
}

bool GroupTeam::setMember(int slot, Member* member) {
  Group* g = getGroup();
  if (member == nullptr || !member->isInUse() || slot < 0 || slot >= kTeamSlots || g == nullptr ||
      member->owner != owner)
    return false;
  int pilotSlot = -1;
  const int t = findSlot(slot, member->getMachine(), &pilotSlot);
  if (t < 0) return false;
  if (Group* old = member->getGroup(); old != nullptr) old->removeMember(member);
  if (pilotSlot >= 0) {
    Member* holder = getMember(pilotSlot, false);
    if (holder != nullptr && holder != member) member->setCharacter(holder->getPilot(), 0, false);
  }
  if (Member* current = getMember(t, false); current != nullptr && current != member)
    removeMember(current);
  members[t] = member->getIndex();
  member->group = group;
  member->team = static_cast<uint8_t>(getIndex());
  return true;
}

bool GroupTeam::setSfsMember(int slot, Member* member) {
  Group* g = getGroup();
  if (member == nullptr || !member->isInUse() || slot < 0 || slot >= kTeamSlots || g == nullptr ||
      member->owner != owner)
    return false;
  const int t = findSlot(slot, member->getMachine(), nullptr);
  if (t < 0) return false;
  if (Group* old = member->getGroup(); old != nullptr) old->removeMember(member);
  if (Member* current = getSfsMember(t); current != nullptr && current != member)
    removeMember(current);
  sfs[t] = member->getIndex();
  member->group = group;
  member->team = static_cast<uint8_t>(getIndex());
  return true;
}

bool GroupTeam::removeMember(Member* member) {
  if (member == nullptr) return false;
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    if (getMember(slot, false) == member) {
      for (uint16_t& m : members) {
        if (m == member->getIndex()) m = kNoIndex;
      }
    } else if (getSfsMember(slot) == member) {
      sfs[slot] = kNoIndex;
    } else {
      continue;
    }
    member->team = kNoTeam;
    member->group = kNoIndex;
    return true;
  }
  return false;
}

uint8_t GroupTeam::getLeaderCommandValue() const {
  const Group* g = getGroup();
  if (g == nullptr || g->isRaid()) return 0;
  if (g->army >= 2 && (StageIdEndsInOne() || GameState::GetFlagWord(2) == 0)) return 0;
  const Member* leader = getMember(0, true);
  if (leader == nullptr) return 0;
  if (leader->unit != nullptr) {
    if (leader->unit->GetCommandOverride() != 0) return leader->unit->GetCommandOverride();
    if (leader->unit->SuppressesCommand()) return 0;
  }
  const Character* pilot = leader->getPilot();
  if (pilot == nullptr) return 0;
  const int32_t value = pilot->isRegularCharacter() ? Database::CalcTable::GetCommandByte(
                                                          pilot->getStat(Character::kCommand),
                                                          Database::CalcTable::kLeaderColumn)
                                                    : 0;
  return CommandByte(value, pilot->getSkillCommandValue());
}

// Group.

void Group::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  army = Army::kNone;
  warship = master = masterSfs = kNoIndex;
  for (GroupTeam& team : teams) {
    team.init(ownerIndex);
    team.attach(this);
  }
  raid = 0;
}

void Group::release() {
  flags = 0;
  army = Army::kNone;
  for (uint16_t* slot : {&warship, &master, &masterSfs}) {
    const Buffers* p = pool();
    if (Member* m = p != nullptr ? p->getMember(*slot) : nullptr; m != nullptr) removeMember(m);
    *slot = kNoIndex;
  }
  for (GroupTeam& team : teams) team.reset();
  raid = 0;
}

Buffers* Group::pool() const { return Buffers::get(owner); }

uint16_t Group::getIndex() const {
  const Buffers* p = pool();
  return p != nullptr ? p->indexOfGroup(this) : kNoIndex;
}

void Group::setArmy(const Army* a) { army = Army::indexOf(a); }

namespace {

// The checks shared by the three member roles; the member leaves its old
// group when they pass.
bool TakeIntoRole(Group* g, Member* member, bool (*machineAllowed)(const Machine*)) {
  if (member == nullptr || member->owner != g->owner || !member->isInUse()) return false;
  const Machine* machine = member->getMachine();
  if (machine != nullptr && !machineAllowed(machine)) return false;
  if (Group* old = member->getGroup(); old != nullptr) old->removeMember(member);
  return true;
}

void FillRole(Group* g, uint16_t* role, Member* member) {
  if (Member* previous = g->pool()->getMember(*role); previous != nullptr)
    g->removeMember(previous);
  *role = member->getIndex();
  member->group = g->getIndex();
  member->team = kNoTeam;
}

}  // namespace

bool Group::setWarship(Member* member) {
  if (!TakeIntoRole(this, member, [](const Machine* m) { return m->isWarship(); })) return false;
  FillRole(this, &warship, member);
  return true;
}

bool Group::setMaster(Member* member) {
  if (!TakeIntoRole(this, member, [](const Machine* m) { return !m->isWarship() && !m->isSfs(); }))
    return false;
  FillRole(this, &master, member);
  return true;
}

bool Group::setMasterSfs(Member* member) {
  if (!TakeIntoRole(this, member, [](const Machine* m) { return m->isSfs(); })) return false;
  FillRole(this, &masterSfs, member);
  return true;
}

void Group::removeMember(Member* member) {
  if (member == nullptr) return;
  const uint16_t index = member->getIndex();
  if (member->owner != owner || index == kNoIndex) return;
  if (warship == index) {
    warship = kNoIndex;
  } else if (master == index) {
    master = kNoIndex;
  } else if (masterSfs == index) {
    masterSfs = kNoIndex;
  } else {
    for (GroupTeam& team : teams) {
      if (team.removeMember(member)) break;
    }
  }
  member->group = kNoIndex;
}

Member* Group::getWarship() const {
  return pool() != nullptr ? pool()->getMember(warship) : nullptr;
}
Member* Group::getMaster() const { return pool() != nullptr ? pool()->getMember(master) : nullptr; }
Member* Group::getMasterSfs() const {
  return pool() != nullptr ? pool()->getMember(masterSfs) : nullptr;
}

Member* Group::getMasterSfsOrCreate(bool create) {
  Member* m = getMasterSfs();
  if (m != nullptr || !create || pool() == nullptr) return m;
  m = pool()->allocMember();
  if (m != nullptr && !setMasterSfs(m)) {
    m->release();
    return nullptr;
  }
  return m;
}

Member* Group::getUsedWarship() const {
  Member* w = getWarship();
  return w != nullptr && w->hasMachineOrPilot() ? w : nullptr;
}

GroupTeam* Group::getTeam(int i) { return i == 0 || i == 1 ? &teams[i] : nullptr; }
const GroupTeam* Group::getTeam(int i) const { return i == 0 || i == 1 ? &teams[i] : nullptr; }

int Group::getTeamIndex(const GroupTeam* team) const {
  if (team == &teams[0]) return 0;
  if (team == &teams[1]) return 1;
  return -1;
}

int Group::getTeamCount() const {
  if (isRaid()) return 2;
  const Member* w = getWarship();
  if (w != nullptr && w->getMachineSpec()) return w->getTeamCapacity();
  return 2;
}

Member* Group::getTeamMember(int slot, bool exact) const {
  if (slot < 0 || slot >= 2 * kTeamSlots) return nullptr;
  return teams[slot / kTeamSlots].getMember(slot % kTeamSlots, exact);
}

Member* Group::getOccupiedTeamMember(int n) const {
  for (int slot = 0; slot < 2 * kTeamSlots; ++slot) {
    Member* m = getTeamMember(slot, true);
    if (m != nullptr && --n == 0) return m;
  }
  return nullptr;
}

Member* Group::getFirstTeamMember() const {
  for (int slot = 0; slot < 2 * kTeamSlots; ++slot) {
    Member* m = getTeamMember(slot, true);
    if (m != nullptr && m->hasMachineOrPilot()) return m;
  }
  return nullptr;
}

int Group::countRaidMembers() const {
  if (!isRaid()) return 0;
  int count = 0;
  for (int slot = 0; slot < 2 * kTeamSlots; ++slot) count += getTeamMember(slot, true) ? 1 : 0;
  return count;
}

bool Group::hasCrewedLeader() const {
  if (!isRaid()) {
    const Member* w = getWarship();
    return w != nullptr && w->isCrewed();
  }
  for (int slot = 0; slot < 2 * kTeamSlots; ++slot) {
    const Member* m = getTeamMember(slot, false);
    if (m != nullptr && m->isCrewed()) return true;
  }
  return false;
}

bool Group::isPlayerDeployable() const { return owner == 0 && hasCrewedLeader(); }

void Group::setRaid(bool on) {
  if (on) {
    raid |= 1u;
  } else {
    raid &= static_cast<uint8_t>(~1u);
  }
  // The first slot of team 1 leads a team only outside a raid group.
  const Member* leader = teams[1].getMember(0, true);
  Machine* machine = leader != nullptr ? leader->getMachine() : nullptr;
  if (machine == nullptr) return;
  if (on) {
    machine->convertBack(8);
  } else {
    machine->convertTo(8);
  }
}

void Group::swapGroup(Group* other) {
  if (other == nullptr || other == this) return;
  if (other->owner != owner) {
    native::Log("error: Group::swapGroup: 同タイプではありません。\n");
    return;
  }
  std::swap(*this, *other);
  for (Group* g : {this, other}) {
    const Buffers* p = g->pool();
    const uint16_t index = g->getIndex();
    for (uint16_t role : {g->warship, g->master, g->masterSfs}) {
      if (Member* m = p->getMember(role); m != nullptr) {
        m->group = index;
        m->team = kNoTeam;
      }
    }
    for (GroupTeam& team : g->teams) team.attach(g);
  }
}

int Group::countFreeSlots(int team) const {
  if (team < 0 || team > 1) return 0;
  int count = 0;
  for (int t : {team, 1 - team}) {
    for (int slot = 0; slot < kTeamSlots; ++slot)
      count += IsFree(teams[t].getMember(slot, false)) ? 1 : 0;
  }
  return count;
}

int Group::countSlotsFor(int team, int slot, const Machine* machine) const {
  if (team < 0 || team > 1 || slot < 0 || slot >= kTeamSlots) return 0;
  int count = countFreeSlots(team);
  const Member* occupant = teams[team].getMember(slot, false);
  if (HasMachine(occupant)) {
    count += occupant->getSlotWidth();
  } else if (HasPilot(occupant)) {
    count += 1;
  }
  const Member* holder = machine != nullptr ? machine->getMember() : nullptr;
  if (holder != nullptr && holder->owner == owner && holder->group == getIndex() &&
      holder->team < 2)
    count += holder->getSlotWidth();
  return count;
}

bool Group::canPlaceMachine(int team, int slot, const Machine* machine) const {
  if (team < 0 || team > 1 || slot < 0 || slot >= kTeamSlots || machine == nullptr) return false;
  if (teams[team].findSlot(slot, machine, nullptr) >= 0) return true;
  return countSlotsFor(team, slot, machine) >= machine->getSlotWidth();
}

uint8_t Group::getMaxSizeClass(int team, int slot, const Machine* machine) const {
  const int n = countSlotsFor(team, slot, machine);
  if (n <= 0) return Database::MachineSpec::kNoSize;
  if (n == 1) return 3;
  if (n <= 3) return 5;
  return 6;
}

bool Group::placeMachine(int team, int slot, Machine* machine, bool force, bool* changed) {
  DepthGuard depth;
  if (depth.tooDeep() || team < 0 || team > 1 || machine == nullptr || slot < 0 ||
      slot >= kTeamSlots)
    return false;
  GroupTeam& t = teams[team];
  if (!force && t.findSlot(slot, machine, nullptr) >= 0) {
    Member* m = t.getOrCreateMember(slot, false, true);
    return m != nullptr && m->setMachine(machine, false, changed, false);
  }
  if (!canPlaceMachine(team, slot, machine)) return false;

  // The present holder of the machine, and the machine it gets back.
  Member* holder = machine->getMember();
  GroupTeam* holderTeam = holder != nullptr ? holder->getTeam() : nullptr;
  const int holderSlot = holder != nullptr ? holder->getTeamSlot() : -1;
  const Member* atSlot = t.getMember(slot, false);
  Machine* displaced = atSlot != nullptr && atSlot != holder ? atSlot->getMachine() : nullptr;
  if (holderTeam != nullptr && displaced != nullptr &&
      holderTeam->findSlot(holderSlot, displaced, nullptr) < 0) {
    Group* hg = holder->getGroup();
    if (hg == nullptr || !hg->canPlaceMachine(hg->getTeamIndex(holderTeam), holderSlot, displaced))
      return false;
  }

  const Member* sfsAtSlot = t.getSfsMember(slot);
  Machine* sfsMachine = sfsAtSlot != nullptr ? sfsAtSlot->getMachine() : nullptr;
  const int width = machine->getSlotWidth();
  const int first = width == 2 ? slot & ~1 : (width == 4 ? 0 : slot);

  // Empty the block: every other slot gives up its machine and pilot
  // (kept in slot order with the SFS machine beside it).
  struct Displaced {
    Machine* machine;
    Character* pilot;
    Machine* sfs;
  };
  std::vector<Displaced> pairs;
  for (int i = first; i < first + width;) {
    Member* m = t.getMember(i, true);
    Member* sfsMember = t.getSfsMember(i);
    Machine* mm = m != nullptr ? m->getMachine() : nullptr;
    Machine* sm = sfsMember != nullptr ? sfsMember->getMachine() : nullptr;
    const int step = mm != nullptr ? mm->getSlotWidth() : 1;
    if (mm == machine) mm = nullptr;  // the machine being placed moves by itself
    if (i != slot) {
      Character* pilot = m != nullptr ? m->getPilot() : nullptr;
      if (mm != nullptr || pilot != nullptr || sm != nullptr) pairs.push_back({mm, pilot, sm});
      if (pilot != nullptr) m->removeCharacter(pilot);
    }
    if (m != nullptr && m->getMachine() != machine) m->dropMachine();
    if (sfsMember != nullptr) sfsMember->dropMachine();
    i += step;
  }
  if (holder == nullptr && sfsMachine != nullptr && changed != nullptr) *changed = true;
  if (holder == nullptr && displaced != nullptr && changed != nullptr) *changed = true;

  Member* target = t.getOrCreateMember(slot, true, true);
  if (target == nullptr || !target->setMachine(machine, false, changed, false)) return false;

  // The holder takes the displaced machine and its SFS machine.
  if (holder != nullptr) {
    if (holderTeam == nullptr) {
      holder->setMachine(displaced, false, nullptr, false);
      if (holder->isGroupMaster() && sfsMachine != nullptr) {
        if (Member* ms = holder->getGroup()->getMasterSfsOrCreate(true); ms != nullptr)
          ms->setMachine(sfsMachine, false, nullptr, false);
      }
    } else {
      if (Member* m = holderTeam->getOrCreateMember(holderSlot, true, true); m != nullptr)
        m->setMachine(displaced, false, nullptr, false);
      if (sfsMachine != nullptr) {
        if (Member* s = holderTeam->getOrCreateSfsMember(holderSlot, true); s != nullptr)
          s->setMachine(sfsMachine, false, nullptr, false);
      }
    }
  }

  // The displaced pairs go to free slots of team 0, then team 1.
  std::vector<Machine*> leftover;
  if (!pairs.empty()) {
    if (countFreeSlots(team) < static_cast<int>(pairs.size())) {
      std::stable_partition(pairs.begin(), pairs.end(), [](const Displaced& d) {
        return d.machine != nullptr || d.pilot != nullptr || d.sfs == nullptr;
      });
    }
    size_t next = 0;
    for (int tt = 0; tt < 2 && next < pairs.size(); ++tt) {
      GroupTeam& walk = teams[tt];
      for (int i = 0; i < kTeamSlots && next < pairs.size();) {
        const Member* here = walk.getMember(i, false);
        if (!IsFree(here)) {
          i += here->getSlotWidth();
          continue;
        }
        Member* m = walk.getOrCreateMember(i, true, true);
        if (m == nullptr) break;
        const Displaced& d = pairs[next++];
        if (d.pilot != nullptr) m->setCharacter(d.pilot, 0, false);
        if (d.machine != nullptr) placeMachine(tt, i, d.machine, false, changed);
        if (d.sfs != nullptr) {
          if (Member* s = walk.getOrCreateSfsMember(i, true); s != nullptr) {
            if (Machine* old = s->getMachine(); old != nullptr) leftover.push_back(old);
            s->setMachine(d.sfs, false, nullptr, false);
          }
        }
        const Member* placed = walk.getMember(i, true);
        i += placed != nullptr ? placed->getSlotWidth() : 1;
      }
    }
    for (size_t i = next; i < pairs.size(); ++i) {
      if (pairs[i].sfs != nullptr) leftover.push_back(pairs[i].sfs);
      if ((pairs[i].machine != nullptr || pairs[i].pilot != nullptr) && changed != nullptr)
        *changed = true;
    }
  }

  // SFS machines without a place go to free SFS slots beside free slots.
  for (int tt = 0; tt < 2 && !leftover.empty(); ++tt) {
    for (int i = 0; i < kTeamSlots && !leftover.empty(); ++i) {
      if (!IsFree(teams[tt].getMember(i, false))) continue;
      Member* s = teams[tt].getOrCreateSfsMember(i, true);
      if (s == nullptr || s->isCrewed() || s->getMachine() != nullptr) continue;
      s->setMachine(leftover.back(), false, nullptr, false);
      leftover.pop_back();
    }
  }
  if (!leftover.empty() && changed != nullptr) *changed = true;
  return true;
}

uint8_t Group::getCaptainCommandValue() const {
  const Member* w = getWarship();
  const Character* pilot = w != nullptr ? w->getPilot() : nullptr;
  if (pilot == nullptr) return 0;
  return CommandByte(Database::CalcTable::GetCommandByte(pilot->getStat(Character::kCommand),
                                                         Database::CalcTable::kCaptainColumn),
                     pilot->getSkillCommandValue());
}

uint8_t Group::getRaidCommandValue() const {
  if (army >= 2 && StageIdEndsInOne()) return 0;
  return Database::CalcTable::GetGroupCommandValue(this);
}

void Group::write(uint8_t* out) const {
  std::fill(out, out + kSavedSize, uint8_t{0});
  Saved::PutU8(out, kOwnerAt, owner);
  Saved::PutU8(out, kFlagsAt, flags);
  Saved::PutU8(out, kArmyAt, army);
  Saved::PutU16(out, kWarshipAt, warship);
  Saved::PutU16(out, kMasterAt, master);
  Saved::PutU16(out, kMasterSfsAt, masterSfs);
  for (size_t i = 0; i < 2; ++i) {
    uint8_t* t = out + kTeamsAt + kTeamSize * i;
    Saved::PutU8(t, 0, teams[i].owner);
    Saved::PutU8(t, 1, teams[i].flags);
    Saved::PutU16(t, kTeamGroupAt, teams[i].group);
    for (size_t s = 0; s < kTeamSlots; ++s) {
      Saved::PutU16(t, kTeamMembersAt + 2 * s, teams[i].members[s]);
      Saved::PutU16(t, kTeamSfsAt + 2 * s, teams[i].sfs[s]);
    }
  }
  Saved::PutU8(out, kRaidAt, raid);
}

void Group::read(const uint8_t* in) {
  owner = Database::ReadU8(in, kOwnerAt);
  flags = Database::ReadU8(in, kFlagsAt);
  army = Database::ReadU8(in, kArmyAt);
  warship = Database::ReadU16(in, kWarshipAt);
  master = Database::ReadU16(in, kMasterAt);
  masterSfs = Database::ReadU16(in, kMasterSfsAt);
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t* t = in + kTeamsAt + kTeamSize * i;
    teams[i].owner = Database::ReadU8(t, 0);
    teams[i].flags = Database::ReadU8(t, 1);
    teams[i].group = Database::ReadU16(t, kTeamGroupAt);
    for (size_t s = 0; s < kTeamSlots; ++s) {
      teams[i].members[s] = Database::ReadU16(t, kTeamMembersAt + 2 * s);
      teams[i].sfs[s] = Database::ReadU16(t, kTeamSfsAt + 2 * s);
    }
  }
  raid = Database::ReadU8(in, kRaidAt);
}

}  // namespace Military
