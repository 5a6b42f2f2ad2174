// Combat resolution: building the participants from the map's battle
// stack, the two passes of an exchange with their random draws, and the
// read operations.

#include "common/source/module/database/combatresolver.h"

#include <algorithm>
#include <climits>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/combatinternal.h"
#include "common/source/module/database/unitskills.h"
#include "common/source/system/random/sharedrandom.h"

namespace Combat {

using namespace detail;

namespace {

constexpr uint16_t kFieldAbility = 120;
constexpr uint8_t kSelfDestructAttribute = 24;
constexpr uint16_t kStateLinkedPart = 180;
constexpr uint8_t kFlatEnKind = 11;
constexpr float kRollLow = 1.0f;
constexpr float kRollHigh = 100.0f;

// The force of a unit is its army; units of one phase act together.
uint8_t ForceOf(const GameState::MapUnit* unit) {
  const Military::Member* m = unit != nullptr ? unit->GetMember() : nullptr;
  return m != nullptr ? Army::indexOf(m->getArmy()) : Army::kNone;
}

bool SamePhase(const GameState::MapUnit* a, const GameState::MapUnit* b) {
  const Army* x = Army::get(ForceOf(a));
  const Army* y = Army::get(ForceOf(b));
  return x != nullptr && y != nullptr && x->isSamePhase(y);
}

const Machine* MachineOf(const GameState::MapUnit* unit) {
  const Member* m = unit != nullptr ? unit->GetMember() : nullptr;
  return m != nullptr ? m->getMachine() : nullptr;
}

// The distance between two units, or INT_MAX when they are not on a map.
int32_t Distance(const GameState::MapUnit* a, const GameState::MapUnit* b) {
  const GameState::Map* map = a != nullptr ? a->GetMap() : nullptr;
  if (map == nullptr || b == nullptr) return INT_MAX;
  return map->GetDistance(*a, *b);
}

bool Reaches(const GameState::MapUnit* source, const GameState::MapUnit* target, int32_t range) {
  const int32_t d = Distance(source, target);
  return d >= 0 && d <= range;
}

// One averaged roll: two reals in [1, 100), first r1 then r2.
int32_t HitRoll() {
  MersenneTwister& engine = GetSharedRandom();
  const float r1 = MersenneTwister::NextFloat(engine, kRollLow, kRollHigh);
  const float r2 = MersenneTwister::NextFloat(engine, kRollLow, kRollHigh);
  return static_cast<int32_t>((r1 + r2) * 0.5f);
}

BattleParticipant MakeParticipant(const BattleStackEntry& entry) {
  BattleParticipant p;
  p.member = entry.unit->GetMember();
  p.weapon = entry.weapon;
  p.action = entry.action;
  p.statusInflicted = (entry.flags & BattleStackEntry::kPowerFlag) ? 1 : 0;
  const Machine* machine = p.member->getMachine();
  p.hp = machine != nullptr ? machine->getCurrentHp() : entry.unit->GetHp();
  const Character* pilot = p.member->getPilot();
  p.tensionLevel = static_cast<uint8_t>(pilot != nullptr ? pilot->getTensionLevel() : 0);
  return p;
}

// The field, accuracy and evasion bonuses the units around give.
void TakeSurroundings(BattleParticipant& p) {
  const GameState::MapUnit* unit = p.GetUnit();
  const GameState::Map* map = unit != nullptr ? unit->GetMap() : nullptr;
  const Machine* own = p.GetMachine();
  if (unit != nullptr && (unit->GetStateWord() & GameState::UnitState::kFieldGenerator) &&
      own != nullptr) {
    p.fieldPart = own->findAbility(kFieldAbility);
  }
  if (map == nullptr) return;
  std::vector<GameState::MapUnit*> units;
  map->CollectUnits(&units);
  if (!p.fieldPart.spec && !(unit->GetStateWord() & GameState::UnitState::kFieldGenerator)) {
    for (const GameState::MapUnit* u : units) {
      if (u == nullptr || u == unit || !SamePhase(u, unit) ||
          !(u->GetStateWord() & GameState::UnitState::kFieldGenerator))
        continue;
      const Machine* m = MachineOf(u);
      const Military::OptionPart entry =
          m != nullptr ? m->findAbility(kFieldAbility) : Military::OptionPart();
      if (entry.spec && Reaches(u, unit, entry.getEffectRange())) {
        p.fieldPart = entry;
        break;
      }
    }
  }
  int32_t lowest = 0;
  int32_t highest = 0;
  int32_t evasion = 0;
  const uint8_t force = ForceOf(unit);
  for (const GameState::MapUnit* u : units) {
    if (u == nullptr || u == unit) continue;
    const Machine* m = MachineOf(u);
    const bool sameForce = ForceOf(u) == force;
    for (int slot = 0; m != nullptr && slot < Machine::kAbilitySlots; ++slot) {
      const Military::OptionPart entry = m->getAbility(slot);
      if (!entry.isActive()) continue;
      const bool reaches = Reaches(u, unit, entry.getEffectRange());
      if (!sameForce && entry.spec.isHostileField() && reaches)
        lowest = std::min<int32_t>(lowest, entry.getAccuracy());
      if (sameForce && entry.spec.isFriendlyField() && reaches)
        highest = std::max<int32_t>(highest, entry.getAccuracy());
    }
    if (!sameForce) continue;
    const Member* member = u->GetMember();
    const Character* pilot = member != nullptr ? member->getPilot() : nullptr;
    if (pilot == nullptr || !Reaches(u, unit, u->GetCommandRange())) continue;
    ForEachSkill(pilot, [&](const Military::SkillRef& ref) {
      if (Database::IsCommandAccuracyCode(ref.getEffectCode()))
        highest = std::max<int32_t>(highest, ref.getAccuracy());
      if (Database::IsCommandEvasionCode(ref.getEffectCode()))
        evasion = std::max<int32_t>(evasion, ref.getEvasion());
    });
  }
  p.hitBonus = static_cast<int16_t>(highest + lowest);
  p.evadeBonus = static_cast<int16_t>(evasion);
}

}  // namespace

const BattleStackEntry* BattleUnitStack::GetAttackerSideEntry(int i) const {
  return i >= 0 && i < static_cast<int>(attackers.size()) ? &attackers[i] : nullptr;
}

const BattleStackEntry* BattleUnitStack::GetTargetSideEntry(int i) const {
  return i >= 0 && i < static_cast<int>(targets.size()) ? &targets[i] : nullptr;
}

CombatResolver::CombatResolver(const BattleUnitStack& stack) {
  auto build = [](const std::vector<BattleStackEntry>& entries, int count,
                  const BattleStackEntry* (BattleUnitStack::*get)(int) const,
                  const BattleUnitStack& s, std::vector<BattleParticipant>* side) {
    for (int i = 0; i < count; ++i) {
      const BattleStackEntry* e = (s.*get)(i);
      if (e == nullptr || e->unit == nullptr || e->unit->GetMember() == nullptr) continue;
      side->push_back(MakeParticipant(*e));
    }
    (void)entries;
  };
  build(stack.attackers, static_cast<int>(stack.attackers.size()),
        &BattleUnitStack::GetAttackerSideEntry, stack, &sideA_);
  build(stack.targets, static_cast<int>(stack.targets.size()), &BattleUnitStack::GetTargetSideEntry,
        stack, &sideB_);
  for (BattleParticipant& p : sideA_) TakeSurroundings(p);
  for (BattleParticipant& p : sideB_) TakeSurroundings(p);
}

BattleParticipant* CombatResolver::GetParticipantAt(int i) {
  return i >= 0 && i < GetSideACount() ? &sideA_[i] : nullptr;
}

BattleParticipant* CombatResolver::GetDefender(int i) {
  return i >= 0 && i < GetSideBCount() ? &sideB_[i] : nullptr;
}

const CombatAttackRecord* CombatResolver::GetAttackRecord(int i) const {
  return i >= 0 && i < GetAttackRecordCount() ? &log_[i] : nullptr;
}

bool CombatResolver::IsOnSideA(const BattleParticipant* participant) const {
  return participant != nullptr && !sideA_.empty() && participant >= &sideA_.front() &&
         participant <= &sideA_.back();
}

bool CombatResolver::IsFirstOfSide(const BattleParticipant* p) const {
  return p != nullptr &&
         ((!sideA_.empty() && p == &sideA_.front()) || (!sideB_.empty() && p == &sideB_.front()));
}

std::vector<BattleParticipant>& CombatResolver::SideOf(const BattleParticipant* p) {
  return IsOnSideA(p) ? sideA_ : sideB_;
}

const std::vector<BattleParticipant>& CombatResolver::OpposingSideOf(
    const BattleParticipant* p) const {
  return IsOnSideA(p) ? sideB_ : sideA_;
}

int CombatResolver::CountDestroyedExceptAttribute24(int side) const {
  const std::vector<BattleParticipant>& list = side == 0 ? sideA_ : sideB_;
  int count = 0;
  for (const BattleParticipant& p : list) {
    if (p.IsDestroyed() && p.weapon.getAttribute() != kSelfDestructAttribute) ++count;
  }
  return count;
}

float CombatResolver::TargetCountFactor(int n) { return 1.0f - 0.1f * static_cast<float>(n); }

void CombatResolver::Seal(CombatAttackRecord& record) {
  const Database::SkillSpec a = Database::SealAbilities(record.attacker, record.defender, false,
                                                        IsFirstOfSide(record.attacker));
  if (a) record.effectsA.push_back(a);
  const Database::SkillSpec b = Database::SealAbilities(record.defender, record.attacker, false,
                                                        IsFirstOfSide(record.defender));
  if (b) record.effectsB.push_back(b);
}

void CombatResolver::Unseal(CombatAttackRecord& record) {
  Database::SealAbilities(record.attacker, record.defender, true, false);
  Database::SealAbilities(record.defender, record.attacker, true, false);
}

void CombatResolver::Resolve(int8_t selection, uint8_t flags) {
  static uint64_t lastSerial = 0;  // main thread only
  serial_ = ++lastSerial;
  for (CombatAttackRecord& record : log_) record.Reset();
  log_.clear();
  ResolveSide(sideA_, sideB_, selection, flags, false);
  ResolveSide(sideB_, sideA_, selection, flags, true);
  if (selection != kWithAftermath) return;
  RunAftermath(flags);
}

void CombatResolver::ResolveSide(std::vector<BattleParticipant>& from,
                                 std::vector<BattleParticipant>& to, int8_t selection,
                                 uint8_t flags, bool isCounter) {
  if (from.empty() || to.empty()) return;
  if (isCounter && from.front().IsDestroyed() && !(flags & ResolveFlag::kCounterEvenIfDestroyed))
    return;
  // The guard and the formation of the target side (attack pass only).
  BattleParticipant* guard = nullptr;
  bool formation = false;
  if (!isCounter) {
    for (size_t i = 1; i < to.size(); ++i) {
      if (to[i].action == kGuard) {
        guard = &to[i];
        formation = true;
        break;
      }
      if (to[i].action == kWeaponAttack) formation = static_cast<bool>(to[i].weapon.spec);
    }
  }
  // The supporters strike before the main attacker; an area action of the
  // first strikes alone.
  std::vector<BattleParticipant*> attackers;
  if (from.front().IsAreaAction()) {
    attackers.push_back(&from.front());
  } else {
    for (BattleParticipant& p : from) attackers.push_back(&p);
    if (from.front().action == kWeaponAttack && attackers.size() >= 2)
      std::rotate(attackers.begin(), attackers.begin() + 1, attackers.end());
  }
  std::vector<CombatAttackRecord> pass;
  for (BattleParticipant* attacker : attackers) {
    for (BattleParticipant& defender : to) {
      CombatAttackRecord record;
      record.attacker = attacker;
      record.defender = &defender;
      record.flags = isCounter ? AttackFlag::kCounter : 0;
      Seal(record);
      const bool weaponAttack = attacker->action == kWeaponAttack && attacker->weapon.spec;
      if (weaponAttack) {
        const int count = std::max(1, attacker->weapon.getCountByte());
        for (int i = 0; i < count; ++i) {
          ComputeHitRate(record);
          const int32_t roll = HitRoll();
          if (record.hitRate >= roll || (flags & ResolveFlag::kAlwaysHit)) {
            ++record.hits;
          } else {
            break;
          }
        }
      } else if (attacker->IsAreaAction()) {
        ComputeHitRate(record);
        const int32_t roll = HitRoll();
        if (record.hitRate >= roll || (flags & ResolveFlag::kAlwaysHit)) record.hits = 1;
      } else {
        Unseal(record);
        break;
      }
      if (record.hits == 0) record.flags |= AttackFlag::kMissed;
      if (record.hits > 0 && selection != kRatesOnly) {
        record.guard = guard;
        ComputeDamage(record, true, (flags & ResolveFlag::kNoCritical) != 0);
        BattleParticipant* receiver = record.GetReceiver();
        for (const Military::OptionPart& part : record.partsUsed) {
          if (part.getAbilityId() == kStateLinkedPart || part.spec.hasCondition(kFlatEnKind))
            continue;
          const int32_t spent = std::abs(Database::ScaleByPercent(
              part.spec.GetDescription().GetThreshold(), MaxEn(receiver), 0));
          receiver->barrierEnUse = static_cast<int16_t>(receiver->barrierEnUse + spent);
        }
      }
      pass.push_back(std::move(record));
      Unseal(pass.back());
      if (isCounter || formation) break;
    }
  }
  if (!attackers.empty() && attackers.front()->IsAreaAction()) {
    // Nearest-target order, starting from the last target.
    std::reverse(pass.begin(), pass.end());
    for (size_t p = 0; p + 1 < pass.size(); ++p) {
      const GameState::MapUnit* here = pass[p].defender->GetUnit();
      size_t best = p + 1;
      int32_t bestDistance = Distance(here, pass[best].defender->GetUnit());
      for (size_t q = p + 2; q < pass.size(); ++q) {
        const int32_t d = Distance(here, pass[q].defender->GetUnit());
        if (d < bestDistance) {
          best = q;
          bestDistance = d;
        }
      }
      std::rotate(pass.begin() + static_cast<std::ptrdiff_t>(p + 1),
                  pass.begin() + static_cast<std::ptrdiff_t>(best),
                  pass.begin() + static_cast<std::ptrdiff_t>(best + 1));
    }
  }
  for (CombatAttackRecord& record : pass) log_.push_back(std::move(record));
}

// Participant and record queries.

int32_t GetActionEnCost(const Military::MachineWeapon& weapon, uint8_t action, bool warship,
                        bool main) {
  constexpr int32_t kAreaActionCost = 30;
  if (weapon.spec) return weapon.getConsumeEn();
  if (action == kCrewAttack && warship) return kAreaActionCost;
  if (action == kSideAttack && main) return kAreaActionCost;
  return 0;
}

int32_t GetWeaponEnCost(const BattleParticipant& p, bool isFirstOfSide) {
  return GetActionEnCost(p.weapon, p.action, IsWarship(&p), isFirstOfSide);
}

bool IsNotSfs(const BattleParticipant& p) { return p.member != nullptr && !p.member->isSfs(); }

bool IsRegularPilotUnit(const BattleParticipant& p) {
  return IsNotSfs(p) && p.member->hasRegularPilot();
}

bool IsPlayerSide(const BattleParticipant& p) { return ArmyOf(&p) <= 1; }

Database::CellAttribute GetCellAttribute(const BattleParticipant& p) {
  const GameState::MapUnit* unit = p.GetUnit();
  return unit != nullptr ? unit->GetCellAttribute() : Database::CellAttribute();
}

const char* GetBackgroundName(const BattleParticipant& p) {
  const GameState::MapUnit* unit = p.GetUnit();
  const GameState::Map* map = unit != nullptr ? unit->GetMap() : nullptr;
  const char* name = map != nullptr ? map->GetBackgroundName(unit->GetTerrainLayer()) : nullptr;
  return name != nullptr ? name : kDefaultBackgroundName;
}

bool HasSmallFlag(const BattleParticipant& p) {
  constexpr uint8_t kSmallFlag = 0x04;
  const GameState::MapUnit* unit = p.GetUnit();
  return unit != nullptr && (unit->GetStateByte() & kSmallFlag);
}

std::vector<uint16_t> GetContributingAbilities(const CombatAttackRecord& record) {
  std::vector<uint16_t> codes;
  auto collect = [&codes](const int32_t* values, const BattleParticipant* p) {
    const Character* pilot = p != nullptr ? p->GetPilot() : nullptr;
    for (int i = 0; i < CombatAttackRecord::kContributions; ++i) {
      if (values[i] == 0) continue;
      const bool slot = i < Character::kAbilitySlots;
      codes.push_back(slot && pilot != nullptr ? pilot->abilities[i] : 0);
    }
  };
  collect(record.attackerContribution, record.attacker);
  collect(record.receiverContribution, record.GetReceiver());
  return codes;
}

std::vector<int32_t> GetContributions(const CombatAttackRecord& record) {
  std::vector<int32_t> values;
  for (int32_t v : record.attackerContribution) {
    if (v != 0) values.push_back(v);
  }
  for (int32_t v : record.receiverContribution) {
    if (v != 0) values.push_back(v);
  }
  return values;
}

const Military::OptionPart& FindPartUsed(const CombatAttackRecord& record, uint8_t kind,
                                         uint16_t abilityId) {
  const Military::OptionPart* found = Military::FindOptionPart(record.partsUsed, kind, abilityId);
  return found != record.partsUsed.data() + record.partsUsed.size() ? *found
                                                                    : Military::kNoOptionPart;
}

}  // namespace Combat
