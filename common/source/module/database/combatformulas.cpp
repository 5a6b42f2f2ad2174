// Combat formulas: the hit rate of each action kind, the critical factor,
// the attack power, the weapon attributes, the receiver's defences, the
// attacker's modifiers, guard and mercy, and the damage of one record.
// Reals are single precision.

#include <algorithm>
#include <cmath>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/combatinternal.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/unitskills.h"
#include "common/source/system/random/sharedrandom.h"

namespace Combat {

using namespace detail;
using Military::OptionPart;
using Military::SkillRef;

namespace {

constexpr int32_t kRateMax = 100;
constexpr float kRateMin = 5.0f;
constexpr int32_t kDamageMax = 9999999;
constexpr int kWeakerFlagWord = 2;
constexpr uint8_t kPiercingAttribute = 6;
constexpr uint8_t kFullPiercingAttribute = 7;
constexpr uint8_t kMultiHitAttribute = 2;
constexpr uint8_t kAwakeAttribute = 33;

// Ability ids and effect codes with rules of their own.
constexpr uint16_t kSpeedDefence = 1010;
constexpr uint16_t kResponseBonus = 1030;
constexpr uint16_t kResponseKeeper = 4140;
constexpr uint16_t kGaugeAbility = 250;
constexpr uint16_t kSealSkill = 730;

// The hit-rate value of a pilot for a warship member: averaged with a
// crew member's stat, plus a fifth of slot 1's Assistance.
float HitStat(const BattleParticipant* p, int stat) {
  const float pilot = static_cast<float>(PilotStat(p, stat));
  if (!IsWarship(p)) return pilot;
  const int crewSlot = stat == Character::kResponse ? 3 : 2;
  const int crewStat =
      stat == Character::kResponse ? Character::kSteering : Character::kCommunication;
  const float crew = static_cast<float>(Stat(p->GetCharacter(crewSlot), crewStat));
  const float assist = static_cast<float>(Stat(p->GetCharacter(1), Character::kAssistance));
  return (crew + pilot) * 0.5f + assist / 5.0f;
}

float TargetClassFactor(const BattleParticipant* d) {
  static constexpr float kFactors[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.15f, 1.2f, 1.3f};
  const Machine* m = d != nullptr ? d->GetMachine() : nullptr;
  const uint8_t cls = m != nullptr ? m->getClassByte() : 2;
  return cls < std::size(kFactors) ? kFactors[cls] : 1.0f;
}

bool IsShooting(const Military::MachineWeapon& w) { return w.spec && w.isKindOdd(); }

// The rules of ids 850, 851, 870 and 810 that let a slot count beside its
// condition: the pilot holds the effect the entry's value names (850 and
// 810 also from tension level 4).
bool TensionSlotRule(const OptionPart& entry, const BattleParticipant* p) {
  const Character* pilot = p->GetPilot();
  if (pilot == nullptr) return false;
  const int32_t named = entry.getLinkedValue();
  const bool holds =
      named >= 0 && named <= 0xFFFF && pilot->hasEffect(static_cast<uint16_t>(named));
  switch (entry.getAbilityId()) {
    case 850:
    case 810:
      return holds && p->tensionLevel >= 4;
    case 851:
    case 870:
      return holds;
    default:
      return false;
  }
}

// The hit value of ability 1010 or 1030, or the entry's own value.
float SlotHitValue(const OptionPart& entry, const BattleParticipant* p, bool evasion) {
  switch (entry.getAbilityId()) {
    case kSpeedDefence:
      return static_cast<float>(
          static_cast<int32_t>(static_cast<float>(Mobility(p) + Defense(p)) * 0.01f));
    case kResponseBonus: {
      int32_t bonus = Database::CalcTable::GetByte16(PilotStat(p, Character::kResponse));
      if (bonus < 0 && PilotHas(p, kResponseKeeper)) bonus = 0;
      return static_cast<float>(bonus);
    }
    default:
      return static_cast<float>(evasion ? entry.getEvasion() : entry.getAccuracy());
  }
}

bool MachineHasTrait(const BattleParticipant* p, uint16_t bit) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr && (m->getTraitBits() & bit);
}

bool LayerCondition(uint16_t code, const BattleParticipant* p, bool* ruled) {
  *ruled = true;
  switch (code) {
    case 3040:
    case 3450:
      return OnLayer(p, 2);
    case 3050:
      return OnLayer(p, 0);
    case 3060:
      return OnLayer(p, 1);
    case 3070:
      return OnLayer(p, 3) || OnLayer(p, 4);
    default:
      *ruled = false;
      return false;
  }
}

bool MachineSizeCondition(uint16_t code, const BattleParticipant* p, bool* ruled) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  *ruled = true;
  switch (code) {
    case 2890:
      return m != nullptr && !m->isWarship() && m->getSizeClass() <= 1;
    case 2900:
      return m != nullptr && !m->isWarship() && m->getSizeClass() >= 5;
    case 2910:
      return MachineHasTrait(p, 32);
    case 2920:
      return MachineHasTrait(p, 16);
    default:
      *ruled = false;
      return false;
  }
}

void AppendOnce(std::vector<Database::SkillSpec>& list, const Database::SkillSpec& skill) {
  if (std::find(list.begin(), list.end(), skill) == list.end()) list.push_back(skill);
}

// A unit skill chosen among the unit's extra abilities: the largest (or
// smallest) non-zero value, used-up records winning ties; `include`
// filters the candidates.
template <typename Include, typename Value>
Database::SkillSpec ChooseSkill(const GameState::MapUnit* unit, Include include, Value value,
                                bool smallest, int32_t* chosenValue) {
  Database::SkillSpec chosen;
  int32_t best = 0;
  if (unit != nullptr) {
    std::vector<Database::SkillSpec> skills;
    unit->CollectExtraAbilities(&skills);
    for (const Database::SkillSpec& s : skills) {
      if (!include(s)) continue;
      const int32_t v = value(s);
      if (!chosen) {
        if (v != 0) {
          chosen = s;
          best = v;
        }
        continue;
      }
      const bool better = smallest ? v < best : v > best;
      const bool tie = v == best && s.GetUseKind() == Database::SkillSpec::kUsedUp &&
                       chosen.GetUseKind() == Database::SkillSpec::kLasting;
      if (better || tie) {
        chosen = s;
        best = v;
      }
    }
  }
  if (chosenValue != nullptr) *chosenValue = best;
  return chosen;
}

}  // namespace

float CombatResolver::AccuracyOfAttacker(const CombatAttackRecord& record) const {
  const BattleParticipant* a = record.attacker;
  const Machine* machine = a->GetMachine();
  float sum = 0.0f;
  for (int slot = 0; machine != nullptr && slot < Machine::kAbilitySlots; ++slot) {
    const OptionPart entry = machine->getAbility(slot);
    if (!entry.isActive() || entry.spec.isFriendlyField() || entry.spec.isHostileField()) continue;
    if (entry.isActiveKind(0) || TensionSlotRule(entry, a)) sum += SlotHitValue(entry, a, false);
  }
  for (int slot = 0; machine != nullptr && slot < Machine::kPartSlots; ++slot) {
    const OptionPart* part = machine->getOptionPart(slot);
    if (part != nullptr && !part->spec.isFriendlyField() && !part->spec.isHostileField() &&
        part->isActiveKind(0))
      sum += part->getAccuracy();
  }
  ForEachSkill(a->GetPilot(), [&](const SkillRef& ref) {
    const uint16_t code = ref.getEffectCode();
    if (Database::IsCommandAccuracyCode(code)) return;
    bool ruled = false;
    bool holds = LayerCondition(code, a, &ruled);
    if (!ruled && code != 2890 && code != 2910) holds = MachineSizeCondition(code, a, &ruled);
    if (!ruled) holds = ref.conditionHolds();
    if (holds) sum += ref.getAccuracy();
  });
  return sum;
}

float CombatResolver::EvasionOfDefender(const CombatAttackRecord& record) const {
  constexpr uint16_t kAbility20 = 20;
  const BattleParticipant* d = record.defender;
  const Machine* machine = d->GetMachine();
  float sum = 0.0f;
  for (int slot = 0; machine != nullptr && slot < Machine::kAbilitySlots; ++slot) {
    const OptionPart entry = machine->getAbility(slot);
    if (!entry.isActive()) continue;
    if (entry.isActiveKind(0) || TensionSlotRule(entry, d)) sum += SlotHitValue(entry, d, true);
  }
  for (int slot = 0; machine != nullptr && slot < Machine::kPartSlots; ++slot) {
    const OptionPart* part = machine->getOptionPart(slot);
    if (part != nullptr && part->isActiveKind(0)) sum += part->getEvasion();
  }
  ForEachSkill(d->GetPilot(), [&](const SkillRef& ref) {
    const uint16_t code = ref.getEffectCode();
    if (Database::IsCommandEvasionCode(code)) return;
    bool ruled = false;
    bool holds = LayerCondition(code, d, &ruled);
    if (!ruled && code != 2900 && code != 2920) holds = MachineSizeCondition(code, d, &ruled);
    if (!ruled && code == 3770) {
      ruled = true;
      holds = machine != nullptr && machine->hasOptionPart(kAbility20);
    }
    if (!ruled && code == 4010) {
      ruled = true;
      holds = IsOneOnOne();
    }
    if (!ruled) holds = ref.conditionHolds();
    if (holds) sum += ref.getEvasion();
  });
  return sum;
}

void CombatResolver::ComputeHitRate(CombatAttackRecord& record) {
  BattleParticipant* a = record.attacker;
  BattleParticipant* d = record.defender;
  auto both = [&record](int32_t v) {
    record.hitRate = static_cast<uint8_t>(v);
    record.shownHitRate = static_cast<uint8_t>(v);
  };
  if (a->action == kWeaponAttack) {
    if (!a->weapon.spec) return both(0);
    if (a->weapon.isMapWeapon()) return both(kRateMax);
  }
  const GameState::MapUnit* aUnit = a->GetUnit();
  const GameState::MapUnit* dUnit = d->GetUnit();
  if (dUnit != nullptr && (dUnit->GetStateWord() & GameState::UnitState::kSealed))
    return both(kRateMax);
  if (aUnit != nullptr) {
    const uint32_t command = aUnit->GetCommandStateWord();
    if (command & GameState::CommandState::kSureHit) return both(kRateMax);
    if (command & GameState::CommandState::kSureMiss) return both(0);
  }
  const float defence = (HitStat(d, Character::kResponse) + static_cast<float>(Mobility(d))) * 0.5f;
  float h = 0.0f;
  bool withSide = false;
  switch (a->action) {
    case kWeaponAttack: {
      const int skill = IsShooting(a->weapon) ? Character::kShot : Character::kMartial;
      h = static_cast<float>(a->weapon.getHitValue()) +
          ((static_cast<float>(Mobility(a)) + HitStat(a, skill)) * 0.5f - defence) * 0.25f;
      if (a->weapon.getAttribute() == kAwakeAttribute)
        h += static_cast<float>(PilotStat(a, Character::kAwake) - PilotStat(d, Character::kAwake)) /
             10.0f;
      break;
    }
    case kCrewAttack:
      h = ((static_cast<float>(Mobility(a)) + HitStat(a, Character::kShot)) * 0.5f - defence) *
              0.25f +
          90.0f;
      withSide = true;
      break;
    case kSideAttack: {
      const std::vector<BattleParticipant>& side = SideOf(a);
      float mobility = 0.0f;
      float shot = 0.0f;
      for (const BattleParticipant& q : side) {
        mobility += static_cast<float>(Mobility(&q));
        shot += static_cast<float>(PilotStat(&q, Character::kShot));
      }
      const float n = static_cast<float>(side.size());
      h = ((mobility / n + shot / n) * 0.5f - defence) * 0.25f + 90.0f;
      withSide = true;
      break;
    }
    default:
      return both(0);
  }
  // The final adjustment.
  h = h * TerrainDefenceFactor(d) * TargetClassFactor(d);
  if (!withSide) {
    float awake = static_cast<float>(PilotStat(a, Character::kAwake));
    if (IsWarship(a))
      awake += static_cast<float>(Stat(a->GetCharacter(1), Character::kAssistance)) / 5.0f;
    h += awake / 50.0f;
    if (IsShooting(a->weapon)) {
      const int32_t cover = dUnit != nullptr ? dUnit->GetCover() : 0;
      h -= static_cast<float>(std::min(cover, 50)) * 0.5f;
    }
  }
  h += AccuracyOfAttacker(record);
  h -= EvasionOfDefender(record);
  h += static_cast<float>(a->hitBonus - d->evadeBonus);
  if (d->action == kEvade) h *= 0.8f;
  h = std::min(std::max(h, kRateMin), static_cast<float>(kRateMax));
  bool sureHit = false;
  bool sureEvasion = false;
  auto kind0 = [](const Database::SkillSpec& s) { return s.hasCondition(0); };
  int32_t value = 0;
  const Database::SkillSpec accuracy = ChooseSkill(
      aUnit, kind0,
      [](const Database::SkillSpec& s) {
        return std::max<int32_t>(s.GetDescription().GetAccuracy(), 0);
      },
      false, &value);
  if (accuracy) {
    h += static_cast<float>(value);
    AppendOnce(record.effectsA, accuracy);
    sureHit = value >= kRateMax;
  }
  const Database::SkillSpec evasion = ChooseSkill(
      dUnit, kind0,
      [](const Database::SkillSpec& s) {
        return std::max<int32_t>(s.GetDescription().GetEvasion(), 0);
      },
      false, &value);
  if (evasion) {
    h -= static_cast<float>(value);
    AppendOnce(record.effectsB, evasion);
    sureEvasion = value >= kRateMax;
  }
  if (!a->IsAreaAction() && !sureHit && aUnit != nullptr &&
      (aUnit->GetStateWord() & GameState::UnitState::kHitDown))
    h -= 10.0f;
  if (dUnit != nullptr && (dUnit->GetStateWord() & GameState::UnitState::kExposed) && !sureEvasion)
    h += 10.0f;
  const int32_t shown =
      std::clamp(static_cast<int32_t>(std::clamp(h, -1.0e6f, 1.0e6f)), 0, kRateMax);
  record.shownHitRate = static_cast<uint8_t>(shown);
  if (d->IsDestroyed()) {
    record.hitRate = kRateMax;
  } else {
    const int32_t corrected = shown + Database::CalcTable::GetByte6(shown, IsFriendlyArmy(a));
    record.hitRate = static_cast<uint8_t>(std::clamp(corrected, 0, kRateMax));
  }
  if (a->action == kWeaponAttack && a->weapon.getAttribute() == kMultiHitAttribute) {
    const int32_t change = Database::CalcTable::GetByte7(record.hits + 1);
    record.hitRate = static_cast<uint8_t>(std::clamp(record.hitRate + change, 0, kRateMax));
    record.shownHitRate =
        static_cast<uint8_t>(std::clamp(record.shownHitRate + change, 0, kRateMax));
  }
}

float CombatResolver::ComputeCriticalFactor(CombatAttackRecord& record) {
  static constexpr float kFactors[] = {0.0f, 1.1f, 1.2f, 1.3f, 1.3f, 1.4f};
  constexpr uint16_t kFirstCritical = 3180;
  constexpr uint16_t kCounterCritical = 3560;
  constexpr uint16_t kExposedToCritical = 4090;
  if (!record.IsCriticalUnset()) return record.criticalFactor;
  record.flags &= static_cast<uint8_t>(~(AttackFlag::kCritical | AttackFlag::kCriticalMax));
  const BattleParticipant* a = record.attacker;
  const bool eligible = IsFriendlyArmy(a) || a->tensionLevel > 3 ||
                        static_cast<int32_t>(GameState::GetFlagWord(kWeakerFlagWord)) >= 1;
  record.criticalFactor = 1.0f;
  if (!eligible) return record.criticalFactor;
  int32_t chance = 0;
  if (a->IsAreaAction()) {
    int32_t mobility = 0;
    for (const BattleParticipant& q : SideOf(a)) mobility += Mobility(&q);
    chance = mobility / 100;
  } else {
    chance = a->weapon.getCriticalRate();
  }
  if (!sideA_.empty() && a == &sideA_.front())
    chance += PilotSkill(a, kFirstCritical).getWeaponCriticalBonus(a->weapon);
  if (PilotHas(record.defender, kExposedToCritical) && record.guard == nullptr)
    chance += PilotSkill(a, kCounterCritical).getWeaponCriticalBonus(a->weapon);
  chance = std::clamp(chance, 0, kRateMax);
  const int32_t draw = MersenneTwister::NextInt(GetSharedRandom(), 1, kRateMax);
  if (chance >= draw) {
    const int level = a->tensionLevel == 6 ? 2 : std::min<int>(a->tensionLevel, 5);
    // A critical needs some tension: at level 0 it has no multiplier and
    // does not count as one.
    if (level > 0) {
      record.criticalFactor = kFactors[level];
      record.flags |= level == 5 ? AttackFlag::kCriticalMax : AttackFlag::kCritical;
    }
  }
  return record.criticalFactor;
}

namespace {

// The EN and HP readers of the crew and whole-side attacks: a unit at 0
// EN attacks at 0.7, a weakened one at 0.9.
float SideAttackSum(const std::vector<BattleParticipant>& side) {
  float sum = 0.0f;
  for (const BattleParticipant& q : side) {
    float attack = static_cast<float>(Attack(&q));
    if (const GameState::MapUnit* unit = q.GetUnit(); unit != nullptr) {
      if (unit->GetEn() <= 0) {
        attack *= 0.7f;
      } else if (unit->GetStateWord() & GameState::UnitState::kWeakened) {
        attack *= 0.9f;
      }
    }
    sum += attack;
  }
  return sum;
}

// f of the crew and whole-side attacks.
float SideForce(const std::vector<BattleParticipant>& attackers,
                const std::vector<BattleParticipant>& defenders) {
  if (attackers.empty()) return 0.0f;
  float mobility = 0.0f;
  for (const BattleParticipant& q : attackers) mobility += static_cast<float>(Mobility(&q));
  float defence = 0.0f;
  for (const BattleParticipant& q : defenders) defence += static_cast<float>(Defense(&q));
  const float n = static_cast<float>(attackers.size());
  return std::max(
      0.0f, std::floor((mobility / n / 1000.0f + 1.0f) * (SideAttackSum(attackers) - defence)));
}

// The sum of the field's scaled values over the first participant's
// effective parts, its pilot's skills and equipped abilities.
int64_t ScaledAttackValues(const BattleParticipant& first, const Database::DescriptionField& field,
                           int32_t base) {
  int64_t sum = 0;
  if (const Machine* m = first.GetMachine(); m != nullptr) {
    for (int slot = 0; slot < Machine::kPartSlots; ++slot) {
      const OptionPart* part = m->getOptionPart(slot);
      if (part != nullptr && part->isActiveKind(0))
        sum += Database::ScaleByPercent(part->get(field), base, 0);
    }
  }
  ForEachSkill(first.GetPilot(), [&](const SkillRef& ref) {
    sum += Database::ScaleByPercent(ref.get(field), base, 0);
  });
  return sum;
}

float CrewEstimate(const std::vector<BattleParticipant>& side) {
  constexpr float kCrewFactor = 20.0f;
  constexpr float kMinimum = 100.0f;
  if (side.empty() || side.front().action != kCrewAttack || !IsWarship(&side.front())) return 0.0f;
  const BattleParticipant& first = side.front();
  const float e = static_cast<float>(Attack(&first) + Mobility(&first)) * kCrewFactor;
  const float a = e + static_cast<float>(ScaledAttackValues(
                          first, Database::DescriptionField::Int16(22), static_cast<int32_t>(e)));
  return std::max(a, kMinimum);
}

float SideEstimate(const std::vector<BattleParticipant>& side) {
  constexpr float kSideFactor = 25.0f;
  constexpr float kMinimum = 100.0f;
  if (side.empty()) return 0.0f;
  const float e = SideAttackSum(side) / static_cast<float>(side.size()) * kSideFactor;
  const float a =
      e + static_cast<float>(ScaledAttackValues(side.front(), Database::DescriptionField::Int16(24),
                                                static_cast<int32_t>(e)));
  return std::max(a, kMinimum);
}

// The campaign's weakening of armies other than the player's (progress
// word 2 at 1, 2, 3 or more) while a map whose stage id does not end in 1
// runs; 0 when it does not apply.
int WeakeningStep(const BattleParticipant* a) {
  const int32_t word = static_cast<int32_t>(GameState::GetFlagWord(kWeakerFlagWord));
  if (word < 1 || !GameState::IsMapRunning() || GameState::GetStageId() % 10 == 1 || ArmyOf(a) == 0)
    return 0;
  return std::min(word, 3);
}

}  // namespace

float CombatResolver::EstimateCrewAttackPower() const { return CrewEstimate(sideA_); }
float CombatResolver::EstimateSideAttackPower() const { return SideEstimate(sideA_); }

float CombatResolver::AttackPower(CombatAttackRecord& record, bool noCritical) {
  constexpr uint16_t kPierceSkill = 2870;
  constexpr int32_t kTensionCap = 175;
  const BattleParticipant* a = record.attacker;
  const BattleParticipant* receiver = record.GetReceiver();
  auto critical = [&] { return noCritical ? 1.0f : ComputeCriticalFactor(record); };
  const float targets = TargetCountFactor(static_cast<int>(OpposingSideOf(a).size()));
  switch (a->action) {
    case kWeaponAttack: {
      const Military::MachineWeapon& w = a->weapon;
      if (!w.spec) return 0.0f;
      if (w.isMapWeapon()) return static_cast<float>(w.getPower(false));
      const float p = static_cast<float>(w.getPower(a->HasPowerFlag()));
      const int32_t s = PilotStat(a, IsShooting(w) ? Character::kShot : Character::kMartial);
      const int32_t d = PilotStat(receiver, Character::kDefense);
      float v = static_cast<float>((s - d) * 5) + p;
      if (const Machine* m = a->GetMachine(); m != nullptr && m->hasOptionPart(kResponseKeeper)) {
        float r = Database::CalcTable::GetRatio15(s);
        if (r < 1.0f && PilotHas(a, kResponseKeeper)) r = 1.0f;
        v *= r;
      }
      float piercing = w.getAttribute() == kPiercingAttribute       ? 0.3f
                       : w.getAttribute() == kFullPiercingAttribute ? 1.0f
                                                                    : 0.0f;
      if (PilotHas(a, kPierceSkill)) {
        const int32_t t = std::min<int32_t>(
            a->member->getPilotTension() - receiver->member->getPilotTension(), kTensionCap);
        if (t >= 1) {
          piercing += t < 50 ? 0.3f : t < 100 ? 0.4f : t < 150 ? 0.5f : t < 175 ? 0.6f : 0.7f;
        }
      }
      const float defence =
          static_cast<float>(Defense(receiver)) * (1.0f - std::min(1.0f, piercing));
      const float ratio = Database::CalcTable::GetRatio3(
          static_cast<int32_t>(static_cast<float>(Attack(a)) - defence));
      v = FloorTenth(std::max(std::max(v, 100.0f) * ratio, 0.0f));
      if (w.getAttribute() == kMultiHitAttribute) {
        for (int hit = record.hits; hit >= 2; --hit)
          v += v / static_cast<float>(Database::CalcTable::GetByte5(hit));
        v *= TerrainAttackFactor(a);
        v *= critical();
        record.flags |= AttackFlag::kSpecial;
      } else {
        float factor = 1.0f;
        switch (w.getAttribute()) {
          case 3:
          case 4: {
            const bool applies = OnLayer(receiver, w.getAttribute() == 3 ? 1 : 2);
            if (applies) {
              factor = 1.3f;
              record.flags |= AttackFlag::kSpecial;
            }
            break;
          }
          case 5:
            if (receiver->member != nullptr && receiver->member->getSizeClass() >= 5) {
              factor = 1.3f;
              record.flags |= AttackFlag::kSpecial;
            }
            break;
          case 8: {
            const Machine* m = a->GetMachine();
            const int32_t maxHp = m != nullptr ? m->getMaxHp() : 0;
            if (maxHp > 0)
              factor = ((100.0f - static_cast<float>(m->getCurrentHp()) /
                                      static_cast<float>(maxHp) * 100.0f) *
                            0.5f +
                        100.0f) /
                       100.0f;
            break;
          }
          case kPiercingAttribute:
          case kFullPiercingAttribute:
            record.flags |= AttackFlag::kSpecial;
            break;
          default:
            break;
        }
        v = v * factor * TerrainAttackFactor(a);
        v *= critical();
      }
      v = FloorTenth(v);
      const GameState::MapUnit* rUnit = receiver->GetUnit();
      if (rUnit != nullptr && LayerRulesApply(rUnit) &&
          w.canUseOnTerrain(rUnit->GetTerrainLayer()) == 1)
        v *= 0.5f;
      return v;
    }
    case kCrewAttack: {
      const float estimate = CrewEstimate(SideOf(a));
      const float f = SideForce(SideOf(a), OpposingSideOf(a));
      const Member* m = a->member;
      const float c = static_cast<float>(Stat(m->getCharacter(0), Character::kCommand) +
                                         Stat(m->getCharacter(1), Character::kAssistance) +
                                         Stat(m->getCharacter(2), Character::kCommunication) +
                                         Stat(m->getCharacter(3), Character::kSteering) +
                                         Stat(m->getCharacter(4), Character::kMaintenance) +
                                         Stat(m->getCharacter(5), Character::kCharm));
      const float k = std::floor((c / 1200.0f + 1.0f) * 10.0f) / 10.0f;
      float v = FloorTenth(std::max(0.0f, k * (f + estimate)));
      if (const int step = WeakeningStep(a); step > 0) v += -5000.0f * static_cast<float>(step);
      v *= TerrainAttackFactor(a);
      v *= critical();
      return v * targets;
    }
    case kSideAttack: {
      const std::vector<BattleParticipant>& own = SideOf(a);
      const std::vector<BattleParticipant>& other = OpposingSideOf(a);
      const float estimate = SideEstimate(own);
      const float f = SideForce(own, other);
      int32_t shotAndMartial = 0;
      for (const BattleParticipant& q : own)
        shotAndMartial += PilotStat(&q, Character::kShot) + PilotStat(&q, Character::kMartial);
      int32_t defence = 0;
      for (const BattleParticipant& q : other) defence += PilotStat(&q, Character::kDefense);
      float v = (f + estimate + static_cast<float>(shotAndMartial - defence)) *
                Database::CalcTable::GetRatio4(PilotStat(a, Character::kCharm));
      v = std::max(v, 0.0f);
      v *= TerrainAttackFactor(a);
      v *= critical();
      v *= targets;
      static constexpr float kWeakening[] = {1.0f, 0.8f, 0.6f, 0.4f};
      return v * kWeakening[WeakeningStep(a)];
    }
    default:
      return 0.0f;
  }
}

float CombatResolver::ReceiverDefences(CombatAttackRecord& record, float x) {
  constexpr uint16_t kBarrierBreaker = 340;
  constexpr uint8_t kBarrierBreakerAttribute = 34;
  const BattleParticipant* a = record.attacker;
  BattleParticipant* receiver = record.GetReceiver();
  record.rawDamage = static_cast<int32_t>(std::clamp(x, -2.0e9f, 2.0e9f));
  const int32_t raw = record.rawDamage;
  const int32_t g = GetWeaponEnCost(*receiver, IsFirstOfSide(receiver));
  const int kind = a->weapon.getKind();
  const bool guard = receiver->action == kGuard;
  const Machine* machine = receiver->GetMachine();
  // 1. The field that covers the receiver.
  if (receiver->fieldPart.isActive()) {
    const int32_t change = Database::ScaleByPercent(
        receiver->fieldPart.getConditionalValue(kind, g, guard, true), raw, 0);
    if (change != 0) {
      record.partsUsed.push_back(receiver->fieldPart);
      x += static_cast<float>(change);
      if (x <= 0.0f) return 0.0f;
    }
  }
  // 2. Barriers; 3. the ability 250 entry.
  float e = x;
  bool ended = false;
  for (int slot = 0; machine != nullptr && slot < Machine::kAbilitySlots && !ended; ++slot) {
    const OptionPart entry = machine->getAbility(slot);
    if (!entry.isActive()) continue;
    if (entry.getAbilityId() == kBarrierBreaker &&
        a->weapon.getAttribute() == kBarrierBreakerAttribute) {
      record.flags |= AttackFlag::kSpecial;
      ended = true;
      break;
    }
    const int32_t threshold =
        Database::ScaleByPercent(entry.getUsableValue(kind, g, guard), raw, 0);
    if (threshold == 0) continue;
    record.partsUsed.push_back(entry);
    e -= static_cast<float>(threshold);
    if (e <= 0.0f) {
      record.flags |= AttackFlag::kBlocked;
      return 0.0f;
    }
  }
  if (e != x) record.flags |= AttackFlag::kReduced;
  if (machine != nullptr) {
    const OptionPart gauge = machine->findAbility(kGaugeAbility);
    const int32_t threshold =
        gauge.spec ? Database::ScaleByPercent(gauge.getUsableValue(kind, g, guard), raw, 0) : 0;
    if (threshold != 0) {
      record.partsUsed.push_back(gauge);
      if (e - static_cast<float>(threshold) <= 0.0f) {
        record.flags |= AttackFlag::kBlocked;
        return 0.0f;
      }
    }
  }
  // 4. Reductions of the slots and the fitted parts; 5. ability 1010.
  bool speedDefence = false;
  for (int slot = 0; machine != nullptr && slot < Machine::kAbilitySlots; ++slot) {
    const OptionPart entry = machine->getAbility(slot);
    if (!entry.isActive()) continue;
    if (entry.getAbilityId() == kSpeedDefence) {
      record.partsUsed.push_back(entry);
      speedDefence = true;
      continue;
    }
    const int32_t change =
        Database::ScaleByPercent(entry.getConditionalValue(kind, g, guard, false), raw, 0);
    if (change < 0) {
      record.partsUsed.push_back(entry);
      x += static_cast<float>(change);
      if (x <= 0.0f) return 0.0f;
    }
  }
  for (int slot = 0; machine != nullptr && slot < Machine::kPartSlots; ++slot) {
    const OptionPart* part = machine->getOptionPart(slot);
    if (part == nullptr) continue;
    const int32_t change =
        Database::ScaleByPercentPlain(part->getConditionalValue(kind, g, guard, false), raw);
    if (change < 0) {
      record.partsUsed.push_back(*part);
      x += static_cast<float>(change);
      if (x <= 0.0f) return 0.0f;
    }
  }
  if (speedDefence && machine != nullptr) {
    x -= 2.0f * static_cast<float>(machine->getDefense() + machine->getMobility());
    if (x <= 0.0f) return 0.0f;
  }
  // 6. The receiver pilot's skills, then its equipped abilities, each
  // pass on the value the one before left.
  if (a->weapon.spec && !a->weapon.isMapWeapon()) {
    auto skillHolds = [&](const SkillRef& ref) {
      switch (ref.getEffectCode()) {
        case 2590:
        case 2600:
        case 2610:
        case 3220:
        case 3780:
        case 4390:
          return IsOneOnOne() || ref.conditionHolds();
        case 2690:
        case 2700:
        case 2710:
        case 3590:
        case 4360:
          return record.guard != nullptr || ref.conditionHolds();
        default:
          return ref.conditionHolds();
      }
    };
    const Character* pilot = receiver->GetPilot();
    if (pilot != nullptr) {
      const float before = x;
      for (int i = 0; i < kInnateSkills; ++i) {
        const SkillRef ref = pilot->getInnateSkill(i);
        if (!ref.isEmpty() && skillHolds(ref))
          x += static_cast<float>(Database::ScaleByPercent(
              ref.getDescription().GetDamageReduction(), static_cast<int32_t>(before), 0));
      }
      const float after = x;
      for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) {
        const SkillRef ref = pilot->getEquippedAbility(i);
        if (!ref.isEmpty() && skillHolds(ref))
          x += static_cast<float>(Database::ScaleByPercent(
              ref.getDescription().GetDamageReduction(), static_cast<int32_t>(after), 0));
      }
      if (x <= 0.0f) return 0.0f;
    }
  }
  // 7. The receiver unit's smallest damage skill.
  if (x > 0.0f) {
    const GameState::MapUnit* unit = receiver->GetUnit();
    const int32_t base = static_cast<int32_t>(x);
    int32_t value = 0;
    const Database::SkillSpec chosen = ChooseSkill(
        unit,
        [&record](const Database::SkillSpec& s) {
          const uint16_t id = s.GetId();
          if (id == 440 || id == 450 || id == 460) return record.guard != nullptr;
          return s.hasCondition(0);
        },
        [base](const Database::SkillSpec& s) {
          return Database::ScaleByPercent(s.GetDescription().GetDamageReduction(), base, 0);
        },
        true, &value);
    if (chosen) {
      x += static_cast<float>(value);
      record.effectsB.push_back(chosen);
    }
  }
  return std::max(x, 0.0f);
}

float CombatResolver::AttackerModifiers(CombatAttackRecord& record, float y0,
                                        Database::SkillSpec* mercy) {
  constexpr uint16_t kTensionBonus = 880;
  constexpr uint16_t kHpTableSkill = 2860;
  constexpr uint16_t kAreaSkill = 4020;
  constexpr uint16_t kCountSkill = 4350;
  BattleParticipant* a = record.attacker;
  const BattleParticipant* d = record.defender;
  const Character* pilot = a->GetPilot();
  const Machine* machine = a->GetMachine();
  const int32_t base = static_cast<int32_t>(y0);
  float y = y0;
  // 1. The unit's tension bonus entry.
  if (pilot != nullptr && machine != nullptr && a->tensionLevel >= 4) {
    const OptionPart entry = machine->findAbility(kTensionBonus);
    const int32_t named = entry.getLinkedValue();
    if (entry.isActive() && named >= 0 && named <= 0xFFFF &&
        pilot->hasEffect(static_cast<uint16_t>(named)))
      y += static_cast<float>(
          Database::ScaleByPercent(entry.spec.GetDescription().GetDamageIncrease(), base, 0));
  }
  // 2. The pilot's damage skills.
  const bool weapon = a->weapon.spec && !a->weapon.isMapWeapon();
  if (weapon && pilot != nullptr) {
    const bool first = IsFirstOfSide(a);
    const std::vector<BattleParticipant>& side = SideOf(a);
    const bool counter = (record.flags & AttackFlag::kCounter) != 0;
    auto holds = [&](const SkillRef& ref) {
      const uint16_t code = ref.getEffectCode();
      switch (code) {
        case 2590:
        case 2600:
        case 2610:
        case 3220:
        case 3780:
        case 4010:
        case 4030:
        case 4390:
          return IsOneOnOne() || ref.conditionHolds();
        case 2640:
        case 2650:
        case 2660:
        case 3570:
        case 3990:
        case 4360:
          return (!first && a->action == kWeaponAttack) || ref.conditionHolds();
        case 2740:
        case 2750:
        case 2760:
        case 4080:
          return counter || ref.conditionHolds();
        case 2790:
        case 2800:
        case 2810:
          return a->HasPowerFlag() || ref.conditionHolds();
        case 2890:
        case 2900:
        case 2910:
        case 2920: {
          bool ruled = false;
          return MachineSizeCondition(code, a, &ruled) || ref.conditionHolds();
        }
        case 3730:
        case 4260:
          return (!first && !side.empty() && PilotHas(&side.front(), code)) || ref.conditionHolds();
        case 4330:
          return MachineHasTrait(d, 1) || ref.conditionHolds();
        default:
          return ref.conditionHolds();
      }
    };
    ForEachSkill(pilot, [&](const SkillRef& ref) {
      if (ref.getEffectCode() == kHpTableSkill) {
        static constexpr int32_t kTable[] = {50, 40, 35, 30, 25, 20, 15, 10, 5, 0};
        const int32_t maxHp = MaxHp(a);
        const int32_t percent = maxHp > 0 ? a->hp * 100 / maxHp : 0;
        const int32_t row = percent <= 10 ? 0 : std::min((percent - 1) / 10, 9);
        y += static_cast<float>(Database::ScaleByPercent(kTable[row], base, 0));
        return;
      }
      if (holds(ref))
        y += static_cast<float>(
            Database::ScaleByPercent(ref.getDescription().GetDamageIncrease(), base, 0));
    });
  }
  // 3. Skills of the pilot on the map.
  if (a->GetUnit() != nullptr && pilot != nullptr) {
    if (a->IsAreaAction()) {
      const SkillRef area = pilot->findSkill(kAreaSkill);
      if (!area.isEmpty())
        y += static_cast<float>(
            Database::ScaleByPercent(area.getDescription().GetDamageIncrease(), base, 0));
    } else if (!a->weapon.isMapWeapon()) {
      const SkillRef count = pilot->findSkill(kCountSkill);
      if (!count.isEmpty())
        y += static_cast<float>(Database::FlatAmount(count.getDescription().GetDamageIncrease())) *
             static_cast<float>(pilot->getTotalDestroyCount());
    }
  }
  // 4. The unit's best damage skill; 330 and 340 are the mercy.
  const GameState::MapUnit* unit = a->GetUnit();
  if (unit != nullptr) {
    const bool mercyAllowed = !record.GetReceiver()->IsDestroyed() && IsFirstOfSide(a);
    std::vector<Database::SkillSpec> skills;
    unit->CollectExtraAbilities(&skills);
    for (const Database::SkillSpec& s : skills) {
      if ((s.GetId() == 330 || s.GetId() == 340) && mercyAllowed && s.hasCondition(0) && !*mercy)
        *mercy = s;
    }
    const bool mapWeapon = a->weapon.isMapWeapon();
    const int32_t running = static_cast<int32_t>(y);
    int32_t value = 0;
    const Database::SkillSpec chosen = ChooseSkill(
        unit,
        [mapWeapon](const Database::SkillSpec& s) {
          const uint16_t id = s.GetId();
          if (id == 330 || id == 340) return false;
          if (mapWeapon && (id == 300 || id == 310 || id == 320)) return false;
          return s.hasCondition(0);
        },
        [running](const Database::SkillSpec& s) {
          return Database::ScaleByPercent(s.GetDescription().GetDamageIncrease(), running, 0);
        },
        false, &value);
    if (chosen) {
      y += static_cast<float>(value);
      record.effectsA.push_back(chosen);
    }
  }
  return y;
}

void CombatResolver::ComputeDamage(CombatAttackRecord& record, bool apply, bool noCritical) {
  constexpr uint16_t kGuardPart = 10;
  constexpr uint16_t kGuardSkill = 2840;
  BattleParticipant* a = record.attacker;
  BattleParticipant* receiver = record.GetReceiver();
  const int32_t remembered = record.damage;
  record.damage = 0;
  const float power = AttackPower(record, noCritical);
  const uint8_t attribute = a->weapon.spec ? a->weapon.getAttribute() : 0;
  if (apply) {
    auto tenth = [](int32_t v) { return static_cast<int16_t>(v * 10 / 100); };
    auto enLoss = [&] {
      if (!IsSfs(receiver))
        receiver->enLoss = static_cast<int16_t>(receiver->enLoss + tenth(MaxEn(receiver)));
    };
    auto mpLoss = [&] {
      if (IsRegularPilotUnit(*receiver))
        receiver->mpLoss = static_cast<int16_t>(receiver->mpLoss + tenth(PilotMpMax(receiver)));
    };
    auto status = [&](int bit, bool notSfs) {
      if (!notSfs || !IsSfs(receiver)) receiver->statusInflicted |= static_cast<uint8_t>(1u << bit);
    };
    switch (attribute) {
      case 10:
        enLoss();
        break;
      case 11:
        mpLoss();
        break;
      case 12:
        status(1, true);
        break;
      case 13:
        status(2, false);
        break;
      case 14:
        status(3, true);
        break;
      case 15:
        status(4, false);
        break;
      case 16:
        status(5, false);
        break;
      case 17:
        status(7, false);
        break;
      case 27:
        status(6, true);
        break;
      case 24: {
        const Machine* own = a->GetMachine();
        a->damageTaken += own != nullptr ? own->getCurrentHp() : a->hp;
        break;
      }
      case 25:
        enLoss();
        mpLoss();
        break;
      case 26:
        receiver->mpLoss = static_cast<int16_t>(receiver->mpLoss - tenth(PilotMpMax(receiver)));
        break;
      case 35:
        receiver->hpRecovery = MaxHp(receiver);
        receiver->resultFlags |= 0x01;
        break;
      default:
        break;
    }
  }
  float damage = ReceiverDefences(record, power);
  if (apply && a->weapon.isMapWeapon() && damage <= 0.0f && power > 0.0f) {
    receiver->resultFlags |= 0x02;
    record.defender->enLoss = 0;
    record.defender->mpLoss = 0;
  }
  Database::SkillSpec mercy;
  if (damage > 0.0f) {
    damage = AttackerModifiers(record, damage, &mercy);
    if (receiver->action == kGuard) {
      record.flags |= AttackFlag::kGuarded;
      float factor = 0.8f;
      if (const Machine* m = receiver->GetMachine(); m != nullptr) {
        const OptionPart* part = m->findOptionPart(kGuardPart);
        if (part != nullptr && part->isActive())
          factor = Database::PercentFactor(part->getValue(), 1.0f);
      }
      const SkillRef skill = PilotSkill(receiver, kGuardSkill);
      const float bonus = skill.isEmpty() ? 0.0f : Database::PercentFactor(skill.getValue(), 1.0f);
      damage = damage * factor * (1.0f + bonus);
    }
    if (attribute == 31 && (record.flags & (AttackFlag::kCritical | AttackFlag::kCriticalMax))) {
      damage *= 1.2f;
      record.flags |= AttackFlag::kSpecial;
    }
    if (attribute == 32) {
      damage += 500.0f;
      record.flags |= AttackFlag::kSpecial;
    }
    if (mercy) {
      const int64_t m = Database::FlatAmount(mercy.GetDescription().GetValue());
      const int64_t left =
          static_cast<int64_t>(receiver->hp) - receiver->damageTaken + (apply ? 0 : remembered);
      if (static_cast<float>(m) > static_cast<float>(left) - damage) {
        damage = static_cast<float>(left - m);
        record.effectsA.push_back(mercy);
      }
    }
  }
  int64_t result = static_cast<int64_t>(std::clamp(damage, -1.0e12f, 1.0e12f));
  if (result < 1) result = 0;
  record.damage = static_cast<int32_t>(std::min<int64_t>(result, kDamageMax));
  if (!apply) return;
  receiver->damageTaken += record.damage;
  if (!a->weapon.isKind12()) return;
  if (IsFirstOfSide(a) && a->GetUnit() != nullptr && a->GetUnit()->HasExtraAbility(kSealSkill)) {
    Database::SealAbilities(a, receiver, true, true);
    if (HasUnitAbility(receiver, kGaugeAbility)) receiver->gaugeDamage += record.damage;
    Database::SealAbilities(a, receiver, false, true);
  }
  for (const OptionPart& part : record.partsUsed) {
    if (part.getAbilityId() == kGaugeAbility) {
      receiver->gaugeDamage += record.damage;
      break;
    }
  }
}

}  // namespace Combat
