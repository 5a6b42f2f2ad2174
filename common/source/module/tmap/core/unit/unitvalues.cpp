// The unit's current values, its per-turn count, its extra and sealed
// abilities, what it draws from its machine and pilot, and its weapons.
// The game rules (maximum values, skills, weapon costs and ranges) are the
// game database's; these functions apply them to the unit's map state.

#include "common/source/module/tmap/core/unit/unitvalues.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"

namespace TMap {

namespace ExtraAbility {

namespace {
uint8_t SkillByteForExtraAbility(const Database::SkillSpec& ability, size_t offset) {
  return ability ? Database::ReadU8(ability.Data(), offset) : 0;
}
}  // namespace

bool MayGrantToCarrier(const Database::SkillSpec& ability) {
  return (SkillByteForExtraAbility(ability, 6) & 1u) != 0;
}
uint8_t GetGroup(const Database::SkillSpec& ability) {
  return SkillByteForExtraAbility(ability, 7);
}
uint8_t GetKind(const Database::SkillSpec& ability) { return SkillByteForExtraAbility(ability, 8); }
uint8_t GetRank(const Database::SkillSpec& ability) { return SkillByteForExtraAbility(ability, 9); }
bool HasRiderFlag(const Database::SkillSpec& ability) {
  return ability.GetDescription().ByteAt(128) != 0;
}
bool HasWeaponCondition(const Database::SkillSpec& ability) {
  const Database::AbilityDescription d = ability.GetDescription();
  for (size_t at = 106; at <= 110; ++at) {
    if (d.ByteAt(at) != 0) return true;
  }
  return false;
}
int16_t GetCapitalAmount(const Database::SkillSpec& ability) {
  return ability.GetDescription().Int16At(56);
}
uint8_t GetRadius(const Database::SkillSpec& ability) {
  return ability.GetDescription().GetEffectRange();
}
int8_t GetTurnValue(const Database::SkillSpec& ability) {
  return ability.GetDescription().GetPerTurnValue();
}
bool IsWarshipGroup(uint16_t id) { return id == 670 || id == 680 || id == 690; }

}  // namespace ExtraAbility

void ApplyAfterMoveAbility(Unit* unit) {
  if (unit == nullptr) return;
  const Database::SkillSpec ability = unit->FindExtraAbility(kMoveAgainAbility);
  if (ability && ExtraAbility::GetGroup(ability) == kMoveAgainGroup) {
    unit->RemoveExtraAbility(kMoveAgainAbility);
  }
}

namespace {

constexpr uint16_t kMinTensionAbilityA = 2280;
constexpr uint16_t kMinTensionAbilityB = 3840;
constexpr uint16_t kPictureAbility = 3340;
constexpr uint16_t kAwakeGatedSkill = 4250;
// A machine ability that keeps the special generic pilots from attacking
// within its radius.
constexpr uint16_t kGuardAbility = 930;
constexpr uint32_t kMaxBattleTotal = 999999;

// The machine of a unit's member, null without one.
Military::Machine* MachineOfValuesUnit(const Military::Member* member) {
  return member != nullptr ? member->getMachine() : nullptr;
}

bool HasMinTensionAbility(const Military::Character* pilot) {
  return pilot != nullptr &&
         (pilot->hasEffect(kMinTensionAbilityA) || pilot->hasEffect(kMinTensionAbilityB));
}

// A plain (neither warship nor carrier platform) machine with a spec gets
// the per-turn budget of 2.
bool HasPerTurnBudget(const Military::Machine* machine) {
  return machine != nullptr && machine->spec && !machine->isWarship() && !machine->isSfs();
}

// Whether a skill of the pilot counts for the per-turn rules: a skill of
// the Awake-gated code only while the pilot's Awake reaches its threshold.
bool AwakeGateOpen(const Military::Character* pilot, const Military::SkillRef& skill) {
  if (skill.getEffectCode() != kAwakeGatedSkill) return true;
  return pilot->getStat(Military::Character::kAwake) >=
         Database::ScaleByPercent(skill.getThreshold(), 0);
}

// Calls f for each of the pilot's three personal skills and its equipped
// abilities (empty references skipped).
template <typename F>
void ForEachPilotSkillOfUnit(const Military::Character* pilot, F&& f) {
  for (int i = 0; i < 3; ++i) {
    const Military::SkillRef s = pilot->getInnateSkill(i);
    if (!s.isEmpty()) f(s);
  }
  for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) {
    const Military::SkillRef s = pilot->getEquippedAbility(i);
    if (!s.isEmpty()) f(s);
  }
}

// The extra-ability list order: entries with a record first, by group
// descending, then by id ascending; entries without a record last.
void SortExtraAbilityList(std::array<uint16_t, Unit::kExtraAbilityCount>& list) {
  std::stable_sort(list.begin(), list.end(), [](uint16_t a, uint16_t b) {
    const Database::SkillSpec ra = a != 0 ? Database::FindSkill(a) : Database::SkillSpec();
    const Database::SkillSpec rb = b != 0 ? Database::FindSkill(b) : Database::SkillSpec();
    if (static_cast<bool>(ra) != static_cast<bool>(rb)) return static_cast<bool>(ra);
    if (!ra) return false;
    const uint8_t ga = ExtraAbility::GetGroup(ra);
    const uint8_t gb = ExtraAbility::GetGroup(rb);
    if (ga != gb) return ga > gb;
    return a < b;
  });
}

bool AllAtTop(const Unit& unit, const Database::SkillSpec& ability) {
  const Military::Machine* machine = unit.GetUnitRecord();
  if (machine == nullptr || machine->level < Military::Machine::kMaxLevel) return false;
  const int crew = machine->isWarship() ? Military::kCrewSlots : 1;
  for (int slot = 0; slot < crew; ++slot) {
    const Military::Character* c = unit.GetCharacter(slot);
    if (c != nullptr && c->level < Military::Character::kMaxLevel) return false;
  }
  if (ExtraAbility::GetCapitalAmount(ability) != 0) return Briefing::GetCapital() > 99999998;
  return true;
}

}  // namespace

// ---- values ----------------------------------------------------------------

int32_t Unit::GetMaxHp() const {
  const Military::Machine* machine = MachineOfValuesUnit(member_);
  return machine != nullptr ? machine->getMaxHp() : 0;
}

int32_t Unit::GetMaxEn() const {
  const Military::Machine* machine = MachineOfValuesUnit(member_);
  return machine != nullptr ? machine->getMaxEn() : 0;
}

void Unit::SetHp(int32_t value) {
  const int32_t max = GetMaxHp();
  hp = value < 1 ? 0 : std::min(value, max);
  RefreshSparkEffect();
}

void Unit::SetEn(int32_t value) { en = value <= 0 ? 0 : std::min(value, GetMaxEn()); }

int Unit::SetMp(int32_t value) {
  const Military::Character* pilot = GetCharacter(0);
  const int32_t max = pilot != nullptr ? pilot->getTensionMax() : 0;
  mp = static_cast<uint16_t>(value < 1 ? 0 : std::min(value, max));
  if ((state & kStateStatusMarker) == 0 && mp == 0 && HasMinTensionAbility(pilot)) mp = 1;
  const int level = pilot != nullptr ? pilot->getTensionLevel() : 0;
  if (level > 4) {
    state |= kStateTopTension;
  } else {
    state &= ~kStateTopTension;
  }
  if (pilot != nullptr && pilot->hasEffect(kPictureAbility)) {
    const Database::CharacterConversion conversion =
        Database::FindCharacterConversion(pilot->getSpecId(), 1);
    if (conversion) pilotPictureSpec = level >= 4 ? conversion.GetConverted() : Database::SpecId();
  }
  return level;
}

void Unit::SetTensionLevel(int level) {
  const Military::Character* pilot = GetCharacter(0);
  if (pilot == nullptr || pilot->getTensionLevel() == level) return;
  const Database::TensionTable table = pilot->getTensionTable();
  if (!table) return;
  const int32_t m = pilot->getTensionMax();
  const int32_t t1 = table.GetBand(1);
  const int32_t t2 = table.GetBand(2);
  const int32_t t3 = table.GetBand(3);
  int32_t value = mp;
  switch (level) {
    case 0:
      value = 0;
      break;
    case 1:
      value = t1 != 0 ? m * (t1 / 2) / 100 : m / 4;
      break;
    case 2:
      value = t2 != 0 ? m * (t1 + t2 / 2) / 100 : m / 2;
      break;
    case 3:
      value = t3 != 0 ? m * (t1 + t2 + t3 / 2) / 100 : m * 75 / 100;
      break;
    case 4:
      value = m;
      break;
    default:
      break;
  }
  SetMp(value);
}

void Unit::SetBattleTotal(uint32_t value) { battleTotal = std::min(value, kMaxBattleTotal); }

int16_t Unit::CalcPerTurnCount() const {
  const Military::Machine* machine = MachineOfValuesUnit(member_);
  if (machine != nullptr && (machine->isWarship() || machine->isSfs())) return 0;
  int32_t count = HasPerTurnBudget(machine) ? 2 : 0;
  if (const Military::Character* pilot = GetCharacter(0); pilot != nullptr) {
    ForEachPilotSkillOfUnit(pilot, [&](const Military::SkillRef& s) {
      if (s.hasCondition(0) || (s.getEffectCode() == kAwakeGatedSkill && AwakeGateOpen(pilot, s)))
        count += s.getPerTurnValue();
    });
  }
  return static_cast<int16_t>(std::max(count, 0));
}

bool Unit::IsPerTurnSkillActive(const Military::Member* member, const Military::SkillRef& skill) {
  const uint16_t code = skill.getEffectCode();
  if (member == nullptr || code < 2201 || code > 2203) return false;
  if (!HasPerTurnBudget(member->getMachine())) return false;
  const Military::Character* pilot = member->getPilot();
  if (pilot == nullptr) return false;
  int32_t budget = 2;
  std::vector<Military::SkillRef> costs;
  ForEachPilotSkillOfUnit(pilot, [&](const Military::SkillRef& s) {
    if (!AwakeGateOpen(pilot, s)) return;
    const int8_t v = s.getPerTurnValue();
    if (v > 0) budget += v;
    if (v < 0) costs.push_back(s);
  });
  std::stable_sort(costs.begin(), costs.end(),
                   [](const Military::SkillRef& a, const Military::SkillRef& b) {
                     return a.getEffectCode() > b.getEffectCode();
                   });
  for (const Military::SkillRef& s : costs) {
    const int32_t cost = std::abs(static_cast<int32_t>(s.getPerTurnValue()));
    if (cost > budget) continue;
    if (s == skill) return true;
    budget -= cost;
  }
  return false;
}

bool Unit::IsPerTurnEffectAvailable(uint16_t code) const {
  const Military::Character* pilot = GetCharacter(0);
  return pilot != nullptr && IsPerTurnSkillActive(member_, pilot->findSkill(code));
}

bool Unit::CanAct() const {
  if ((restrictions & (kRestrictOutOfAction | kRestrictNoAct)) != 0) return false;
  return (state & (kStateFinished | kStateStatusMarker | kStateNoAction)) == 0;
}

bool Unit::HasExtraAction() const {
  const Military::Machine* machine = MachineOfValuesUnit(member_);
  return machine != nullptr && machine->hasExtraAction();
}

int Unit::PairRoll(const Unit& other) const {
  const uint32_t mixed = randomSeed * 221817907u + other.randomSeed * 3921079u + 64389203u;
  return static_cast<int>((mixed >> 8) % 100u);
}

// ---- extra abilities ---------------------------------------------------------

int Unit::FindExtraAbilitySlot(const Database::SkillSpec& ability) const {
  if (!ability || extraAbilities[kExtraAbilityCount - 1] != 0) return -1;
  const uint16_t id = ability.GetId();
  const bool riderFlag = ExtraAbility::HasRiderFlag(ability);
  const bool warshipGroup = ExtraAbility::IsWarshipGroup(id);
  if (IsCarrierPlatform()) {
    if (!ExtraAbility::MayGrantToCarrier(ability)) return -1;
    if (rider != nullptr && !riderFlag && !warshipGroup) return -1;
  } else if (mount != nullptr && riderFlag) {
    return -1;
  }
  switch (ExtraAbility::GetKind(ability)) {
    case ExtraAbility::kKindHp:
      if (hp >= GetMaxHp()) return -1;
      break;
    case ExtraAbility::kKindHpOrEn:
      if (hp < GetMaxHp()) break;
      [[fallthrough]];
    case ExtraAbility::kKindEn:
      if (en >= GetMaxEn()) return -1;
      break;
    case ExtraAbility::kKindMp: {
      const Military::Character* pilot = GetCharacter(0);
      if (mp >= (pilot != nullptr ? pilot->getTensionMax() : 0)) return -1;
      break;
    }
    case ExtraAbility::kKindMpWeapon:
      if (!AnyWeapon(&Military::MachineWeapon::getConsumeMp)) return -1;
      break;
    case ExtraAbility::kKindLevel:
      if (AllAtTop(*this, ability)) return -1;
      break;
    default:
      break;
  }
  if (ExtraAbility::HasWeaponCondition(ability)) {
    if (!AnyWeapon(&Military::MachineWeapon::getConsumeEn)) return -1;
  } else if (warshipGroup) {
    const Unit* warship = GetGroupWarship();
    if (IsWarship() || warship == nullptr || warship->placement != 1) return -1;
  }
  bool sameId = false;
  switch (id) {
    case 700: {
      bool mapWeapon = false;
      for (int n = 1; n <= CountUsableWeapons() && !mapWeapon; ++n)
        mapWeapon = GetUsableWeapon(n).isMapWeapon();
      if (!mapWeapon) return -1;
      sameId = true;
      break;
    }
    case 710:
      if (IsWarship()) return -1;
      sameId = true;
      break;
    case 730:
    case 740:
      sameId = true;
      break;
    case 720:
      if ((state & kStateStatusMarker) == 0 ||
          Briefing::BBCaptureList::GetCapacity() <= Briefing::BBCaptureList::CountByKind(0))
        return -1;
      break;
    default:
      break;
  }
  const uint8_t rank = ExtraAbility::GetRank(ability);
  for (int i = 0; i < static_cast<int>(kExtraAbilityCount); ++i) {
    const uint16_t entry = extraAbilities[static_cast<size_t>(i)];
    const Database::SkillSpec held =
        entry != 0 ? Database::FindSkill(entry) : Database::SkillSpec();
    if (!held) return i;
    if (rank == 0) continue;
    if (sameId) {
      if (entry == id) return -1;
    } else if (ExtraAbility::GetKind(held) == ExtraAbility::GetKind(ability) &&
               ExtraAbility::GetGroup(held) == ExtraAbility::GetGroup(ability)) {
      return ExtraAbility::GetRank(held) < rank ? i : -1;
    }
  }
  return -1;
}

bool Unit::CanAddExtraAbility(uint16_t id) const {
  return FindExtraAbilitySlot(Database::FindSkill(id)) != -1;
}

int Unit::AddExtraAbility(uint16_t id) {
  const Database::SkillSpec ability = Database::FindSkill(id);
  const int slot = FindExtraAbilitySlot(ability);
  if (slot >= 0 && slot < static_cast<int>(kExtraAbilityCount)) {
    extraAbilities[static_cast<size_t>(slot)] = ability.GetId();
    SortExtraAbilityList(extraAbilities);
  }
  return slot;
}

void Unit::RemoveExtraAbility(uint16_t id) {
  for (uint16_t& entry : extraAbilities) {
    if (entry == 0) break;
    if (entry == id) {
      entry = 0;
      break;
    }
  }
  SortExtraAbilityList(extraAbilities);
}

void Unit::RemoveExtraAbilityGroup(uint8_t group) {
  for (uint16_t& entry : extraAbilities) {
    const Database::SkillSpec held =
        entry != 0 ? Database::FindSkill(entry) : Database::SkillSpec();
    if (held && ExtraAbility::GetGroup(held) == group) entry = 0;
  }
  SortExtraAbilityList(extraAbilities);
}

bool Unit::HasExtraAbility(uint16_t id) const {
  return id != 0 &&
         std::find(extraAbilities.begin(), extraAbilities.end(), id) != extraAbilities.end();
}

Database::SkillSpec Unit::FindExtraAbility(uint16_t id) const {
  return HasExtraAbility(id) ? Database::FindSkill(id) : Database::SkillSpec();
}

void Unit::CollectExtraAbilities(std::vector<Database::SkillSpec>* list) const {
  list->clear();
  for (uint16_t entry : extraAbilities) {
    if (entry == 0) break;
    if (const Database::SkillSpec record = Database::FindSkill(entry)) list->push_back(record);
  }
}

bool Unit::HasAbility740() const {
  if (HasExtraAbility(740)) return true;
  if ((state & (kStateStatusMarker | kStateNo740)) != 0) return false;
  return PilotHasAbility(3550) || PilotHasAbility(3820) || PilotHasAbility(3830);
}

// ---- sealed lists --------------------------------------------------------------

int Unit::SealAbility(uint16_t id) {
  for (int i = 0; i < static_cast<int>(kSealedAbilityCount); ++i) {
    if (sealedAbilities[static_cast<size_t>(i)] == id) return i;
  }
  for (int i = 0; i < static_cast<int>(kSealedAbilityCount); ++i) {
    if (sealedAbilities[static_cast<size_t>(i)] == 0) {
      sealedAbilities[static_cast<size_t>(i)] = id;
      return i;
    }
  }
  return static_cast<int>(kSealedAbilityCount);
}

void Unit::UnsealAbility(uint16_t id) {
  const auto found = std::find(sealedAbilities.begin(), sealedAbilities.end(), id);
  if (found == sealedAbilities.end()) return;
  std::copy(found + 1, sealedAbilities.end(), found);
  sealedAbilities.back() = 0;
}

bool Unit::IsAbilitySealed(uint16_t id) const {
  return id != 0 &&
         std::find(sealedAbilities.begin(), sealedAbilities.end(), id) != sealedAbilities.end();
}

void Unit::SetCrewSkillSealed(int crewSlot, int skill, bool on) {
  if (crewSlot < 0 || crewSlot >= Military::kCrewSlots || skill < 0 || skill > 2) return;
  const uint32_t bit = 1u << (crewSlot * 3 + skill);
  sealedCrewSkills = on ? sealedCrewSkills | bit : sealedCrewSkills & ~bit;
}

bool Unit::IsCrewSkillSealed(int crewSlot, int skill) const {
  if (crewSlot < 0 || crewSlot >= Military::kCrewSlots || skill < 0 || skill > 2) return false;
  return (sealedCrewSkills >> (crewSlot * 3 + skill) & 1u) != 0;
}

// ---- machine and crew ------------------------------------------------------------

Military::Machine* Unit::GetUnitRecord() const { return MachineOfValuesUnit(member_); }

Military::Character* Unit::GetCharacter(int crewSlot) const {
  return member_ != nullptr ? member_->getCharacter(crewSlot) : nullptr;
}

Database::SpecId Unit::GetCrewSpecId(int crewSlot) const {
  if (crewSlot < 0 || crewSlot >= Military::kCrewSlots || member_ == nullptr) return {};
  return member_->getCrewSpecId(crewSlot);
}

int32_t Unit::GetAttack() const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getAttack() : 0;
}
int32_t Unit::GetDefense() const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getDefense() : 0;
}
int32_t Unit::GetMobility() const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getMobility() : 0;
}
int32_t Unit::GetMovePower() const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getMove() : 0;
}
uint8_t Unit::GetSizeClass() const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr && m->spec ? m->getSizeClass() : 7;
}

Military::OptionPart Unit::FindUnitAbility(uint16_t id) const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->findAbility(id) : Military::OptionPart();
}
Military::OptionPart Unit::GetUnitAbilitySlot(int slot) const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getAbility(slot) : Military::OptionPart();
}
bool Unit::HasUnitAbility(uint16_t id) const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr && m->hasActiveAbility(id);
}
bool Unit::HasPartAbility(uint16_t id) const { return FindPartByAbility(id) != nullptr; }
Military::OptionPart* Unit::FindPartByAbility(uint16_t id) const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->findOptionPart(id) : nullptr;
}
Military::OptionPart* Unit::GetPartSlot(int slot) const {
  const Military::Machine* m = GetUnitRecord();
  return m != nullptr ? m->getOptionPart(slot) : nullptr;
}
bool Unit::PilotHasAbility(uint16_t id) const {
  const Military::Character* pilot = GetCharacter(0);
  return pilot != nullptr && pilot->hasEffect(id);
}
Military::SkillRef Unit::FindPilotSkill(uint16_t id) const {
  const Military::Character* pilot = GetCharacter(0);
  return pilot != nullptr ? pilot->findSkill(id) : Military::SkillRef();
}
const char* Unit::GetPilotName() const {
  const Military::Character* pilot = GetCharacter(0);
  return pilot != nullptr ? pilot->getName() : nullptr;
}
Database::MachineSpec Unit::GetBaseSpecRecord() const {
  return baseSpec.IsNone() ? Database::MachineSpec() : Database::FindMachineSpec(baseSpec);
}
Database::SpecId Unit::GetSpecSlot(int crewSlot) const {
  if (crewSlot < 0 || crewSlot >= static_cast<int>(specSlots.size())) return {};
  return specSlots[static_cast<size_t>(crewSlot)];
}
void Unit::SetSpecSlot(int crewSlot, const Database::SpecId& id) {
  if (crewSlot < 0 || crewSlot >= static_cast<int>(specSlots.size())) return;
  specSlots[static_cast<size_t>(crewSlot)] = id;
}
void Unit::SetCharacterOverride(const char* specText, uint32_t textId) {
  if (const Database::SpecId parsed = Database::ParseSpecId(specText); !parsed.IsNone())
    pictureSpec = parsed;
  nameTextId = textId;
}
void Unit::SetBright(bool bright, bool alsoMount, bool noTint) {
  SetUnitBright(*this, bright, alsoMount, noTint);
}
const char* Unit::GetNameOverride() const {
  // A unit starts with text id 0, and no override ever names it: a table
  // that happens to hold an id 0 must not rename every pilot.
  if (nameTextId == 0) return nullptr;
  const bool eventBattle = GetCurrentStageRecord().stageNumber % 10 == 1;
  const Language::StringTable* table =
      Language::FindTable(eventBattle ? "TMapStringTable" : "TMapStringTable2");
  return table != nullptr ? table->Find(nameTextId) : nullptr;
}
int32_t Unit::CalcOpponentValue() const {
  const Army* player = Army::get(0);
  if (player == nullptr || member_ == nullptr || !player->isHostile(member_->getArmy())) return 0;
  return Database::CalcTable::ComputeDefeatExperience(this);
}

// ---- get gauge ---------------------------------------------------------------------

Database::SpecId Unit::GetGaugeSpecId() const {
  Database::MachineSpec spec = GetBaseSpecRecord();
  if (!spec) {
    const Military::Machine* machine = GetUnitRecord();
    if (machine != nullptr) spec = machine->spec;
  }
  if (!spec) return {};
  if (settings.label == "spevaro") return Database::MakeSpecId("G0980U08600");
  if (settings.label == "spekell") return Database::MakeSpecId("G0980U08800");
  const Database::SpecId product = spec.GetProductId();
  if (product == Database::MakeSpecId("G1300U01203")) return Database::MakeSpecId("G1300U01200");
  return product;
}

namespace {
constexpr uint8_t kGaugeProduced = 253;
constexpr uint8_t kGaugeNotGuest = 254;
constexpr uint8_t kGaugeNone = 255;
constexpr uint8_t kGuestArmy = 1;
}  // namespace

uint8_t Unit::GetGetGaugePercent() const {
  if (!GameState::IsMapRunning() || Army::indexOf(GetForce()) != kGuestArmy) return kGaugeNotGuest;
  if (GetUnitRecord() == nullptr) return kGaugeNone;
  const Database::SpecId id = GetGaugeSpecId();
  const int32_t required = Database::FindGuestUnitIndex(id);
  if (id.IsNone() || required < 0) return kGaugeNone;
  if (Briefing::IsInProductList(id, false)) return kGaugeProduced;
  if (required == 0) return 100;
  const double percent = static_cast<double>(Briefing::BBGetGaugePointList::GetPoint(id)) * 100.0 /
                         static_cast<double>(required);
  return static_cast<uint8_t>(std::clamp(percent, 0.0, 100.0));
}

bool Unit::AddGaugePoints(int32_t points) {
  if (GetGetGaugePercent() >= 100) return false;
  const Database::SpecId id = GetGaugeSpecId();
  const int32_t required = Database::FindGuestUnitIndex(id);
  const int32_t held = Briefing::BBGetGaugePointList::GetPoint(id);
  // A retry gives the gauge back the points it had before the stage
  // first changed them.
  if (BriefingRestorationBuffer* kept = GetRestorationBuffer(); kept != nullptr)
    kept->KeepGaugePoint(id, held);
  const int32_t missing = required - held;
  Briefing::BBGetGaugePointList::AddAbilityNum(id, std::min(points, missing));
  return GetGetGaugePercent() >= 100;
}

// ---- weapons ---------------------------------------------------------------------

uint16_t Unit::GetWeaponUsability(int slot, const Unit* target, bool toCell, bool attack) const {
  const Military::Machine* machine = GetUnitRecord();
  if (machine == nullptr || slot < 0 || slot >= machine->getWeaponCount()) return kWeaponNone;
  const Military::MachineWeapon weapon = machine->getWeapon(slot);
  if (!weapon || weapon.machine == nullptr) return kWeaponNone;
  const int bit = (state & kStateAltWeapons) != 0 ? slot + 16 : slot;
  if (bit < 32 && (sealedWeapons >> bit & 1u) != 0) return kWeaponSealed;
  if (weapon.isMapWeapon() && (attack || target != nullptr)) return kWeaponMapWeapon;
  uint16_t code = 0;
  if (!weapon.hasTerrainFlag(terrainLayer)) code |= kWeaponLayer;
  if (en < weapon.getConsumeEn()) code |= kWeaponEn;
  if (mp < weapon.getConsumeMp()) code |= kWeaponMp;
  if ((settings.flags & Setting1::kFlagNoTension) == 0) {
    const Military::Character* pilot = GetCharacter(0);
    const int level = pilot != nullptr ? pilot->getTensionLevel() : 0;
    if (level < weapon.getRequiredTension()) code |= kWeaponTension;
  }
  if (target == nullptr) return code;
  WeaponReach reach;
  reach.minRange = weapon.getMinRange();
  reach.maxRange = weapon.getMaxRange();
  std::vector<CellPos> offsets;
  if (const Database::RangeShape shape = weapon.getRangeShape()) {
    for (int i = 0; i < shape.GetCellCount(); ++i) {
      const auto [dx, dy] = shape.GetCell(i);
      offsets.push_back(CellPos{dx, dy});
    }
    reach.shape = offsets;
    reach.shapeFlags = Database::ReadU8(shape.Data(), 6);
  }
  std::vector<CellPos> selfCells;
  std::vector<CellPos> targetCells;
  const UnitPlacement self = MakeUnitPlacement(*this, &selfCells);
  const UnitPlacement other = MakeUnitPlacement(*target, &targetCells);
  const GridOccupancy occupancy;
  if (!IsWeaponInRange(&self, &other, reach, toCell, occupancy)) return code | kWeaponRange;
  const bool layersCount = target->map == nullptr || !target->map->HasNoLayerDistinction();
  if (layersCount && weapon.canUseOnTerrain(target->terrainLayer) == 0) code |= kWeaponTargetLayer;
  return code;
}

uint16_t Unit::GetWeaponUsabilityById(uint8_t number, const Unit* target, bool toCell,
                                      bool attack) const {
  const Military::Machine* machine = GetUnitRecord();
  for (int slot = 0; machine != nullptr && slot < machine->getWeaponCount(); ++slot) {
    if (machine->getWeapon(slot).getWeaponNumber() == number)
      return GetWeaponUsability(slot, target, toCell, attack);
  }
  return kWeaponNone;
}

namespace {
// The slot of the n-th (from 1) listed weapon: non-empty and not sealed.
int ListedWeaponSlot(const Unit& unit, int n) {
  const Military::Machine* machine = unit.GetUnitRecord();
  if (machine == nullptr || n < 1) return -1;
  for (int slot = 0; slot < machine->getWeaponCount(); ++slot) {
    const Military::MachineWeapon w = machine->getWeapon(slot);
    if (!w || w.machine == nullptr) continue;
    const int bit = (unit.state & Unit::kStateAltWeapons) != 0 ? slot + 16 : slot;
    if (bit < 32 && (unit.sealedWeapons >> bit & 1u) != 0) continue;
    if (--n == 0) return slot;
  }
  return -1;
}
}  // namespace

uint16_t Unit::GetListedWeaponUsability(int n, const Unit* target, bool toCell, bool attack) const {
  const int slot = ListedWeaponSlot(*this, n);
  return slot < 0 ? kWeaponNone : GetWeaponUsability(slot, target, toCell, attack);
}

int Unit::CountUsableWeapons() const {
  int count = 0;
  while (ListedWeaponSlot(*this, count + 1) >= 0) ++count;
  return count;
}

Military::MachineWeapon Unit::GetUsableWeapon(int n) const {
  const int slot = ListedWeaponSlot(*this, n);
  return slot < 0 ? Military::MachineWeapon() : GetUnitRecord()->getWeapon(slot);
}

Military::MachineWeapon Unit::GetWeaponView(int slot) const {
  const uint16_t code = GetWeaponUsability(slot, nullptr, false, false);
  if (code == kWeaponNone || code == kWeaponSealed) return Military::MachineWeapon();
  return GetUnitRecord()->getWeapon(slot);
}

Military::MachineWeapon Unit::GetWeaponViewById(uint8_t number) const {
  const Military::Machine* machine = GetUnitRecord();
  for (int slot = 0; machine != nullptr && slot < machine->getWeaponCount(); ++slot) {
    if (machine->getWeapon(slot).getWeaponNumber() == number) return GetWeaponView(slot);
  }
  return Military::MachineWeapon();
}

bool Unit::CanUseWeaponSlot(int slot, const Unit* target) const {
  return GetWeaponUsability(slot, target, false, false) == 0;
}

bool Unit::CanUseListedWeapon(int n, const Unit* target, bool toCell, bool attack) const {
  return GetListedWeaponUsability(n, target, toCell, attack) == 0;
}

bool Unit::HasTargetInRange(const Unit* target, bool toCell, bool attack) const {
  const int count = CountUsableWeapons();
  for (int n = 1; n <= count; ++n) {
    if (GetListedWeaponUsability(n, target, toCell, attack) == 0) return true;
  }
  return false;
}

bool Unit::AnyWeapon(int32_t (Military::MachineWeapon::*query)() const) const {
  const int count = CountUsableWeapons();
  for (int n = 1; n <= count; ++n) {
    if ((GetUsableWeapon(n).*query)() > 0) return true;
  }
  return false;
}

bool Unit::CanAttack(bool weaponCheck) const {
  const Military::Character* pilot = GetCharacter(0);
  if (pilot != nullptr && pilot->isSpecialSpec() && map != nullptr) {
    const Database::MachineAbility guard = Database::FindMachineAbility(kGuardAbility);
    const uint8_t radius = guard.GetDescription().GetEffectRange();
    if (guard && radius > 0) {
      std::vector<Unit*> units;
      map->CollectUnits(&units);
      std::vector<CellPos> selfCells;
      const UnitPlacement self = MakeUnitPlacement(*this, &selfCells);
      for (const Unit* u : units) {
        if (u == this || !IsOpponent(u) || !u->HasUnitAbility(kGuardAbility)) continue;
        std::vector<CellPos> otherCells;
        const UnitPlacement other = MakeUnitPlacement(*u, &otherCells);
        const int16_t d = UnitDistance(&self, &other, true, nullptr);
        if (d >= 0 && d <= radius) return false;
      }
    }
  }
  if ((restrictions & (kRestrictOutOfAction | kRestrictNoAttack)) != 0 ||
      (state & kStateNoAction) != 0)
    return false;
  if (CountUsableWeapons() == 0 || (state & (kStateStatusMarker | kStateFinished)) != 0)
    return false;
  if (pilot == nullptr || pilot->getTensionLevel() == 0) return false;
  return !weaponCheck || HasTargetInRange(nullptr, false, false);
}

}  // namespace TMap
