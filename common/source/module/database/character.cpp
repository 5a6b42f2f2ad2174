#include <algorithm>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/stagelist.h"

namespace Military {
namespace {

// Saved character form.
constexpr size_t kOwnerAt = 0;
constexpr size_t kFlagsAt = 1;
constexpr size_t kMemberAt = 2;
constexpr size_t kSpecAt = 4;
constexpr size_t kLevelAt = 12;
constexpr size_t kDestroyAt = 14;
constexpr size_t kExperienceAt = 18;
constexpr size_t kGrowthAt = 22;
constexpr size_t kTrainingAt = 66;
constexpr size_t kAbilitiesAt = 110;
constexpr size_t kSelectedAt = 122;
static_assert(kLevelAt == kSpecAt + 8 && kDestroyAt == kLevelAt + 2);
static_assert(kExperienceAt == kDestroyAt + 4 && kGrowthAt == kExperienceAt + 4);
static_assert(kTrainingAt == kGrowthAt + 4 * Character::kStatCount);
static_assert(kAbilitiesAt == kTrainingAt + 4 * Character::kStatCount);
static_assert(kSelectedAt == kAbilitiesAt + 2 * Character::kAbilitySlots);
static_assert(kSelectedAt + 1 == Character::kSavedSize);

constexpr int32_t kStatMin = 10;
constexpr int32_t kAwakeMin = 0;
constexpr int32_t kStatMax = 999;
constexpr int32_t kDestroyMax = 999999;
constexpr int16_t kDefaultTension = 200;
constexpr int kInnateSkills = 3;
constexpr uint8_t kEvaluatingAssume = 0x02;
constexpr uint32_t kUnitFullTensionBit = 1u << 5;
constexpr int kAbilitySlotFlagWord = 80;
constexpr int kNoPhase = 5;

// Own-character record fields read here.
constexpr size_t kMyPictureAt = 8;
constexpr size_t kMySecondPictureAt = 16;

// The bonus caps of the eleven stats.
constexpr int kCaps[Character::kStatCount] = {
    Briefing::kCorrectionShoot_Max,  Briefing::kCorrectionFight_Max,
    Briefing::kCorrectionGuard_Max,  Briefing::kCorrectionResponse_Max,
    Briefing::kCorrectionKf_Max,     Briefing::kCorrectionCommand_Max,
    Briefing::kCorrectionAssist_Max, Briefing::kCorrectionReporter_Max,
    Briefing::kCorrectionSteer_Max,  Briefing::kCorrectionMechanic_Max,
    Briefing::kCorrectionCharm_Max};

// The effects that amplify a stat bonus, and those that keep negative
// contributions away.
constexpr uint16_t kAmplifierCodes[] = {3360, 3370, 3630, 3680};
constexpr uint16_t kNoNegativeCodes[] = {3440, 3620};
// Machine abilities that change the tension table.
constexpr uint16_t kTensionTableAbility = 620;
constexpr uint16_t kTensionSkillAbilities[] = {830, 840, 850, 851, 860, 870};
constexpr uint16_t kTensionTableSkill = 3150;
constexpr uint16_t kTensionTableBlockers[] = {2280, 3840};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }
int32_t StatMin(int stat) { return stat == Character::kAwake ? kAwakeMin : kStatMin; }

Database::BBMyCharacterParam MyParam(const Character* c) {
  return Database::GetMyCharacterParam(c->getMyIndex());
}

Character* Scratch() {
  Buffers* pool = Buffers::get(3);
  return pool != nullptr ? pool->getCharacter(0) : nullptr;
}

}  // namespace

int GetAbilitySlotCount() {
  return static_cast<int32_t>(GameState::GetFlagWord(kAbilitySlotFlagWord)) >= 1 ? 6 : 5;
}

void Character::init(uint8_t ownerIndex) {
  owner = ownerIndex;
  flags = 0;
  member = kNoIndex;
  spec = Database::CharacterSpec();
  reset(false);
}

void Character::reset(bool partial) {
  abilityLocks = 0;
  skillLocks = 0;
  evaluation = 0;
  if (!partial) {
    if (owner == 0 && getIndex() != kNoIndex)
      Briefing::BBGroupSaveList::RemoveCharacter(getIndex());
    if (Member* m = getMember(); m != nullptr) m->removeCharacter(this);
    flags &= static_cast<uint8_t>(~kInUse);
    member = kNoIndex;
    spec = Database::CharacterSpec();
  }
  experience = 0;
  level = 1;
  destroyCount = 0;
  std::fill(std::begin(levelGrowth), std::end(levelGrowth), 0);
  std::fill(std::begin(training), std::end(training), 0);
  std::fill(std::begin(abilities), std::end(abilities), uint16_t{0});
  selectedSkill = 0;
  if (owner == 0) Briefing::BBCharaList::ClearGrowth(this);
}

void Character::setSpec(const Database::CharacterSpec& newSpec, bool refresh) {
  const bool hadSpec = static_cast<bool>(spec);
  spec = newSpec;
  if (spec) {
    std::fill(std::begin(levelGrowth), std::end(levelGrowth), 0);
    for (int l = 2; l <= level; ++l) addGrowthRow(l);
    if (!hadSpec) std::fill(std::begin(abilities), std::end(abilities), uint16_t{0});
  }
  if (Member* m = getMember(); refresh && m != nullptr) m->refreshMachineLink();
}

Buffers* Character::pool() const { return Buffers::get(owner); }

uint16_t Character::getIndex() const {
  const Buffers* p = pool();
  return p != nullptr ? p->indexOfCharacter(this) : kNoIndex;
}

Member* Character::getMember() const {
  return pool() != nullptr ? pool()->getMember(member) : nullptr;
}

Machine* Character::getMachine() const {
  const Member* m = getMember();
  return m != nullptr ? m->getMachine() : nullptr;
}

int Character::getCrewSlot() const {
  const Member* m = getMember();
  return m != nullptr ? m->findCharacterSlot(this) : kNoCrewSlot;
}

GameState::MapUnit* Character::getUnit() const {
  const Member* m = getMember();
  return m != nullptr ? m->unit : nullptr;
}

int Character::getMyIndex() const {
  const Buffers* p = pool();
  const uint16_t index = p != nullptr ? p->getMyCharacterIndex(this) : kNoIndex;
  return index != kNoIndex ? index : -1;
}

int32_t Character::getBaseStat(int stat) const {
  if (!spec || stat < 0 || stat >= kStatCount) return 0;
  return Clamp(spec.GetBaseStat(stat) + levelGrowth[stat] + training[stat], StatMin(stat),
               kStatMax);
}

namespace {

constexpr uint8_t kEvaluatingGuard = 0x01;
// Machine trait bits the kind-8 effects test, by effect code.
struct TraitRule {
  uint16_t code;
  uint16_t bit;
};
constexpr TraitRule kKind8Traits[] = {{2980, 64}, {2990, 128}, {3000, 256}, {3790, 4096}};
constexpr TraitRule kKind8RawTraits[] = {{3010, 64}, {3020, 128}, {3030, 256}};

// Sets the re-entry guard for the lifetime of the object.
class ReentryGuard {
 public:
  explicit ReentryGuard(const Character* c) : c_(c) { c_->evaluation |= kEvaluatingGuard; }
  ~ReentryGuard() { c_->evaluation &= static_cast<uint8_t>(~kEvaluatingGuard); }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

 private:
  const Character* c_;
};

bool HasActiveEntry(const Machine* m, int32_t id) {
  return m != nullptr && id >= 0 && id <= 0xFFFF && m->hasActiveAbility(static_cast<uint16_t>(id));
}

bool HasTrait(const Machine* m, uint16_t bit) { return m != nullptr && (m->getTraitBits() & bit); }

}  // namespace

void Character::setAssumeConditions(bool on) const {
  if (on) {
    evaluation |= kEvaluatingAssume;
  } else {
    evaluation &= static_cast<uint8_t>(~kEvaluatingAssume);
  }
}

int32_t Character::evaluateEffect(const SkillRef& e, const Database::DescriptionField& field,
                                  int32_t base) const {
  if (e.isEmpty()) return 0;
  const uint16_t code = e.getEffectCode();
  const Machine* machine = getMachine();
  const bool assume = isAssumingConditions();
  const bool guarded = (evaluation & kEvaluatingGuard) != 0;
  auto apply = [&] { return Database::ScaleByPercent(e.get(field), base); };
  switch (code) {
    case 3670:
    case 4030:
    case 4250:
    case 4260:
    case 3460:
      return apply();
    case 3720: {
      const int32_t id = Database::FlatAmount(e.getValue());
      const OptionPart entry = machine != nullptr && id >= 0 && id <= 0xFFFF
                                   ? machine->findAbility(static_cast<uint16_t>(id))
                                   : kNoOptionPart;
      if (entry.isActive()) {
        const int32_t r = apply();
        return r == 0 ? 0 : r + Database::FlatAmount(entry.getValue());
      }
      break;
    }
    case 3490: {
      if (assume) {
        const int32_t v = e.get(field);
        return v == 0 ? 0 : e.getValue() + v;
      }
      const int level = getTensionLevel();
      if (level >= 3) return apply();
      if (level == 2 || e.get(field) == 0) break;
      return Database::ScaleByPercent(e.getValue(), base);
    }
    case 2201:
    case 2202:
    case 2203: {
      if (guarded) break;
      bool available = false;
      {
        ReentryGuard guard(this);
        const GameState::MapUnit* unit = getUnit();
        available = unit != nullptr && unit->IsPerTurnEffectAvailable(code);
      }
      if (!available) return 0;
      break;
    }
    case 2850: {
      if (guarded) return 0;
      ReentryGuard guard(this);
      return machine != nullptr && machine->getCurrentHp() == machine->getMaxHp() ? apply() : 0;
    }
    case 3160:
      if (getTensionLevel() >= 4 && HasActiveEntry(machine, Database::FlatAmount(e.getValue())))
        return apply();
      break;
    case 3410: {
      if (guarded) return 0;
      ReentryGuard guard(this);
      const GameState::MapUnit* unit = getUnit();
      const bool low =
          unit != nullptr && static_cast<int64_t>(unit->GetHp()) * 2 < unit->GetMaxHp();
      return assume || low ? apply() : 0;
    }
    default:
      break;
  }
  // The codes with their own rule done, the condition kind decides.
  if (code == 4050 && e.isEffective()) return apply();
  switch (e.getDescription().GetConditionKind()) {
    case 0:
      break;
    case 8: {
      bool met = false;
      for (const TraitRule& rule : kKind8Traits) {
        if (rule.code == code) met = HasTrait(machine, rule.bit);
      }
      if (!met) return 0;
      break;
    }
    case 4: {
      int needed = 0;
      if (code == 3270 || code == 3280) needed = 3;
      if (code == 3340) needed = 4;
      if (needed == 0) return 0;
      if (!assume && getTensionLevel() < needed) return 0;
      break;
    }
    default:
      return 0;
  }
  return apply();
}

int8_t Character::evaluateEffectRaw(const SkillRef& e,
                                    const Database::DescriptionField& field) const {
  constexpr uint16_t kWarshipOnly = 2880;
  constexpr uint16_t kCommandArea = 3900;
  if (e.isEmpty()) return 0;
  const uint16_t code = e.getEffectCode();
  const Member* member = getMember();
  const Machine* machine = getMachine();
  const auto value = [&] { return static_cast<int8_t>(e.get(field)); };
  if (isAssumingConditions() && code == kWarshipOnly) {
    const Group* group = member != nullptr ? member->getGroup() : nullptr;
    if (!(group != nullptr && group->isRaid()) && !(machine != nullptr && machine->isWarship()))
      return value();
  }
  const uint8_t kind = e.getDescription().GetConditionKind();
  if (kind == 8) {
    if (machine == nullptr) return 0;
    bool met = false;
    bool ruled = false;
    for (const TraitRule& rule : kKind8RawTraits) {
      if (rule.code == code) {
        ruled = true;
        met = HasTrait(machine, rule.bit);
      }
    }
    if (!ruled) met = machine->getBaseMobility() >= e.getFlatThreshold();
    if (!met) return 0;
  } else if (kind != 0) {
    return 0;
  }
  if (code == kCommandArea) {
    const GameState::MapUnit* unit = getUnit();
    if (unit == nullptr || unit->GetCommandRange() == 0) return 0;
  }
  return value();
}

int32_t Character::sumEffects(const Database::DescriptionField& field, int32_t base) const {
  const bool noNegative = std::any_of(std::begin(kNoNegativeCodes), std::end(kNoNegativeCodes),
                                      [this](uint16_t code) { return hasEffect(code); });
  int32_t sum = 0;
  auto add = [&](const SkillRef& ref) {
    if (ref.isEmpty()) return;
    const int32_t v = evaluateEffect(ref, field, base);
    if (!(noNegative && v < 0)) sum += v;
  };
  for (int i = 0; i < kInnateSkills; ++i) add(getInnateSkill(i));
  for (int i = 0; i < GetAbilitySlotCount(); ++i) add(getEquippedAbility(i));
  return sum;
}

int8_t Character::sumEffectsRaw(const Database::DescriptionField& field) const {
  const bool noNegative = std::any_of(std::begin(kNoNegativeCodes), std::end(kNoNegativeCodes),
                                      [this](uint16_t code) { return hasEffect(code); });
  int8_t sum = 0;
  auto add = [&](const SkillRef& ref) {
    if (ref.isEmpty()) return;
    const int8_t v = evaluateEffectRaw(ref, field);
    if (!(noNegative && v < 0)) sum = static_cast<int8_t>(sum + v);
  };
  for (int i = 0; i < kInnateSkills; ++i) add(getInnateSkill(i));
  for (int i = 0; i < GetAbilitySlotCount(); ++i) add(getEquippedAbility(i));
  return sum;
}

bool Character::isTensionEntryActive(const OptionPart& entry) const {
  if (entry.getAbilityId() != kTensionTableAbility) return false;
  if (isAssumingConditions()) return true;
  const bool lowered =
      std::any_of(std::begin(kTensionTableBlockers), std::end(kTensionTableBlockers),
                  [this](uint16_t code) { return hasEffect(code); });
  return getTensionLevel() >= (lowered ? 3 : 4);
}

int32_t Character::sumMachineEntries(const Database::DescriptionField& field, int32_t base) const {
  const Machine* machine = getMachine();
  if (machine == nullptr) return 0;
  const bool pilot = getCrewSlot() == 0;
  // The pilot rule of the tension-skill entries: each id also holds with
  // the effects of the ids after it in the chain 830, 840, 850.
  auto pilotRule = [&](const OptionPart& entry) {
    if (!pilot) return false;
    switch (entry.getAbilityId()) {
      case 830:
        return hasEffect(3110) || hasEffect(3120) || hasEffect(3130);
      case 840:
        return hasEffect(3120) || hasEffect(3130);
      case 850:
      case 851:
        return hasEffect(3130);
      case 860:
      case 870:
      case 880: {
        const int32_t code = entry.getLinkedValue();
        return code >= 0 && code <= 0xFFFF && hasEffect(static_cast<uint16_t>(code));
      }
      default:
        return false;
    }
  };
  int32_t sum = 0;
  uint16_t counted[Machine::kAbilitySlots] = {};
  int countedIds = 0;
  const int active = machine->countActiveAbilities();
  for (int n = 1; n <= active; ++n) {
    const OptionPart entry = machine->getActiveAbility(n);
    if (!entry.isActiveKind(0) && !isTensionEntryActive(entry) && !pilotRule(entry)) continue;
    const uint16_t id = entry.getAbilityId();
    if (std::find(counted, counted + countedIds, id) != counted + countedIds) continue;
    sum += Database::ScaleByPercent(entry.get(field), base);
    if (countedIds < Machine::kAbilitySlots) counted[countedIds++] = id;
  }
  for (int slot = 0; slot < Machine::kPartSlots; ++slot) {
    const OptionPart* part = machine->getOptionPart(slot);
    if (part != nullptr && part->isActiveKind(0))
      sum += Database::ScaleByPercent(part->get(field), base);
  }
  return sum;
}

int32_t Character::getAmplifier(int32_t amount) const {
  if (amount <= 0) return 0;
  int32_t sum = 0;
  for (uint16_t code : kAmplifierCodes) {
    const SkillRef ref = findSkill(code);
    if (!ref.isEmpty()) sum += Database::ScaleByPercent(ref.getValue(), amount);
  }
  return sum;
}

int32_t Character::getStatBonus(int stat) const {
  if (stat < 0 || stat >= kStatCount) return 0;
  const int32_t base = getBaseStat(stat);
  const Database::DescriptionField field = Database::DescriptionField::Stat(stat);
  const int32_t skills = sumEffects(field, base);
  // Shot, Martial, Response and Awake also take the machine's entries.
  const bool withMachine = stat == kShot || stat == kMartial || stat == kResponse || stat == kAwake;
  const int32_t entries = withMachine ? sumMachineEntries(field, base) : 0;
  const int32_t cap = Briefing::GetConstant(kCaps[stat]);
  return Clamp(skills + entries + getAmplifier(skills + entries), -cap, cap);
}

int32_t Character::getStat(int stat) const {
  if (stat < 0 || stat >= kStatCount) return 0;
  return Clamp(getBaseStat(stat) + getStatBonus(stat), StatMin(stat), kStatMax);
}

int32_t Character::getNextLevelExp() const {
  return Database::CalcTable::GetCharacterNextLevelExp(this);
}

namespace {

// Adds (sign 1) or subtracts (sign -1) the growth row of a level: the own
// characters take their growth type from their campaign record.
void ApplyGrowthRow(Character* c, int level, int32_t sign) {
  int32_t type = c->spec.GetGrowthType();
  if (c->isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(c);
    if (param.Data() == nullptr) return;
    type = Database::ReadS16(param.Data(), Database::BBMyCharacterParam::kGrowthTypeOffset);
  }
  const Database::CharacterGrowthRow row = Database::GetCharacterGrowthRow(type, level);
  if (!c->spec || !row) return;
  for (int k = 0; k < Character::kStatCount; ++k) c->levelGrowth[k] += sign * row.GetStat(k);
}

}  // namespace

void Character::addGrowthRow(int l) { ApplyGrowthRow(this, l, l >= 2 ? 1 : -1); }

void Character::removeGrowthRow(int l) { ApplyGrowthRow(this, l, l >= 2 ? -1 : 1); }

void Character::addTraining(int stat, int32_t n) {
  if (stat >= 0 && stat < kStatCount) training[stat] += n;
}

int32_t Character::adjustExpGain(int32_t amount) const {
  constexpr uint16_t kNoExpAbility = 840;
  constexpr uint16_t kNoExpEffect = 4100;
  if (hasEffect(kNoExpEffect)) return 0;
  if (const Machine* m = getMachine(); m != nullptr && m->hasActiveAbility(kNoExpAbility)) return 0;
  return amount;
}

int Character::addExp(int32_t amount, std::vector<SkillRef>* newSkills, bool applyGrowth) {
  const int before = level;
  int learned = 0;
  if (newSkills != nullptr) {
    newSkills->clear();
    learned = countLearnedSkills();
  }
  if (!spec) return 0;
  if (amount > 0) {
    while (level < kMaxLevel) {
      const int32_t next = getNextLevelExp();
      if (experience + amount < next) {
        experience += amount;
        break;
      }
      ++level;
      amount -= next - experience;
      experience = 0;
      if (applyGrowth) addGrowthRow(level);
      while (newSkills != nullptr && learned < kLearnedSkills &&
             !getLearnedSkill(learned).isEmpty())
        newSkills->push_back(getLearnedSkill(learned++));
      if (amount <= 0) break;
    }
  } else if (amount < 0) {
    while (true) {
      if (experience + amount >= 0) {
        experience += amount;
        break;
      }
      // Levels never fall below 1; what is left of the loss is dropped.
      if (level <= 1) {
        experience = 0;
        break;
      }
      if (applyGrowth) removeGrowthRow(level);
      --level;
      amount += experience + 1;
      experience = getNextLevelExp() - 1;
    }
    if (getLearnedSkill(selectedSkill).isEmpty()) selectedSkill = 0;
  }
  return level - before;
}

void Character::setLevel(int target, bool applyGrowth) {
  const int before = level;
  if (target <= level) {
    experience = 0;
    while (level > target) {
      const int from = level;
      --level;
      const int32_t below = getNextLevelExp();
      ++level;
      addExp(-below, nullptr, true);
      if (level == from) break;
    }
  } else {
    while (level < target) {
      const int from = level;
      addExp(getNextLevelExp() - experience, nullptr, applyGrowth);
      if (level == from) break;
    }
  }
  if (level != before) experience = 0;
}

void Character::setExp(int32_t value) {
  experience = Clamp(value, 0, std::max(0, getNextLevelExp() - 1));
}

int Character::levelAfterExp(int32_t amount) const {
  Character copy;
  Character* scratch = Scratch();
  if (scratch == nullptr || scratch == this) scratch = &copy;
  scratch->reset(false);
  scratch->setSpec(spec, false);
  scratch->setLevel(level, true);
  scratch->experience = Clamp(experience, 0, std::max(0, scratch->getNextLevelExp() - 1));
  return level + scratch->addExp(amount, nullptr, true);
}

bool Character::wouldLearnSkillAt(int target) const {
  Character copy;
  Character* scratch = Scratch();
  if (scratch == nullptr || scratch == this) scratch = &copy;
  scratch->reset(false);
  scratch->setSpec(spec, false);
  scratch->setLevel(target, true);
  return countLearnedSkills() < scratch->countLearnedSkills();
}

int Character::countLearnedSkills() const {
  int count = 0;
  for (int i = 0; i < kLearnedSkills; ++i) count += getLearnedSkill(i).isEmpty() ? 0 : 1;
  return count;
}

int16_t Character::getTension() const {
  const GameState::MapUnit* unit = getUnit();
  if (unit != nullptr && getCrewSlot() == 0) return unit->GetTension();
  return spec ? kDefaultTension : 0;
}

Database::TensionTable Character::getTensionTable() const {
  if (const Machine* m = getMachine(); m != nullptr && m->spec) {
    const bool blocked =
        std::any_of(std::begin(kTensionTableBlockers), std::end(kTensionTableBlockers),
                    [this](uint16_t code) { return hasEffect(code); });
    for (int i = 0; i < Machine::kAbilitySlots; ++i) {
      const OptionPart entry = m->getAbility(i);
      if (!entry.spec) continue;
      if (entry.getAbilityId() == kTensionTableAbility && !blocked) {
        const int32_t key = Database::ScaleByPercent(entry.getValue(), 0);
        return Database::FindTensionTable(static_cast<uint8_t>(key));
      }
      const bool tensionSkill =
          std::find(std::begin(kTensionSkillAbilities), std::end(kTensionSkillAbilities),
                    entry.getAbilityId()) != std::end(kTensionSkillAbilities);
      if (tensionSkill && getCrewSlot() == 0) {
        const SkillRef skill = findSkill(kTensionTableSkill);
        if (!skill.isEmpty()) {
          const int32_t key = Database::ScaleByPercent(skill.getSecondValue(), 0);
          return Database::FindTensionTable(static_cast<uint8_t>(key));
        }
      }
    }
  }
  return spec.GetTensionTable();
}

int Character::getTensionLevel() const {
  const Database::TensionTable table = getTensionTable();
  if (!table) return 0;
  const int16_t t = getTension();
  if (t <= 0 && table.GetBand(1) != 0) return 0;
  if (t >= kTensionMax) {
    const GameState::MapUnit* unit = getUnit();
    return unit != nullptr && (unit->GetFlags() & kUnitFullTensionBit) ? 5 : 4;
  }
  const int32_t scaled = spec ? t * 1000 / kTensionMax : 0;
  int32_t sum = 0;
  for (int i = 1; i <= 3; ++i) {
    const int32_t band = table.GetBand(i) * 10;
    if (band == 0) continue;
    sum += band;
    if (sum > 0 && sum >= scaled) return i;
  }
  return 0;
}

SkillRef Character::makeSkillRef(const Database::AbilityRecord& record) const {
  return record ? SkillRef{record, this} : SkillRef();
}

SkillRef Character::getInnateSkill(int i) const {
  if (!spec || i < 0 || i >= kInnateSkills || (skillLocks & (1u << i))) return SkillRef();
  if (const GameState::MapUnit* unit = getUnit();
      unit != nullptr && unit->IsInnateSkillSuppressed(getCrewSlot(), i))
    return SkillRef();
  return makeSkillRef(spec.GetSkill(i));
}

SkillRef Character::getInnateSkillByNumber(int n) const {
  for (int i = 0; i < kInnateSkills; ++i) {
    const SkillRef ref = getInnateSkill(i);
    if (!ref.isEmpty() && --n == 0) return ref;
  }
  return SkillRef();
}

int Character::countInnateSkills() const {
  int count = 0;
  for (int i = 0; i < kInnateSkills; ++i) count += getInnateSkill(i).isEmpty() ? 0 : 1;
  return count;
}

SkillRef Character::findInnateSkill(uint16_t code) const {
  for (int i = 0; i < kInnateSkills; ++i) {
    const SkillRef ref = getInnateSkill(i);
    if (!ref.isEmpty() && ref.getEffectCode() == code) return ref;
  }
  return SkillRef();
}

SkillRef Character::getEquippedAbility(int i) const {
  if (!spec || i < 0 || i >= GetAbilitySlotCount() || (abilityLocks & (1u << i)) ||
      (skillLocks & (1u << (3 + i))))
    return SkillRef();
  return makeSkillRef(Database::FindAbilityEffect(abilities[i]));
}

SkillRef Character::getEquippedAbilityByNumber(int n) const {
  for (int i = 0; i < GetAbilitySlotCount(); ++i) {
    const SkillRef ref = getEquippedAbility(i);
    if (!ref.isEmpty() && --n == 0) return ref;
  }
  return SkillRef();
}

int Character::countEquippedAbilities() const {
  int count = 0;
  for (int i = 0; i < GetAbilitySlotCount(); ++i) count += getEquippedAbility(i).isEmpty() ? 0 : 1;
  return count;
}

int Character::countFreeAbilitySlots() const {
  return GetAbilitySlotCount() - countEquippedAbilities();
}

SkillRef Character::findEquippedAbility(uint16_t code) const {
  for (int i = 0; i < GetAbilitySlotCount(); ++i) {
    const SkillRef ref = getEquippedAbility(i);
    if (!ref.isEmpty() && ref.getEffectCode() == code) return ref;
  }
  return SkillRef();
}

SkillRef Character::findSkill(uint16_t code) const {
  const SkillRef innate = findInnateSkill(code);
  return innate.isEmpty() ? findEquippedAbility(code) : innate;
}

SkillRef Character::getLearnedSkill(int i) const {
  if (!spec || i < 0 || i >= kLearnedSkills) return SkillRef();
  const int myIndex = getMyIndex();
  uint16_t saqIndex = spec.GetSaqIndex();
  if (myIndex >= 0) {
    const Database::BBMyCharacterParam param = MyParam(this);
    if (param.Data() == nullptr) return SkillRef();
    saqIndex = Database::ReadU16(param.Data(), Database::BBMyCharacterParam::kSkillIndexOffset);
  }
  const Database::SaqRecord record = Database::GetSaq(saqIndex);
  const Database::SkillSpec skill = record.GetSkill(i);
  if (!skill || level < record.GetLevel(i)) return SkillRef();
  return makeSkillRef(skill);
}

int Character::findLearnedSkillIndex(const SkillRef& skill) const {
  if (skill.isEmpty() || skill.holder != this) return -1;
  for (int i = 0; i < kLearnedSkills; ++i) {
    if (getLearnedSkill(i).effect == skill.effect) return i;
  }
  return -1;
}

bool Character::canEquip(const Database::AbilityEffectSpec& effect) const {
  if (!effect) return false;
  if (!findSkill(effect.GetCode()).isEmpty()) return false;
  const uint8_t group = effect.GetGroup();
  if (group == 0) return true;
  auto sameGroup = [group](const SkillRef& ref) {
    return !ref.isEmpty() && Database::AbilityEffectSpec(ref.effect.Data()).GetGroup() == group;
  };
  for (int i = 0; i < kInnateSkills; ++i) {
    if (sameGroup(getInnateSkill(i))) return false;
  }
  for (int i = 0; i < GetAbilitySlotCount(); ++i) {
    if (sameGroup(getEquippedAbility(i))) return false;
  }
  return true;
}

bool Character::equipAbility(uint16_t id) {
  for (int i = 0; i < GetAbilitySlotCount(); ++i) {
    if (getEquippedAbility(i).isEmpty()) {
      setAbilitySlot(id, i);
      return true;
    }
  }
  return false;
}

void Character::setAbilitySlot(uint16_t id, int slot) {
  if (slot < 0 || slot >= GetAbilitySlotCount()) return;
  if (id != 0) {
    abilities[slot] = id;
  } else {
    for (int i = slot; i + 1 < kAbilitySlots; ++i) abilities[i] = abilities[i + 1];
    abilities[kAbilitySlots - 1] = 0;
  }
  GameState::MapUnit* unit = getUnit();
  if (unit == nullptr || id == 0) return;
  const Database::AbilityDescription d = Database::FindAbilityEffect(id).GetDescription();
  if (d && d.GetPerTurnValue() < 0) {
    const int16_t now = unit->CalcPerTurnCount();
    if (now < unit->GetPerTurnCount()) unit->SetPerTurnCount(now);
  }
}

void Character::setAbilityLock(int slot, bool unlock) {
  if (slot < 0 || slot >= GetAbilitySlotCount()) return;
  if (unlock) {
    abilityLocks &= static_cast<uint8_t>(~(1u << slot));
  } else {
    abilityLocks |= static_cast<uint8_t>(1u << slot);
  }
}

void Character::setAllAbilityLocks(bool unlock) {
  constexpr uint8_t kAllSlots = 0x3F;
  if (unlock) {
    abilityLocks &= static_cast<uint8_t>(~kAllSlots);
  } else {
    abilityLocks |= kAllSlots;
  }
}

void Character::setSkillLock(int bit, bool unlock) {
  const int last = GetAbilitySlotCount() == 6 ? 8 : 7;
  if (bit < 0 || bit > last) return;
  if (unlock) {
    skillLocks &= static_cast<uint16_t>(~(1u << bit));
  } else {
    skillLocks |= static_cast<uint16_t>(1u << bit);
  }
}

int16_t Character::getSkillCommandValue() const {
  int16_t sum = 0;
  auto add = [&sum](const SkillRef& ref) {
    if (ref.hasCondition(0)) sum = static_cast<int16_t>(sum + ref.getCommandValue());
  };
  for (int i = 0; i < kInnateSkills; ++i) add(getInnateSkill(i));
  for (int i = 0; i < GetAbilitySlotCount(); ++i) add(getEquippedAbility(i));
  return sum;
}

bool Character::isPlayerArmy() const {
  const Member* m = getMember();
  return m != nullptr && m->isPlayerArmy();
}

const char* Character::getName() const {
  if (isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(this);
    return param.Data() != nullptr ? param.GetName() : nullptr;
  }
  if (const GameState::MapUnit* unit = getUnit(); unit != nullptr && getCrewSlot() == 0) {
    if (const char* name = unit->GetPilotNameOverride(); name != nullptr) return name;
  }
  if (!spec) return nullptr;
  return owner == 0 || owner == 3 ? spec.GetLongName() : spec.GetName();
}

Database::SpecId Character::getVoiceId() const {
  if (isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(this);
    return param.Data() != nullptr
               ? Database::ReadSpecId(param.Data(), Database::BBMyCharacterParam::kVoiceIdOffset)
               : Database::SpecId{};
  }
  return getSpecId();
}

Database::SpecId Character::getPictureId() const {
  if (isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(this);
    return param.Data() != nullptr ? Database::ReadSpecId(param.Data(), kMyPictureAt)
                                   : Database::SpecId{};
  }
  if (const GameState::MapUnit* unit = getUnit(); unit != nullptr) {
    if (getCrewSlot() == 0 && !unit->GetPilotPictureOverride().IsNone())
      return unit->GetPilotPictureOverride();
    if (!unit->GetSecondPictureOverride().IsNone()) return unit->GetSecondPictureOverride();
  }
  return spec ? spec.GetPictureId() : Database::SpecId{};
}

Database::SpecId Character::getSecondPictureId() const {
  if (isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(this);
    return param.Data() != nullptr ? Database::ReadSpecId(param.Data(), kMySecondPictureAt)
                                   : Database::SpecId{};
  }
  if (const GameState::MapUnit* unit = getUnit(); unit != nullptr) {
    const Database::SpecId crew = unit->GetCrewPictureOverride(getCrewSlot());
    if (!crew.IsNone()) return crew;
  }
  return spec ? spec.GetSecondId() : Database::SpecId{};
}

int16_t Character::getStageBgmForArmy() const {
  const Member* m = getMember();
  const Army* army = m != nullptr ? m->getArmy() : nullptr;
  const int phase = army != nullptr ? army->phase : kNoPhase;
  const int32_t stageId = GameState::GetStageId();
  const Database::Stage stage = Database::FindStage(stageId, true);
  if (!stage || phase >= 4) return 0;
  return stageId % 10 == 1 ? stage.GetPhaseValue1(phase) : stage.GetPhaseValue2(phase);
}

int16_t Character::getBgmNo() const {
  if (const GameState::MapUnit* unit = getUnit(); unit != nullptr && unit->GetMusicOverride() > 0)
    return unit->GetMusicOverride();
  if (isMyCharacter()) {
    const Database::BBMyCharacterParam param = MyParam(this);
    const int16_t music =
        param.Data() != nullptr ? static_cast<int16_t>(param.GetMusicNumber()) : 0;
    if (music > 0) return music;
  }
  if (spec.GetMusicNo() > 0) return spec.GetMusicNo();
  if (spec.IsGeneric() && getStageBgmForArmy() > 0) return getStageBgmForArmy();
  return GameState::GetStageBgmNo();
}

int16_t Character::getSecondBgmNo() const {
  if (const GameState::MapUnit* unit = getUnit(); unit != nullptr && unit->GetMusicOverride() > 0)
    return unit->GetMusicOverride();
  if (isMyCharacter()) return getBgmNo();
  if (spec.GetSecondMusicNo() > 0) return spec.GetSecondMusicNo();
  if (spec.IsGeneric() && getStageBgmForArmy() > 0) return getStageBgmForArmy();
  return GameState::GetStageBgmNo();
}

void Character::setDestroyCount(int32_t n) { destroyCount = Clamp(n, 0, kDestroyMax); }

int32_t Character::getTotalDestroyCount() const {
  const GameState::MapUnit* unit = getUnit();
  return destroyCount + (unit != nullptr ? unit->GetStageDestroyCount() : 0);
}

void Character::write(uint8_t* out) const {
  std::fill(out, out + kSavedSize, uint8_t{0});
  Saved::PutU8(out, kOwnerAt, owner);
  Saved::PutU8(out, kFlagsAt, flags);
  Saved::PutU16(out, kMemberAt, member);
  Saved::PutId(out, kSpecAt, getSpecId());
  Saved::PutU16(out, kLevelAt, static_cast<uint16_t>(level));
  Saved::PutS32(out, kDestroyAt, destroyCount);
  Saved::PutS32(out, kExperienceAt, experience);
  for (size_t k = 0; k < kStatCount; ++k) {
    Saved::PutS32(out, kGrowthAt + 4 * k, levelGrowth[k]);
    Saved::PutS32(out, kTrainingAt + 4 * k, training[k]);
  }
  for (size_t i = 0; i < kAbilitySlots; ++i) Saved::PutU16(out, kAbilitiesAt + 2 * i, abilities[i]);
  Saved::PutU8(out, kSelectedAt, selectedSkill);
}

void Character::read(const uint8_t* in) {
  owner = Database::ReadU8(in, kOwnerAt);
  flags = Database::ReadU8(in, kFlagsAt);
  member = Database::ReadU16(in, kMemberAt);
  const Database::SpecId id = Database::ReadSpecId(in, kSpecAt);
  spec = id.IsNone() ? Database::CharacterSpec() : Database::FindCharacterSpec(id);
  level = Database::ReadS16(in, kLevelAt);
  destroyCount = Database::ReadS32(in, kDestroyAt);
  experience = Database::ReadS32(in, kExperienceAt);
  for (size_t k = 0; k < kStatCount; ++k) {
    levelGrowth[k] = Database::ReadS32(in, kGrowthAt + 4 * k);
    training[k] = Database::ReadS32(in, kTrainingAt + 4 * k);
  }
  for (size_t i = 0; i < kAbilitySlots; ++i)
    abilities[i] = Database::ReadU16(in, kAbilitiesAt + 2 * i);
  selectedSkill = Database::ReadU8(in, kSelectedAt);
}

}  // namespace Military
