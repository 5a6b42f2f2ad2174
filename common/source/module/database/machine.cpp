#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/savedform.h"

namespace Military {
namespace {

// Saved machine form: owner, flags, member, spec id, level, experience,
// the part slots' byte size (always 6), three part slots, five growth
// point values, lock.
constexpr size_t kOwnerAt = 0;
constexpr size_t kFlagsAt = 1;
constexpr size_t kMemberAt = 2;
constexpr size_t kSpecAt = 4;
constexpr size_t kLevelAt = 12;
constexpr size_t kExperienceAt = 14;
constexpr size_t kPartsSizeAt = 18;
constexpr size_t kPartsAt = 22;
constexpr size_t kPointsAt = 28;
constexpr size_t kLockAt = 48;
constexpr int kSavedParts = 3;
constexpr int32_t kPartsBytes = 2 * kSavedParts;
static_assert(kLevelAt == kSpecAt + 8 && kPartsSizeAt == kExperienceAt + 4);
static_assert(kPointsAt == kPartsAt + kPartsBytes && kLockAt == kPointsAt + 5 * 4);
static_assert(kLockAt + 1 == Machine::kSavedSize);

// Saved option-part form: owner, flags, ability id, machine.
constexpr size_t kPartIdAt = 2;
constexpr size_t kPartMachineAt = 4;
static_assert(kPartMachineAt + 2 == OptionPart::kSavedSize);

constexpr uint8_t kResetGrowthMask = 0x06;
constexpr uint8_t kResetLinkMask = 0x01;
constexpr uint8_t kLockBit = 0x01;
constexpr int kMaxTeams = 2;

}  // namespace

void Machine::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  member = kNoIndex;
  spec = Database::MachineSpec();
  reset(kResetAll);
}

void Machine::reset(uint8_t mask) {
  abilityOff = 0;
  work = 0;
  if (mask & kResetGrowthMask) {
    level = 1;
    experience = 0;
    hpPoints = enPoints = attackPoints = defensePoints = mobilityPoints = 0;
  }
  if (mask & kResetLinkMask) {
    if (Member* m = getMember(); m != nullptr && m->machine == getIndex()) {
      m->machine = kNoIndex;
    }
    flags = 0;
    member = kNoIndex;
    spec = Database::MachineSpec();
    const Buffers* p = pool();
    for (uint16_t& part : parts) {
      if (OptionPart* o = p != nullptr ? p->getOptionPart(part) : nullptr; o != nullptr)
        o->machine = kNoIndex;
      part = kNoIndex;
    }
    lock = 0;
  }
}

Buffers* Machine::pool() const { return Buffers::get(owner); }

uint16_t Machine::getIndex() const {
  const Buffers* p = pool();
  return p != nullptr ? p->indexOfMachine(this) : kNoIndex;
}

Member* Machine::getMember() const {
  return pool() != nullptr ? pool()->getMember(member) : nullptr;
}

Group* Machine::getGroup() const {
  const Member* m = getMember();
  return m != nullptr ? m->getGroup() : nullptr;
}

GroupTeam* Machine::getTeam() const {
  const Member* m = getMember();
  return m != nullptr ? m->getTeam() : nullptr;
}

Army* Machine::getArmy() const {
  const Member* m = getMember();
  return m != nullptr ? m->getArmy() : nullptr;
}

void Machine::setSpec(const Database::MachineSpec& newSpec, bool refresh) {
  spec = newSpec;
  if (Member* m = getMember(); refresh && m != nullptr) m->refreshMachineLink();
}

int Machine::getSlotWidth() const {
  if (!spec || spec.IsWarship()) return 1;
  switch (spec.GetSizeClass()) {
    case 5:
      return 2;
    case 6:
      return 4;
    default:
      return 1;  // size classes 0..4 (and anything beyond 6)
  }
}

void Machine::convertTo(uint8_t kind) {
  if (!spec || (kind == 8 && (lock & kLockBit))) return;
  const Database::MachineSpec target = spec.GetConversion(kind);
  if (target) spec = target;
}

void Machine::convertBack(uint8_t kind) {
  if (!spec || (lock & kLockBit)) return;
  const Database::MachineConversion source = Database::FindConversionSource(spec.GetId(), kind);
  const Database::MachineSpec from = Database::FindMachineSpec(source.GetFrom());
  if (source && from) spec = from;
}

void Machine::applyPilotForm(const Character* pilot) {
  if (!spec || (lock & kLockBit)) return;
  Database::MachineSpec target;
  if (pilot != nullptr && pilot->spec) target = spec.GetPilotForm(pilot->spec.GetId());
  if (!target) target = spec.GetPilotBaseForm();
  if (target) spec = target;
}

int Machine::getTeamCapacity() const {
  if (!spec.IsWarship()) return 0;
  return std::min<int>(spec.GetTeamsCarried(), kMaxTeams);
}

Database::MachineGrowthRow Machine::getGrowthRow(bool allowPlayer) const {
  const Army* army = getArmy();
  return Database::GetMachineGrowthRow(Army::indexOf(army), owner, spec.IsWarship(), allowPlayer);
}

void Machine::write(uint8_t* out) const {
  std::fill(out, out + kSavedSize, uint8_t{0});
  Saved::PutU8(out, kOwnerAt, owner);
  Saved::PutU8(out, kFlagsAt, flags);
  Saved::PutU16(out, kMemberAt, member);
  Saved::PutId(out, kSpecAt, spec ? spec.GetId() : Database::SpecId{});
  Saved::PutU16(out, kLevelAt, static_cast<uint16_t>(level));
  Saved::PutS32(out, kExperienceAt, experience);
  Saved::PutS32(out, kPartsSizeAt, kPartsBytes);
  for (size_t i = 0; i < kSavedParts; ++i) Saved::PutU16(out, kPartsAt + 2 * i, parts[i]);
  const int32_t points[] = {hpPoints, enPoints, attackPoints, defensePoints, mobilityPoints};
  for (size_t i = 0; i < 5; ++i) Saved::PutS32(out, kPointsAt + 4 * i, points[i]);
  Saved::PutU8(out, kLockAt, lock);
}

void Machine::read(const uint8_t* in) {
  owner = Database::ReadU8(in, kOwnerAt);
  flags = Database::ReadU8(in, kFlagsAt);
  member = Database::ReadU16(in, kMemberAt);
  const Database::SpecId id = Database::ReadSpecId(in, kSpecAt);
  spec = id.IsNone() ? Database::MachineSpec() : Database::FindMachineSpec(id);
  level = Database::ReadS16(in, kLevelAt);
  experience = Database::ReadS32(in, kExperienceAt);
  for (size_t i = 0; i < kSavedParts; ++i) parts[i] = Database::ReadU16(in, kPartsAt + 2 * i);
  parts[kSavedParts] = kNoIndex;
  int32_t* points[] = {&hpPoints, &enPoints, &attackPoints, &defensePoints, &mobilityPoints};
  for (size_t i = 0; i < 5; ++i) *points[i] = Database::ReadS32(in, kPointsAt + 4 * i);
  lock = Database::ReadU8(in, kLockAt);
}

void OptionPart::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  spec = Database::AbilityRecord();
  machine = kNoIndex;
}

void OptionPart::release() {
  const Buffers* p = Buffers::get(owner);
  if (Machine* m = p != nullptr ? p->getMachine(machine) : nullptr; m != nullptr) {
    const uint16_t index = p->indexOfOptionPart(this);
    for (uint16_t& part : m->parts) {
      if (part == index) part = kNoIndex;
    }
  }
  spec = Database::AbilityRecord();
  machine = kNoIndex;
  flags = 0;
}

void OptionPart::attachTo(const Machine* m) {
  if (m == nullptr) {
    machine = kNoIndex;
  } else if (m->owner == owner) {
    machine = m->getIndex();
  }
}

void OptionPart::write(uint8_t* out) const {
  std::fill(out, out + kSavedSize, uint8_t{0});
  Saved::PutU8(out, 0, owner);
  Saved::PutU8(out, 1, flags);
  Saved::PutU16(out, kPartIdAt, spec ? spec.GetId() : 0);
  Saved::PutU16(out, kPartMachineAt, machine);
}

void OptionPart::read(const uint8_t* in) {
  owner = Database::ReadU8(in, 0);
  flags = Database::ReadU8(in, 1);
  const uint16_t id = Database::ReadU16(in, kPartIdAt);
  spec = id != 0 ? Database::AbilityRecord(Database::FindAbilitySpec(id).Data())
                 : Database::AbilityRecord();
  machine = Database::ReadU16(in, kPartMachineAt);
}

}  // namespace Military
