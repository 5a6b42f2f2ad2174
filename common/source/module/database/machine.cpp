#include <algorithm>
#include <vector>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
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
constexpr uint8_t kWorkBit = 0x01;
constexpr int kMaxTeams = 2;
constexpr int32_t kStatMin = 10;
constexpr int32_t kStatMax = 999;
constexpr int32_t kHpCap = 99999;
constexpr int32_t kEnemyHpCap = 999999;
constexpr int32_t kNextLevelMax = 9900;
constexpr int32_t kNextLevelStep = 100;
constexpr int kGrowthFlagWord = 2;
constexpr int kScratchPool = 3;
constexpr int kPreviewMachine = 2;

// Effects that exempt a pilot from the state penalties of its unit.
constexpr uint16_t kExemptEffects[] = {3440, 3620};
// Ability ids with rules of their own.
constexpr uint16_t kTensionMoveAbility = 1060;
constexpr uint16_t kTensionFourAbility = 1180;
constexpr uint16_t kSkillLinkedAbility = 1220;
constexpr uint16_t kMobilityMovePart = 1030;
constexpr uint16_t kBlockingParts[] = {840, 841};
constexpr uint16_t kTeamPartId = 830;
constexpr uint16_t kTeamAbility = 930;
constexpr uint16_t kAirPart = 791;
constexpr uint16_t kGroundPart = 792;
constexpr uint8_t kMobilityKind = 8;
constexpr int32_t kPenaltyPercent = 20;
constexpr int32_t kMovePenalty = 2;

int32_t Clamp10(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, kStatMin, kStatMax));
}

bool PilotExempt(const Character* pilot) {
  return pilot != nullptr && std::any_of(std::begin(kExemptEffects), std::end(kExemptEffects),
                                         [pilot](uint16_t code) { return pilot->hasEffect(code); });
}

uint32_t StateOf(const GameState::MapUnit* unit) {
  return unit != nullptr ? unit->GetStateWord() : 0;
}

// Whether a slot's ability counts towards a slot correction: 1060 and
// 1180 from the pilot's tension levels 3 and 4, 1220 while the pilot
// holds the skill its value names, any other when unconditional.
bool SlotCounts(const OptionPart& view, const Character* pilot) {
  if (!view.isActive()) return false;
  switch (view.getAbilityId()) {
    case kTensionMoveAbility:
      return pilot != nullptr && pilot->getTensionLevel() >= 3;
    case kTensionFourAbility:
      return pilot != nullptr && pilot->getTensionLevel() >= 4;
    case kSkillLinkedAbility: {
      const int32_t code = view.getLinkedValue();
      return pilot != nullptr && code >= 0 && code <= 0xFFFF &&
             pilot->hasEffect(static_cast<uint16_t>(code));
    }
    default:
      return view.isActiveKind(0);
  }
}

// The sum of the four bonus terms of a machine stat: its ability slots,
// its fitted parts, its pilot's skills and the extra term, within the
// cap of the system constant.
int32_t Bonus(const Machine& m, const Database::DescriptionField& field, int32_t base,
              int capConstant, int64_t extra, bool activeSlotsIn16Bits) {
  const int32_t cap = Briefing::GetConstant(capConstant);
  const Character* pilot = m.getPilot();
  int64_t slots = 0;
  if (activeSlotsIn16Bits) {
    const int n = m.countActiveAbilities();
    for (int i = 1; i <= n; ++i) {
      const OptionPart view = m.getActiveAbility(i);
      if (SlotCounts(view, pilot)) slots += Database::ScaleByPercent16(view.get(field), base);
    }
  } else {
    for (int slot = 0; slot < Machine::kAbilitySlots; ++slot) {
      const OptionPart view = m.getAbility(slot);
      if (SlotCounts(view, pilot)) slots += Database::ScaleByPercent(view.get(field), base);
    }
  }
  slots = std::min<int64_t>(slots, cap);
  int64_t parts = 0;
  for (int slot = 0; slot < Machine::kPartSlots; ++slot) {
    const OptionPart* part = m.getOptionPart(slot);
    if (part != nullptr && part->isActiveKind(0))
      parts += Database::ScaleByPercent(part->get(field), base);
  }
  const int64_t skills = pilot != nullptr ? pilot->sumEffects(field, base) : 0;
  return static_cast<int32_t>(std::clamp<int64_t>(slots + parts + skills + extra, -cap, cap));
}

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
    if (owner == 0) {
      if (isWarship()) {
        Briefing::BBWarshipList::ClearGrowth(this);
      } else if (!isSfs()) {
        Briefing::BBUnitList::ClearGrowth(this);
      }
    }
  }
  if (mask & kResetLinkMask) {
    const uint16_t index = getIndex();
    if (owner == 0 && index != kNoIndex) {
      if (isWarship()) Briefing::BBGroupSaveList::RemoveWarship(index);
      if (isSfs()) {
        Briefing::BBGroupSaveList::RemoveSfs(index);
      } else {
        Briefing::BBGroupSaveList::RemoveMachine(index);
      }
    }
    if (Member* m = getMember(); m != nullptr && m->machine == index) m->machine = kNoIndex;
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

Character* Machine::getPilot() const {
  const Member* m = getMember();
  return m != nullptr ? m->getPilot() : nullptr;
}

GameState::MapUnit* Machine::getUnit() const {
  const Member* m = getMember();
  return m != nullptr ? m->unit : nullptr;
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

MachineWeapon Machine::getWeapon(int i) const {
  return spec ? MachineWeapon(spec.GetWeapon(i), this) : MachineWeapon();
}

MachineWeapon Machine::findWeapon(uint8_t number) const {
  return spec ? MachineWeapon(spec.FindWeapon(number), this) : MachineWeapon();
}

// Option parts.

OptionPart* Machine::getOptionPart(int slot) const {
  const Buffers* p = pool();
  if (p == nullptr || slot < 0 || slot >= 4) return nullptr;
  return p->getOptionPart(parts[slot]);
}

OptionPart* Machine::findOptionPart(uint16_t id) const {
  for (int slot = 0; slot < kPartSlots; ++slot) {
    OptionPart* part = getOptionPart(slot);
    if (part != nullptr && part->getAbilityId() == id) return part;
  }
  return nullptr;
}

void Machine::clearSlot(int slot) {
  if (slot < 0 || slot >= 4) return;
  if (OptionPart* part = getOptionPart(slot); part != nullptr) part->machine = kNoIndex;
  parts[slot] = kNoIndex;
}

void Machine::removeOptionPart(const OptionPart* part) {
  if (part == nullptr) return;
  for (int slot = 0; slot < kPartSlots; ++slot) {
    if (getOptionPart(slot) == part) clearSlot(slot);
  }
}

void Machine::fitOptionPart(OptionPart* part, int slot) {
  if (part != nullptr) {
    if (!part->isInUse() || !part->isFittable()) return;
    switch (part->getPlacement()) {
      case 0:
        return;
      case 1:
        if (isWarship()) return;
        break;
      case 2:
        if (!isWarship()) return;
        break;
      default:
        break;
    }
  }
  if (slot < 0 || slot >= kPartSlots) return;
  uint16_t index = kNoIndex;
  if (part != nullptr) {
    const Buffers* p = pool();
    index = p != nullptr ? p->indexOfOptionPart(part) : kNoIndex;
    if (index == kNoIndex || !part->isInUse()) return;
    if (Machine* other = part->getMachine(); other != nullptr) other->removeOptionPart(part);
  }
  clearSlot(slot);
  parts[slot] = index;
  if (part != nullptr) part->attachTo(this);
}

void Machine::bindView(OptionPart* view) const {
  if (view == nullptr || view->isFittable()) return;
  view->owner = owner;
  view->attachTo(this);
}

bool Machine::canTakeAbility(const Database::AbilitySpec& ability) const {
  if (!ability) return false;
  if (ability.GetId() == kTeamAbility) {
    for (int slot = 0; slot < Database::MachineSpec::kAbilityCount; ++slot) {
      if (getAbility(slot).isTeamPart()) return false;
    }
    return true;
  }
  const int32_t linked = Database::FlatAmount(ability.GetDescription().GetValue());
  return !(linked >= 0 && linked <= 0xFFFF && hasActiveAbility(static_cast<uint16_t>(linked)));
}

bool Machine::canTakeOptionPart(const OptionPart* part) const {
  return part != nullptr && part->isFittable() &&
         canTakeAbility(Database::AsAbilitySpec(part->spec));
}

int32_t Machine::hasNoBlockingPart(int32_t a) const {
  for (uint16_t id : kBlockingParts) {
    if (hasOptionPart(id)) return 0;
  }
  return a;
}

// Ability slots.

OptionPart Machine::getAbility(int slot) const {
  OptionPart view;
  if (!spec || slot < 0 || slot >= kAbilitySlots || (abilityOff & (1u << slot))) return view;
  Database::MachineAbility entry;
  if (slot < Database::MachineSpec::kAbilityCount) {
    entry = spec.GetAbility(slot);
    const GameState::MapUnit* unit = getUnit();
    if (entry && unit != nullptr && unit->SuppressesMachineAbility(entry.GetId())) return view;
  } else {
    // The sixth slot holds the machine ability a granting part names by
    // its value.
    for (int p = 0; p < kPartSlots && !entry; ++p) {
      const OptionPart* part = getOptionPart(p);
      if (part != nullptr && part->isKind4())
        entry =
            Database::FindMachineAbility(Database::ScaleByPercentUnsigned16(part->getValue(), 0));
    }
  }
  if (!entry) return view;
  view.owner = owner;
  view.spec = entry;
  bindView(&view);
  return view;
}

OptionPart Machine::findAbility(uint16_t id) const {
  for (int slot = 0; slot < kAbilitySlots; ++slot) {
    const OptionPart view = getAbility(slot);
    if (view.spec && view.getAbilityId() == id) return view;
  }
  return OptionPart();
}

bool Machine::hasAbilityFor(const MachineWeapon& weapon, int32_t enCost, bool guard) const {
  constexpr uint16_t kBarrierBreaker = 340;
  constexpr uint8_t kBarrierBreakerAttribute = 34;
  if (!weapon.spec) return false;
  const int kind = weapon.getKind();
  for (int slot = 0; slot < kAbilitySlots; ++slot) {
    const OptionPart entry = getAbility(slot);
    if (!entry.isActive()) continue;
    if (entry.getAbilityId() == kBarrierBreaker &&
        weapon.getAttribute() == kBarrierBreakerAttribute)
      return true;
    if (entry.getUsableValue(kind, enCost, guard) != 0) return true;
    if (entry.getConditionalValue(kind, enCost, guard, false) < 0) return true;
  }
  for (int slot = 0; slot < kPartSlots; ++slot) {
    const OptionPart* part = getOptionPart(slot);
    if (part != nullptr && part->getConditionalValue(kind, enCost, guard, false) < 0) return true;
  }
  return false;
}

OptionPart Machine::getActiveAbility(int n) const {
  for (int slot = 0; slot < kAbilitySlots; ++slot) {
    const OptionPart view = getAbility(slot);
    if (view.isActive() && --n == 0) return view;
  }
  return OptionPart();
}

int Machine::countActiveAbilities() const {
  int count = 0;
  for (int slot = 0; slot < kAbilitySlots; ++slot) count += getAbility(slot).isActive() ? 1 : 0;
  return count;
}

bool Machine::hasActiveAbility(uint16_t id) const { return findAbility(id).isActive(); }

void Machine::setAbilityOff(int slot, bool on) {
  constexpr uint16_t kFixedAbility = 50;
  if (slot < 0 || slot >= kAbilitySlots) return;
  const OptionPart view = getAbility(slot);
  if (view.spec && view.getAbilityId() == kFixedAbility) return;
  if (on) {
    abilityOff &= static_cast<uint8_t>(~(1u << slot));
  } else {
    abilityOff |= static_cast<uint8_t>(1u << slot);
  }
}

int Machine::getAptitude(int terrain, bool useAlternative) const {
  constexpr int kTerrains = 5;
  if (!spec) return 0;
  if (const GameState::MapUnit* unit = getUnit();
      unit != nullptr && terrain >= 0 && terrain < kTerrains) {
    const uint8_t override = unit->GetAptitudeOverride(terrain);
    if (override != GameState::kNoAptitudeOverride) return override;
  }
  int c = spec.GetAptitude(terrain);
  if (terrain == 1 && useAlternative) c = (spec.GetFlags100() >> 2) & 7;
  if (!(work & kWorkBit) && (terrain == 0 || terrain == 1)) {
    // A part of one terrain lets the machine use its aptitude for the
    // other; both parts take the better of the two.
    const uint16_t own = terrain == 0 ? kAirPart : kGroundPart;
    const uint16_t other = terrain == 0 ? kGroundPart : kAirPart;
    if (hasOptionPart(own)) {
      work |= kWorkBit;
      int r = getAptitude(1 - terrain, useAlternative);
      if (hasOptionPart(other)) r = std::max(r, getAptitude(terrain, useAlternative));
      work &= static_cast<uint8_t>(~kWorkBit);
      if (r != 0) return r;
    }
  }
  for (int slot = 0; slot < kPartSlots; ++slot) {
    const OptionPart* part = getOptionPart(slot);
    if (part != nullptr && part->isActiveKind(0)) c = part->spec.adjustAptitude(terrain, c);
  }
  return c;
}

// Stats.

int32_t Machine::getHpCap() const {
  const uint8_t army = Army::indexOf(getArmy());
  return army >= 3 && army <= 5 ? kEnemyHpCap : kHpCap;
}

int32_t Machine::getBaseHp() const {
  if (!spec) return 0;
  const bool growth = owner == 0 || GameState::GetFlagWord(kGrowthFlagWord) == 0;
  const int64_t perLevel = growth ? getGrowthRow(false).GetHp() : 0;
  const int64_t hp = static_cast<int64_t>(spec.GetBaseHp()) + perLevel * (level - 1) + hpPoints;
  return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(hp, getHpCap()), kStatMin));
}

int32_t Machine::getBaseEn() const {
  if (!spec) return 0;
  return Clamp10(static_cast<int64_t>(spec.GetBaseEn()) +
                 static_cast<int64_t>(getGrowthRow(false).GetEn()) * (level - 1) + enPoints);
}

int32_t Machine::getBaseAttack() const {
  if (!spec) return 0;
  return Clamp10(static_cast<int64_t>(spec.GetBaseAttack()) +
                 static_cast<int64_t>(getGrowthRow(false).GetAttack()) * (level - 1) +
                 attackPoints);
}

int32_t Machine::getBaseDefense() const {
  if (!spec) return 0;
  return Clamp10(static_cast<int64_t>(spec.GetBaseDefense()) +
                 static_cast<int64_t>(getGrowthRow(false).GetDefense()) * (level - 1) +
                 defensePoints);
}

int32_t Machine::getBaseMobility() const {
  if (!spec) return 0;
  return Clamp10(static_cast<int64_t>(spec.GetBaseMobility()) +
                 static_cast<int64_t>(getGrowthRow(false).GetMobility()) * (level - 1) +
                 mobilityPoints);
}

int32_t Machine::getBaseMove() const {
  if (!spec) return 0;
  const GameState::MapUnit* unit = getUnit();
  const uint8_t override = unit != nullptr ? unit->GetMoveOverride() : 0;
  return override != 0 ? override : spec.GetMove();
}

int32_t Machine::getHpBonus() const {
  if (!spec) return 0;
  return Bonus(*this, Database::Field::kHp, getBaseHp(), Briefing::kCorrectionHP_Max,
               Database::CalcTable::GetCrewHpValue(this), true);
}

int32_t Machine::getEnBonus() const {
  if (!spec) return 0;
  return Bonus(*this, Database::Field::kEn, getBaseEn(), Briefing::kCorrectionEN_Max,
               Database::CalcTable::GetCrewEnValue(this), false);
}

int32_t Machine::getAttackBonus() const {
  if (!spec) return 0;
  const int32_t base = getBaseAttack();
  const uint32_t state = StateOf(getUnit());
  int64_t extra = 0;
  // Truncated toward zero.
  if ((state & GameState::UnitState::kAttackDown) && !PilotExempt(getPilot()))
    extra -= static_cast<int64_t>(base) * kPenaltyPercent / 100;
  if (state & GameState::UnitState::kAttackUp)
    extra += static_cast<int64_t>(base) * kPenaltyPercent / 100;
  return Bonus(*this, Database::Field::kAttack, base, Briefing::kCorrectionATK_Max, extra, false);
}

int32_t Machine::getDefenseBonus() const {
  if (!spec) return 0;
  const int32_t base = getBaseDefense();
  int64_t extra = 0;
  if ((StateOf(getUnit()) & GameState::UnitState::kDefenseDown) && !PilotExempt(getPilot()))
    extra -= static_cast<int64_t>(base) * kPenaltyPercent / 100;
  return Bonus(*this, Database::Field::kDefense, base, Briefing::kCorrectionDEF_Max, extra, false);
}

int32_t Machine::getMobilityBonus() const {
  if (!spec) return 0;
  return Bonus(*this, Database::Field::kMobility, getBaseMobility(), Briefing::kCorrectionAGI_Max,
               0, false);
}

int8_t Machine::getMoveBonus() const {
  if (!spec) return 0;
  const Character* pilot = getPilot();
  const GameState::MapUnit* unit = getUnit();
  int64_t sum = 0;
  if (pilot != nullptr && pilot->getTensionLevel() >= 3) {
    const OptionPart view = findAbility(kTensionMoveAbility);
    if (view.isActive()) sum += view.get(Database::Field::kMove);
  }
  for (int slot = 0; slot < kPartSlots; ++slot) {
    const OptionPart* part = getOptionPart(slot);
    if (part == nullptr) continue;
    if (part->isActiveKind(kMobilityKind)) {
      if (part->getAbilityId() == kMobilityMovePart &&
          getMobility() < Database::ScaleByPercent16(part->getValue(), 0, 0))
        sum += part->get(Database::Field::kMove);
    } else if (part->isActiveKind(0)) {
      sum += part->get(Database::Field::kMove);
    }
  }
  if (pilot != nullptr) sum += pilot->sumEffectsRaw(Database::Field::kMove);
  if (unit != nullptr) {
    std::vector<Database::SkillSpec> extras;
    unit->CollectExtraAbilities(&extras);
    bool any = false;
    int32_t best = 0;
    for (const Database::SkillSpec& skill : extras) {
      if (!skill.hasCondition(0)) continue;
      const int32_t v = skill.GetDescription().GetMoveCorrection();
      if (!any || v > best) best = v;
      any = true;
    }
    sum += best;
    std::vector<int32_t> effects;
    constexpr uint16_t kMoveEffect = 3900;
    unit->CollectUnitEffects(kMoveEffect, &effects);
    for (int32_t v : effects) sum += v;
    if ((unit->GetStateWord() & GameState::UnitState::kMoveDown) && !PilotExempt(pilot))
      sum -= kMovePenalty;
  }
  const int32_t cap = Briefing::GetConstant(Briefing::kCorrectionMOV_Max);
  return static_cast<int8_t>(std::clamp<int64_t>(sum, -cap, cap));
}

int32_t Machine::getMaxHp() const {
  if (!spec) return 0;
  const int64_t hp = static_cast<int64_t>(getBaseHp()) + getHpBonus();
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(hp, kStatMin), getHpCap()));
}

int32_t Machine::getMaxEn() const {
  return spec ? Clamp10(static_cast<int64_t>(getBaseEn()) + getEnBonus()) : 0;
}

int32_t Machine::getAttack() const {
  return spec ? Clamp10(static_cast<int64_t>(getBaseAttack()) + getAttackBonus()) : 0;
}

int32_t Machine::getDefense() const {
  return spec ? Clamp10(static_cast<int64_t>(getBaseDefense()) + getDefenseBonus()) : 0;
}

int32_t Machine::getMobility() const {
  return spec ? Clamp10(static_cast<int64_t>(getBaseMobility()) + getMobilityBonus()) : 0;
}

int32_t Machine::getMove() const {
  return spec ? std::clamp(getBaseMove() + getMoveBonus(), 0, kMaxMove) : 0;
}

// Levels and experience.

int32_t Machine::getNextLevelExp() const {
  const GameState::MapUnit* unit = getUnit();
  const Database::MachineSpec shown =
      unit != nullptr ? unit->GetDisplaySpec() : Database::MachineSpec();
  const Database::MachineSpec& source = shown ? shown : spec;
  if (!source) return 0;
  const int32_t base = source.GetExperienceBase();
  const int32_t next = level >= 2 ? base + kNextLevelStep * (level - 1) : base;
  return std::min(next, kNextLevelMax);
}

namespace {

// The spec whose growth-point rate a machine of pool 0 grows by.
Database::MachineSpec GrowthSource(const Machine& m) {
  if (m.spec.GetId() == m.spec.GetProductId()) return m.spec;
  if (m.lock & kLockBit) {
    Database::SpecId id = m.spec.GetId();
    for (uint8_t kind : {uint8_t{2}, uint8_t{16}}) {
      const Database::MachineConversion c = Database::FindConversion(id, kind);
      if (c && Database::compareSpecId(c.GetTo(), id) > 0) {
        id = c.GetTo();
        break;
      }
    }
    if (Database::FindConversionSource(id, 8)) return m.spec;
  }
  const Database::MachineSpec product = Database::FindMachineSpec(m.spec.GetProductId());
  return product ? product : m.spec;
}

}  // namespace

int Machine::addExperience(int32_t amount) {
  if (!spec) return 0;
  const int before = level;
  if (amount > 0) {
    while (level < kMaxLevel) {
      const int32_t next = getNextLevelExp();
      if (experience + static_cast<int64_t>(amount) < next) {
        experience += amount;
        break;
      }
      ++level;
      amount -= next - experience;
      experience = 0;
      if (amount <= 0) break;
    }
    if (owner == 0 && level > before) {
      const Database::MachineSpec source = GrowthSource(*this);
      int32_t points = 0;
      for (int l = before + 1; l <= level; ++l) points += Database::GetGrowthPoints(source, l);
      const int16_t grant = static_cast<int16_t>(points);
      if (isWarship()) {
        Briefing::BBWarshipList::AddUnassignedPoint(this, grant);
      } else if (!isSfs()) {
        Briefing::BBUnitList::AddUnitGetPoint(this, grant);
      }
    }
  } else if (amount < 0) {
    GameState::MapUnit* unit = getUnit();
    const int32_t maxHp = getMaxHp();
    const int32_t maxEn = getMaxEn();
    const double hpRatio =
        maxHp > 0 ? (unit != nullptr ? unit->GetHp() : maxHp) / static_cast<double>(maxHp) : 0.0;
    const double enRatio =
        maxEn > 0 ? (unit != nullptr ? unit->GetEn() : maxEn) / static_cast<double>(maxEn) : 0.0;
    int64_t left = amount;
    while (experience + left < 0) {
      // Levels never fall below 1; what is left of the loss is dropped.
      if (level <= 1) {
        experience = 0;
        left = 0;
        break;
      }
      left += experience + 1;
      --level;
      experience = getNextLevelExp() - 1;
    }
    experience = static_cast<int32_t>(experience + left);
    if (unit != nullptr) {
      unit->SetHp(static_cast<int32_t>(getMaxHp() * hpRatio));
      unit->SetEn(static_cast<int32_t>(getMaxEn() * enRatio));
    }
  }
  return level - before;
}

void Machine::setLevel(int target, bool refill) {
  if (target > level) {
    while (level < target && level < kMaxLevel) {
      const int from = level;
      addExperience(getNextLevelExp() - experience);
      if (level == from) break;
    }
  } else {
    experience = 0;
    while (level > target && level > 1) {
      const int from = level;
      --level;
      const int32_t below = getNextLevelExp();
      ++level;
      addExperience(-below);
      if (level == from) break;
    }
  }
  if (refill) {
    if (GameState::MapUnit* unit = getUnit(); unit != nullptr) {
      unit->SetHp(getMaxHp());
      unit->SetEn(getMaxEn());
    }
  }
}

int Machine::previewLevel(int32_t amount) const {
  Machine copy;
  Machine* scratch = PrepareScratchMachine(spec, kPreviewMachine);
  if (scratch == nullptr || scratch == this) {
    copy.spec = spec;
    scratch = &copy;
  }
  scratch->level = level;
  scratch->experience = experience;
  return level + scratch->addExperience(amount);
}

void Machine::setHp(int32_t points) {
  constexpr int32_t kStep = 10;
  // Rounded down to a multiple of 10.
  hpPoints = points >= 0 ? points / kStep * kStep
                         : -((-static_cast<int64_t>(points) + kStep - 1) / kStep) * kStep;
  GameState::MapUnit* unit = getUnit();
  if (unit != nullptr && unit->GetHp() > getMaxHp()) unit->SetHp(getMaxHp());
}

void Machine::setEn(int32_t points) {
  enPoints = points;
  GameState::MapUnit* unit = getUnit();
  if (unit != nullptr && unit->GetEn() > getMaxEn()) unit->SetEn(getMaxEn());
}

void Machine::setUnitHp(int32_t v) {
  if (GameState::MapUnit* unit = getUnit(); unit != nullptr) unit->SetHp(v);
}

void Machine::setUnitEn(int32_t v) {
  if (GameState::MapUnit* unit = getUnit(); unit != nullptr) unit->SetEn(v);
}

int32_t Machine::getCurrentHp() const {
  const GameState::MapUnit* unit = getUnit();
  return unit != nullptr ? unit->GetHp() : getMaxHp();
}

int32_t Machine::getCurrentEn() const {
  const GameState::MapUnit* unit = getUnit();
  return unit != nullptr ? unit->GetEn() : getMaxEn();
}

// Forms.

namespace {

// Enters a machine's new form in the profile lists of its kind.
void RegisterProfile(const Database::MachineSpec& spec) {
  if (spec.IsWarship()) {
    Briefing::ProfileListWSs::AddList(spec.GetId());
  } else {
    Briefing::ProfileListUnits::AddList(spec.GetId());
  }
}

}  // namespace

void Machine::convertTo(uint8_t kind) {
  constexpr int32_t kRefilledEnMax = 999;
  if (!spec || (kind == 8 && (lock & kLockBit))) return;
  const Database::MachineSpec target = spec.GetConversion(kind);
  if (!target) return;
  spec = target;
  if (kind == 5 || kind == 6) {
    if (GameState::MapUnit* unit = getUnit(); unit != nullptr) {
      unit->SetHp(getMaxHp());
      unit->SetEn(std::min(getMaxEn(), kRefilledEnMax));
    }
  }
  Briefing::ProfileListUnits::AddList(spec.GetId());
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
  if (pilot != nullptr && pilot->spec) {
    target = spec.GetPilotForm(pilot->spec.GetId());
    if (!target && spec.FollowsPilot()) target = spec.GetPilotBaseForm();
  } else {
    target = spec.GetPilotBaseForm();
  }
  if (!target) return;
  spec = target;
  RegisterProfile(spec);
}

int Machine::getTeamCapacity() const {
  if (!spec.IsWarship()) return 0;
  int capacity = spec.GetTeamsCarried();
  if (const OptionPart* part = findOptionPart(kTeamPartId); part != nullptr)
    capacity += Database::ScaleByPercentByte(part->getValue(), 0);
  return std::min(capacity, kMaxTeams);
}

bool Machine::hasExtraAction() const {
  const GameState::MapUnit* unit = getUnit();
  if (unit != nullptr) {
    if (unit->GetStateWord() &
        (GameState::UnitState::kNoExtraAction | GameState::UnitState::kExperiencePenalty))
      return false;
    if (unit->GetSecondStateByte() &
        (GameState::UnitState2::kNoExtraActions | GameState::UnitState2::kNoFirstExtraAction))
      return false;
  }
  return spec.HasExtraAction();
}

bool Machine::hasSecondExtraAction() const {
  const GameState::MapUnit* unit = getUnit();
  if (unit != nullptr) {
    if (unit->GetStateWord() &
        (GameState::UnitState::kNoExtraAction | GameState::UnitState::kExperiencePenalty))
      return false;
    if (unit->GetSecondStateByte() & GameState::UnitState2::kNoExtraActions) return false;
  }
  return spec.HasSecondExtraAction();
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

namespace {

// Keeps a scratch record's place in the scratch set (its member link and
// in-use bit) across the full reset that prepares it.
struct ScratchLink {
  uint16_t member;
  uint8_t inUse;
};

}  // namespace

Machine* PrepareScratchMachine(const Database::MachineSpec& spec, uint16_t index) {
  Buffers* p = Buffers::get(kScratchPool);
  Machine* m = p != nullptr ? p->getMachine(index) : nullptr;
  if (m == nullptr) return nullptr;
  const ScratchLink link{m->member, static_cast<uint8_t>(m->flags & kInUse)};
  m->reset(Machine::kResetAll);
  m->flags = link.inUse;
  if (Member* member = p->getMember(link.member); member != nullptr) {
    m->member = link.member;
    member->machine = index;
  }
  m->spec = spec;
  return m;
}

Character* PrepareScratchCharacter(const Database::CharacterSpec& spec) {
  Buffers* p = Buffers::get(kScratchPool);
  Character* c = p != nullptr ? p->getCharacter(0) : nullptr;
  if (c == nullptr) return nullptr;
  // A partial reset keeps the character in the scratch member.
  c->reset(true);
  c->spec = spec;
  return c;
}

}  // namespace Military
