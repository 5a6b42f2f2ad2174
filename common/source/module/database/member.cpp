#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/savedform.h"

namespace Military {
namespace {

// Saved member form: owner, flags, machine, the crew array's byte size
// (always 12), six crew indices, group, team.
constexpr size_t kOwnerAt = 0;
constexpr size_t kFlagsAt = 1;
constexpr size_t kMachineAt = 2;
constexpr size_t kCrewSizeAt = 4;
constexpr size_t kCrewAt = 8;
constexpr size_t kGroupAt = 20;
constexpr size_t kTeamAt = 22;
constexpr uint32_t kCrewBytes = 2 * kCrewSlots;
static_assert(kCrewAt == kCrewSizeAt + 4 && kGroupAt == kCrewAt + kCrewBytes);
static_assert(kTeamAt + 1 == Member::kSavedSize);

constexpr int kMaxSetMachineDepth = 16;
int g_setMachineDepth = 0;

struct DepthGuard {
  DepthGuard() { ++g_setMachineDepth; }
  ~DepthGuard() { --g_setMachineDepth; }
  bool tooDeep() const { return g_setMachineDepth > kMaxSetMachineDepth; }
};

uint8_t CommandByte(int32_t tableValue, int32_t bonus) {
  const int16_t sum = static_cast<int16_t>(tableValue + bonus);
  return sum < 0 ? 0 : static_cast<uint8_t>(sum & 0xFF);
}

// The SFS partner a member gives its carrier platform to: the master's
// SFS for a master, else the SFS slot beside its team slot (created).
Member* PartnerOf(Member* p) {
  if (p == nullptr) return nullptr;
  if (p->isGroupMaster()) return p->getGroup()->getMasterSfsOrCreate(true);
  GroupTeam* team = p->getTeam();
  const int slot = p->getTeamSlot();
  return team != nullptr && slot >= 0 ? team->getOrCreateSfsMember(slot, true) : nullptr;
}

// Hands the SFS machines of a block (width slots of `team` from `start`)
// over to the member the large machine came from. A target that is
// crewed keeps its own machine, and the SFS machine stays.
void HandOverSfs(GroupTeam* team, int start, int width, int designated, Member* from,
                 bool* changed) {
  for (int i = start; i < start + width && i < kTeamSlots; ++i) {
    Member* sfsMember = team->getSfsMember(i);
    Machine* m = sfsMember != nullptr ? sfsMember->getMachine() : nullptr;
    if (m == nullptr) continue;
    Member* target = nullptr;
    if (from != nullptr && from->getTeam() != nullptr) {
      const int slot = from->getTeamSlot() + (i - start);
      target = slot >= 0 && slot < kTeamSlots ? from->getTeam()->getOrCreateSfsMember(slot, true)
                                              : nullptr;
    } else if (from != nullptr && from->isGroupMaster() && i == designated) {
      target = from->getGroup()->getMasterSfsOrCreate(true);
    }
    if (target == nullptr) {
      sfsMember->dropMachine();
      if (changed != nullptr) *changed = true;
      continue;
    }
    if (target->isCrewed()) continue;
    target->setMachine(m, false, nullptr, false);
  }
}

}  // namespace

void Member::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  rider.clear();
  mount.clear();
  unit = nullptr;
  machine = kNoIndex;
  std::fill(std::begin(crew), std::end(crew), kNoIndex);
  group = kNoIndex;
  team = kNoTeam;
}

Buffers* Member::pool() const { return Buffers::get(owner); }

uint16_t Member::getIndex() const {
  const Buffers* p = pool();
  return p != nullptr ? p->indexOfMember(this) : kNoIndex;
}

Machine* Member::getMachine() const {
  return pool() != nullptr ? pool()->getMachine(machine) : nullptr;
}

Character* Member::getCharacter(int slot) const {
  if (pool() == nullptr || slot < 0 || slot >= kCrewSlots) return nullptr;
  return pool()->getCharacter(crew[slot]);
}

Group* Member::getGroup() const { return pool() != nullptr ? pool()->getGroup(group) : nullptr; }

GroupTeam* Member::getTeam() const {
  Group* g = getGroup();
  return g != nullptr ? g->getTeam(team) : nullptr;
}

Army* Member::getArmy() const {
  const Group* g = getGroup();
  return g != nullptr ? Army::get(g->army) : nullptr;
}

int Member::getTeamSlot() const {
  const GroupTeam* t = getTeam();
  if (t == nullptr) return -1;
  const uint16_t index = getIndex();
  for (int slot = 0; slot < kTeamSlots; ++slot) {
    if (t->members[slot] == index || t->sfs[slot] == index) return slot;
  }
  return -1;
}

int Member::findCharacterSlot(const Character* character) const {
  if (character == nullptr) return kNoCrewSlot;
  for (int slot = 0; slot < kCrewSlots; ++slot) {
    if (getCharacter(slot) == character) return slot;
  }
  return kNoCrewSlot;
}

int Member::getSlotWidth() const {
  const Machine* m = getMachine();
  return m != nullptr ? m->getSlotWidth() : 1;
}

uint8_t Member::getSizeClass() const {
  const Machine* m = getMachine();
  return m != nullptr ? m->getSizeClass() : Database::MachineSpec::kNoSize;
}

bool Member::isWarship() const { return getMachineSpec().IsWarship(); }
bool Member::isSfs() const { return getMachineSpec().IsSfs(); }

bool Member::isCrewed() const {
  const Database::MachineSpec spec = getMachineSpec();
  if (!spec) return false;
  const Character* pilot = getPilot();
  const bool piloted = pilot != nullptr && pilot->spec;
  return spec.IsSfs() ? !piloted : piloted;
}

bool Member::isGroupMaster() const {
  const Group* g = getGroup();
  return g != nullptr && g->master == getIndex();
}

bool Member::isTeamLeader() const {
  const Group* g = getGroup();
  const GroupTeam* t = getTeam();
  return g != nullptr && t != nullptr && !isSfs() && !g->isRaid() && t->members[0] == getIndex();
}

bool Member::isPlayerArmy() const {
  const Group* g = getGroup();
  return g != nullptr && g->army == 0;
}

bool Member::hasRegularPilot() const {
  const Character* pilot = getPilot();
  return pilot != nullptr && pilot->isRegularCharacter();
}

Member* Member::getSfsPartner(bool check) const {
  Member* partner = nullptr;
  if (isGroupMaster()) {
    partner = getGroup()->getMasterSfs();
  } else if (const GroupTeam* t = getTeam(); t != nullptr && getTeamSlot() >= 0) {
    partner = t->getSfsMember(getTeamSlot());
  }
  if (partner == this) return nullptr;
  if (check && (getSizeClass() == 5 || getSizeClass() == 6 || partner == nullptr ||
                !partner->getMachineSpec()))
    return nullptr;
  return partner;
}

Member* Member::getAttachedTo() const {
  if (const GroupTeam* t = getTeam(); t != nullptr) {
    const int slot = t->indexOf(this);
    Member* at = slot >= 0 ? t->getMember(slot, false) : nullptr;
    return at != this ? at : nullptr;
  }
  const Group* g = getGroup();
  if (g == nullptr || isWarship()) return nullptr;
  Member* master = g->getMaster();
  return master != this ? master : nullptr;
}

void Member::setCharacter(Character* c, int slot, bool swap) {
  if (slot < 0 || slot >= kCrewSlots) return;
  if (c != nullptr && (c->owner != owner || !(c->flags & kInUse))) return;
  Member* previous = nullptr;
  int previousSlot = kNoCrewSlot;
  if (c != nullptr) {
    previous = c->getMember();
    if (previous != nullptr) {
      previousSlot = previous->findCharacterSlot(c);
      previous->removeCharacter(c);
    }
  }
  Character* occupant = getCharacter(slot);
  if (occupant != nullptr) removeCharacter(occupant);
  crew[slot] = c != nullptr ? c->getIndex() : kNoIndex;
  if (c != nullptr) c->member = getIndex();
  if (swap && previous != nullptr && previousSlot < kCrewSlots && occupant != nullptr)
    previous->setCharacter(occupant, previousSlot, false);
  if (slot == 0) refreshMachineLink();
}

void Member::removeCharacter(Character* character) {
  const int slot = findCharacterSlot(character);
  if (slot >= kCrewSlots) return;
  crew[slot] = kNoIndex;
  character->member = kNoIndex;
  if (slot == 0) refreshMachineLink();
}

void Member::refreshMachineLink() {
  Machine* m = getMachine();
  if (m == nullptr) return;
  m->applyPilotForm(getPilot());
  const GroupTeam* t = getTeam();
  const bool firstOfTeamZero = t != nullptr && team == 0 && t->members[0] == getIndex();
  if (isGroupMaster() || isTeamLeader() || firstOfTeamZero) m->convertTo(8);
}

void Member::dropMachine() {
  Machine* m = getMachine();
  machine = kNoIndex;
  if (m == nullptr) return;
  m->member = kNoIndex;
  m->convertBack(8);
  m->applyPilotForm(nullptr);
}

bool Member::setMachine(Machine* m, bool swap, bool* changed, bool force) {
  DepthGuard depth;
  if (depth.tooDeep()) return false;
  // Nested placements report into the outermost call's flag.
  if (changed != nullptr && g_setMachineDepth == 1) *changed = false;
  if (m != nullptr && (m->owner != owner || !(m->flags & kInUse))) return false;
  Member* p = m != nullptr ? m->getMember() : nullptr;
  if (p == this) {
    dropMachine();
    p = nullptr;
  } else if (p != nullptr) {
    p->dropMachine();
  }

  GroupTeam* t = getTeam();
  const int s = t != nullptr ? getTeamSlot() : -1;
  Character* pilot = nullptr;
  if (t != nullptr && s >= 0) {
    int pilotSlot = -1;
    const int start = t->findSlot(s, m, &pilotSlot);
    if (force || start < 0) {
      if (p != nullptr) p->setMachine(m, false, nullptr, false);
      Group* g = getGroup();
      if (g == nullptr || !g->canPlaceMachine(team, s, m)) return false;
      return g->placeMachine(team, s, m, force, changed);
    }
    Member* pilotHolder = pilotSlot >= 0 ? t->getMember(pilotSlot, false) : nullptr;
    if (pilotHolder == this) pilotHolder = nullptr;
    pilot = pilotHolder != nullptr ? pilotHolder->getPilot() : nullptr;
    if (start != s) {
      Member* y = t->getOrCreateMember(start, false, true);
      if (y == nullptr) return false;
      Machine* given = nullptr;
      if (swap && y->getMachine() != nullptr) {
        given = y->getMachine();
      } else {
        given = getMachine();
        if (p != nullptr) {
          Member* own = t->getSfsMember(s);
          if (Member* x = PartnerOf(p);
              x != nullptr && own != nullptr && own->getMachine() != nullptr)
            x->setMachine(own->getMachine(), false, nullptr, false);
        }
      }
      if (p == nullptr) {
        dropMachine();
      } else if (!p->setMachine(given, false, nullptr, false)) {
        return false;
      }
      if (pilotHolder != nullptr) pilotHolder->removeCharacter(pilot);
      HandOverSfs(t, start, m->getSlotWidth(), s, p, changed);
      y->setMachine(m, false, changed, false);
      if (pilot != nullptr) y->setCharacter(pilot, 0, false);
      return true;
    }
  }

  Machine* previous = getMachine();
  dropMachine();
  machine = m != nullptr ? m->getIndex() : kNoIndex;
  if (pilot != nullptr) setCharacter(pilot, 0, false);
  if (m != nullptr) {
    m->member = getIndex();
    refreshMachineLink();
    if (m->getSizeClass() >= 5) {
      if (t != nullptr && s >= 0) {
        HandOverSfs(t, s, m->getSlotWidth(), s, p, changed);
      } else if (isGroupMaster() && p == nullptr) {
        Member* ms = getGroup()->getMasterSfs();
        if (ms != nullptr && ms->isCrewed()) {
          ms->dropMachine();
          if (changed != nullptr) *changed = true;
        }
      }
    }
  }

  if (swap && p != nullptr) {
    Member* x = PartnerOf(p);
    if (previous != nullptr && previous->getSizeClass() >= 5 && x != nullptr &&
        x->getMachine() != nullptr) {
      Member* mine = nullptr;
      if (t != nullptr && s >= 0) {
        mine = t->getOrCreateSfsMember(s, true);
      } else if (isGroupMaster()) {
        mine = getGroup()->getMasterSfsOrCreate(true);
      }
      if (mine != nullptr) mine->setMachine(x->getMachine(), false, nullptr, false);
    }
    const bool large = previous != nullptr && previous->getSizeClass() >= 5;
    if (!p->setMachine(previous, false, nullptr, large)) {
      p->setMachine(m, false, nullptr, false);
      setMachine(previous, false, nullptr, false);
      return false;
    }
    if (m != nullptr && m->getSizeClass() >= 5 && isGroupMaster() && x != nullptr) {
      const Member* ms = getGroup()->getMasterSfs();
      if (ms != nullptr && ms != x) x->setMachine(ms->getMachine(), false, nullptr, false);
    }
  }
  return true;
}

void Member::releaseContents() {
  dropMachine();
  for (int slot = 0; slot < kCrewSlots; ++slot) {
    if (Character* c = getCharacter(slot); c != nullptr) removeCharacter(c);
  }
}

void Member::release() {
  clearUnit();
  releaseContents();
  if (Group* g = getGroup(); g != nullptr) g->removeMember(this);
  team = kNoTeam;
  group = kNoIndex;
  for (MemberRef* ref : {&rider, &mount}) {
    if (Member* other = ref->get(); other != nullptr) {
      other->rider.clear();
      other->mount.clear();
    }
    ref->clear();
  }
  flags &= static_cast<uint8_t>(~kInUse);
}

void Member::setUnit(GameState::MapUnit* newUnit) {
  if (unit != nullptr) unit->SetMember(nullptr);
  unit = newUnit;
  if (unit != nullptr) unit->SetMember(this);
}

void Member::clearUnit() {
  if (unit != nullptr) unit->SetMember(nullptr);
  unit = nullptr;
}

void Member::setRider(Member* member) {
  if (member != nullptr) member->mount.set(this);
  if (Member* previous = rider.get(); previous != nullptr && previous != member) {
    previous->rider.clear();
    previous->mount.clear();
  }
  rider.set(member);
}

void Member::setMount(Member* member) {
  if (member != nullptr) member->rider.set(this);
  if (Member* previous = mount.get(); previous != nullptr && previous != member) {
    previous->rider.clear();
    previous->mount.clear();
  }
  mount.set(member);
}

void Member::setGroup(Group* g) {
  if (g == nullptr) {
    group = kNoIndex;
  } else if (g->owner == owner) {
    group = g->getIndex();
  }
}

void Member::setTeam(GroupTeam* t) {
  const Group* g = t != nullptr ? t->getGroup() : nullptr;
  team = g != nullptr && g->owner == owner ? static_cast<uint8_t>(g->getTeamIndex(t)) : kNoTeam;
}

uint8_t Member::getMasterCommandValue() const {
  if (!isGroupMaster()) return 0;
  if (unit != nullptr) {
    const Group* g = getGroup();
    if (GameState::GetFlagWord(2) == 0 && g->army >= 3 && g->army <= 5) return 0;
    if (unit->GetCommandOverride() != 0) return unit->GetCommandOverride();
  }
  const Character* pilot = getPilot();
  if (pilot == nullptr) return 0;
  return CommandByte(Database::CalcTable::GetCommandByte(pilot->getStat(Character::kCommand),
                                                         Database::CalcTable::kMasterColumn),
                     pilot->getSkillCommandValue());
}

Database::MachineSpec Member::getMachineSpec() const {
  const Machine* m = getMachine();
  return m != nullptr ? m->spec : Database::MachineSpec();
}

Database::SpecId Member::getMachineSpecId() const { return getMachineSpec().GetId(); }

int Member::getTeamCapacity() const {
  const Machine* m = getMachine();
  return m != nullptr ? m->getTeamCapacity() : 0;
}

int Member::getWarshipSlotsPerTeam() const {
  return getMachineSpec().AsWarship().GetSlotsPerTeam();
}

int Member::getMachineLevel() const {
  const Machine* m = getMachine();
  return m != nullptr ? m->level : 0;
}

const char* Member::getMachineName() const { return getMachineSpec().GetName(); }

void Member::setMachineAbilityLock(int slot, bool unlock) {
  constexpr int kMachineAbilitySlots = 6;
  Machine* m = getMachine();
  if (m == nullptr || slot < 0 || slot >= kMachineAbilitySlots) return;
  if (unlock) {
    m->abilityOff &= static_cast<uint8_t>(~(1u << slot));
  } else {
    m->abilityOff |= static_cast<uint8_t>(1u << slot);
  }
}

Database::SpecId Member::getPilotPictureId() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getPictureId() : Database::SpecId{};
}

int16_t Member::getPilotTension() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getTension() : 0;
}

int16_t Member::getPilotTensionMax() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getTensionMax() : 0;
}

int Member::getPilotTensionLevel() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getTensionLevel() : 0;
}

int32_t Member::getPilotAwake() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getStat(Character::kAwake) : 0;
}

void Member::setCrewSkillLock(int slot, int bit, bool unlock) {
  if (Character* c = getCharacter(slot); c != nullptr) c->setSkillLock(bit, unlock);
}

Database::SpecId Member::getPilotSpecId() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->getSpecId() : Database::SpecId{};
}

int Member::getPilotLevel() const {
  const Character* pilot = getPilot();
  return pilot != nullptr ? pilot->level : 0;
}

Database::CharacterSpec Member::getCrewSpec(int slot) const {
  const Character* c = getCharacter(slot);
  return c != nullptr ? c->spec : Database::CharacterSpec();
}

Database::SpecId Member::getCrewSpecId(int slot) const { return getCrewSpec(slot).GetId(); }

void Member::addDestroyCount(int32_t n) {
  const int slots = isWarship() ? kCrewSlots : 1;
  for (int slot = 0; slot < slots; ++slot) {
    if (Character* c = getCharacter(slot); c != nullptr) c->setDestroyCount(c->destroyCount + n);
  }
}

void Member::write(uint8_t* out) const {
  std::fill(out, out + kSavedSize, uint8_t{0});
  Saved::PutU8(out, kOwnerAt, owner);
  Saved::PutU8(out, kFlagsAt, flags);
  Saved::PutU16(out, kMachineAt, machine);
  Saved::PutU32(out, kCrewSizeAt, kCrewBytes);
  for (size_t i = 0; i < kCrewSlots; ++i) Saved::PutU16(out, kCrewAt + 2 * i, crew[i]);
  Saved::PutU16(out, kGroupAt, group);
  Saved::PutU8(out, kTeamAt, team);
}

void Member::read(const uint8_t* in) {
  owner = Database::ReadU8(in, kOwnerAt);
  flags = Database::ReadU8(in, kFlagsAt);
  machine = Database::ReadU16(in, kMachineAt);
  for (size_t i = 0; i < kCrewSlots; ++i) crew[i] = Database::ReadU16(in, kCrewAt + 2 * i);
  group = Database::ReadU16(in, kGroupAt);
  team = Database::ReadU8(in, kTeamAt);
}

}  // namespace Military
