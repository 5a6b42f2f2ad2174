#include "common/source/module/tmap/core/root/conditionfacts.h"

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapsearch.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {
namespace {

constexpr uint8_t kPlayerArmy = 0;

std::string SpecText(const Database::SpecId& id) {
  return id == Database::SpecId{} ? std::string() : Database::formatSpecId(id);
}

ConditionUnit Describe(const Unit& unit) {
  ConditionUnit out;
  const Military::Member* member = unit.GetMember();
  const Database::MachineSpec spec =
      member != nullptr ? member->getMachineSpec() : Database::MachineSpec();
  out.machineId = spec ? SpecText(spec.GetId()) : std::string();
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  out.characterId = pilot != nullptr && pilot->spec ? SpecText(pilot->spec.GetId()) : "";
  out.admiral = unit.settings.tag;
  out.army = Army::indexOf(unit.GetForce());
  out.alive = unit.placement == Unit::kPlaced && unit.hp > 0 && unit.map != nullptr &&
              unit.map->IsEnabled();
  out.warshipLost = (unit.state & ComControl::kStateOutOfPlay) != 0;
  return out;
}

// The battle's main attacker, failing that its main target, with its
// participant: the unit riding it when it is a carrier platform.
const Unit* BattleUnit(const Combat::CombatResolver& resolver,
                       const Combat::BattleParticipant** participant) {
  for (const auto* side : {&resolver.GetSideA(), &resolver.GetSideB()}) {
    if (side->empty()) continue;
    auto* unit = dynamic_cast<Unit*>(side->front().GetUnit());
    if (unit == nullptr) continue;
    unit = unit->GetRiderOrSelf();
    if (Army::indexOf(unit->GetForce()) != kPlayerArmy) {
      *participant = &side->front();
      return unit;
    }
  }
  return nullptr;
}

// The first enabled goal area of the map, in the map's own area order,
// whose name the slot lists; null when none is.
const NonUnitSettings::GoalAreaInfo* FirstListedGoalArea(const Map* map,
                                                         const std::vector<std::string>& names) {
  if (map == nullptr) return nullptr;
  for (const auto& area : map->GetInfo().areas) {
    if (area == nullptr || area->kind != NonUnitSettings::kGoal || area->enabled == 0) continue;
    for (const std::string& name : names)
      if (area->name == name) return static_cast<const NonUnitSettings::GoalAreaInfo*>(area.get());
  }
  return nullptr;
}

}  // namespace

bool ReadConditionFacts(const std::vector<std::string>& areaNames, ConditionFacts* facts) {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr || facts == nullptr) return false;
  const Map* map = stage->GetCurrentMap();
  const NonUnitSettings::GoalAreaInfo* goal = FirstListedGoalArea(map, areaNames);
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr) continue;
    facts->units.push_back(Describe(*unit));
    facts->units.back().inGoalArea = goal != nullptr && GoalAreaHoldsUnit(*goal, *map, *unit);
  }
  const BattleControlTask* battle = BattleControlTask::Running();
  if (battle == nullptr) return true;
  for (const auto* list : {&battle->GetDestroyedUnits(), &battle->GetDestroyedOwnUnits()})
    for (const Unit* unit : *list)
      if (unit != nullptr) facts->destroyed.push_back(Describe(*unit));
  const Combat::BattleParticipant* participant = nullptr;
  if (const Unit* unit = BattleUnit(battle->GetResolver(), &participant)) {
    facts->hasBattleUnit = true;
    facts->battleUnit = Describe(*unit);
    facts->battleWeapon = participant->weapon.getWeaponNumber();
    facts->battleTension = participant->tensionLevel;
  }
  return true;
}

}  // namespace TMap
