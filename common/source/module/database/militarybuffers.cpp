#include "common/source/module/database/militarybuffers.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/system/save/savestream.h"
#include "native/log.h"

namespace Military {
namespace {

Buffers g_pools[kPoolCount];

constexpr size_t kGroupArrayAlignment = 8;

size_t RoundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

// Index of a record inside an array, kNoIndex outside it (or misaligned).
template <typename T>
uint16_t IndexIn(const T* array, uint16_t capacity, const T* record) {
  if (array == nullptr || record == nullptr) return kNoIndex;
  const auto base = reinterpret_cast<uintptr_t>(array);
  const auto at = reinterpret_cast<uintptr_t>(record);
  if (at < base || (at - base) % sizeof(T) != 0) return kNoIndex;
  const uintptr_t index = (at - base) / sizeof(T);
  return index < capacity ? static_cast<uint16_t>(index) : kNoIndex;
}

template <typename T>
T* Alloc(T* array, uint16_t first, uint16_t capacity) {
  for (uint16_t i = first; i < capacity; ++i) {
    if ((array[i].flags & kInUse) == 0) {
      array[i].flags |= kInUse;
      return &array[i];
    }
  }
  return nullptr;
}

// One section of records: (on a writing stream) a uint32 byte count and
// every record's saved form; (on a reading stream) the count is skipped
// and the records are read by capacity.
template <typename T>
void SerializeRecords(SaveLoad::SaveStream& stream, T* records, uint16_t capacity) {
  std::vector<uint8_t> bytes(T::kSavedSize * capacity, 0);
  uint32_t count = static_cast<uint32_t>(bytes.size());
  if (stream.IsReading()) {
    stream.Skip(sizeof(count));
    if (!stream.ReadBytes(bytes.data(), bytes.size())) return;
    for (uint16_t i = 0; i < capacity; ++i) records[i].read(bytes.data() + T::kSavedSize * i);
  } else {
    for (uint16_t i = 0; i < capacity; ++i) records[i].write(bytes.data() + T::kSavedSize * i);
    stream.WriteValue(count);
    stream.WriteBytes(bytes.data(), bytes.size());
  }
}

}  // namespace

bool Buffers::create(const Capacities& capacities, uint16_t ownCharacters) {
  release();
  // Groups first, their array rounded up to 8 bytes, then the others,
  // each array starting on its own alignment.
  size_t offsets[5];
  size_t size = RoundUp(sizeof(Group) * capacities.groups, kGroupArrayAlignment);
  offsets[0] = 0;
  offsets[1] = size = RoundUp(size, alignof(Member));
  size += sizeof(Member) * capacities.members;
  offsets[2] = size = RoundUp(size, alignof(Machine));
  size += sizeof(Machine) * capacities.machines;
  offsets[3] = size = RoundUp(size, alignof(Character));
  size += sizeof(Character) * capacities.characters;
  offsets[4] = size = RoundUp(size, alignof(OptionPart));
  size += sizeof(OptionPart) * capacities.optionParts;

  block_.reset(new (std::nothrow) std::byte[size]);
  if (!block_) return false;
  blockSize_ = size;
  capacities_ = capacities;
  ownCharacters_ = ownCharacters;
  std::byte* base = block_.get();
  groups_ = reinterpret_cast<Group*>(base + offsets[0]);
  members_ = reinterpret_cast<Member*>(base + offsets[1]);
  machines_ = reinterpret_cast<Machine*>(base + offsets[2]);
  characters_ = reinterpret_cast<Character*>(base + offsets[3]);
  optionParts_ = reinterpret_cast<OptionPart*>(base + offsets[4]);
  initRecords();
  return true;
}

void Buffers::initRecords() {
  const uint8_t owner = getOwnerIndex(this);
  for (uint16_t i = 0; i < capacities_.groups; ++i) (new (&groups_[i]) Group())->owner = owner;
  for (uint16_t i = 0; i < capacities_.groups; ++i) groups_[i].init(owner);
  for (uint16_t i = 0; i < capacities_.members; ++i) (new (&members_[i]) Member())->init(owner);
  {
    // Each fresh machine and character clears its roster entry's growth:
    // one table of the rosters for all of them.
    const Briefing::RosterLookupBatch lookup;
    for (uint16_t i = 0; i < capacities_.machines; ++i)
      (new (&machines_[i]) Machine())->init(owner);
    for (uint16_t i = 0; i < capacities_.characters; ++i)
      (new (&characters_[i]) Character())->init(owner);
  }
  for (uint16_t i = 0; i < capacities_.optionParts; ++i)
    (new (&optionParts_[i]) OptionPart())->init(owner);
}

void Buffers::release() {
  block_.reset();
  blockSize_ = 0;
  capacities_ = Capacities{0, 0, 0, 0, 0};
  ownCharacters_ = 0;
  groups_ = nullptr;
  members_ = nullptr;
  machines_ = nullptr;
  characters_ = nullptr;
  optionParts_ = nullptr;
}

void Buffers::clear() {
  if (!block_) return;
  const uint8_t army = capacities_.groups > 0 ? groups_[0].army : Army::kNone;
  for (uint16_t i = 0; i < capacities_.groups; ++i) groups_[i].release();
  if (this == &g_pools[0] && army < Army::kCount) assignGroupsToArmy(army);
  for (uint16_t i = 0; i < capacities_.members; ++i) members_[i].release();
  {
    // As in initRecords: one table of the rosters for every reset.
    const Briefing::RosterLookupBatch lookup;
    for (uint16_t i = 0; i < capacities_.machines; ++i) machines_[i].reset(Machine::kResetAll);
    for (uint16_t i = 0; i < capacities_.characters; ++i) characters_[i].reset(false);
  }
  for (uint16_t i = 0; i < capacities_.optionParts; ++i) optionParts_[i].release();
}

size_t Buffers::serializedSize() const {
  return RoundUp(Group::kSavedSize * capacities_.groups, kGroupArrayAlignment) + 4 * 4 +
         Member::kSavedSize * capacities_.members + Machine::kSavedSize * capacities_.machines +
         Character::kSavedSize * capacities_.characters +
         OptionPart::kSavedSize * capacities_.optionParts;
}

void Buffers::serialize(SaveLoad::SaveStream& stream) {
  std::vector<uint8_t> groups(RoundUp(Group::kSavedSize * capacities_.groups, kGroupArrayAlignment),
                              0);
  if (stream.IsReading()) {
    if (stream.ReadBytes(groups.data(), groups.size())) {
      for (uint16_t i = 0; i < capacities_.groups; ++i)
        groups_[i].read(groups.data() + Group::kSavedSize * i);
    }
  } else {
    for (uint16_t i = 0; i < capacities_.groups; ++i)
      groups_[i].write(groups.data() + Group::kSavedSize * i);
    stream.WriteBytes(groups.data(), groups.size());
  }
  SerializeRecords(stream, members_, capacities_.members);
  SerializeRecords(stream, machines_, capacities_.machines);
  SerializeRecords(stream, characters_, capacities_.characters);
  SerializeRecords(stream, optionParts_, capacities_.optionParts);
}

void Buffers::load(SaveLoad::SaveStream& stream) {
  clear();
  serialize(stream);
}

namespace {

// The kinds of records a link can point at.
enum class LinkKind { kGroup, kMember, kMachine, kCharacter, kOptionPart };

const char* KindName(LinkKind kind) {
  switch (kind) {
    case LinkKind::kGroup:
      return "group";
    case LinkKind::kMember:
      return "member";
    case LinkKind::kMachine:
      return "machine";
    case LinkKind::kCharacter:
      return "character";
    case LinkKind::kOptionPart:
      return "option part";
  }
  return "";
}

uint16_t CapacityOf(const Buffers& pool, LinkKind kind) {
  const Buffers::Capacities& c = pool.capacities();
  switch (kind) {
    case LinkKind::kGroup:
      return c.groups;
    case LinkKind::kMember:
      return c.members;
    case LinkKind::kMachine:
      return c.machines;
    case LinkKind::kCharacter:
      return c.characters;
    case LinkKind::kOptionPart:
      return c.optionParts;
  }
  return 0;
}

// The links of the records of one saved section, checked against the
// pools their owner bytes name. Reports the first bad link it meets.
class LinkCheck {
 public:
  explicit LinkCheck(uint8_t pool) : pool_(pool) {}

  // The owner byte of a record: one of the pools, or none.
  bool Owner(const char* record, uint16_t index, uint8_t owner) {
    if (owner < kPoolCount || owner == kNoOwner) return true;
    return Fail(record, index, "names owner %u", owner);
  }
  // A link of a record owned by `owner`: none, or inside that pool.
  bool Link(const char* record, uint16_t index, uint8_t owner, LinkKind kind, uint16_t target) {
    if (target == kNoIndex) return true;
    const Buffers* pool = Buffers::get(owner);
    if (pool != nullptr && target < CapacityOf(*pool, kind)) return true;
    return Fail(record, index, "links %s %u outside pool %u", KindName(kind), target, owner);
  }
  template <typename... Args>
  bool Fail(const char* record, unsigned index, const char* what, Args... args) {
    char detail[96];
    std::snprintf(detail, sizeof(detail), what, args...);
    native::Log("## Military::Buffers::checkSerialized - 不正なリンクです。pool %u %s %u: %s\n",
                pool_, record, index, detail);
    return false;
  }

 private:
  uint8_t pool_;
};

// One section of records as a reading stream holds it: the byte count
// must be that of the capacity; the records are decoded one by one into
// `check`. False when the section is cut short or counted otherwise.
template <typename T, typename Check>
bool CheckRecords(SaveLoad::SaveStream& stream, uint8_t pool, uint16_t capacity, const char* name,
                  Check check) {
  uint32_t count = 0;
  const size_t expected = T::kSavedSize * capacity;
  if (!stream.SerializeValue(&count)) {
    native::Log("## Military::Buffers::checkSerialized - pool %u: %s が途中で切れています\n", pool,
                name);
    return false;
  }
  if (count != expected) {
    native::Log(
        "## Military::Buffers::checkSerialized - pool %u: %s のバイト数が不正です (%u != %zu)\n",
        pool, name, count, expected);
    return false;
  }
  std::vector<uint8_t> bytes(expected);
  if (!stream.ReadBytes(bytes.data(), bytes.size())) {
    native::Log("## Military::Buffers::checkSerialized - pool %u: %s が途中で切れています\n", pool,
                name);
    return false;
  }
  for (uint16_t i = 0; i < capacity; ++i) {
    T record;
    record.read(bytes.data() + T::kSavedSize * i);
    if (!check(i, record)) return false;
  }
  return true;
}

}  // namespace

bool Buffers::checkSerialized(SaveLoad::SaveStream& stream) const {
  const uint8_t pool = getOwnerIndex(this);
  LinkCheck links(pool);
  const size_t groupBytes = RoundUp(Group::kSavedSize * capacities_.groups, kGroupArrayAlignment);
  std::vector<uint8_t> groups(groupBytes);
  if (!stream.IsReading() || !stream.ReadBytes(groups.data(), groups.size())) {
    native::Log("## Military::Buffers::checkSerialized - pool %u: group が途中で切れています\n",
                pool);
    return false;
  }
  for (uint16_t i = 0; i < capacities_.groups; ++i) {
    Group g;
    g.read(groups.data() + Group::kSavedSize * i);
    if (!links.Owner("group", i, g.owner)) return false;
    if (g.army > Army::kNone) return links.Fail("group", i, "names army %u", g.army);
    for (uint16_t link : {g.warship, g.master, g.masterSfs})
      if (!links.Link("group", i, g.owner, LinkKind::kMember, link)) return false;
    for (const GroupTeam& team : g.teams) {
      if (!links.Owner("group team", i, team.owner) ||
          !links.Link("group team", i, team.owner, LinkKind::kGroup, team.group))
        return false;
      for (int s = 0; s < kTeamSlots; ++s) {
        if (!links.Link("group team", i, team.owner, LinkKind::kMember, team.members[s]) ||
            !links.Link("group team", i, team.owner, LinkKind::kMember, team.sfs[s]))
          return false;
      }
    }
  }
  const bool members = CheckRecords<Member>(
      stream, pool, capacities_.members, "member", [&](uint16_t i, const Member& m) {
        if (!links.Owner("member", i, m.owner)) return false;
        if (m.team != kNoTeam && m.team > 1)
          return links.Fail("member", i, "names team %u", m.team);
        if (!links.Link("member", i, m.owner, LinkKind::kMachine, m.machine) ||
            !links.Link("member", i, m.owner, LinkKind::kGroup, m.group))
          return false;
        for (uint16_t crew : m.crew)
          if (!links.Link("member", i, m.owner, LinkKind::kCharacter, crew)) return false;
        return true;
      });
  if (!members) return false;
  const bool machines = CheckRecords<Machine>(
      stream, pool, capacities_.machines, "machine", [&](uint16_t i, const Machine& m) {
        if (!links.Owner("machine", i, m.owner) ||
            !links.Link("machine", i, m.owner, LinkKind::kMember, m.member))
          return false;
        for (uint16_t part : m.parts)
          if (!links.Link("machine", i, m.owner, LinkKind::kOptionPart, part)) return false;
        return true;
      });
  if (!machines) return false;
  const bool characters = CheckRecords<Character>(
      stream, pool, capacities_.characters, "character", [&](uint16_t i, const Character& c) {
        return links.Owner("character", i, c.owner) &&
               links.Link("character", i, c.owner, LinkKind::kMember, c.member);
      });
  if (!characters) return false;
  return CheckRecords<OptionPart>(
      stream, pool, capacities_.optionParts, "option part", [&](uint16_t i, const OptionPart& p) {
        return links.Owner("option part", i, p.owner) &&
               links.Link("option part", i, p.owner, LinkKind::kMachine, p.machine);
      });
}

void Buffers::copyFrom(const Buffers& source) {
  const uint8_t owner = getOwnerIndex(this);
  const uint16_t groups = std::min(capacities_.groups, source.capacities_.groups);
  std::copy(source.groups_, source.groups_ + groups, groups_);
  for (uint16_t i = 0; i < groups; ++i) {
    groups_[i].owner = owner;
    for (GroupTeam& team : groups_[i].teams) team.owner = owner;
  }
  const uint16_t members = std::min(capacities_.members, source.capacities_.members);
  std::copy(source.members_, source.members_ + members, members_);
  for (uint16_t i = 0; i < members; ++i) members_[i].owner = owner;
  const uint16_t machines = std::min(capacities_.machines, source.capacities_.machines);
  std::copy(source.machines_, source.machines_ + machines, machines_);
  for (uint16_t i = 0; i < machines; ++i) machines_[i].owner = owner;
  const uint16_t characters = std::min(capacities_.characters, source.capacities_.characters);
  std::copy(source.characters_, source.characters_ + characters, characters_);
  const uint16_t parts = std::min(capacities_.optionParts, source.capacities_.optionParts);
  std::copy(source.optionParts_, source.optionParts_ + parts, optionParts_);
  for (uint16_t i = 0; i < parts; ++i) optionParts_[i].owner = owner;
}

Buffers* Buffers::get(uint8_t owner) { return owner < kPoolCount ? &g_pools[owner] : nullptr; }

uint8_t Buffers::getOwnerIndex(const Buffers* pool) {
  for (uint8_t i = 0; i < kPoolCount; ++i) {
    if (pool == &g_pools[i]) return i;
  }
  return kNoOwner;
}

Group* Buffers::getGroup(uint16_t index) const {
  return index < capacities_.groups ? &groups_[index] : nullptr;
}
Member* Buffers::getMember(uint16_t index) const {
  return index < capacities_.members ? &members_[index] : nullptr;
}
Machine* Buffers::getMachine(uint16_t index) const {
  return index < capacities_.machines ? &machines_[index] : nullptr;
}
Character* Buffers::getCharacter(uint16_t index) const {
  return index < capacities_.characters ? &characters_[index] : nullptr;
}
OptionPart* Buffers::getOptionPart(uint16_t index) const {
  return index < capacities_.optionParts ? &optionParts_[index] : nullptr;
}

Group* Buffers::allocGroup() { return Alloc(groups_, 0, capacities_.groups); }
Member* Buffers::allocMember() { return Alloc(members_, 0, capacities_.members); }
Machine* Buffers::allocMachine() { return Alloc(machines_, 0, capacities_.machines); }
Character* Buffers::allocCharacter() {
  return Alloc(characters_, ownCharacters_, capacities_.characters);
}
OptionPart* Buffers::allocOptionPart() { return Alloc(optionParts_, 0, capacities_.optionParts); }

uint16_t Buffers::indexOfGroup(const Group* r) const {
  return IndexIn(groups_, capacities_.groups, r);
}
uint16_t Buffers::indexOfMember(const Member* r) const {
  return IndexIn(members_, capacities_.members, r);
}
uint16_t Buffers::indexOfMachine(const Machine* r) const {
  return IndexIn(machines_, capacities_.machines, r);
}
uint16_t Buffers::indexOfCharacter(const Character* r) const {
  return IndexIn(characters_, capacities_.characters, r);
}
uint16_t Buffers::indexOfOptionPart(const OptionPart* r) const {
  return IndexIn(optionParts_, capacities_.optionParts, r);
}

Character* Buffers::getMyCharacter(uint16_t i) const {
  if (this != &g_pools[0] || i >= ownCharacters_) return nullptr;
  return getCharacter(i);
}

uint16_t Buffers::getMyCharacterIndex(const Character* character) const {
  if (this != &g_pools[0]) return kNoIndex;
  const uint16_t index = indexOfCharacter(character);
  return index < ownCharacters_ ? index : kNoIndex;
}

void Buffers::assignGroupsToArmy(uint8_t army) {
  const Army* record = Army::get(army);
  if (record == nullptr) return;
  for (uint16_t i = 0; i < capacities_.groups; ++i) record->addGroup(&groups_[i]);
}

}  // namespace Military

namespace GameState {

bool initPools() {
  using Military::Buffers;
  Buffers* p0 = Buffers::get(0);
  if (!p0->create({4, 76, 2300, 800, 1200}, 25)) return false;
  p0->assignGroupsToArmy(0);
  p0->clear();
  if (!Buffers::get(1)->create({450, 500, 500, 500, 166}, 0)) return false;
  Buffers* p2 = Buffers::get(2);
  if (!p2->create({4, 76, 2300, 800, 1200}, 25)) return false;
  p2->assignGroupsToArmy(0);
  Buffers* p3 = Buffers::get(3);
  if (!p3->create({1, 1, 3, 1, 0}, 0)) return false;
  p3->assignGroupsToArmy(0);

  // The scratch set: one member with machine 0 and character 0 as its
  // pilot, in slot 1 of team 0 of group 0. The wiring needs the records
  // in use; they stay so for the whole run.
  Military::Member* member = p3->getMember(0);
  Military::Machine* machine = p3->getMachine(0);
  Military::Character* character = p3->getCharacter(0);
  member->flags |= Military::kInUse;
  machine->flags |= Military::kInUse;
  character->flags |= Military::kInUse;
  member->setMachine(machine, false, nullptr, false);
  member->setCharacter(character, 0, false);
  p3->getGroup(0)->teams[0].setMember(1, member);
  return true;
}

void releasePools() {
  for (uint8_t i = 0; i < Military::kPoolCount; ++i) Military::Buffers::get(i)->release();
}

}  // namespace GameState
