#include "common/source/module/tmap/flow/turnstartrecovery.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {
namespace {

using namespace TurnStart;

constexpr uint32_t kStateOutOfPlay = 1u << 1;
// Army indices with rules of their own.
constexpr uint8_t kArmyPlayer = 0;
constexpr uint8_t kArmyGuest = 1;
constexpr uint8_t kArmyFriend = 2;
constexpr uint8_t kArmyEnemy1 = 3;
constexpr uint8_t kArmyEnemy2 = 4;
// Crew slot of a warship whose Maintenance repairs the units aboard.
constexpr int kRepairCrewSlot = 4;
constexpr int32_t kAboardRepairBase = 1000;
constexpr int32_t kAboardRepairPerMaintenance = 50;
// The character stats in their stored order.
enum Stat : int {
  kShot = 0,
  kMartial = 1,
  kDefense = 2,
  kResponse = 3,
  kAwake = 4,
  kAssistance = 6,
  kCommunication = 7,
  kSteering = 8,
  kMaintenance = 9,
  kCharm = 10,
};
constexpr int kTopTensionLevel = 5;

constexpr std::array<uint16_t, 9> kHpSupportSkills = {2310, 2410, 2300, 2290, 2400,
                                                      3750, 4060, 2390, 4120};
constexpr std::array<uint16_t, 8> kEnSupportSkills = {2360, 2410, 2350, 2340,
                                                      2400, 3750, 2390, 4120};
constexpr std::array<uint16_t, 3> kMpSupportSkills = {3460, 3470, 4070};
constexpr std::array<uint16_t, 2> kMpPressureSkills = {3230, 3960};

// The description fields a turn start reads: the HP recovery and the EN
// value of an ability (both ability values, abilityvalue.h).
constexpr Database::DescriptionField kHpValue = Database::DescriptionField::Int16(50);
constexpr Database::DescriptionField kEnValue = Database::DescriptionField::Int16(52);

bool IsOutOfPlay(const Unit& unit) { return (unit.state & kStateOutOfPlay) != 0; }

int32_t TensionMax(const Unit& unit) {
  const Military::Character* pilot = unit.GetCharacter(0);
  return pilot != nullptr ? pilot->getTensionMax() : 0;
}

template <size_t N>
bool PilotHasAny(const Unit& unit, const std::array<uint16_t, N>& skills) {
  for (const uint16_t id : skills) {
    if (unit.FindPilotSkill(id)) return true;
  }
  return false;
}

bool HasTriggerCondition(const Military::OptionPart& part) {
  return part.isActiveKind(1) || part.isActiveKind(2) || part.isActiveKind(3);
}

// Whether the supporter's command area reaches the unit.
bool CommandReaches(const Unit& supporter, const Unit& unit) {
  const int32_t range = supporter.GetCommandRange();
  if (range <= 0) return false;
  const auto bound = static_cast<uint8_t>(std::min<int32_t>(range, 255));
  return IsUnitWithinRange(&supporter, &unit, 0, bound);
}

// The sum of the stats a skill 4120 supporter lends: Assistance,
// Communication, Maintenance, Steering and Charm of its pilot.
int32_t SupportStatSum(const Unit& supporter) {
  const Military::Character* pilot = supporter.GetCharacter(0);
  if (pilot == nullptr) return 0;
  return pilot->getStat(kAssistance) + pilot->getStat(kCommunication) +
         pilot->getStat(kMaintenance) + pilot->getStat(kSteering) + pilot->getStat(kCharm);
}

// A gain of a source, listed with its sign for the display.
void AddSource(TurnStartEffects* e, int32_t amount, uint16_t id) {
  std::vector<uint16_t>& list = amount > 0 ? e->gainSources : e->lossSources;
  if (amount != 0 && std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

std::vector<Unit*> CollectTurnStartUnits(Stage& stage) {
  std::vector<Unit*> taking;
  for (const auto& owned : stage.GetUnits()) {
    Unit* unit = owned.get();
    if (unit == nullptr) continue;
    bool takes = unit->hp != 0 && unit->map != nullptr && unit->map->IsEnabled() &&
                 unit->placement == Unit::kPlaced;
    if (takes && unit->IsAboard()) {
      const Unit* warship = unit->GetGroupWarship();
      takes = warship != nullptr && warship->placement == Unit::kPlaced && !warship->IsAboard();
    }
    if (takes) {
      taking.push_back(unit);
    } else {
      unit->extraAbilities.fill(0);
    }
  }
  // By map: the current map first, then the others by index.
  const Map* current = stage.GetCurrentMap();
  auto mapRank = [&](const Unit* u) { return u->map == current ? -1 : stage.GetMapIndex(u->map); };
  std::stable_sort(taking.begin(), taking.end(),
                   [&](const Unit* a, const Unit* b) { return mapRank(a) < mapRank(b); });
  const CellPos start = current != nullptr ? current->GetCursorCell() : CellPos{-1, -1};
  std::vector<Unit*> ordered;
  ordered.reserve(taking.size());
  for (size_t from = 0; from < taking.size();) {
    size_t to = from;
    while (to < taking.size() && taking[to]->map == taking[from]->map) ++to;
    std::vector<Unit*> left(taking.begin() + static_cast<std::ptrdiff_t>(from),
                            taking.begin() + static_cast<std::ptrdiff_t>(to));
    CellPos at = start;
    while (!left.empty()) {
      size_t best = 0;
      int32_t bestDistance = std::numeric_limits<int32_t>::max();
      for (size_t i = 0; i < left.size(); ++i) {
        const int32_t d = CellDistance(at, left[i]->cell);
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      at = left[best]->cell;
      ordered.push_back(left[best]);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
    }
    from = to;
  }
  return ordered;
}

TurnStartSupport BuildSupportLists(const std::vector<Unit*>& units) {
  TurnStartSupport lists;
  for (Unit* unit : units) {
    const bool inPlay = !IsOutOfPlay(*unit);
    if (unit->FindPartByAbility(kPartHpSupport) != nullptr ||
        (inPlay && PilotHasAny(*unit, kHpSupportSkills))) {
      lists.hp.push_back(unit);
    }
    if (!inPlay) continue;
    if (unit->FindUnitAbility(kAbilityEnSupport).isActive() ||
        PilotHasAny(*unit, kEnSupportSkills)) {
      lists.en.push_back(unit);
    }
    if (PilotHasAny(*unit, kMpSupportSkills)) lists.mp.push_back(unit);
    if (PilotHasAny(*unit, kMpPressureSkills)) lists.mpPressure.push_back(unit);
  }
  return lists;
}

void ApplyBaseRecovery(Unit& unit) {
  if (IsOutOfPlay(unit)) return;
  const int32_t tensionMax = TensionMax(unit);
  const uint8_t army = GetUnitArmyIndex(unit);
  const Database::CalcTable::ArmyRow rates = Database::CalcTable::GetArmyRow(&unit);
  int32_t hpRate = rates.values[0];
  int32_t enRate = rates.values[1];
  const int32_t mpRate = rates.values[2];
  const Unit* warship = unit.GetGroupWarship();
  if (unit.IsWarship() || warship == nullptr) {
    // The PLAYER's raid groups get their adjacency recovery with the
    // turn-start effects instead.
    if (unit.IsRaidGroupMember() && (army == kArmyGuest || army == kArmyFriend)) {
      const Database::RecoveryRow row = Database::GetRecoveryRow(CountAdjacentGroupUnits(unit));
      hpRate += row.values[0];
      enRate += row.values[1];
    }
    unit.SetHp(unit.hp + Database::ScaleByPercent(hpRate, unit.GetMaxHp(), 1));
    unit.SetEn(unit.en + Database::ScaleByPercent(enRate, unit.GetMaxEn(), 1));
    const int32_t half = tensionMax / 2;
    if (tensionMax > 0 && unit.mp * 100 / tensionMax < 50) {
      const int32_t gain = Database::ScaleByPercent16(mpRate, tensionMax, 1);
      unit.SetMp(std::clamp(unit.mp + gain, 0, half));
    }
    return;
  }
  if (unit.IsAboard()) {
    if (army == kArmyEnemy1 || army == kArmyEnemy2) {
      unit.SetHp(unit.GetMaxHp());
    } else {
      const Military::Character* mechanic = warship->GetCharacter(kRepairCrewSlot);
      const int32_t maintenance = mechanic != nullptr ? mechanic->getStat(kMaintenance) : 0;
      unit.SetHp(unit.hp + kAboardRepairBase + kAboardRepairPerMaintenance * maintenance);
    }
    unit.SetEn(unit.GetMaxEn());
    if (tensionMax > 0 && unit.mp < tensionMax / 2) unit.SetMp(tensionMax / 2);
    return;
  }
  if (!unit.IsGroupMaster()) return;
  unit.SetHp(unit.hp + Database::ScaleByPercent(hpRate, unit.GetMaxHp(), 1));
  unit.SetEn(unit.en + Database::ScaleByPercent(enRate, unit.GetMaxEn(), 1));
  if (tensionMax > 0) unit.SetMp(unit.mp + Database::ScaleByPercent16(mpRate, tensionMax, 1));
}

TurnStartEffects ApplyTurnStartEffects(Unit& unit, const TurnStartSupport& support, int32_t turn) {
  TurnStartEffects e;
  const bool turnStart = turn > 0;
  // Out of play, the unit's own abilities and its crew's skills are off.
  const bool ownAbilities = !IsOutOfPlay(unit);
  const int32_t maxHp = unit.GetMaxHp();
  const int32_t maxEn = unit.GetMaxEn();
  const int32_t tensionMax = TensionMax(unit);
  int32_t hp = 0;
  int32_t en = 0;
  int32_t mp = 0;
  auto addPercent = [&](int32_t hpValue, int32_t enValue, uint16_t id) {
    const int32_t h = Database::ScaleByPercent(hpValue, maxHp, 1);
    const int32_t n = Database::ScaleByPercent(enValue, maxEn, 1);
    hp += h;
    en += n;
    AddSource(&e, h, id);
    AddSource(&e, n, id);
  };

  // Adjacent units of the PLAYER's raid groups.
  if (turnStart && GetUnitArmyIndex(unit) == kArmyPlayer && unit.IsRaidGroupMember() &&
      !IsUnitCarrierPlatform(unit)) {
    const Database::RecoveryRow row = Database::GetRecoveryRow(CountAdjacentGroupUnits(unit));
    const int32_t h = Database::ScaleByPercent(row.values[0], maxHp, 1);
    const int32_t n = Database::ScaleByPercent(row.values[1], maxEn, 1);
    hp += h;
    en += n;
    e.raidAdjacency = h != 0 || n != 0;
  }

  // The unit's own ability slots.
  if (ownAbilities) {
    for (int slot = 0; slot < 6; ++slot) {
      const Military::OptionPart entry = unit.GetUnitAbilitySlot(slot);
      const uint16_t id = entry.getAbilityId();
      if (!entry.isActive() || id == kAbilityEnSupport) continue;
      if (!HasTriggerCondition(entry) && id != kAbilityAlwaysRecovers) continue;
      addPercent(entry.get(kHpValue), entry.get(kEnValue), id);
    }
  }

  // Supporting units of the same force.
  auto supports = [&unit](const Unit* s) { return s != &unit && unit.IsSameForce(s); };
  auto supportFrom = [&](const std::vector<Unit*>& list, bool hpSide) {
    const Database::DescriptionField field = hpSide ? kHpValue : kEnValue;
    const int32_t base = hpSide ? maxHp : maxEn;
    // The first supporter whose part (HP) or ability (EN) reaches the unit.
    for (const Unit* s : list) {
      if (!supports(s)) continue;
      Military::OptionPart entry;
      if (hpSide) {
        const Military::OptionPart* part = s->FindPartByAbility(kPartHpSupport);
        if (part == nullptr) continue;
        entry = *part;
      } else {
        entry = s->FindUnitAbility(kAbilityEnSupport);
        if (!entry.isActive()) continue;
      }
      if (!IsUnitWithinRange(s, &unit, 0, entry.getEffectRange())) continue;
      const int32_t amount = Database::ScaleByPercent(entry.get(field), base, 1);
      (hpSide ? hp : en) += amount;
      AddSource(&e, amount, entry.getAbilityId());
      break;
    }
    // The largest support skill among the commanders that reach the unit.
    int32_t best = 0;
    uint16_t bestId = 0;
    const Unit* bestUnit = nullptr;
    for (const Unit* s : list) {
      if (!supports(s) || IsOutOfPlay(*s) || !CommandReaches(*s, unit)) continue;
      for (const uint16_t id :
           hpSide ? std::vector<uint16_t>(kHpSupportSkills.begin(), kHpSupportSkills.end())
                  : std::vector<uint16_t>(kEnSupportSkills.begin(), kEnSupportSkills.end())) {
        const Military::SkillRef skill = s->FindPilotSkill(id);
        if (!skill) continue;
        int32_t value = 0;
        if (id == kSkillStatSupport) {
          // x 1.5 (HP) or x 0.15 (EN), rounded half up.
          const int32_t sum = SupportStatSum(*s);
          value = hpSide ? (sum * 3 + 1) / 2 : (sum * 3 + 10) / 20;
        } else {
          value = Database::ScaleByPercent(skill.get(field), base, 1);
        }
        if (value > best) {
          best = value;
          bestId = id;
          bestUnit = s;
        }
      }
    }
    if (best > 0) {
      (hpSide ? hp : en) += best;
      AddSource(&e, best, bestId);
      if (bestId == kSkillStatSupport) {
        e.statSupport = true;
        e.statSupporter = const_cast<Unit*>(bestUnit);
      }
    }
  };
  supportFrom(support.hp, true);
  supportFrom(support.en, false);
  if (tensionMax > 0) {
    int32_t best = 0;
    uint16_t bestId = 0;
    for (const Unit* s : support.mp) {
      if (!supports(s) || !CommandReaches(*s, unit)) continue;
      for (const uint16_t id : kMpSupportSkills) {
        const Military::SkillRef skill = s->FindPilotSkill(id);
        if (!skill) continue;
        const int32_t value = Database::ScaleByPercent16(skill.getValue(), tensionMax, 1);
        if (value > best) {
          best = value;
          bestId = id;
        }
      }
    }
    mp += best;
    AddSource(&e, best, bestId);
    const Military::Character* pilot = unit.GetCharacter(0);
    if (pilot != nullptr && pilot->isRegularCharacter() &&
        pilot->getTensionLevel() != kTopTensionLevel) {
      for (const Unit* s : support.mpPressure) {
        if (!s->IsOpponent(&unit) || !CommandReaches(*s, unit)) continue;
        for (const uint16_t id : kMpPressureSkills) {
          const Military::SkillRef skill = s->FindPilotSkill(id);
          if (!skill || skill.getValue() >= 0) continue;
          const int32_t value = Database::ScaleByPercent16(skill.getValue(), tensionMax, 1);
          mp += value;
          AddSource(&e, value, id);
        }
      }
    }
  }

  // The unit's option parts (the HP support part only supports others).
  for (int slot = 0; slot < 3; ++slot) {
    const Military::OptionPart* part = unit.GetPartSlot(slot);
    if (part == nullptr || part->getAbilityId() == kPartHpSupport) continue;
    if (!HasTriggerCondition(*part)) continue;
    addPercent(part->get(kHpValue), part->get(kEnValue), part->getAbilityId());
  }

  // The pilot's own skills.
  const Military::Character* pilot = ownAbilities ? unit.GetCharacter(0) : nullptr;
  if (pilot != nullptr && unit.FindPilotSkill(kSkillOwnStats)) {
    const int32_t sum = pilot->getStat(kMartial) + pilot->getStat(kShot) +
                        pilot->getStat(kDefense) + pilot->getStat(kAwake) +
                        pilot->getStat(kResponse);
    hp += 2 * sum;
    en += (2 * sum + 5) / 10;
    e.ownStats = true;
    AddSource(&e, 2 * sum, kSkillOwnStats);
  }
  if (pilot != nullptr && tensionMax > 0) {
    const Military::SkillRef rise = unit.FindPilotSkill(kSkillMpRise);
    if (rise) {
      const int32_t value = Database::ScaleByPercent16(rise.getValue(), tensionMax, 1);
      mp += value;
      AddSource(&e, value, kSkillMpRise);
    }
  }

  // The caps of one turn.
  hp = std::min(hp, Database::ScaleByPercent(
                        Briefing::GetConstant(Briefing::kCorrectionHP_RecoveryMax), maxHp, 0));
  en = std::min(en, Database::ScaleByPercent(
                        Briefing::GetConstant(Briefing::kCorrectionEN_Recovery_Max), maxEn, 0));
  e.hp = hp;
  e.en = en;
  e.mp = mp;
  e.gainHp = hp >= 1 && unit.hp < maxHp;
  e.gainEn = en >= 1 && unit.en < maxEn;
  e.gainMp = mp >= 1 && unit.mp < tensionMax;
  e.lossHp = hp < 0 && unit.hp >= 1;
  e.lossEn = en < 0 && unit.en >= 1;
  e.lossMp = mp < 0 && unit.mp >= 1;
  e.hpBefore = unit.hp;
  e.enBefore = unit.en;
  e.mpBefore = unit.mp;
  unit.SetHp(unit.hp + hp);
  unit.SetEn(unit.en + en);
  e.enBeforeCost = unit.en;

  // The EN that ability 180 costs every turn (a flat amount only).
  const Military::OptionPart perTurn = unit.FindUnitAbility(kAbilityEnPerTurn);
  if (ownAbilities && perTurn.isActive() && !unit.IsAboard()) {
    const int32_t cost = std::abs(Database::FlatAmount(perTurn.get(kEnValue)));
    if (cost > 0 && unit.en >= cost) {
      unit.state |= kStateEnCostPaid;
      if (turn >= 2) {
        e.enCost = cost;
        unit.SetEn(unit.en - cost);
      }
    }
  }
  const Military::Character* tensionPilot = unit.GetCharacter(0);
  e.tensionBefore = tensionPilot != nullptr ? tensionPilot->getTensionLevel() : 0;
  if (mp != 0) {
    const int after = unit.SetMp(unit.mp + mp);
    e.tensionChanged = tensionPilot != nullptr && after != e.tensionBefore;
  }
  return e;
}

}  // namespace TMap
