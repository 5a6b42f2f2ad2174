// The steps after the exchange: the ability breakdown, form changes, MP
// changes from the outcome, the drain of attribute-20 weapons, recovery
// parts, rewards with the capture of units, and experience. Each step
// only writes fields of the participants, the records and the resolver.

#include <algorithm>
#include <cmath>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/combatinternal.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/unitskills.h"

namespace Combat {

using namespace detail;
using Military::OptionPart;
using Military::SkillRef;

namespace {

constexpr uint8_t kDrainAttribute = 20;
constexpr int kFormChangeKind = 6;
constexpr uint8_t kCaptured = 0x04;
constexpr uint8_t kMarked = 0x08;
constexpr int32_t kCapturePercent = 101;

// Switches the skills (innate skills, and with abilities also the ability
// slots) of a character on or off.
void SwitchSkills(Character* c, bool withAbilities, bool on) {
  if (c == nullptr) return;
  const int last =
      withAbilities ? Military::GetAbilitySlotCount() + kInnateSkills - 1 : kInnateSkills - 1;
  for (int bit = 0; bit <= last; ++bit) c->setSkillLock(bit, on);
}

// The best unit skill of a participant by a percentage field.
Database::SkillSpec BestBy(const BattleParticipant* p, size_t offset) {
  return Database::ChooseBestUnitSkill(p->GetUnit(), [offset](const Database::SkillSpec& s) {
    return static_cast<int32_t>(s.GetDescription().Int16At(offset));
  });
}

constexpr size_t kExperienceField = 54;
constexpr size_t kRewardField = 56;

}  // namespace

void CombatResolver::RunAftermath(uint8_t flags) {
  if (flags & ResolveFlag::kContributions) ComputeContributions();
  ApplyFormChanges(sideA_);
  ApplyFormChanges(sideB_);
  if (!sideA_.empty()) ApplyMpChange(sideA_.front());
  if (!sideB_.empty()) ApplyMpChange(sideB_.front());
  ApplyDrain();
  ApplyRecoveryParts();
  ApplyRewards();
  ApplyExperience();
}

void CombatResolver::ContributionsOf(CombatAttackRecord& record, bool attackerSide) {
  BattleParticipant* p = attackerSide ? record.attacker : record.GetReceiver();
  Character* pilot = p != nullptr ? p->GetPilot() : nullptr;
  if (pilot == nullptr) return;
  int32_t* entries = attackerSide ? record.attackerContribution : record.receiverContribution;
  const bool blocked = (record.flags & AttackFlag::kBlocked) != 0;
  for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) {
    if (pilot->getEquippedAbility(i).isEmpty()) break;
    CombatAttackRecord copy = record;
    pilot->setAbilityLock(i, false);
    ComputeDamage(copy, false, false);
    pilot->setAbilityLock(i, true);
    int32_t entry = 0;
    if (!attackerSide && blocked) {
      entry = std::min(record.rawDamage - copy.damage, 0);
    } else {
      int32_t d = record.damage - copy.damage;
      if (attackerSide && (record.flags & AttackFlag::kReduced) && copy.damage == 0)
        d = record.rawDamage - copy.rawDamage;
      entry = (!attackerSide && d > 0) || (attackerSide && d < 0) ? 0 : d;
    }
    entries[i] = entry;
  }
  // Entry 6: every skill of the pilot (and the crew of a warship; for an
  // area action also the other pilots of side A) switched off at once.
  CombatAttackRecord copy = record;
  std::vector<Character*> switched;
  switched.push_back(pilot);
  SwitchSkills(pilot, false, false);
  if (p->member != nullptr && p->member->isWarship()) {
    for (int slot = 1; slot < Military::kCrewSlots; ++slot) {
      if (Character* crew = p->member->getCharacter(slot); crew != nullptr) {
        SwitchSkills(crew, true, false);
        switched.push_back(crew);
      }
    }
  }
  if (record.attacker->IsAreaAction()) {
    for (BattleParticipant& other : sideA_) {
      Character* c = other.GetPilot();
      if (&other == p || c == nullptr) continue;
      SwitchSkills(c, false, false);
      switched.push_back(c);
    }
  }
  ComputeDamage(copy, false, false);
  for (size_t i = 0; i < switched.size(); ++i) SwitchSkills(switched[i], i > 0, true);
  entries[CombatAttackRecord::kContributions - 1] = record.damage - copy.damage;
}

void CombatResolver::ComputeContributions() {
  for (CombatAttackRecord& record : log_) {
    if (record.flags & AttackFlag::kMissed) continue;
    Seal(record);
    ContributionsOf(record, true);
    ContributionsOf(record, false);
    Database::SealAbilities(nullptr, record.defender, true, false);
    Database::SealAbilities(nullptr, record.attacker, true, false);
  }
}

void CombatResolver::ApplyFormChanges(std::vector<BattleParticipant>& side) {
  for (BattleParticipant& p : side) {
    const GameState::MapUnit* unit = p.GetUnit();
    if (p.IsDestroyed() && unit != nullptr && unit->CanChangeForm())
      p.formChangeTarget = unit->GetFormChangeTarget(kFormChangeKind);
  }
}

void CombatResolver::ApplyMpChange(BattleParticipant& p) {
  static constexpr uint16_t kTensionSkills[] = {4130, 4230, 4270, 4340};
  static constexpr uint16_t kFlatTensionSkills[] = {4270, 4340};
  constexpr uint16_t kNoMpGain = 2260;
  constexpr uint16_t kMarkSkills[] = {3690, 4380};
  constexpr uint16_t kOpponentMpSkill = 3880;
  const Character* pilot = p.GetPilot();
  if (pilot == nullptr || !pilot->isRegularCharacter()) return;
  bool attacked = false;
  bool area = false;
  bool hit = false;
  bool destroyedTarget = false;
  const CombatAttackRecord* lastGuarded = nullptr;
  bool wasAttacked = false;
  bool damaged = false;
  bool evadeHit = false;
  bool evaded = false;
  BattleParticipant* opponent = nullptr;
  for (const CombatAttackRecord& r : log_) {
    if (r.attacker->weapon.isMapWeapon()) continue;
    if (r.attacker == &p) {
      attacked = true;
      area = area || p.IsAreaAction();
      hit = hit || r.hits > 0;
      destroyedTarget = destroyedTarget || r.defender->IsDestroyed();
      if (r.guard != nullptr) lastGuarded = &r;
      if (opponent == nullptr && !p.IsAreaAction() && IsFirstOfSide(r.defender))
        opponent = r.defender;
    }
    if (r.defender == &p) {
      if (p.action == kEvade) {
        if (r.damage > 0 && r.guard == nullptr) evadeHit = true;
        if (r.damage <= 0) evaded = true;
      } else if (p.action != kGuard && r.guard == nullptr) {
        wasAttacked = true;
        damaged = damaged || r.damage > 0;
      }
      if (opponent == nullptr && !r.attacker->IsAreaAction() && IsFirstOfSide(r.attacker))
        opponent = r.attacker;
    }
  }
  const bool destroyedGuard =
      !destroyedTarget && lastGuarded != nullptr && lastGuarded->guard->IsDestroyed();
  const int32_t tensionMax = pilot->getTensionMax();
  int32_t b = 0;
  for (uint16_t code : kTensionSkills) {
    const SkillRef ref = pilot->findSkill(code);
    if (!ref.isEmpty())
      b += Database::ScaleByPercent16(ref.getDescription().GetTensionGain(), tensionMax, 0);
  }
  int32_t s = 0;
  for (uint16_t code : kFlatTensionSkills) {
    const SkillRef ref = pilot->findSkill(code);
    if (!ref.isEmpty()) s += Database::ScaleByPercent16(ref.getValue(), tensionMax, 0);
  }
  int32_t gain = p.mpGain;
  auto drop = [&](int32_t amount) {
    constexpr int kTopLevel = 5;
    if (p.tensionLevel == kTopLevel) {
      gain = -(tensionMax / 2);
    } else {
      gain -= amount;
    }
    gain += s;
  };
  if (attacked) {
    p.mpUse = static_cast<int16_t>(p.mpUse - p.weapon.getConsumeMp());
    if (destroyedTarget) {
      gain += (area ? 15 : 30) + b;
    } else if (destroyedGuard) {
      gain += 20 + b;
    }
    if (hit) {
      gain += (area ? 5 : 10) + b;
    } else {
      drop(5);
    }
    if (wasAttacked) {
      if (damaged) {
        drop(5);
      } else {
        gain += 2;
      }
    }
  } else {
    if (evadeHit) drop(10);
    if (evaded) gain += 10;
  }
  if (pilot->hasEffect(kNoMpGain)) {
    gain = 0;
  } else {
    const int32_t before = gain;
    auto percent = [&](const SkillRef& ref) {
      if (ref.isEmpty()) return;
      const uint16_t code = ref.getEffectCode();
      if (code == 2250 || code == 2270) gain += Database::ScaleByPercent(ref.getValue(), before, 1);
    };
    for (int i = 0; i < kInnateSkills; ++i) percent(pilot->getInnateSkill(i));
    for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) percent(pilot->getEquippedAbility(i));
  }
  p.mpGain = static_cast<int16_t>(std::clamp(gain, -32768, 32767));
  const GameState::MapUnit* unit = p.GetUnit();
  const bool sealed = unit != nullptr && (unit->GetStateWord() & GameState::UnitState::kSealed);
  if (opponent != nullptr && opponent->GetPilot() != nullptr &&
      opponent->GetPilot()->isRegularCharacter() && !sealed) {
    if (std::any_of(std::begin(kMarkSkills), std::end(kMarkSkills),
                    [pilot](uint16_t code) { return pilot->hasEffect(code); }))
      opponent->resultFlags |= kMarked;
    const SkillRef change = pilot->findSkill(kOpponentMpSkill);
    if (!change.isEmpty())
      opponent->mpChangeByOpponent = static_cast<int16_t>(opponent->mpChangeByOpponent +
                                                          Database::FlatAmount(change.getValue()));
  }
}

void CombatResolver::ApplyDrain() {
  if (log_.empty()) return;
  BattleParticipant* drainer = log_.front().attacker;
  if (!drainer->weapon.spec || drainer->weapon.getAttribute() != kDrainAttribute) return;
  int64_t sum = 0;
  int count = 0;
  for (const CombatAttackRecord& r : log_) {
    const int32_t taken = r.GetReceiver()->damageTaken;
    if (taken > 0) {
      sum += taken;
      ++count;
    }
  }
  const float drained = static_cast<float>(sum) / static_cast<float>(log_.size()) * 0.003f *
                        static_cast<float>(count);
  drainer->enRecovery = static_cast<int16_t>(drainer->enRecovery + static_cast<int32_t>(drained));
}

void CombatResolver::ApplyRecoveryParts() {
  constexpr uint16_t kHpRecoveryPart = 170;
  constexpr uint16_t kEnRecoveryParts[] = {380, 950};
  for (const CombatAttackRecord& r : log_) {
    BattleParticipant* d = r.defender;
    for (const OptionPart& part : r.partsUsed) {
      const uint16_t id = part.getAbilityId();
      if (id == kHpRecoveryPart) {
        d->hpRecovery +=
            Database::ScaleByPercent(part.spec.GetDescription().GetHpRecovery(), MaxHp(d), 1);
      } else if ((id == kEnRecoveryParts[0] || id == kEnRecoveryParts[1]) &&
                 !(r.flags & AttackFlag::kReduced)) {
        d->enRecovery = static_cast<int16_t>(
            d->enRecovery + Database::ScaleByPercent16(part.getValue(), MaxEn(d), 1));
      }
    }
  }
}

void CombatResolver::ApplyRewards() {
  constexpr uint16_t kRewardSkill = 3760;
  if (log_.empty()) return;
  const bool mapWeapon = log_.front().attacker->weapon.isMapWeapon();
  if (mapWeapon) getGaugePercent_ = 100;
  size_t firstPlayer = log_.size();
  for (size_t i = 0; i < log_.size(); ++i) {
    if (IsPlayerSide(*log_[i].attacker)) {
      firstPlayer = i;
      break;
    }
  }
  if (firstPlayer == log_.size()) return;
  std::vector<BattleParticipant>& losing = firstPlayer == 0 ? sideB_ : sideA_;
  std::vector<BattleParticipant>& winning = firstPlayer == 0 ? sideA_ : sideB_;
  for (BattleParticipant& q : losing) {
    if (!q.IsDestroyed()) continue;
    int32_t c = 0;
    int32_t g = 0;
    if (!mapWeapon) {
      for (const CombatAttackRecord& r : log_) {
        if (r.defender != &q) continue;
        if (r.flags & (AttackFlag::kCritical | AttackFlag::kCriticalMax)) ++c;
        if (r.flags & AttackFlag::kCriticalMax) g = 2;
        if ((r.flags & AttackFlag::kCritical) && g == 0) g = 1;
      }
      if (getGaugePercent_ < 100) {
        getGaugePercent_ =
            Database::CalcTable::ComputeOverkillPercent(q.GetMachine(), q.damageTaken);
        if (getGaugePercent_ >= kCapturePercent) {
          q.resultFlags |= kCaptured;
        } else {
          q.resultFlags &= static_cast<uint8_t>(~kCaptured);
        }
      }
    }
    rewards_.add(Database::CalcTable::ComputeDefeatReward(q.GetUnit(), g, c, getGaugePercent_));
  }
  auto raise = [this](int32_t percent) {
    for (int i : {0, 2, 3})
      rewards_.values[i] += Database::ScaleByPercent(percent, rewards_.values[i], 1);
  };
  if (!winning.empty()) {
    const SkillRef skill = PilotSkill(&winning.front(), kRewardSkill);
    if (!skill.isEmpty()) raise(skill.getDescription().GetRewardPercent());
  }
  if (sideA_.empty() || sideB_.empty()) return;
  Database::SkillSpec chosen;
  for (CombatAttackRecord& r : log_) {
    if (!r.defender->IsDestroyed() || !IsPlayerSide(*r.attacker) || !IsFirstOfSide(r.attacker))
      continue;
    if (!chosen) {
      chosen = BestBy(r.attacker, kRewardField);
      if (!chosen) return;
      raise(chosen.GetDescription().GetRewardPercent());
    }
    r.effectsA.push_back(chosen);
  }
}

void CombatResolver::ApplyExperience() {
  constexpr uint16_t kExperiencePart = 1150;
  constexpr uint16_t kExperienceSkill = 3760;
  if (sideA_.empty() || sideB_.empty()) return;
  const bool area = sideA_.front().IsAreaAction();
  const int sizeA = static_cast<int>(sideA_.size());
  int64_t share = 0;
  for (const CombatAttackRecord& r : log_) {
    BattleParticipant* receiver = r.GetReceiver();
    if (!receiver->IsDestroyed()) continue;
    BattleParticipant* a = r.attacker;
    if (!area || !IsOnSideA(a)) {
      const int n = static_cast<int>(SideOf(a).size());
      a->experience +=
          static_cast<int32_t>(Database::CalcTable::ComputeBattleExperience(a, receiver, n));
    } else if (!a->IsDestroyed() || a->formChangeTarget != nullptr) {
      a->experience += static_cast<int32_t>(
          Database::CalcTable::ComputeBattleExperienceBonus(a, receiver, sizeA));
      for (BattleParticipant& other : sideA_) {
        if (&other == a) continue;
        share = static_cast<int64_t>(
            static_cast<float>(share) +
            Database::CalcTable::ComputeBattleExperience(&other, receiver, sizeA));
      }
    }
  }
  if (area) {
    for (size_t i = 1; i < sideA_.size(); ++i)
      sideA_[i].experience +=
          static_cast<int32_t>(static_cast<float>(share) * 0.5f / static_cast<float>(sizeA));
  }
  for (BattleParticipant* first : {&sideA_.front(), &sideB_.front()}) {
    if (const Machine* m = first->GetMachine(); m != nullptr) {
      if (const OptionPart* part = m->findOptionPart(kExperiencePart);
          part != nullptr && part->isActive())
        first->experience += Database::ScaleByPercent(
            part->spec.GetDescription().GetExperiencePercent(), first->experience, 1);
    }
    const SkillRef skill = PilotSkill(first, kExperienceSkill);
    if (!skill.isEmpty())
      first->experience += Database::ScaleByPercent(skill.getDescription().GetExperiencePercent(),
                                                    first->experience, 1);
  }
  Database::SkillSpec chosen;
  for (CombatAttackRecord& r : log_) {
    if (!r.defender->IsDestroyed() || ArmyOf(r.attacker) != 0 || !IsFirstOfSide(r.attacker))
      continue;
    if (!chosen) {
      chosen = BestBy(r.attacker, kExperienceField);
      if (!chosen) return;
      r.attacker->experience += Database::ScaleByPercent(
          chosen.GetDescription().GetExperiencePercent(), r.attacker->experience, 0);
    }
    r.effectsA.push_back(chosen);
  }
}

}  // namespace Combat
