// The stage script's view of the map's units: the unit id is the position
// in the stage's unit list; an empty entry or an id outside the list is no
// unit.

#include <algorithm>
#include <climits>

#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapsearch.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

namespace {

const Stage* FindStage() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

const Unit* UnitAt(int32_t id) { return FindScriptUnit(id); }

// The warship of the group a unit aboard rides in (null when none).
const Unit* CarryingWarship(const Unit& unit) {
  const Stage* stage = FindStage();
  const Military::Group* group = unit.GetGroupRecord();
  if (stage == nullptr || group == nullptr) return nullptr;
  for (const auto& other : stage->GetUnits()) {
    if (other != nullptr && other.get() != &unit && other->IsWarship() &&
        other->GetGroupRecord() == group) {
      return other.get();
    }
  }
  return nullptr;
}

// The position of the unit in the stage's list, -1 when it is not there.
int32_t FindUnitId(const GameState::MapUnit* unit) {
  const Stage* stage = FindStage();
  if (stage == nullptr || unit == nullptr) return -1;
  const auto& units = stage->GetUnits();
  for (size_t i = 0; i < units.size() && i < static_cast<size_t>(INT32_MAX); ++i) {
    if (units[i] != nullptr && static_cast<const GameState::MapUnit*>(units[i].get()) == unit)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t MemberUnitId(const Military::Member* member) {
  return member != nullptr ? FindUnitId(member->unit) : -1;
}

std::string SpecText(const Database::SpecId& id) {
  return id == Database::SpecId{} ? std::string() : Database::formatSpecId(id);
}

}  // namespace

const Unit* FindScriptUnit(int32_t id) {
  const Stage* stage = FindStage();
  if (stage == nullptr || id < 0 || static_cast<size_t>(id) >= stage->GetUnits().size())
    return nullptr;
  return stage->GetUnits()[static_cast<size_t>(id)].get();
}

int32_t StageScriptRunner::GetUnitCount() const {
  const Stage* stage = FindStage();
  if (stage == nullptr) return 0;
  return static_cast<int32_t>(std::min<size_t>(stage->GetUnits().size(), INT32_MAX));
}

bool StageScriptRunner::GetUnitFacts(int32_t id, Script::UnitFacts* facts) const {
  const Unit* unit = UnitAt(id);
  if (unit == nullptr || facts == nullptr) return false;
  using Facts = Script::UnitFacts;
  facts->name = unit->settings.label;
  facts->group = unit->settings.name;
  facts->admiral = unit->settings.tag;
  // A unit taken off keeps how it left (destroyed or withdrawn); one off
  // the map without that record is destroyed when its HP ran out, else not
  // yet placed.
  if (unit->placement == Facts::kDestroyed || unit->placement == Facts::kWithdrawn) {
    facts->mapState = unit->placement;
  } else {
    facts->mapState = unit->IsPlaced()                                ? Facts::kOnMap
                      : unit->hp <= 0 && unit->GetMember() != nullptr ? Facts::kDestroyed
                                                                      : Facts::kNotPlaced;
  }
  facts->aboard = unit->IsAboard();
  facts->warship = unit->IsWarship();
  const Database::MachineSpec spec =
      unit->GetMember() != nullptr ? unit->GetMember()->getMachineSpec() : Database::MachineSpec();
  facts->sfs = spec.IsSfs();
  facts->playerPhase = unit->GetPhase() == 0;
  facts->mapEnabled = unit->map != nullptr && unit->map->IsEnabled();
  const TaskRegistry* root = GetRoot();
  const auto* finishing = root != nullptr ? dynamic_cast<const UnitSetFinishedAction*>(
                                                root->FindTask(UnitSetFinishedAction::kTypeId))
                                          : nullptr;
  facts->actingAgain = finishing != nullptr && finishing->IsAgainUnit(unit);
  const Unit* seen = facts->aboard ? CarryingWarship(*unit) : nullptr;
  const Unit& where = seen != nullptr ? *seen : *unit;
  facts->x = where.cell.x;
  facts->y = where.cell.y;
  facts->toolX = where.settings.cellX;
  facts->toolY = where.settings.cellY;
  facts->beforeX = unit->explosionCell.x;
  facts->beforeY = unit->explosionCell.y;
  const Footprint footprint = unit->GetFootprint();
  for (const CellPos& offset : footprint.offsets) {
    facts->left = std::min<int32_t>(facts->left, offset.x);
    facts->top = std::min<int32_t>(facts->top, offset.y);
    facts->right = std::max<int32_t>(facts->right, offset.x);
    facts->bottom = std::max<int32_t>(facts->bottom, offset.y);
  }
  facts->machineId = spec ? SpecText(spec.GetId()) : std::string();
  const Military::Character* pilot =
      unit->GetMember() != nullptr ? unit->GetMember()->getPilot() : nullptr;
  facts->characterId = pilot != nullptr && pilot->spec ? SpecText(pilot->spec.GetId()) : "";
  return true;
}

Unit* StageScriptRunner::GetUnitObject(int32_t id) const { return const_cast<Unit*>(UnitAt(id)); }

bool StageScriptRunner::IsUnitNear(int32_t id, int32_t other, int32_t range) const {
  const Unit* a = UnitAt(id);
  const Unit* b = UnitAt(other);
  if (a == nullptr || b == nullptr || a == b || a->map == nullptr || a->map != b->map ||
      range < 1) {
    return false;
  }
  return IsUnitWithinRange(a, b, 1, static_cast<uint8_t>(std::min(range, UINT8_MAX)));
}

bool StageScriptRunner::GetGroupMemberIds(int32_t id, bool teamWalk,
                                          std::vector<int32_t>* ids) const {
  const Unit* unit = UnitAt(id);
  const Military::Group* group = unit != nullptr ? unit->GetGroupRecord() : nullptr;
  if (group == nullptr || ids == nullptr) return false;
  if (group->isRaid() && !teamWalk) {
    for (int n = 1; n <= group->countRaidMembers(); ++n)
      ids->push_back(MemberUnitId(group->getOccupiedTeamMember(n)));
    return true;
  }
  for (int t = 0; t < 2 && t < group->getTeamCount(); ++t) {
    const Military::GroupTeam* team = group->getTeam(t);
    if (team == nullptr) continue;
    for (int n = 1; n <= team->countSlotMembers(); ++n)
      ids->push_back(MemberUnitId(team->getMemberInOrder(n)));
  }
  return true;
}

bool StageScriptRunner::GetUnitsOnMap(int32_t mapIndex, std::vector<int32_t>* ids) const {
  const Stage* stage = FindStage();
  const Map* map = stage != nullptr ? stage->GetMap(mapIndex) : nullptr;
  if (map == nullptr || ids == nullptr) return false;
  for (const MapObject* object : map->GetObjects()) {
    const auto* unit = dynamic_cast<const Unit*>(object);
    const int32_t found = unit != nullptr ? FindUnitId(unit) : -1;
    if (found >= 0) ids->push_back(found);
  }
  return true;
}

bool StageScriptRunner::IsUnitInArea(const std::string& area, int32_t id) const {
  const Stage* stage = FindStage();
  const Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  const Unit* unit = UnitAt(id);
  if (map == nullptr || unit == nullptr) return false;
  const NonUnitSettings::GoalAreaInfo* found = FindEnabledGoalArea(*map, area);
  return found != nullptr && GoalAreaHoldsUnit(*found, *map, *unit);
}

bool StageScriptRunner::FindFreeCell(int32_t x, int32_t y, int32_t radius, int32_t* freeX,
                                     int32_t* freeY) const {
  const Stage* stage = FindStage();
  const Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  if (map == nullptr || freeX == nullptr || freeY == nullptr) return false;
  const CellPos found =
      FindFreeCellAround(CellPos{Script::ClampCell(x), Script::ClampCell(y)}, radius, *map);
  if (found == CellPos::None()) return false;
  *freeX = found.x;
  *freeY = found.y;
  return true;
}

ScriptSoundList* StageScriptRunner::GetSoundList() {
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  return root != nullptr ? root->GetScriptSoundList() : nullptr;
}

ScriptBuffer* StageScriptRunner::GetScriptBuffer() {
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  return root != nullptr ? &root->GetScriptBuffer() : nullptr;
}

int32_t StageScriptRunner::GetPhase() const {
  const TaskRegistry* root = GetRoot();
  const uint8_t phase = root != nullptr ? root->GetPhase() : TaskRegistry::kNoPhase;
  return phase < TaskRegistry::kNoPhase ? phase : -1;
}

int32_t StageScriptRunner::GetStageMusic() const {
  const int32_t phase = GetPhase();
  const int32_t number = GetCurrentStageRecord().stageNumber;
  return GetStageBgmNo(Database::FindStage(number, true), number, phase < 0 ? 0 : phase, false);
}

StageConditions* StageScriptRunner::GetStageConditions() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? root->GetConditions() : nullptr;
}

int32_t StageScriptRunner::GetTurn() const {
  const Stage* stage = FindStage();
  return stage != nullptr ? stage->GetTurn() : -1;
}

void StageScriptRunner::ShowConditionLimits(int32_t kind, int32_t turns, int32_t count) {
  TaskRegistry* root = GetRoot();
  auto* display = root != nullptr
                      ? dynamic_cast<ConditionDisplay*>(root->FindTask(ConditionDisplay::kTypeId))
                      : nullptr;
  if (display != nullptr) display->SetLimitOverride(kind, turns, count);
}

bool StageScriptRunner::IsMusicKept() const {
  const auto* root = dynamic_cast<const RootTask*>(GetRoot());
  return root != nullptr && root->GetScriptBuffer().IsMusicFrozen();
}

int32_t StageScriptRunner::DrawRandom(int32_t count) {
  if (count <= 0) return 0;
  return MersenneTwister::NextInt(GetSharedRandom(), 0, count - 1);
}

}  // namespace TMap
