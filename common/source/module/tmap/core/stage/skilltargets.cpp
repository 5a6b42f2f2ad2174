#include "common/source/module/tmap/core/stage/skilltargets.h"

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"

namespace TMap {

namespace {
constexpr int kOwnArmy = 0;
constexpr int kGuestArmy = 1;

enum class Side { kOwn, kOwnSameGroup, kGuests, kOpponents };

int ArmyIndexOf(const Unit* unit) { return Army::indexOf(unit->GetForce()); }

template <typename Accept>
std::vector<Unit*> Scan(const Unit* user, uint16_t effectCode, int32_t range, Accept accept) {
  std::vector<Unit*> out;
  if (user == nullptr || user->map == nullptr || range < 0) return out;
  std::vector<Unit*> units;
  user->map->CollectUnits(&units);
  const auto r = static_cast<uint8_t>(range > kSkillWholeMapRange ? kSkillWholeMapRange : range);
  for (Unit* unit : units) {
    if (unit == nullptr || !accept(unit)) continue;
    if (!IsUnitWithinRange(user, unit, 0, r)) continue;
    if (!unit->CanAddExtraAbility(effectCode)) continue;
    out.push_back(unit);
  }
  return out;
}

// The sides of each side value, in the order they are collected.
std::vector<Side> SidesOf(uint8_t side) {
  switch (side) {
    case 0:
      return {Side::kOwn, Side::kGuests, Side::kOpponents};
    case 1:
      return {Side::kOwn};
    case 2:
      return {Side::kGuests};
    case 3:
      return {Side::kOpponents};
    case 4:
      return {Side::kOwn, Side::kGuests};
    case 5:
      return {Side::kOwn, Side::kOpponents};
    case 6:
      return {Side::kGuests, Side::kOpponents};
    case 7:
      return {Side::kOwnSameGroup};
    default:
      return {};
  }
}

// Sides 1, 4 and 7 take the user's own army.
bool IncludesOwnArmy(uint8_t side) { return side == 1 || side == 4 || side == 7; }
}  // namespace

std::vector<Unit*> CollectOpponentsInRange(const Unit* user, uint16_t effectCode, int32_t range) {
  return Scan(user, effectCode, range, [user](const Unit* u) { return user->IsOpponent(u); });
}

std::vector<Unit*> CollectOwnInRange(const Unit* user, uint16_t effectCode, int32_t range,
                                     bool sameGroup) {
  return Scan(user, effectCode, range, [user, sameGroup](const Unit* u) {
    if (ArmyIndexOf(u) != kOwnArmy) return false;
    return !sameGroup ||
           (u->GetGroupRecord() != nullptr && u->GetGroupRecord() == user->GetGroupRecord());
  });
}

std::vector<Unit*> CollectGuestsInRange(const Unit* user, uint16_t effectCode, int32_t range) {
  return Scan(user, effectCode, range, [](const Unit* u) { return ArmyIndexOf(u) == kGuestArmy; });
}

std::vector<Unit*> CollectSkillTargets(Unit* user, const Military::SkillRef& skill,
                                       RangeArea** area, CommandAllRangeRenderer** allRange) {
  std::vector<Unit*> out;
  if (user == nullptr || skill.isEmpty()) return out;
  const uint8_t kind = skill.getTargetKind();
  const uint8_t side = skill.getTargetSide();
  int32_t range = 0;
  switch (kind) {
    case kSkillKindPickOne:
    case kSkillKindAllInRange:
    case kSkillKindPickRepeated:
      if (user->IsRaidGroupMember() && IncludesOwnArmy(side)) break;  // its own cell only
      range = user->GetCommandRange();
      if (range <= 0) return out;
      if (area != nullptr) *area = new RangeArea(user, range, kSkillAreaBudget);
      break;
    case kSkillKindWholeMap:
      range = kSkillWholeMapRange;
      if (allRange != nullptr) {
        *allRange = new CommandAllRangeRenderer(GetUnitRangeColor(user), kSkillRangeScale);
      }
      break;
    default:
      return out;
  }
  const uint16_t code = skill.getEffectCode();
  for (const Side s : SidesOf(side)) {
    std::vector<Unit*> part;
    switch (s) {
      case Side::kOwn:
        part = CollectOwnInRange(user, code, range, false);
        break;
      case Side::kOwnSameGroup:
        part = CollectOwnInRange(user, code, range, true);
        break;
      case Side::kGuests:
        part = CollectGuestsInRange(user, code, range);
        break;
      case Side::kOpponents:
        part = CollectOpponentsInRange(user, code, range);
        break;
    }
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void Unit::CollectSkillTargets(const Military::SkillRef& skill,
                               std::vector<GameState::MapUnit*>* list) const {
  if (list == nullptr) return;
  list->clear();
  // The collection only reads the user; it takes it unqualified because
  // the display area it can make keeps the unit.
  for (Unit* unit : TMap::CollectSkillTargets(const_cast<Unit*>(this), skill)) {
    list->push_back(unit);
  }
}

}  // namespace TMap
