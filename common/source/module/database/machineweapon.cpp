// The computed view of one weapon of one machine.

#include <algorithm>
#include <vector>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"

namespace Military {
namespace {

constexpr uint8_t kAwakeAttribute = 33;
constexpr int kMaxSkillSteps = 2;
constexpr int kInnateSkills = 3;
constexpr int32_t kEnMin = 5;
constexpr int32_t kCostMax = 999;
constexpr int32_t kRateMax = 100;
constexpr int kCriticalTension = 4;
constexpr uint16_t kLowHpCritical = 3480;
constexpr uint16_t kTensionCritical = 3130;
constexpr uint16_t kPerTurnEnEffect = 2203;
constexpr uint16_t kMpEffect = 3400;

// Calls fn for each non-empty innate skill, then each equipped ability.
template <typename Fn>
void ForEachSkill(const Character* pilot, Fn fn) {
  if (pilot == nullptr) return;
  for (int i = 0; i < kInnateSkills; ++i) {
    if (const SkillRef ref = pilot->getInnateSkill(i); !ref.isEmpty()) fn(ref);
  }
  for (int i = 0; i < GetAbilitySlotCount(); ++i) {
    if (const SkillRef ref = pilot->getEquippedAbility(i); !ref.isEmpty()) fn(ref);
  }
}

// Steps a range shape along its chain: to the next record of the table up
// to `steps` times, stopping at a record that ends the chain.
Database::RangeShape AdvanceShape(Database::RangeShape shape, int steps) {
  int32_t index = Database::GetRangeShapeIndex(shape);
  for (int i = 0; i < steps && index >= 0 && !shape.IsChainEnd(); ++i) {
    const Database::RangeShape next = Database::GetRangeShape(index + 1);
    if (!next) break;
    shape = next;
    ++index;
  }
  return shape;
}

// The range of a shape against the machine's footprint: the outermost
// (max) or innermost (min) cell on an axis, measured from the footprint
// cell nearest to it on that side.
uint8_t RangeOf(const Database::RangeShape& shape, const Database::RangeShape& footprint,
                bool max) {
  const int count = shape.GetCellCount();
  if (!shape || count == 0) return 0;
  bool found = false;
  std::pair<int8_t, int8_t> cell{0, 0};
  for (int k = 0; k < count && !found; ++k) {
    const int i = max ? count - 1 - k : k;
    cell = shape.GetCell(i);
    found = cell.first == 0 || cell.second == 0;
  }
  if (!found) return 0;
  std::vector<std::pair<int8_t, int8_t>> feet;
  for (int i = 0; i < footprint.GetCellCount(); ++i) feet.push_back(footprint.GetCell(i));
  if (feet.empty()) feet.push_back({0, 0});
  const bool onY = cell.second != 0;
  const int along = onY ? cell.second : cell.first;
  const bool smallest = along < 1;
  auto chosen = feet.front();
  for (const auto& f : feet) {
    const int sum = f.first + f.second;
    const int best = chosen.first + chosen.second;
    if (smallest ? sum < best : sum > best) chosen = f;  // ties keep the earlier cell
  }
  const int distance = std::abs(along - (onY ? chosen.second : chosen.first));
  return static_cast<uint8_t>(std::min(distance, 255));
}

}  // namespace

MachineWeapon::MachineWeapon(const Database::WeaponSpec& weapon, const Machine* m)
    : spec(weapon), machine(m) {
  if (!spec) return;
  const GameState::MapUnit* unit = machine != nullptr ? machine->getUnit() : nullptr;
  upgrade = unit != nullptr ? unit->FindWeaponUpgrade(spec.GetNumber()) : nullptr;
  if (upgrade != nullptr) upgradeShape = Database::GetRangeShape(upgrade->rangeShape);
  if (machine != nullptr) {
    const Database::RangeShape shape = getRangeShape();
    const Database::RangeShape footprint = machine->spec.GetFootprint();
    minRange = RangeOf(shape, footprint, false);
    maxRange = RangeOf(shape, footprint, true);
  } else if (!spec.IsMapWeapon()) {
    minRange = spec.GetMinRange();
    maxRange = spec.GetMaxRange();
  }
}

Database::RangeShape MachineWeapon::getRangeShape() const {
  if (!spec) return Database::RangeShape();
  Database::RangeShape shape = upgradeShape ? upgradeShape : spec.GetRangeShape();
  const Character* pilot = machine != nullptr ? machine->getPilot() : nullptr;
  if (!shape || pilot == nullptr) return shape;
  if (spec.GetAttribute() == kAwakeAttribute)
    shape =
        AdvanceShape(shape, Database::CalcTable::GetAwakeSteps(pilot->getStat(Character::kAwake)));
  int steps = 0;
  ForEachSkill(pilot, [&](const SkillRef& ref) {
    if (ref.conditionHolds()) steps += ref.getWeaponRangeSteps(*this);
  });
  return AdvanceShape(shape, std::min(steps, kMaxSkillSteps));
}

int32_t MachineWeapon::getExtraHitEffectId() const {
  switch (getKind()) {
    case 1:
      return 40068;
    case 2:
      return 40069;
    case 3:
      return 40070;
    case 4:
      return 40071;
    case 7:
      return 40072;
    default:
      return 0;
  }
}

int32_t MachineWeapon::getPower(bool doubled) const {
  constexpr int32_t kUnit = 100;
  if (!spec) return 0;
  int64_t p = static_cast<int64_t>(spec.GetPowerHundreds()) * kUnit +
              (upgrade != nullptr ? upgrade->powerBonus : 0);
  if (doubled && !spec.IsMapWeapon()) p *= 2;
  if (p >= 1) {
    int64_t s = 0;
    if (machine != nullptr) {
      for (int slot = 0; slot < Machine::kPartSlots; ++slot) {
        const OptionPart* part = machine->getOptionPart(slot);
        if (part != nullptr && part->isActiveKind(0))
          s += part->getWeaponPowerChange(*this, static_cast<int32_t>(p));
      }
    }
    if (const Character* pilot = machine != nullptr ? machine->getPilot() : nullptr;
        pilot != nullptr) {
      if (spec.GetAttribute() == kAwakeAttribute)
        p += Database::CalcTable::GetAwakePower(pilot->getStat(Character::kAwake));
      ForEachSkill(pilot, [&](const SkillRef& ref) {
        if (ref.conditionHolds()) s += ref.getWeaponPowerChange(*this, static_cast<int32_t>(p));
      });
    }
    const int64_t cap = Briefing::GetConstant(Briefing::kCorrectionPow_Max);
    p += std::clamp<int64_t>(s, -cap, cap);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, kMaxPower));
}

int32_t MachineWeapon::getConsumeEn() const {
  if (!spec) return 0;
  const int32_t a = spec.GetEnCost();
  int64_t s = 0;
  if (machine != nullptr) {
    for (int slot = 0; slot < Machine::kAbilitySlots; ++slot) {
      const OptionPart view = machine->getAbility(slot);
      if (view.isActiveKind(0)) s += view.get(Database::Field::kEnUse);
    }
    for (int slot = 0; slot < Machine::kPartSlots; ++slot) {
      const OptionPart* part = machine->getOptionPart(slot);
      if (part != nullptr && part->isActiveKind(0)) s += part->get(Database::Field::kEnUse);
    }
    const GameState::MapUnit* unit = machine->getUnit();
    ForEachSkill(machine->getPilot(), [&](const SkillRef& ref) {
      const bool counts = ref.getEffectCode() == kPerTurnEnEffect
                              ? unit != nullptr && unit->IsPerTurnEffectAvailable(kPerTurnEnEffect)
                              : ref.conditionHolds();
      if (counts) s += ref.get(Database::Field::kEnUse);
    });
  }
  const int64_t cap = Briefing::GetConstant(Briefing::kCorrectionEn_ReductionMax);
  s = std::max<int64_t>(s, -cap);
  const int32_t change = Database::ScaleByPercent16(
      static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX)), a, 1);
  return std::clamp(a + change, kEnMin, kCostMax);
}

int32_t MachineWeapon::getConsumeMp() const {
  if (!spec) return 0;
  const int32_t a = spec.GetMpCost();
  if (a <= 0) return 0;
  int64_t b = 0;
  if (machine != nullptr) {
    if (const Character* pilot = machine->getPilot(); pilot != nullptr) {
      const SkillRef ref = pilot->findSkill(kMpEffect);
      if (!ref.isEmpty()) b += Database::ScaleByPercent(ref.getValue(), a);
    }
    if (const GameState::MapUnit* unit = machine->getUnit(); unit != nullptr) {
      std::vector<Database::SkillSpec> extras;
      unit->CollectExtraAbilities(&extras);
      int32_t lowest = 0;
      for (const Database::SkillSpec& skill : extras) {
        if (skill.hasCondition(0))
          lowest = std::min(lowest, Database::ScaleByPercent(skill.GetDescription().GetValue(), a));
      }
      b += lowest;
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, 0, kCostMax));
}

int32_t MachineWeapon::getCriticalRate() const {
  if (!spec) return 0;
  const bool ordinary = !spec.IsMapWeapon();
  int32_t base = ordinary ? spec.GetCriticalValue() : 0;
  if (!ordinary || machine == nullptr) return std::min(base, kRateMax);
  const GameState::MapUnit* unit = machine->getUnit();
  if (unit != nullptr && unit->GetCriticalOverride() != 0) base = unit->GetCriticalOverride();
  const Character* pilot = machine->getPilot();
  if (pilot == nullptr) return std::min(base, kRateMax);
  const int tension = pilot->getTensionLevel();
  if (tension >= kCriticalTension) return kRateMax;
  int32_t sum = base;
  ForEachSkill(pilot, [&](const SkillRef& ref) {
    const int32_t bonus = ref.getWeaponCriticalBonus(*this);
    if (ref.getEffectCode() == kLowHpCritical) {
      if (unit != nullptr && static_cast<int64_t>(unit->GetHp()) * 2 < unit->GetMaxHp())
        sum += bonus;
      return;
    }
    if (!ref.conditionHolds()) return;
    sum += bonus;
    if (ref.getEffectCode() == kTensionCritical && tension >= 3) sum += ref.scaleByByte117(bonus);
  });
  // The 16-bit sum read unsigned.
  return std::min<int32_t>(static_cast<uint16_t>(sum), kRateMax);
}

int32_t MachineWeapon::getHitValue() const {
  constexpr int32_t kMapWeaponHit = 100;
  if (!spec) return 0;
  const int32_t base = spec.IsMapWeapon() ? kMapWeaponHit : spec.GetHitValue();
  return base + (upgrade != nullptr ? upgrade->hitBonus : 0);
}

int32_t MachineWeapon::getCountByte() const {
  if (!spec) return 0;
  return spec.IsMapWeapon() ? 1 : spec.GetCount();
}

uint8_t MachineWeapon::getRequiredTension() const {
  if (!spec) return 0;
  const GameState::MapUnit* unit = machine != nullptr ? machine->getUnit() : nullptr;
  if (unit != nullptr && (unit->GetAbilityStateWord() & GameState::kTensionWaived)) return 0;
  return spec.GetTensionRequirement();
}

}  // namespace Military
