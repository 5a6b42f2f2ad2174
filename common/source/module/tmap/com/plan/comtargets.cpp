#include "common/source/module/tmap/com/plan/comtargets.h"

#include <algorithm>
#include <array>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comestimate.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

// Army indices.
constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kGuestArmy = 1;
constexpr uint8_t kEnemy1Army = 3;
constexpr uint8_t kEnemy2Army = 4;

// A berserk unit's reach: the whole map.
constexpr int32_t kBerserkReach = 255;
// Script bits that keep a unit where it is, and the state bits that do.
constexpr uint32_t kNoMoveRestrictions = Unit::kRestrictOutOfAction | Unit::kRestrictNoAct;
constexpr uint32_t kNoMoveStates =
    Unit::kStateFinished | Unit::kStateStatusMarker | Unit::kStateNoAction;
// The state bit of a unit that is no longer a target.
constexpr uint32_t kUntargetable = Unit::kStateStatusMarker;

// Abilities that may turn an attack away, in the order they are tried.
constexpr std::array<uint16_t, 6> kNotTargetAbilities = {420, 421, 630, 640, 690, 1080};
constexpr int32_t kPercentTop = 99;

// Follow-goal score parts.
constexpr int64_t kKindMismatch = 100000;
constexpr int64_t kNotOpponent = 10000;
constexpr int64_t kOtherMap = 1000;
// Follow kinds.
constexpr uint8_t kFollowNumber = 1;
constexpr uint8_t kFollowPlayerOrGuest = 2;
constexpr uint8_t kFollowPlayer = 3;
constexpr uint8_t kFollowTarget = 4;

// Machine spec trait bits of the weapon-trend rules, and the weapon
// categories they pick.
constexpr uint32_t kTrendShooting = 512;
constexpr uint32_t kTrendLongest = 1024;
constexpr uint32_t kTrendMelee = 2048;
// Weapon-trend values of a unit.
constexpr uint8_t kTrendShort = 0;   // maximum range 3 or less
constexpr uint8_t kTrendMiddle = 1;  // above 3 and below 7
constexpr uint8_t kTrendLong = 2;    // 7 or more
constexpr uint8_t kTrendAttribute1 = 3;
constexpr uint8_t kTrendNone = 4;
constexpr uint8_t kTrendAdjacent = 5;  // maximum range 1
constexpr uint8_t kShortRangeTop = 3;
constexpr uint8_t kLongRangeBottom = 7;

int32_t Draw(int32_t lo, int32_t hi) { return MersenneTwister::NextInt(GetSharedRandom(), lo, hi); }

uint8_t ArmyOf(const Unit& unit) { return Army::indexOf(unit.GetForce()); }

// The nearest distance between the two units' footprints; -1 when they
// stand on different maps or either is off the map.
int32_t Distance(const Unit& a, const Unit& b) {
  std::vector<CellPos> aCells;
  std::vector<CellPos> bCells;
  const UnitPlacement pa = MakeUnitPlacement(a, &aCells);
  const UnitPlacement pb = MakeUnitPlacement(b, &bCells);
  return UnitDistance(&pa, &pb, true, nullptr);
}

bool Within(int32_t distance, int32_t range) { return distance >= 1 && distance <= range; }

// Every unit of the stage when the map's root holds one, else those of the
// unit's map.
void CollectStageUnits(const Unit& unit, std::vector<Unit*>* out) {
  out->clear();
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? static_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage != nullptr) {
    for (const auto& u : stage->GetUnits()) out->push_back(u.get());
    return;
  }
  if (unit.map != nullptr) unit.map->CollectUnits(out);
}

bool IsStandingOnMap(const Unit& unit) {
  return unit.placement == Unit::kPlaced && !unit.IsAboard() && unit.map != nullptr &&
         unit.map->IsEnabled();
}

// Kinds 1..6 and 10 of a target-kind slot.
bool MatchesKind(uint8_t kind, int16_t number, const Unit& target) {
  const uint8_t army = ArmyOf(target);
  switch (kind) {
    case ComSettings::kTargetPlayerOrGuest:
      return army == kPlayerArmy || army == kGuestArmy;
    case ComSettings::kTargetPlayer:
      return army == kPlayerArmy;
    case ComSettings::kTargetGuest:
      return army == kGuestArmy;
    case ComSettings::kTargetEnemy1:
      return army == kEnemy1Army;
    case ComSettings::kTargetEnemy2:
      return army == kEnemy2Army;
    case ComSettings::kTargetUnitNumber:
      return target.GetStageNumber() == static_cast<uint16_t>(number);
    case ComSettings::kTargetGroupMaster:
      return target.IsGroupMaster();
    default:
      return false;
  }
}

int FirstWhere(const std::vector<ComAttackOption>& options, auto&& test) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (test(options[i])) return static_cast<int>(i);
  }
  return -1;
}

int LastWhere(const std::vector<ComAttackOption>& options, auto&& test) {
  for (size_t i = options.size(); i-- > 0;) {
    if (test(options[i])) return static_cast<int>(i);
  }
  return -1;
}

// The option one scripted slot picks; -1 when it picks none.
int ChooseBySlot(const Unit& unit, uint8_t kind, int16_t number,
                 const std::vector<ComAttackOption>& options) {
  switch (kind) {
    case ComSettings::kTargetPlayerOrGuest: {
      const int player = FirstWhere(
          options, [](const ComAttackOption& o) { return ArmyOf(*o.target) == kPlayerArmy; });
      return player >= 0 ? player : FirstWhere(options, [](const ComAttackOption& o) {
        return ArmyOf(*o.target) == kGuestArmy;
      });
    }
    case ComSettings::kTargetLastOption:
      return options.empty() ? -1 : static_cast<int>(options.size()) - 1;
    case ComSettings::kTargetFirstOption:
      return options.empty() ? -1 : 0;
    case ComSettings::kTargetNearest: {
      int best = -1;
      int32_t bestDistance = 0;
      for (size_t i = 0; i < options.size(); ++i) {
        const int32_t d = CellDistance(unit.cell, options[i].target->cell);
        if (best < 0 || d < bestDistance) {
          best = static_cast<int>(i);
          bestDistance = d;
        }
      }
      return best;
    }
    case 0:
      return -1;
    default:
      return FirstWhere(options, [kind, number](const ComAttackOption& o) {
        return MatchesKind(kind, number, *o.target);
      });
  }
}

int ChooseByTrend(const Unit& unit, const std::vector<ComAttackOption>& options) {
  const int32_t r = Draw(0, kPercentTop);
  const Military::Member* member = unit.GetMember();
  const uint32_t traits = member != nullptr ? member->getMachineSpec().GetTraitBits() : 0;
  auto kindIn = [](const ComAttackOption& o, uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t kind = o.weapon.getKind();
    return kind == a || kind == b || kind == c;
  };
  int chosen = -1;
  if (r < WeaponTrendThreshold(kTrendShooting) && (traits & kTrendShooting) != 0) {
    chosen = LastWhere(options, [&](const ComAttackOption& o) { return kindIn(o, 1, 3, 5); });
  } else if (r < WeaponTrendThreshold(kTrendLongest) && (traits & kTrendLongest) != 0) {
    for (size_t i = 0; i < options.size(); ++i) {
      if (chosen < 0 || options[i].weapon.getMaxRange() >
                            options[static_cast<size_t>(chosen)].weapon.getMaxRange()) {
        chosen = static_cast<int>(i);
      }
    }
  } else if (r < WeaponTrendThreshold(kTrendMelee) && (traits & kTrendMelee) != 0) {
    chosen = LastWhere(options, [&](const ComAttackOption& o) { return kindIn(o, 2, 4, 6); });
  }
  if (chosen >= 0) return chosen;
  switch (unit.com.weaponTrend) {
    case kTrendShort:
      return FirstWhere(options, [](const ComAttackOption& o) {
        return o.weapon.getMaxRange() <= kShortRangeTop;
      });
    case kTrendMiddle:
      return FirstWhere(options, [](const ComAttackOption& o) {
        return o.weapon.getMaxRange() > kShortRangeTop && o.weapon.getMaxRange() < kLongRangeBottom;
      });
    case kTrendLong:
      return FirstWhere(options, [](const ComAttackOption& o) {
        return o.weapon.getMaxRange() >= kLongRangeBottom;
      });
    case kTrendAttribute1:
      return FirstWhere(options,
                        [](const ComAttackOption& o) { return o.weapon.getAttribute() == 1; });
    case kTrendNone:
      return -1;
    case kTrendAdjacent:
      return FirstWhere(options,
                        [](const ComAttackOption& o) { return o.weapon.getMaxRange() == 1; });
    default:
      return options.empty() ? -1 : Draw(0, static_cast<int32_t>(options.size()) - 1);
  }
}

}  // namespace

int64_t ComHpPercent(const Unit& unit) {
  const int64_t max = unit.GetMaxHp();
  return max > 0 ? static_cast<int64_t>(unit.GetHp()) * 100 / max : 0;
}

bool CanMoveNow(const Unit& unit) {
  return (unit.restrictions & kNoMoveRestrictions) == 0 && (unit.state & kNoMoveStates) == 0;
}

bool HasOpponentWithin(const Unit& unit, const Unit& centre, uint8_t range) {
  if (centre.map == nullptr) return false;
  std::vector<Unit*> units;
  centre.map->CollectUnits(&units);
  return std::any_of(units.begin(), units.end(), [&](const Unit* other) {
    return unit.IsOpponent(other) && other->placement == Unit::kPlaced && !other->IsAboard() &&
           Within(Distance(centre, *other), range);
  });
}

bool IsComAvoided(const Unit& unit, const Unit& target) {
  for (int slot = 0; slot < ComSettings::kSlotCount; ++slot) {
    if (MatchesKind(unit.com.avoidKinds[slot], unit.com.avoidNumbers[slot], target)) return true;
  }
  return false;
}

void CollectComTargets(const Unit& unit, bool returning, const Unit* sortieWarship,
                       std::vector<Unit*>* out) {
  out->clear();
  const ComSettings& com = unit.com;
  if (!unit.CanAttack(false) || returning || ComHpPercent(unit) <= com.retreatHpPercent) return;
  int32_t reach = kBerserkReach;
  if ((com.aiFlags & ComSettings::kAiBerserk) == 0) {
    int32_t longest = 0;
    for (int n = 1; n <= unit.CountUsableWeapons(); ++n) {
      longest = std::max<int32_t>(longest, unit.GetUsableWeapon(n).getMaxRange());
    }
    const Unit& mover = unit.mount != nullptr ? *unit.mount : unit;
    reach = longest + mover.GetMovePower();
  }
  const Unit& centre = sortieWarship != nullptr ? *sortieWarship : unit;
  if (centre.map == nullptr) return;
  std::vector<Unit*> units;
  centre.map->CollectUnits(&units);
  for (Unit* target : units) {
    if (target == &unit || !unit.IsOpponent(target) || target->GetHp() <= 0) continue;
    if (!IsStandingOnMap(*target) || (target->state & kUntargetable) != 0) continue;
    if (target->rider != nullptr || !Within(Distance(centre, *target), reach)) continue;
    if (IsComAvoided(unit, *target)) continue;
    if ((com.targetRules & ComSettings::kRuleNotLastTarget) != 0 && target == com.lastTarget) {
      continue;
    }
    if ((com.targetRules & ComSettings::kRuleGuardRangeOnly) != 0 &&
        !Within(Distance(unit, *target), com.guardRange)) {
      continue;
    }
    out->push_back(target);
  }
}

int ChooseComOption(const Unit& unit, std::vector<ComAttackOption>* options, bool preference) {
  if (options->empty()) return -1;
  std::stable_sort(options->begin(), options->end(),
                   [](const ComAttackOption& a, const ComAttackOption& b) {
                     return a.target->GetHp() < b.target->GetHp();
                   });
  const ComSettings& com = unit.com;
  for (int slot = 0; slot < ComSettings::kSlotCount; ++slot) {
    const int chosen = ChooseBySlot(unit, com.attackKinds[slot], com.attackNumbers[slot], *options);
    if (chosen >= 0) return chosen;
  }
  if (com.HasScriptedTargets()) return -1;
  if (preference) {
    const int chosen = ChooseComPreferred(unit, *options);
    if (chosen >= 0) return chosen;
  }
  return Draw(0, static_cast<int32_t>(options->size()) - 1);
}

void AddComWeaponOptions(const Unit& unit, Unit* target, CellPos cell,
                         std::vector<ComAttackOption>* out) {
  const int count = unit.CountUsableWeapons();
  for (int n = 1; n <= count; ++n) {
    const Military::MachineWeapon weapon = unit.GetUsableWeapon(n);
    if (!weapon || weapon.isMapWeapon()) continue;
    if (!unit.CanUseListedWeapon(n, target, false, true)) continue;
    out->push_back(ComAttackOption{target, weapon, n, cell, false});
  }
}

int ChooseComPreferred(const Unit& unit, const std::vector<ComAttackOption>& options) {
  if (options.empty()) return -1;
  if (RollAttackPreference(unit.com.preferKind)) {
    // The trial is made from where the unit stands, so options that differ
    // only in their cell share it: each target and weapon is tried once.
    struct Tried {
      const Unit* target;
      uint8_t weapon;  // the weapon's own number
      int32_t damage;
    };
    std::vector<Tried> tried;
    int best = -1;
    int32_t bestDamage = 0;
    for (size_t i = 0; i < options.size(); ++i) {
      const ComAttackOption& o = options[i];
      auto known = std::find_if(tried.begin(), tried.end(), [&o](const Tried& t) {
        return t.target == o.target && t.weapon == o.weapon.getWeaponNumber();
      });
      if (known == tried.end()) {
        tried.push_back({o.target, o.weapon.getWeaponNumber(),
                         EstimateComDamage(const_cast<Unit*>(&unit), o.target, o.weapon)});
        known = tried.end() - 1;
      }
      const int32_t damage = known->damage;
      if (best < 0 || damage > bestDamage) {
        best = static_cast<int>(i);
        bestDamage = damage;
      }
    }
    return best;
  }
  return ChooseByTrend(unit, options);
}

void CollectNotTargetUnits(Unit* target, std::vector<Unit*>* out) {
  if (target == nullptr) return;
  for (const uint16_t id : kNotTargetAbilities) {
    const Military::OptionPart part = target->FindUnitAbility(id);
    if (!part.spec) continue;
    if (Draw(0, kPercentTop) < part.spec.GetDescription().GetValue()) {
      out->push_back(target);
      return;
    }
  }
}

Unit* PickComFollowGoal(const Unit& unit, uint8_t followKind, const Unit* sortieWarship) {
  const Unit& from = sortieWarship != nullptr ? *sortieWarship : unit;
  std::vector<Unit*> units;
  CollectStageUnits(unit, &units);
  Unit* best = nullptr;
  int64_t bestScore = 0;
  for (Unit* candidate : units) {
    if (candidate == &unit || !IsStandingOnMap(*candidate)) continue;
    const bool opponent = unit.IsOpponent(candidate);
    if (followKind == 0 && !opponent) continue;
    const uint8_t army = ArmyOf(*candidate);
    bool matches = true;
    switch (followKind) {
      case kFollowNumber:
        matches = candidate->GetStageNumber() == static_cast<uint16_t>(unit.com.followNumber);
        break;
      case kFollowPlayerOrGuest:
        matches = army == kPlayerArmy || army == kGuestArmy;
        break;
      case kFollowPlayer:
        matches = army == kPlayerArmy;
        break;
      case kFollowTarget:
        matches = candidate == unit.com.followTarget;
        break;
      default:
        break;
    }
    int64_t score = CellDistance(from.cell, candidate->cell);
    if (!matches) score += kKindMismatch;
    if (!opponent) score += kNotOpponent;
    if (candidate->map != from.map) score += kOtherMap;
    if (best == nullptr || score < bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

int32_t ShortestWeaponReach(const Unit& unit) {
  int32_t shortest = -1;
  for (int n = 1; n <= unit.CountUsableWeapons(); ++n) {
    const Military::MachineWeapon weapon = unit.GetUsableWeapon(n);
    if (!weapon || weapon.isMapWeapon()) continue;
    if (shortest < 0 || weapon.getMinRange() < shortest) shortest = weapon.getMinRange();
  }
  return shortest < 0 ? 0 : shortest;
}

namespace {

// The route over one axis: `along` picks the coordinate that runs toward T
// first (x: the unit's column to T's row, then along that row). Empty when
// T is on the unit's line on that axis or no landing cell lies beyond T.
std::vector<CellPos> RouteBeyond(const Unit& unit, const MapWeaponTargetArea& area,
                                 const Unit& target, bool alongRow) {
  const CellPos a = unit.cell;
  const CellPos t = target.cell;
  const int16_t from = alongRow ? a.x : a.y;
  const int16_t to = alongRow ? t.x : t.y;
  if (from == to || unit.map == nullptr) return {};
  const int16_t step = to > from ? 1 : -1;
  const int32_t limit = alongRow ? unit.map->GetWidth() : unit.map->GetHeight();
  const auto at = [alongRow, t](int32_t v) {
    return alongRow ? CellPos{static_cast<int16_t>(v), t.y} : CellPos{t.x, static_cast<int16_t>(v)};
  };
  int32_t landing = -1;
  for (int32_t v = to + step; v >= 0 && v < limit; v += step) {
    if (area.HasCell(at(v)) && CanStandFacing(&unit, at(v), area.direction)) {
      landing = v;
      break;
    }
  }
  if (landing < 0) return {};
  std::vector<CellPos> route;
  // First across, from the unit's cell up to (not into) T's line.
  const int16_t crossFrom = alongRow ? a.y : a.x;
  const int16_t crossTo = alongRow ? t.y : t.x;
  const int16_t crossStep = crossTo > crossFrom ? 1 : -1;
  for (int32_t v = crossFrom; v != crossTo; v += crossStep) {
    route.push_back(alongRow ? CellPos{a.x, static_cast<int16_t>(v)}
                             : CellPos{static_cast<int16_t>(v), a.y});
  }
  for (int32_t v = from;; v += step) {
    route.push_back(at(v));
    if (v == landing) break;
  }
  return route;
}

}  // namespace

std::vector<CellPos> ComputeMapWeaponRoute(const Unit& unit, const MapWeaponTargetArea& area) {
  for (const Unit* target : area.targets) {
    if (target == nullptr || !unit.IsOpponent(target)) continue;
    std::vector<CellPos> route = RouteBeyond(unit, area, *target, true);
    if (route.empty()) route = RouteBeyond(unit, area, *target, false);
    if (!route.empty()) return route;
  }
  return {};
}

}  // namespace TMap
